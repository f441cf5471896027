// port/platform/agent/agent_board.h: the agent shell's view of the message board and its command that
// leaves a message at the player's place.
#pragma once
#include <span>
#include <string>

namespace qv {
std::string do_messages(std::span<const std::string> args);
std::string do_leave(std::span<const std::string> args);
}  // namespace qv
