// port/platform/agent.h: the automation's entry points: agent shell, fuzzer and state traces.
#pragma once

namespace qv {
void agent_start();
void agent_poll();
void fuzz_start();
void fuzz_poll();
// Compares two state trace files, prints one JSON line; 0 equal, 1 different, 2 unreadable.
int fuzz_compare_traces(const char* a, const char* b);
}  // namespace qv
