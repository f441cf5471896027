// port/platform/agent.cpp: the automation's entry points: agent shell, fuzzer and state traces.
#include "port/platform/agent.h"

#include <cstdio>

namespace qv {
// For now: the agent shell does not start.
void agent_start() {}
// For now: no queued agent commands.
void agent_poll() {}
// For now: the fuzzer and tracer do not start.
void fuzz_start() {}
// For now: no fuzzer status.
void fuzz_poll() {}
// For now: traces cannot be read, so every comparison is unreadable.
int fuzz_compare_traces(const char*, const char*) {
  std::printf("{\"equal\":false,\"error\":\"trace comparison is not available\"}\n");
  return 2;
}
// For now: the agent presses nothing.
std::uint32_t agent_buttons() { return 0; }
// For now: the fuzzer presses nothing.
std::uint32_t fuzz_buttons() { return 0; }
// For now: without a fuzzer every frame may be reached.
void fuzz_frame_reached() {}
// For now: the fuzzer asks for no quick save or load.
std::uint8_t fuzz_quick_request() { return 0; }
// For now: without a fuzzer the game may power off.
bool fuzz_allows_power_off() { return true; }
// For now: no queued agent actions.
void agent_between_updates() {}
// For now: no queued fuzzer actions.
void fuzz_between_updates() {}
}  // namespace qv
