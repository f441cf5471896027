// generated/hook_list_part_3.cpp: qv.hook's entries of part 3 (generated/hook_list_build.h).
#include "generated/hook_list_build.h"

template void qv_hook_build_part<3>(quenlor::RawHook* points);
