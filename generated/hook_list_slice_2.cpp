// generated/hook_list_part_2.cpp: qv.hook's entries of part 2 (generated/hook_list_build.h).
#include "generated/hook_list_build.h"

template void qv_hook_build_part<2>(quenlor::RawHook* points);
