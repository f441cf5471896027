// port/platform/fuzz/fuzz_trace.h: the game's state traces (QV_TRACE, QV_FLOOR_TRACE), the floor dump and the trace comparison.
#pragma once
#include <cstdint>

namespace qv {
void fuzz_trace_start();                            // opens QV_FLOOR_TRACE and QV_TRACE when set and not empty
void fuzz_trace_record(std::uint64_t update);       // a line for the update at the current tick; the floor dump
}  // namespace qv
