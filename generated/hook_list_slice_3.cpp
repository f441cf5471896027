// generated/hook_list_slice_3.cpp: qv.hook's entries of slice 3 (generated/hook_list_build.h).
#include "generated/hook_list_build.h"

template void qv_hook_build_slice<3>(quenlor::RawHook* points);
