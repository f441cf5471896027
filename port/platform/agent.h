// port/platform/agent.h: the automation's entry points: agent shell, fuzzer and state traces.
#pragma once
#include <cstdint>

namespace qv {
void agent_start();
void agent_poll();
void fuzz_start();
void fuzz_poll();
// Compares two state trace files, prints one JSON line; 0 equal, 1 different, 2 unreadable.
int fuzz_compare_traces(const char* a, const char* b);
std::uint32_t agent_buttons();  // pad bits of the agent's press until its deadline, else 0
std::uint32_t fuzz_buttons();   // the fuzzer's pad bits for this tick, else 0
void fuzz_frame_reached();      // at every pad read and presented frame
std::uint8_t fuzz_quick_request();  // 1 quick save, 2 quick load, taken once; 0 none
bool fuzz_allows_power_off();
void agent_between_updates();
void fuzz_between_updates();
}  // namespace qv
