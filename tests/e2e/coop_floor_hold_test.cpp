// tests/e2e/coop_floor_hold_test.cpp: runs of the real program, headless on the synthetic world at
// the game's pace, sharing the floors of a room of the stand-in online service while a game is held
// between world updates, by its root menu, its pause screen or a warp's fades, and goes on handling
// the floor messages: a host so held answers a guest that arrives on a floor nobody runs, which
// runs it at once while the host's menu stays up; a runner setting out for another floor takes in
// a take from its floor made during its fade-out, so the floor keeps it when nobody is left on it;
// and a watcher that takes from the floor while its runner is on its way off it runs the floor at
// once, the take kept. What a player holds of the container is read through the agent shell.
#include <chrono>
#include <regex>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "tests/support/agent_menu.h"
#include "tests/support/room_floor.h"
#include "tests/support/room_player.h"

namespace {
using namespace std::chrono_literals;
using CoopFloorHold = qvtest::FloorRoomFixture;
using qvtest::CONTAINER_FULL;
using qvtest::CONTAINER_TAKEN;
using qvtest::WARPED;
constexpr const char* ROOM = "HOLD-E2E";
const std::regex IN_A_MENU(R"("context":"menu")");

// The player takes the container at `when`; a test failure unless it held it and then reads it
// taken.
void take_at(qvtest::RoomPlayer& player, std::chrono::steady_clock::time_point when) {
  std::this_thread::sleep_until(when);
  ASSERT_EQ(qvtest::take_container(player), qvtest::object_reply(CONTAINER_FULL));
  ASSERT_EQ(qvtest::container_becomes(player, CONTAINER_TAKEN), CONTAINER_TAKEN)
      << qvtest::output(player);
}

std::string waiting_on(int floor) {
  return "[coop] still waiting on floor " + std::to_string(floor) + "; asking the host again";
}

// The host, on floor 1 with the guest watching it, opens its root menu or pauses, and the guest
// goes to floor 2, which nobody is on: the host answers from its menu, and the guest runs floor 2
// once its warp is over, without having to ask again, while the host's menu stays up.
TEST_F(CoopFloorHold, AHostInItsMenuOrPausedLetsAGuestRunAFloorNobodyRuns) {
  // The game's holds from play: "back" opens the root menu, "select" the pause screen.
  for (const std::string hold : {"back", "select"}) {
    SCOPED_TRACE(hold);
    const std::string room = std::string(ROOM) + "-" + hold;
    qvtest::RoomPlayer host, guest;
    ASSERT_NO_FATAL_FAILURE(
        open_room(room, 3, {{&host, "host-" + hold}, {&guest, "guest-" + hold}}));

    const std::string held = qvtest::press_until(host.client, hold, "state", IN_A_MENU);
    ASSERT_TRUE(std::regex_search(held, IN_A_MENU)) << held;
    ASSERT_EQ(qvtest::warp(guest, 2), WARPED);
    const std::string coop = qvtest::wait_on_floor(guest, 2, "running", 30s);
    EXPECT_TRUE(std::regex_search(coop, qvtest::on_floor(2, "running"))) << coop << all_out();
    EXPECT_TRUE(qvtest::said(guest, qvtest::from_record(2), 1, 10s)) << all_out();
    EXPECT_EQ(qvtest::count_of(qvtest::output(guest), waiting_on(2)), 0u) << all_out();
    const std::string still = host.client.command("state");
    EXPECT_TRUE(std::regex_search(still, IN_A_MENU)) << still;

    qvtest::quit_all({&guest, &host});
  }
}

// H runs floor 1 with A watching. H sets out for floor 2, and half a second into its fade-out A
// takes the container; a second and a half later A sets out for floor 3, so that it never runs
// floor 1 and nobody is left on it. H took the take in before it left the floor: back on floor 1,
// H holds the container taken.
TEST_F(CoopFloorHold, ATakeMadeAsTheRunnerFadesOutStaysWithTheFloorItLeaves) {
  qvtest::RoomPlayer host, guest;
  ASSERT_NO_FATAL_FAILURE(open_room(ROOM, 4, {{&host, "host"}, {&guest, "guest"}}));
  ASSERT_EQ(qvtest::container(guest), CONTAINER_FULL) << all_out();

  // The host's fade-out lasts seconds: the take and the guest's own warp both start in it.
  ASSERT_EQ(qvtest::warp(host, 2), WARPED);
  const auto set_out = std::chrono::steady_clock::now();
  ASSERT_NO_FATAL_FAILURE(take_at(guest, set_out + 500ms));
  std::this_thread::sleep_until(set_out + 2s);
  ASSERT_EQ(qvtest::warp(guest, 3), WARPED);
  std::string coop = qvtest::wait_on_floor(host, 2, "running");
  ASSERT_TRUE(std::regex_search(coop, qvtest::on_floor(2, "running"))) << coop << all_out();
  coop = qvtest::wait_on_floor(guest, 3, "running");
  ASSERT_TRUE(std::regex_search(coop, qvtest::on_floor(3, "running"))) << coop << all_out();

  // Floor 1 is nobody's: the host comes back and runs it from its record.
  ASSERT_EQ(qvtest::warp(host, 1), WARPED);
  coop = qvtest::wait_on_floor(host, 1, "running");
  ASSERT_TRUE(std::regex_search(coop, qvtest::on_floor(1, "running"))) << coop << all_out();
  EXPECT_EQ(qvtest::container_stays(host, CONTAINER_TAKEN, 5s), CONTAINER_TAKEN) << all_out();

  qvtest::quit_all({&guest, &host});
}

// H runs floor 1; A runs floor 2 with B watching. A sets out for floor 1, and half a second into
// its fade-out B takes the container. Once A has left floor 2, B, named the floor's runner, takes
// it over from A's live hand-on at once, while A's warp still plays: it never waits to ask the host
// again nor falls back to the floor's record, and the container stays taken, for B and for the more
// senior H that comes to floor 2 and takes the floor over from B.
TEST_F(CoopFloorHold, AWatcherTakingAsItsRunnerFadesOutRunsTheFloorAtOnceWithTheTake) {
  qvtest::RoomPlayer host, runner, watcher;
  ASSERT_NO_FATAL_FAILURE(
      open_room(ROOM, 3, {{&host, "host"}, {&runner, "runner"}, {&watcher, "watcher"}}));

  // The runner, the more senior of the two guests, reaches floor 2 first and runs it.
  ASSERT_EQ(qvtest::warp(runner, 2), WARPED);
  std::string coop = qvtest::wait_on_floor(runner, 2, "running");
  ASSERT_TRUE(std::regex_search(coop, qvtest::on_floor(2, "running"))) << coop << all_out();
  ASSERT_EQ(qvtest::warp(watcher, 2), WARPED);
  coop = qvtest::steady_on(watcher, 2, "watching");
  ASSERT_TRUE(std::regex_search(coop, qvtest::on_floor(2, "watching"))) << coop << all_out();
  ASSERT_EQ(qvtest::container(watcher), CONTAINER_FULL) << all_out();

  ASSERT_EQ(qvtest::warp(runner, 1), WARPED);
  ASSERT_NO_FATAL_FAILURE(take_at(watcher, std::chrono::steady_clock::now() + 500ms));
  // The runner says where it went as its fade-in starts: the watcher runs the floor while the
  // runner's shimmer on floor 1, seconds long, still plays.
  coop = qvtest::wait_on_floor(watcher, 2, "running");
  const std::string away = runner.client.command("state");
  ASSERT_TRUE(std::regex_search(coop, qvtest::on_floor(2, "running"))) << coop << all_out();
  EXPECT_TRUE(std::regex_search(away, std::regex(R"("context":"scripted".*"area":1,)")))
      << away << all_out();
  EXPECT_TRUE(qvtest::said(runner, "[coop] handed floor 2 on live", 1)) << all_out();
  EXPECT_TRUE(qvtest::said(watcher, "[coop] took floor 2", 1)) << all_out();
  EXPECT_EQ(qvtest::container_stays(watcher, CONTAINER_TAKEN, 3s), CONTAINER_TAKEN) << all_out();
  EXPECT_EQ(qvtest::count_of(qvtest::output(watcher), waiting_on(2)), 0u) << all_out();
  EXPECT_EQ(qvtest::count_of(qvtest::output(watcher), qvtest::from_record(2)), 0u) << all_out();

  // The host comes to floor 2 and, more senior, takes it over from the watcher.
  coop = qvtest::wait_on_floor(runner, 1, "watching");
  ASSERT_TRUE(std::regex_search(coop, qvtest::on_floor(1, "watching"))) << coop << all_out();
  ASSERT_EQ(qvtest::warp(host, 2), WARPED);
  ASSERT_TRUE(qvtest::said(watcher, "[coop] gave floor 2 to a more senior player", 1)) << all_out();
  coop = qvtest::wait_on_floor(host, 2, "running");
  ASSERT_TRUE(std::regex_search(coop, qvtest::on_floor(2, "running"))) << coop << all_out();
  EXPECT_EQ(qvtest::container_stays(host, CONTAINER_TAKEN, 3s), CONTAINER_TAKEN) << all_out();
  EXPECT_EQ(qvtest::container(watcher), CONTAINER_TAKEN) << all_out();

  qvtest::quit_all({&watcher, &runner, &host});
}
}  // namespace
