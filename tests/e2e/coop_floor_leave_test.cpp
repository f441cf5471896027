// tests/e2e/coop_floor_leave_test.cpp: runs of the real program, headless on the synthetic world,
// sharing the floors of a room of the stand-in online service while a player leaves it, by quitting
// or by being killed, as a floor it ran changes hands: a runner that lands on a new floor and goes
// while the host is in the middle of a warp leaves nobody behind in the host's table, so the next
// player to reach that floor runs it; and a runner that handed its floor on live and goes before
// it lands anywhere leaves the floor run from that hand-on, not from the floor's record.
#include <chrono>
#include <regex>
#include <string>
#include <thread>
#include <utility>

#include <gtest/gtest.h>

#include "tests/support/agent_menu.h"
#include "tests/support/room_floor.h"
#include "tests/support/room_player.h"
#include "tests/support/standin_service.h"
#include "tests/support/world_builder.h"

namespace {
using namespace std::chrono_literals;
constexpr const char* ROOM = "LEAVE-E2E";

enum class Leaving { Quits, IsKilled };

// The player's peer id in the room, as the others' logs name it.
std::string peer_of(const qvtest::RoomPlayer& player) {
  std::smatch m;
  const std::string& out = player.child->out();
  return std::regex_search(out, m, std::regex(R"(\[online\] in room \S+ as (\w+))"))
             ? std::string(m[1])
             : "";
}

void leave(qvtest::RoomPlayer& player, Leaving how) {
  if (how == Leaving::Quits) {
    qvtest::quit_room_player(player);
  } else {
    qvtest::kill_room_player(player);
  }
}

class CoopFloorLeaving : public testing::TestWithParam<Leaving> {};

// A runner alone on floor 2 sets out for floor 3 and goes as soon as it lands, while the host is in
// the middle of its own warp: the host hears the runner land and go before it next acts on what it
// heard, and the newcomer that reaches floor 3 next finds it nobody's and runs it.
TEST_P(CoopFloorLeaving, ARunnerGoneAsItLandsWhileTheHostWarpsLeavesItsFloorToTheNextArrival) {
  qvtest::StandinService service;
  qvtest::TempDir dir;
  qvtest::make_world_tree(dir / "tree", qvtest::TreeLanguage::English, 4);
  qvtest::RoomPlayer host, other, runner, late;
  ASSERT_NO_FATAL_FAILURE(qvtest::join_room(host, dir, "host", service.base(), ROOM));
  ASSERT_NO_FATAL_FAILURE(qvtest::join_room(other, dir, "other", service.base(), ROOM));
  ASSERT_NO_FATAL_FAILURE(qvtest::join_room(runner, dir, "runner", service.base(), ROOM));
  const auto all_out = [&] { return qvtest::outputs({&host, &other, &runner, &late}); };
  const std::string runner_peer = peer_of(runner);
  ASSERT_FALSE(runner_peer.empty()) << runner.child->out();

  ASSERT_EQ(qvtest::warp(runner, 2), qvtest::WARPED);
  std::string coop = qvtest::wait_on_floor(runner, 2, "running");
  ASSERT_TRUE(std::regex_search(coop, qvtest::on_floor(2, "running"))) << coop << all_out();

  // The host sets out for floor 2 as the runner's game reaches floor 3 with its shimmer there still
  // to play: the host's whole warp outlasts the rest of the runner's by seconds, so the runner
  // lands, says so and goes while the host takes in messages and acts on none.
  ASSERT_EQ(qvtest::warp(runner, 3), qvtest::WARPED);
  coop = qvtest::wait_on_floor(runner, 3, "waiting|running|watching");
  ASSERT_TRUE(std::regex_search(coop, qvtest::on_floor(3, "waiting"))) << coop << all_out();
  ASSERT_EQ(qvtest::warp(host, 2), qvtest::WARPED);
  // Play goes on once the shimmer is over, and the game tells the room its floor at the next
  // update.
  const std::string played =
      qvtest::reply_until(runner.client, "state", std::regex(R"("context":"gameplay")"), 60s);
  ASSERT_NE(played.find(R"("context":"gameplay")"), std::string::npos) << played;
  qvtest::wait_frames(runner.client, qvtest::frames_presented(runner.client), 5);
  leave(runner, GetParam());
  // The host heard the runner go before it first acted again, which is at the end of its warp.
  ASSERT_TRUE(host.child->wait_for_output(qvtest::from_record(2), 60s)) << host.child->out();
  const std::string& heard = host.child->out();
  ASSERT_LT(heard.find("[online] " + runner_peer + " left"), heard.find(qvtest::from_record(2)))
      << "the host's warp was over before the runner left\n"
      << all_out();
  coop = qvtest::wait_on_floor(host, 2, "running");
  ASSERT_TRUE(std::regex_search(coop, qvtest::on_floor(2, "running"))) << coop << all_out();

  // A newcomer goes to floor 3, which nobody is on: it runs the floor as soon as it has landed.
  ASSERT_NO_FATAL_FAILURE(qvtest::join_room(late, dir, "late", service.base(), ROOM));
  ASSERT_EQ(qvtest::warp(late, 3), qvtest::WARPED);
  coop = qvtest::wait_on_floor(late, 3, "waiting|running|watching");
  ASSERT_TRUE(std::regex_search(coop, qvtest::on_floor(3, "waiting|running|watching")))
      << coop << all_out();
  const std::string landed =
      qvtest::reply_until(late.client, "state", std::regex(R"("context":"gameplay")"), 60s);
  ASSERT_NE(landed.find(R"("context":"gameplay")"), std::string::npos) << landed;
  coop = qvtest::wait_on_floor(late, 3, "running", 10s);
  EXPECT_TRUE(std::regex_search(coop, qvtest::on_floor(3, "running"))) << coop << all_out();

  qvtest::quit_all({&late, &other, &host});
}

INSTANTIATE_TEST_SUITE_P(CoopFloorLeave, CoopFloorLeaving,
                         testing::Values(Leaving::Quits, Leaving::IsKilled),
                         [](const testing::TestParamInfo<Leaving>& info) {
                           return info.param == Leaving::Quits ? "Quits" : "IsKilled";
                         });

// The runner of floor 1 sets out for floor 3 and hands the floor on live to the player watching it,
// then quits before it lands, so the host hears it go before it hears where it went: the watcher
// runs floor 1 from that hand-on, the creature the host woke still awake as it was, rather than
// from the floor's record.
TEST(CoopFloorLeave, ARunnerGoneBeforeItLandsLeavesItsFloorRunFromItsLiveHandOn) {
  qvtest::StandinService service;
  qvtest::TempDir dir;
  qvtest::make_world_tree(dir / "tree", qvtest::TreeLanguage::English, 4);
  qvtest::RoomPlayer host, first, second;
  ASSERT_NO_FATAL_FAILURE(qvtest::join_room(host, dir, "host", service.base(), ROOM));
  ASSERT_TRUE(host.child->wait_for_output(qvtest::from_record(1), 60s)) << host.child->out();
  ASSERT_NO_FATAL_FAILURE(qvtest::wake_the_creature(host));
  const std::string woken = qvtest::floor_creatures(host.client);
  ASSERT_NO_FATAL_FAILURE(qvtest::join_room(first, dir, "first", service.base(), ROOM));
  ASSERT_NO_FATAL_FAILURE(qvtest::join_room(second, dir, "second", service.base(), ROOM));
  const auto all_out = [&] { return qvtest::outputs({&host, &first, &second}); };

  // The host goes to floor 2 and floor 1 passes to one guest, the other watching it.
  ASSERT_EQ(qvtest::warp(host, 2), qvtest::WARPED);
  std::string coop = qvtest::wait_on_floor(host, 2, "running");
  ASSERT_TRUE(std::regex_search(coop, qvtest::on_floor(2, "running"))) << coop << all_out();
  const auto on_one = [&](qvtest::RoomPlayer& guest) {
    return std::regex_search(guest.client.command("coop"),
                             qvtest::on_floor(1, "running|watching"));
  };
  const auto deadline = std::chrono::steady_clock::now() + 60s;
  while (!(on_one(first) && on_one(second)) && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(50ms);
  }
  std::pair<qvtest::RoomPlayer*, qvtest::RoomPlayer*> guests{&first, &second};
  if (std::regex_search(second.client.command("coop"), qvtest::on_floor(1, "running"))) {
    std::swap(guests.first, guests.second);
  }
  qvtest::RoomPlayer& runner = *guests.first;
  qvtest::RoomPlayer& watcher = *guests.second;
  coop = qvtest::wait_on_floor(runner, 1, "running", 1s);
  ASSERT_TRUE(std::regex_search(coop, qvtest::on_floor(1, "running"))) << coop << all_out();
  coop = qvtest::wait_on_floor(watcher, 1, "watching", 1s);
  ASSERT_TRUE(std::regex_search(coop, qvtest::on_floor(1, "watching"))) << coop << all_out();
  ASSERT_EQ(qvtest::floor_creatures(runner.client), woken) << all_out();

  // Its unloading hands the floor on; the quit is taken at the first frame after floor 3 has
  // loaded, before the game's next update could say where it is.
  ASSERT_EQ(qvtest::warp(runner, 3), qvtest::WARPED);
  ASSERT_TRUE(runner.child->wait_for_output("[coop] handed floor 1 on live", 60s))
      << runner.child->out();
  qvtest::quit_room_player(runner);

  ASSERT_TRUE(watcher.child->wait_for_output("[coop] took floor 1", 30s)) << all_out();
  coop = qvtest::wait_on_floor(watcher, 1, "running", 30s);
  ASSERT_TRUE(std::regex_search(coop, qvtest::on_floor(1, "running"))) << coop << all_out();
  EXPECT_EQ(qvtest::floor_creatures(watcher.client), woken);
  // Whatever else the host's orders still bring, the floor is not put back to its record.
  watcher.child->read_output(1s);
  EXPECT_EQ(watcher.child->out().find(qvtest::from_record(1)), std::string::npos)
      << watcher.child->out();

  qvtest::quit_all({&watcher, &host});
}
}  // namespace
