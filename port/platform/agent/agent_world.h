// port/platform/agent/agent_world.h: the agent shell's views of the world's creatures and effects, and
// its actions on the world, which wait for the next world update.
#pragma once
#include <cstdint>
#include <span>
#include <string>

#include "src/lib/console_types.h"

namespace qv {
using AgentArgs = std::span<const std::string>;

// An optional sign and decimal digits with nothing after them; a magnitude beyond 32 bits reads
// as the nearest end.
bool agent_whole_number(const std::string& word, std::int32_t& value);
// A position as the JSON list [x,y,z].
std::string agent_position_text(const VECTOR& v);

std::string do_actors(AgentArgs args);
std::string do_effects(AgentArgs args);
std::string do_move(AgentArgs args);
std::string do_warp(AgentArgs args);
std::string do_cast(AgentArgs args);
std::string do_hit(AgentArgs args);
std::string do_give(AgentArgs args);
std::string do_hurt(AgentArgs args);
std::string do_object(AgentArgs args);

void agent_world_reset();  // empties the pending actions (tests)
}  // namespace qv
