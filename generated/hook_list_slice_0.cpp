// generated/hook_list_part_0.cpp: qv.hook's entries of part 0 (generated/hook_list_build.h).
#include "generated/hook_list_build.h"

template void qv_hook_build_part<0>(quenlor::RawHook* points);
