// tests/support/player_view.h: the player as the agent shell's "state" shows it, and waits on it,
// for end-to-end runs that walk the player about.
#pragma once
#include <chrono>
#include <functional>
#include <string>

#include "tests/support/agent_client.h"

namespace qvtest {
struct PlayerView {
  std::string context;  // the input context's name; empty when no reply came
  int area = 0;         // 0 until the player is in the game
  int x = 0, z = 0, yaw = 0;
  long long clock_ms = -1;
  // In the game and in the gameplay context (no menu or scripted scene holds it).
  bool playing() const { return context == "gameplay" && area != 0; }
};

PlayerView player_view(AgentClient& client);
// Polls every `poll` until the view satisfies `done` or `limit` passes; the last view.
PlayerView wait_for_view(AgentClient& client, const std::function<bool(const PlayerView&)>& done,
                         std::chrono::milliseconds poll = std::chrono::milliseconds(20),
                         std::chrono::milliseconds limit = std::chrono::seconds(40));
// Holds the buttons until the player has stood still in play for `still_polls` polls in a row,
// then lets go; the last view.
PlayerView hold_until_still(AgentClient& client, const std::string& buttons, int still_polls,
                            std::chrono::milliseconds poll);
}  // namespace qvtest
