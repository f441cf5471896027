// port/platform/agent/agent.h: the automation's entry points: agent shell, fuzzer and state traces.
#pragma once
#include <cstdint>
#include <optional>
#include <string>

#include "port/platform/fuzz/fuzz.h"

namespace qv {
void agent_start();
void agent_poll();
// Pad bits of the agent's press: at the first read after it, then until its deadline; else 0.
std::uint32_t agent_buttons();
void agent_between_updates();
}  // namespace qv
