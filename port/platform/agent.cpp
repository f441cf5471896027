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
}  // namespace qv
