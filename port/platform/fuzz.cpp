// port/platform/fuzz.cpp: the fuzzer's entry points; the state traces start and record through them.
#include "port/platform/agent.h"
#include "port/platform/fuzz_trace.h"

namespace qv {
namespace {
std::uint64_t updates = 0;  // world updates counted between updates, from 1
}  // namespace

// For now: the fuzzer itself does not start; only the state trace opens.
void fuzz_start() { fuzz_trace_start(); }
// For now: no fuzzer status.
void fuzz_poll() {}
// For now: the fuzzer presses nothing.
std::uint32_t fuzz_buttons() { return 0; }
// For now: without a fuzzer every frame may be reached.
void fuzz_frame_reached() {}
// For now: the fuzzer asks for no quick save or load.
std::uint8_t fuzz_quick_request() { return 0; }
// For now: without a fuzzer the game may power off.
bool fuzz_allows_power_off() { return true; }
// For now: counts the update and records the state trace; no fuzzer actions.
void fuzz_between_updates() {
  ++updates;
  fuzz_trace_record(updates);
}
}  // namespace qv
