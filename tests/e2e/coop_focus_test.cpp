// tests/e2e/coop_focus_test.cpp: two runs of the real program, each in its own window on a private X
// server, meet in a room of the stand-in online service; with the guest's window focused the host's
// window is in the background, yet the host's world goes on and the guest's join completes. A guest
// whose window is in the background when the host goes leaves the room and is told why before its
// game pauses.
#include <chrono>
#include <regex>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "tests/support/agent_menu.h"
#include "tests/support/room_player.h"
#include "tests/support/screen_grab.h"
#include "tests/support/standin_service.h"
#include "tests/support/world_builder.h"

namespace {
using namespace std::chrono_literals;
constexpr const char* ROOM = "FOCUS-E2E";

// The number the "state" reply gives for `key`; -1 when it has none.
long long state_number(qvtest::AgentClient& client, const std::string& key) {
  std::smatch m;
  const std::string state = client.command("state");
  return std::regex_search(state, m, std::regex("\"" + key + "\":(\\d+)")) ? std::stoll(m[1]) : -1;
}

TEST(CoopFocus, AHostWhoseWindowIsInTheBackgroundKeepsTheRoomGoing) {
  qvtest::PrivateDisplay display;
  if (display.name().empty()) GTEST_SKIP() << display.skip_reason();
  qvtest::StandinService service;
  qvtest::TempDir dir;
  qvtest::make_world_tree(dir / "tree", qvtest::TreeLanguage::English, 3);

  qvtest::RoomPlayer host, guest;
  qvtest::start_windowed_room_player(host, dir, "host", service.base(), ROOM, display.name());
  if (host.child->wait_for_output("none suitable", 1s)) GTEST_SKIP() << "no Vulkan device";
  ASSERT_TRUE(host.child->wait_for_output("[coop] playing the world of room FOCUS-E2E", 120s))
      << host.child->out() << host.child->err_now();

  // The guest's window opens and the player clicks on it: the host's window loses the focus.
  qvtest::start_windowed_room_player(guest, dir, "guest", service.base(), ROOM, display.name());
  const auto deadline = std::chrono::steady_clock::now() + 90s;
  bool focused = false;
  while (!focused && std::chrono::steady_clock::now() < deadline) {
    focused = display.focus_window_of(guest.child->pid());
    if (!focused) std::this_thread::sleep_for(100ms);
  }
  ASSERT_TRUE(focused) << guest.child->err_now();

  ASSERT_TRUE(guest.child->wait_for_output("[coop] playing the world of room FOCUS-E2E", 120s))
      << guest.child->out() << host.child->out();
  EXPECT_TRUE(host.child->wait_for_output("joined the world", 10s)) << host.child->out();

  // Still in the background, the host's clock and frames go on.
  display.focus_window_of(guest.child->pid());
  // A second of its clock and a picture more come in well under the deadline; a paused host gives
  // neither.
  const long long clock = state_number(host.client, "clockMs");
  const long long frames = state_number(host.client, "frames");
  const auto going_until = std::chrono::steady_clock::now() + 60s;
  long long clock_now = clock, frames_now = frames;
  while ((clock_now <= clock + 1000 || frames_now <= frames) &&
         std::chrono::steady_clock::now() < going_until) {
    std::this_thread::sleep_for(100ms);
    clock_now = state_number(host.client, "clockMs");
    frames_now = state_number(host.client, "frames");
  }
  EXPECT_GT(clock_now, clock + 1000);
  EXPECT_GT(frames_now, frames);

  for (qvtest::RoomPlayer* player : {&guest, &host}) {
    EXPECT_EQ(player->client.command("quit"), R"({"ok":true,"cmd":"quit"})");
    EXPECT_EQ(player->child->finish(60s).exit_code, 0) << player->child->err();
  }
}

TEST(CoopFocus, AGuestInTheBackgroundWhenTheHostGoesLeavesTheRoomWithoutAClick) {
  qvtest::PrivateDisplay display;
  if (display.name().empty()) GTEST_SKIP() << display.skip_reason();
  qvtest::StandinService service;
  qvtest::TempDir dir;
  qvtest::make_world_tree(dir / "tree", qvtest::TreeLanguage::English, 3);

  qvtest::RoomPlayer host, guest;
  qvtest::start_room_player(host, dir, "host", service.base(), ROOM);
  ASSERT_TRUE(host.child->wait_for_output("[coop] playing the world of room FOCUS-E2E", 60s))
      << host.child->out();
  qvtest::start_windowed_room_player(guest, dir, "guest", service.base(), ROOM, display.name());
  if (guest.child->wait_for_output("none suitable", 1s)) GTEST_SKIP() << "no Vulkan device";
  ASSERT_TRUE(guest.child->wait_for_output("[coop] playing the world of room FOCUS-E2E", 120s))
      << guest.child->out() << host.child->out();

  // The player clicks on the guest's window and then elsewhere: it is in the background.
  ASSERT_TRUE(display.focus_window_of(guest.child->pid()));
  std::this_thread::sleep_for(1s);
  display.focus_nothing();
  std::this_thread::sleep_for(2s);

  qvtest::kill_room_player(host);
  ASSERT_TRUE(guest.child->wait_for_output("[coop] The host left, so the session ended.\n", 60s))
      << guest.child->out();
  // Out of the room, its own game back and the notice up, without a click.
  const std::regex left(
      R"("role":"none","inPlay":false,.*"notices":\["The host left, so the session ended."\])");
  const std::string coop = qvtest::reply_until(guest.client, "coop", left, 30s);
  EXPECT_TRUE(std::regex_search(coop, left)) << coop << guest.child->out();
  EXPECT_TRUE(guest.child->wait_for_output("[coop] left the world of room FOCUS-E2E", 1s));
  EXPECT_EQ(guest.client.command("quit"), R"({"ok":true,"cmd":"quit"})");
  EXPECT_EQ(guest.child->finish(60s).exit_code, 0) << guest.child->err();
}
}  // namespace
