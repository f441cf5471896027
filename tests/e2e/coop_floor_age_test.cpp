// tests/e2e/coop_floor_age_test.cpp: runs of the real program, headless on the synthetic world at
// the game's pace, sharing the floors of a room of the stand-in online service, where a floor's
// state from before a player took the container from it could come back: a live hand-on its
// receiver kept unused while it was on another floor, and a showing a watcher was given earlier in
// its stay. Every player reads the container taken from then on, through the agent shell.
#include <chrono>
#include <cstddef>
#include <regex>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "tests/support/agent_menu.h"
#include "tests/support/room_player.h"
#include "tests/support/standin_service.h"
#include "tests/support/world_builder.h"

namespace {
using namespace std::chrono_literals;
constexpr const char* ROOM = "AGE-E2E";
constexpr int CONTAINER_SLOT = 2;  // floor 1's third map object
constexpr int FULL = 80;           // its object before it is taken
constexpr int TAKEN = 255;         // and after: the slot is free
constexpr const char* WARPED = R"({"ok":true,"cmd":"warp"})";

// The object in the container's slot as the player's game holds it; -1 for no answer.
int container(qvtest::RoomPlayer& player) {
  std::smatch m;
  const std::string reply = player.client.command("object " + std::to_string(CONTAINER_SLOT));
  return std::regex_search(reply, m, std::regex(R"("id":(\d+))")) ? std::stoi(m[1]) : -1;
}

// The player takes the container; the shell's reply, which names the object it held.
std::string take_container(qvtest::RoomPlayer& player) {
  return player.client.command("object " + std::to_string(CONTAINER_SLOT) + " take");
}

std::string object_reply(int id) {
  return R"({"ok":true,"cmd":"object","id":)" + std::to_string(id) + "}";
}

// The container as the player reads it once it reads `id`, or its last reading after 30 s.
int container_becomes(qvtest::RoomPlayer& player, int id) {
  const auto deadline = std::chrono::steady_clock::now() + 30s;
  int now = container(player);
  while (now != id && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(20ms);
    now = container(player);
  }
  return now;
}

// The player's readings of the container over `span`: `id` when every one was that, else the
// first that was not.
int container_stays(qvtest::RoomPlayer& player, int id, std::chrono::milliseconds span) {
  const auto end = std::chrono::steady_clock::now() + span;
  do {
    const int now = container(player);
    if (now != id) return now;
    std::this_thread::sleep_for(50ms);
  } while (std::chrono::steady_clock::now() < end);
  return id;
}

// What the player has printed so far, read to the end.
const std::string& output(qvtest::RoomPlayer& player) {
  std::size_t had = 0, has = player.child->out().size() + player.child->err().size();
  do {
    had = has;
    player.child->read_output(20ms);
    has = player.child->out().size() + player.child->err().size();
  } while (has != had);
  return player.child->out();
}

std::size_t count_of(const std::string& out, const std::string& text) {
  std::size_t count = 0;
  for (auto at = out.find(text); at != std::string::npos; at = out.find(text, at + text.size())) {
    ++count;
  }
  return count;
}

// Reads the player's output until it has said `text` `times` times, or the limit passes.
bool said(qvtest::RoomPlayer& player, const std::string& text, std::size_t times,
          std::chrono::milliseconds limit = 60s) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  while (count_of(player.child->out(), text) < times &&
         std::chrono::steady_clock::now() < deadline) {
    player.child->read_output(100ms);
  }
  return count_of(player.child->out(), text) >= times;
}

// H runs floor 1 with B watching. B sets out for floor 2, and a second later, B's game on floor 2
// but its shimmer still to play, so that it has not yet told the room where it went, H sets out for
// floor 3: H hands floor 1 on live to B, which is on floor 2 and keeps the hand-on. H comes back to
// floor 1 alone, takes the container and leaves again. B, coming to floor 1, runs it from its
// record, the container taken, and not from the older hand-on; and H, taking floor 1 over from B,
// holds it taken too.
TEST(CoopFloorAge, AnOldHandOnBringsNothingBackThatWasTakenSince) {
  qvtest::StandinService service;
  qvtest::TempDir dir;
  qvtest::make_world_tree(dir / "tree", qvtest::TreeLanguage::English, 4);
  qvtest::RoomPlayer host, guest;
  ASSERT_NO_FATAL_FAILURE(qvtest::join_room(host, dir, "host", service.base(), ROOM));
  ASSERT_TRUE(said(host, "[coop] running floor 1 from its record", 1)) << host.child->out();
  ASSERT_EQ(container(host), FULL);
  ASSERT_NO_FATAL_FAILURE(qvtest::join_room(guest, dir, "guest", service.base(), ROOM));
  const auto all_out = [&] {
    return "--- host\n" + output(host) + "--- guest\n" + output(guest);
  };
  std::string coop = qvtest::wait_on_floor(guest, 1, "watching");
  ASSERT_TRUE(std::regex_search(coop, qvtest::on_floor(1, "watching"))) << coop << all_out();

  // The guest's game is on floor 2 before the host sets out, so the hand-on finds it there.
  ASSERT_EQ(qvtest::warp(guest, 2), WARPED);
  const auto set_out = std::chrono::steady_clock::now();
  coop = qvtest::wait_on_floor(guest, 2, "waiting|running|watching");
  ASSERT_TRUE(std::regex_search(coop, qvtest::on_floor(2, "waiting"))) << coop << all_out();
  std::this_thread::sleep_until(set_out + 1s);
  ASSERT_EQ(qvtest::warp(host, 3), WARPED);
  ASSERT_TRUE(said(host, "[coop] handed floor 1 on live", 1)) << all_out();
  coop = qvtest::wait_on_floor(guest, 2, "running");
  ASSERT_TRUE(std::regex_search(coop, qvtest::on_floor(2, "running"))) << coop << all_out();
  coop = qvtest::wait_on_floor(host, 3, "running");
  ASSERT_TRUE(std::regex_search(coop, qvtest::on_floor(3, "running"))) << coop << all_out();
  ASSERT_EQ(count_of(output(guest), "[coop] took floor 1"), 0u) << all_out();

  // The host, alone on floor 1, takes the container and goes on to floor 3 again.
  ASSERT_EQ(qvtest::warp(host, 1), WARPED);
  ASSERT_TRUE(said(host, "[coop] running floor 1 from its record", 2)) << all_out();
  coop = qvtest::wait_on_floor(host, 1, "running");
  ASSERT_TRUE(std::regex_search(coop, qvtest::on_floor(1, "running"))) << coop << all_out();
  ASSERT_EQ(take_container(host), object_reply(FULL));
  ASSERT_EQ(container_becomes(host, TAKEN), TAKEN);
  ASSERT_EQ(qvtest::warp(host, 3), WARPED);
  ASSERT_TRUE(said(host, "[coop] running floor 3 from its record", 2)) << all_out();

  // The guest comes to floor 1, which nobody runs: it runs it from its record.
  ASSERT_EQ(qvtest::warp(guest, 1), WARPED);
  coop = qvtest::wait_on_floor(guest, 1, "running");
  ASSERT_TRUE(std::regex_search(coop, qvtest::on_floor(1, "running"))) << coop << all_out();
  EXPECT_EQ(container(guest), TAKEN) << all_out();
  EXPECT_TRUE(said(guest, "[coop] running floor 1 from its record", 1, 10s)) << all_out();
  EXPECT_EQ(count_of(output(guest), "[coop] took floor 1"), 0u) << all_out();

  // The more senior host comes back and takes the floor over from the guest.
  ASSERT_EQ(qvtest::warp(host, 1), WARPED);
  ASSERT_TRUE(said(guest, "[coop] gave floor 1 to a more senior player", 1)) << all_out();
  ASSERT_TRUE(said(host, "[coop] took floor 1", 1)) << all_out();
  coop = qvtest::wait_on_floor(host, 1, "running");
  ASSERT_TRUE(std::regex_search(coop, qvtest::on_floor(1, "running"))) << coop << all_out();
  EXPECT_EQ(container(host), TAKEN) << all_out();
  EXPECT_EQ(container(guest), TAKEN) << all_out();

  qvtest::quit_room_player(guest);
  qvtest::quit_room_player(host);
}

// H, A and B on floor 1, H running it. H leaves, so A runs the floor and shows it to B; A takes
// the container. H comes back and takes the floor over, and shows it to B; H leaves again, and A
// shows the floor to B again: each time B holds what its runner holds, never an earlier showing
// of the same runner.
TEST(CoopFloorAge, AWatcherShownTheFloorAgainHoldsWhatItsRunnerHolds) {
  qvtest::StandinService service;
  qvtest::TempDir dir;
  qvtest::make_world_tree(dir / "tree", qvtest::TreeLanguage::English, 3);
  qvtest::RoomPlayer host, first, second;
  ASSERT_NO_FATAL_FAILURE(qvtest::join_room(host, dir, "host", service.base(), ROOM));
  ASSERT_TRUE(said(host, "[coop] running floor 1 from its record", 1)) << host.child->out();
  ASSERT_EQ(container(host), FULL);
  ASSERT_NO_FATAL_FAILURE(qvtest::join_room(first, dir, "first", service.base(), ROOM));
  ASSERT_NO_FATAL_FAILURE(qvtest::join_room(second, dir, "second", service.base(), ROOM));
  const auto all_out = [&] {
    return "--- host\n" + output(host) + "--- first\n" + output(first) + "--- second\n" +
           output(second);
  };
  // The player stands on floor 1 in `part`, the same for a second on end; its last reply.
  const auto steady_on_one = [&](qvtest::RoomPlayer& player, const std::string& part) {
    const auto deadline = std::chrono::steady_clock::now() + 60s;
    auto since = std::chrono::steady_clock::now();
    std::string coop = player.client.command("coop");
    while (std::chrono::steady_clock::now() < deadline) {
      if (!std::regex_search(coop, qvtest::on_floor(1, part))) {
        since = std::chrono::steady_clock::now();
      } else if (std::chrono::steady_clock::now() - since >= 1s) {
        break;
      }
      std::this_thread::sleep_for(50ms);
      coop = player.client.command("coop");
    }
    return coop;
  };
  for (qvtest::RoomPlayer* guest : {&first, &second}) {
    const std::string coop = steady_on_one(*guest, "watching");
    ASSERT_TRUE(std::regex_search(coop, qvtest::on_floor(1, "watching"))) << coop << all_out();
  }

  // The host goes: floor 1 passes live to the first guest, which shows it to the second.
  ASSERT_EQ(qvtest::warp(host, 2), WARPED);
  ASSERT_TRUE(said(first, "[coop] took floor 1", 1)) << all_out();
  std::string coop = steady_on_one(second, "watching");
  ASSERT_TRUE(std::regex_search(coop, qvtest::on_floor(1, "watching"))) << coop << all_out();
  ASSERT_EQ(take_container(first), object_reply(FULL));
  for (qvtest::RoomPlayer* guest : {&first, &second}) {
    ASSERT_EQ(container_becomes(*guest, TAKEN), TAKEN) << all_out();
  }

  // The more senior host comes back and takes floor 1 over: every player holds the container taken.
  ASSERT_EQ(qvtest::warp(host, 1), WARPED);
  ASSERT_TRUE(said(first, "[coop] gave floor 1 to a more senior player", 1)) << all_out();
  ASSERT_TRUE(said(host, "[coop] took floor 1", 1)) << all_out();
  coop = steady_on_one(second, "watching");
  ASSERT_TRUE(std::regex_search(coop, qvtest::on_floor(1, "watching"))) << coop << all_out();
  EXPECT_EQ(container(host), TAKEN) << all_out();
  EXPECT_EQ(container(first), TAKEN) << all_out();
  EXPECT_EQ(container_stays(second, TAKEN, 3s), TAKEN) << all_out();

  // The host goes again: the first guest runs floor 1 and shows it to the second again, which
  // goes on holding the container taken.
  ASSERT_EQ(qvtest::warp(host, 2), WARPED);
  ASSERT_TRUE(said(first, "[coop] took floor 1", 2)) << all_out();
  EXPECT_EQ(container(first), TAKEN) << all_out();
  coop = steady_on_one(second, "watching");
  ASSERT_TRUE(std::regex_search(coop, qvtest::on_floor(1, "watching"))) << coop << all_out();
  EXPECT_EQ(container_stays(second, TAKEN, 5s), TAKEN) << all_out();

  for (qvtest::RoomPlayer* player : {&second, &first, &host}) qvtest::quit_room_player(*player);
}
}  // namespace
