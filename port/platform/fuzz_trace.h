// port/platform/fuzz_trace.h: the game's state trace (QV_TRACE), its regions and the trace comparison.
#pragma once
#include <cstdint>
#include <vector>

#include "libquenlor/src/state_trace.h"

namespace qv {
std::vector<quenlor::TraceRegion> trace_regions();  // in header order
void fuzz_trace_start();                            // opens QV_TRACE when set and not empty
void fuzz_trace_record(std::uint64_t update);       // a line for the update at the current tick
}  // namespace qv
