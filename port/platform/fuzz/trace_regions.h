// port/platform/fuzz/trace_regions.h: the regions of the game's state that state traces hash: the records'
// bytes with every reference turned into a position and no padding.
#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

#include "libquenlor/src/agent/state_trace.h"

namespace qv {
// 0 for null, the element's index + 1 inside the table of `count` elements of `size` bytes, else -1.
std::int64_t trace_position(const void* reference, const void* table, std::size_t count, std::size_t size);
// 0 for null, the byte offset from the resource arena's base + 1, -1 without a base or outside it.
std::int64_t trace_arena_position(const void* reference);

std::vector<quenlor::TraceRegion> trace_regions();        // QV_TRACE's, in header order
std::vector<quenlor::TraceRegion> floor_trace_regions();  // QV_FLOOR_TRACE's and the floor dump's
}  // namespace qv
