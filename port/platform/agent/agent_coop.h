// port/platform/agent/agent_coop.h: the agent shell's views of the other players and the co-op session,
// and its command that sends the room broken or repeated messages.
#pragma once
#include <span>
#include <string>

namespace qv {
std::string do_players(std::span<const std::string> args);
std::string do_coop(std::span<const std::string> args);
std::string do_forge(std::span<const std::string> args);
}  // namespace qv
