// generated/hook_list_slice_1.cpp: qv.hook's entries of slice 1 (generated/hook_list_build.h).
#include "generated/hook_list_build.h"

template void qv_hook_build_slice<1>(quenlor::RawHook* points);
