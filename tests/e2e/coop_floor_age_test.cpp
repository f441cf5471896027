// tests/e2e/coop_floor_age_test.cpp: runs of the real program, headless on the synthetic world at
// the game's pace, sharing the floors of a room of the stand-in online service, where a floor's
// state from before a player took the container from it could come back: a live hand-on its
// receiver kept unused while it was on another floor, and a showing a watcher was given earlier in
// its stay. Every player reads the container taken from then on, through the agent shell.
#include <chrono>
#include <cstddef>
#include <regex>
#include <string>

#include <gtest/gtest.h>

#include "tests/support/agent_menu.h"
#include "tests/support/room_floor.h"
#include "tests/support/room_player.h"

namespace {
using namespace std::chrono_literals;
constexpr const char* ROOM = "AGE-E2E";
// A warp's fade-out, in frames: the game leaves its floor when it is over.
constexpr long long FADE_OUT_FRAMES = 50;
using CoopFloorAge = qvtest::FloorRoomFixture;
using qvtest::CONTAINER_FULL;
using qvtest::CONTAINER_TAKEN;
using qvtest::WARPED;

// H, A and B on floor 1, H running it. H leaves, so A runs the floor and shows it to B; A takes
// the container. H comes back and takes the floor over, and shows it to B; H leaves again, and A
// shows the floor to B again: each time B holds what its runner holds, never an earlier showing
// of the same runner.
TEST_F(CoopFloorAge, AWatcherShownTheFloorAgainHoldsWhatItsRunnerHolds) {
  qvtest::RoomPlayer host, first, second;
  ASSERT_NO_FATAL_FAILURE(
      open_room(ROOM, 3, {{&host, "host"}, {&first, "first"}, {&second, "second"}}));

  // The host goes: floor 1 passes live to the first guest, which shows it to the second.
  ASSERT_EQ(qvtest::warp(host, 2), WARPED);
  ASSERT_TRUE(qvtest::said(first, "[coop] took floor 1", 1)) << all_out();
  std::string coop = qvtest::steady_on(second, 1, "watching");
  ASSERT_TRUE(std::regex_search(coop, qvtest::on_floor(1, "watching"))) << coop << all_out();
  ASSERT_EQ(qvtest::take_container(first), qvtest::object_reply(CONTAINER_FULL));
  for (qvtest::RoomPlayer* guest : {&first, &second}) {
    ASSERT_EQ(qvtest::container_becomes(*guest, CONTAINER_TAKEN), CONTAINER_TAKEN) << all_out();
  }

  // The more senior host comes back and takes floor 1 over: every player holds the container taken.
  ASSERT_EQ(qvtest::warp(host, 1), WARPED);
  ASSERT_TRUE(qvtest::said(first, "[coop] gave floor 1 to a more senior player", 1)) << all_out();
  ASSERT_TRUE(qvtest::said(host, "[coop] took floor 1", 1)) << all_out();
  coop = qvtest::steady_on(second, 1, "watching");
  ASSERT_TRUE(std::regex_search(coop, qvtest::on_floor(1, "watching"))) << coop << all_out();
  EXPECT_EQ(qvtest::container(host), CONTAINER_TAKEN) << all_out();
  EXPECT_EQ(qvtest::container(first), CONTAINER_TAKEN) << all_out();
  EXPECT_EQ(qvtest::container_stays(second, CONTAINER_TAKEN, 3s), CONTAINER_TAKEN) << all_out();

  // The host goes again: the first guest runs floor 1 and shows it to the second again, which
  // goes on holding the container taken.
  ASSERT_EQ(qvtest::warp(host, 2), WARPED);
  ASSERT_TRUE(qvtest::said(first, "[coop] took floor 1", 2)) << all_out();
  EXPECT_EQ(qvtest::container(first), CONTAINER_TAKEN) << all_out();
  coop = qvtest::steady_on(second, 1, "watching");
  ASSERT_TRUE(std::regex_search(coop, qvtest::on_floor(1, "watching"))) << coop << all_out();
  EXPECT_EQ(qvtest::container_stays(second, CONTAINER_TAKEN, 5s), CONTAINER_TAKEN) << all_out();

  qvtest::quit_all({&second, &first, &host});
}

// H runs floor 1 with B watching. H sets out for floor 3, and halfway through H's fade-out B sets
// out for floor 2. H leaves floor 1 before B has told the room that it left too, so it hands the
// floor on live to B, whose game is held in its own fade-out: B keeps the hand-on unused and goes
// on to floor 2. H comes back to floor 1 alone, runs it again, takes the container and leaves
// again. B, coming to floor 1, runs it from its record, the container taken, and not from the
// older hand-on; and H, taking floor 1 over from B, holds it taken too.
TEST_F(CoopFloorAge, AnOldHandOnBringsNothingBackThatWasTakenSince) {
  qvtest::RoomPlayer host, guest;
  ASSERT_NO_FATAL_FAILURE(open_room(ROOM, 4, {{&host, "host"}, {&guest, "guest"}}));

  // The guest sets out halfway through the host's fade-out, counted in the host's frames, which
  // leaves the widest window either way on a machine slow enough to drop the games' pace: the
  // guest's game is held some 25 frames before the host leaves floor 1 and hands it on, and the
  // guest tells the room it is on floor 2, at the end of its own fade-out, some 25 frames after.
  // The checks on either side of the hand-on tell a missed window from a fault.
  const long long set_out = qvtest::frames_presented(host.client);
  ASSERT_EQ(qvtest::warp(host, 3), WARPED);
  qvtest::wait_frames(host.client, set_out, FADE_OUT_FRAMES / 2);
  ASSERT_EQ(qvtest::warp(guest, 2), WARPED);
  const std::regex fading_on_one(R"("context":"scripted".*"area":1,)");
  std::string state = qvtest::reply_until(guest.client, "state", fading_on_one, 10s);
  ASSERT_TRUE(std::regex_search(state, fading_on_one)) << state << all_out();
  ASSERT_EQ(qvtest::count_of(qvtest::output(host), "[coop] handed floor 1 on live"), 0u)
      << "the host left floor 1 before the guest set out\n"
      << all_out();
  ASSERT_TRUE(qvtest::said(host, "[coop] handed floor 1 on live", 1)) << all_out();
  state = guest.client.command("state");
  EXPECT_TRUE(std::regex_search(state, fading_on_one))
      << "the guest left floor 1 before the host handed it on\n"
      << state << all_out();
  std::string coop = qvtest::wait_on_floor(guest, 2, "running");
  ASSERT_TRUE(std::regex_search(coop, qvtest::on_floor(2, "running"))) << coop << all_out();
  coop = qvtest::wait_on_floor(host, 3, "running");
  ASSERT_TRUE(std::regex_search(coop, qvtest::on_floor(3, "running"))) << coop << all_out();
  ASSERT_EQ(qvtest::count_of(qvtest::output(guest), "[coop] took floor 1"), 0u) << all_out();

  // The host, alone on floor 1, runs it again (from the state it handed on, which nobody put in),
  // takes the container and goes on to floor 3 again.
  ASSERT_EQ(qvtest::warp(host, 1), WARPED);
  coop = qvtest::wait_on_floor(host, 1, "running");
  ASSERT_TRUE(std::regex_search(coop, qvtest::on_floor(1, "running"))) << coop << all_out();
  const std::size_t host_took = qvtest::count_of(qvtest::output(host), "[coop] took floor 1");
  ASSERT_EQ(qvtest::take_container(host), qvtest::object_reply(CONTAINER_FULL));
  ASSERT_EQ(qvtest::container_becomes(host, CONTAINER_TAKEN), CONTAINER_TAKEN);
  ASSERT_EQ(qvtest::warp(host, 3), WARPED);
  coop = qvtest::wait_on_floor(host, 3, "running");
  ASSERT_TRUE(std::regex_search(coop, qvtest::on_floor(3, "running"))) << coop << all_out();

  // The guest comes to floor 1, which nobody runs: it runs it from its record.
  ASSERT_EQ(qvtest::warp(guest, 1), WARPED);
  coop = qvtest::wait_on_floor(guest, 1, "running");
  ASSERT_TRUE(std::regex_search(coop, qvtest::on_floor(1, "running"))) << coop << all_out();
  EXPECT_EQ(qvtest::container(guest), CONTAINER_TAKEN) << all_out();
  EXPECT_TRUE(qvtest::said(guest, qvtest::from_record(1), 1, 10s)) << all_out();
  EXPECT_EQ(qvtest::count_of(qvtest::output(guest), "[coop] took floor 1"), 0u) << all_out();

  // The more senior host comes back and takes the floor over from the guest.
  ASSERT_EQ(qvtest::warp(host, 1), WARPED);
  ASSERT_TRUE(qvtest::said(guest, "[coop] gave floor 1 to a more senior player", 1)) << all_out();
  ASSERT_TRUE(qvtest::said(host, "[coop] took floor 1", host_took + 1)) << all_out();
  coop = qvtest::wait_on_floor(host, 1, "running");
  ASSERT_TRUE(std::regex_search(coop, qvtest::on_floor(1, "running"))) << coop << all_out();
  EXPECT_EQ(qvtest::container(host), CONTAINER_TAKEN) << all_out();
  EXPECT_EQ(qvtest::container(guest), CONTAINER_TAKEN) << all_out();

  qvtest::quit_all({&guest, &host});
}
}  // namespace
