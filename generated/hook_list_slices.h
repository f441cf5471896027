// generated/hook_list_parts.h: qv.hook's entries are built in parts, one file each
// (hook_list_part_*.cpp from generated/hook_list_build.h), as hundreds of them in one file compile slowly.
#pragma once
#include "generated/hook_list.h"

inline constexpr int QV_HOOK_PARTS = 4;

// The part that builds the entry of a hook index.
constexpr int qv_hook_part(int index) { return index * QV_HOOK_PARTS / QV_HOOK_COUNT; }

// Writes the entries of part Part into points, at their hook indices.
template <int Part>
void qv_hook_build_part(quenlor::RawHook* points);
