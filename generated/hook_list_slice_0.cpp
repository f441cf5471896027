// generated/hook_list_slice_0.cpp: qv.hook's entries of slice 0 (generated/hook_list_build.h).
#include "generated/hook_list_build.h"

template void qv_hook_build_slice<0>(quenlor::RawHook* points);
