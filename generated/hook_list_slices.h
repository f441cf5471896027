// generated/hook_list_slices.h: qv.hook's entries are built in slices, one file each
// (hook_list_slice_*.cpp from generated/hook_list_build.h), as hundreds of them in one file compile slowly.
#pragma once
#include "generated/hook_list.h"

inline constexpr int QV_HOOK_SLICES = 4;

// The slice that builds the entry of a hook index.
constexpr int qv_hook_slice(int index) { return index * QV_HOOK_SLICES / QV_HOOK_COUNT; }

// Writes the entries of slice Slice into points, at their hook indices.
template <int Slice>
void qv_hook_build_slice(quenlor::RawHook* points);
