// generated/hook_list_part_1.cpp: qv.hook's entries of part 1 (generated/hook_list_build.h).
#include "generated/hook_list_build.h"

template void qv_hook_build_part<1>(quenlor::RawHook* points);
