// tests/support/room_player.cpp: a run of the real program, headless on a synthetic world tree,
// that joins a room of the stand-in online service and is driven through its agent shell.
#include "tests/support/room_player.h"

#include <signal.h>

#include <chrono>
#include <regex>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "tests/support/agent_menu.h"
#include "tests/support/player_view.h"

namespace qvtest {
namespace {
// Runs the program as a child process with folders and settings of its own, connects to its agent
// shell on a loopback port, and then drives it by commands and judges it by replies and output.
// Both public starters come through here, an empty `display` meaning headless, and join_room adds
// the wait for the room's world. A player has to be started before any other call, and ends by
// quitting or by being killed. The fatal assertions return only from the function they stand in,
// so callers must check for failure.
void start(RoomPlayer& player, const TempDir& dir, const std::string& name, const std::string& service,
           const std::optional<std::string>& room, const std::map<std::string, std::string>& env, bool turbo,
           bool skip_intro, const std::string& display) {
  using namespace std::chrono_literals;
  player.name = name;
  // A port found free may be taken by another process before the program listens on it: the
  // program says so, and starts again on another.
  for (int attempt = 1;; ++attempt) {
    const int port = free_loopback_port();
    std::filesystem::create_directories(dir / name / "saves");
    ProcessOptions options = isolated_options(dir);
    // Both variables point into the player's own folder, so players sharing one `dir` keep their
    // files apart.
    options.env["XDG_DATA_HOME"] = (dir / name).string();
    options.env["HOME"] = (dir / name).string();
    options.env["QV_SHELL"] = std::to_string(port);
    options.env["QV_ONLINE_SERVICE"] = service;
    // Keeps switches set in the environment of whoever runs the tests from reaching the program.
    options.unset.insert(options.unset.end(),
                         {"QV_AGENT", "QV_TRACE", "QV_TEST_INPUT", "QV_TEST_GIVE", "QV_TEST_STICK",
                          "QV_TEST_SPIN", "QV_TEST_TILT", "QV_TEST_NO_HOSTING",
                          "QV_TEST_REMOTE_PLAYER"});
    options.limit = 180s;
    // Applied after the settings above, so a test can replace them, QV_ONLINE_SERVICE for
    // instance. The window's own settings below come later still and win over `env`.
    for (const auto& [variable, value] : env) options.env[variable] = value;
    std::vector<std::string> args{"--data", (dir / "tree").string(), "--saves", (dir / name / "saves").string()};
    if (skip_intro) args.insert(args.begin(), "--skip-intro");
    if (display.empty()) {
      args.insert(args.begin(), "--headless");
    } else {
      options.env["DISPLAY"] = display;
      options.env["SDL_VIDEO_DRIVER"] = "x11";
      options.env["SDL_AUDIO_DRIVER"] = "dummy";
      options.env["QV_CRASH_WINDOW"] = "0";
      skip_leak_checks(options);
      options.unset.insert(options.unset.end(), {"QV_CAPTURE", "QV_TEST_SETTINGS", "QV_TEST_NO_PAUSE",
                                                 "QV_TEST_LANGUAGE_TASK", "WAYLAND_DISPLAY"});
      // Has to be in place before the child starts. It lies under the folder given as
      // XDG_DATA_HOME.
      write_file(dir / name / "Quenlor" / "Quenlor1" / "settings.json", R"({"overlay": {"setup_seen": 2}})");
    }
    if (turbo) args.push_back("--turbo");
    if (room) args.insert(args.end(), {"--online-room", *room});
    player.child = std::make_unique<Child>(QUENLOR_PROGRAM, args, options);
    const std::string listening = "agent server: listening on 127.0.0.1:" + std::to_string(port);
    const std::string taken = "agent server: cannot listen on port " + std::to_string(port);
    const auto deadline = std::chrono::steady_clock::now() + (display.empty() ? 30s : 90s);
    bool listens = false;
    // The condition does all the work: each turn waits up to 100 ms for the listening line, then
    // looks for the message that the port is taken. The loop ends at whichever comes first, or at
    // the deadline.
    while (!(listens = player.child->wait_for_output(listening, 100ms)) &&
           player.child->err().find(taken) == std::string::npos && std::chrono::steady_clock::now() < deadline) {
    }
    // Only a taken port is worth another try, and only twice: a third failure falls through to the
    // assertion. The old child is killed and waited for before a new one replaces it.
    if (!listens && player.child->err().find(taken) != std::string::npos && attempt < 3) {
      player.child->signal(SIGKILL);
      player.child->finish(10s);
      continue;
    }
    ASSERT_TRUE(listens) << player.child->err();
    ASSERT_TRUE(player.client.connect(port, display.empty() ? 20s : 90s)) << player.child->err_now();
    return;
  }
}
}  // namespace

void start_room_player(RoomPlayer& player, const TempDir& dir, const std::string& name,
                       const std::string& service, const std::optional<std::string>& room,
                       const std::map<std::string, std::string>& env, bool turbo, bool skip_intro) {
  start(player, dir, name, service, room, env, turbo, skip_intro, "");
}

void start_windowed_room_player(RoomPlayer& player, const TempDir& dir, const std::string& name,
                                const std::string& service, const std::string& room,
                                const std::string& display,
                                const std::map<std::string, std::string>& env) {
  start(player, dir, name, service, room, env, false, true, display);
}

void press_through_intro(RoomPlayer& player) {
  using namespace std::chrono_literals;
  // A press that falls into a load, where nothing reads the pad, is lost: one is sent every 1.5 s
  // of the game's clock while the intro (the opening context) shows.
  const auto deadline = std::chrono::steady_clock::now() + 60s;
  bool seen = false;
  // Far enough in the past that the first press is sent at once: even at clock 0 the difference is
  // 1,000,000, well over 1500.
  long long pressed_at = -1'000'000;
  while (std::chrono::steady_clock::now() < deadline) {
    const PlayerView view = player_view(player.client);
    if (view.context != "opening") {
      // Once the intro has been seen, any other context ends the wait. Before that, another
      // context ends it only when the area is not 0, so an early reading does not pass for the
      // title.
      if (seen || view.area != 0) return;
    } else {
      seen = true;
      // Measured on the game's clock, not the test's: after a press at 4000 the next one waits
      // until the clock is past 5500.
      if (view.clock_ms - pressed_at > 1500) {
        player.client.command("press confirm 200");
        pressed_at = view.clock_ms;
      }
    }
    std::this_thread::sleep_for(20ms);
  }
  ADD_FAILURE() << "the intro of " << player.name << " did not give way to the title" << player.child->out();
}

void join_room(RoomPlayer& player, const TempDir& dir, const std::string& name,
               const std::string& service, const std::string& room, bool turbo) {
  ASSERT_NO_FATAL_FAILURE(start_room_player(player, dir, name, service, room, {}, turbo));
  ASSERT_TRUE(player.child->wait_for_output("[coop] playing the world of room " + room,
                                            std::chrono::seconds(60)))
      << player.child->out() << player.child->err();
}

void quit_room_player(RoomPlayer& player) {
  // Not fatal, so the program is still waited for when the reply is wrong.
  EXPECT_EQ(player.client.command("quit"), R"({"ok":true,"cmd":"quit"})");
  EXPECT_EQ(player.child->finish(std::chrono::seconds(60)).exit_code, 0) << player.child->err();
}

void quit_all(std::initializer_list<RoomPlayer*> players) {
  // Every player is told to quit before any is waited for. With a single loop the later ones would
  // play on while the first one ended.
  for (RoomPlayer* player : players) {
    EXPECT_EQ(player->client.command("quit"), R"({"ok":true,"cmd":"quit"})");
  }
  for (RoomPlayer* player : players) {
    EXPECT_EQ(player->child->finish(std::chrono::seconds(60)).exit_code, 0) << player->child->err();
  }
}

void kill_room_player(RoomPlayer& player) {
  player.client.close();
  // SIGKILL cannot be caught, so the program gets no chance to save or say goodbye. The exit
  // status is not checked, as a killed process does not end with 0.
  player.child->signal(SIGKILL);
  player.child->finish(std::chrono::seconds(30));
}

std::string warp(RoomPlayer& player, int floor) {
  return player.client.command("warp " + std::to_string(floor));
}

std::regex on_floor(int floor, const std::string& parts) {
  // The comma after the number keeps floor 1 from matching floor 12. `parts` goes inside a group,
  // so in "running|watching" the choice covers the part alone and not the whole pattern.
  return std::regex(R"("floor":)" + std::to_string(floor) +
                    R"re(,"cell":\[\d+,\d+\],"floorPart":"()re" + parts + "\")");
}

std::string wait_on_floor(RoomPlayer& player, int floor, const std::string& parts,
                          std::chrono::milliseconds limit) {
  return reply_until(player.client, "coop", on_floor(floor, parts), limit);
}

std::string floor_creatures(AgentClient& client) {
  // Each pattern takes its leading comma along, so the rest stays well formed:
  // `"hp":5,"action":3,"target":1` becomes `"hp":5`.
  static const std::regex own(R"(,"action":\d+|,"target":\d+)");
  return std::regex_replace(client.command("actors"), own, "");
}

void wake_the_creature(RoomPlayer& player) {
  ASSERT_EQ(player.client.command("move 40 40"), R"({"ok":true,"cmd":"move"})");
  // The way back waits until the game reports the far position, at any height. Sent straight after
  // each other, the two moves might leave no update with the player away.
  reply_until(player.client, "state", std::regex(R"("pos":\[81000,-?\d+,81000\])"));
  ASSERT_EQ(player.client.command("move 16 4"), R"({"ok":true,"cmd":"move"})");
  const std::string creature = reply_until(player.client, "actors", std::regex(R"("hp":\d+)"));
  // reply_until hands back its last reply even when time runs out, so the match is tested again
  // here.
  ASSERT_TRUE(std::regex_search(creature, std::regex(R"("hp":\d+)"))) << creature;
}
}  // namespace qvtest
