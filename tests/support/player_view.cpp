// tests/support/player_view.cpp: reading the player from the agent shell and waiting on it.
#include "tests/support/player_view.h"

#include <regex>
#include <thread>

namespace qvtest {
PlayerView player_view(AgentClient& client) {
  // The two patterns are searched apart, so a reply without the player's fields still gives the
  // context and clock. Each needs its keys in the order written here.
  static const std::regex context(R"re("context":"(\w+)".*"clockMs":(\d+))re");
  static const std::regex fields(
      R"re("area":(\d+).*"pos":\[(-?\d+),(-?\d+),(-?\d+)\].*"yaw":(-?\d+))re");
  const std::string reply = client.command("state");
  PlayerView v;
  std::smatch m;
  if (std::regex_search(reply, m, context)) {
    v.context = m[1];
    v.clock_ms = std::stoll(m[2]);
  }
  if (std::regex_search(reply, m, fields)) {
    v.area = std::stoi(m[1]);
    v.x = std::stoi(m[2]);
    // Group 3, the middle number of "pos", is skipped: [10,-5,30] gives x 10 and z 30.
    v.z = std::stoi(m[4]);
    v.yaw = std::stoi(m[5]);
  }
  return v;
}

PlayerView wait_for_view(AgentClient& client, const std::function<bool(const PlayerView&)>& done,
                         std::chrono::milliseconds poll, std::chrono::milliseconds limit) {
  PlayerView now = player_view(client);
  const auto deadline = std::chrono::steady_clock::now() + limit;
  // The view is read before the clock, so even a limit of zero gives one view. After a timeout the
  // result may not satisfy `done`, and the caller has to check it.
  while (!done(now) && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(poll);
    now = player_view(client);
  }
  return now;
}

PlayerView hold_until_still(AgentClient& client, const std::string& buttons, int still_polls,
                            std::chrono::milliseconds poll) {
  client.command("press " + buttons + " 600000");
  PlayerView last = player_view(client);
  int still = 0;
  const PlayerView end = wait_for_view(
      client,
      [&](const PlayerView& now) {
        // Polls out of play or with a changed x or z start the count again. With `still_polls` 3,
        // x values 4, 5, 5, 5, 5 at the same z count 0, 1, 2, 3 and end the wait.
        still = now.playing() && now.x == last.x && now.z == last.z ? still + 1 : 0;
        last = now;
        return still >= still_polls;
      },
      poll);
  client.command("release");
  return end;
}
}  // namespace qvtest
