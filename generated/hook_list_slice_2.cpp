// generated/hook_list_slice_2.cpp: qv.hook's entries of slice 2 (generated/hook_list_build.h).
#include "generated/hook_list_build.h"

template void qv_hook_build_slice<2>(quenlor::RawHook* points);
