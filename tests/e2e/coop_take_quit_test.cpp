// tests/e2e/coop_take_quit_test.cpp: runs of the real program, headless on the synthetic world, in
// a room of the stand-in online service whose host stays on floor 1 while floor 2 is run by one
// player and watched by another: a player that takes an object there and quits as soon as its own
// shell reads the object gone leaves it gone for those who stay, whether it watched the floor or
// ran it. A runner that quits hands its floor on live to its watcher, and the last runner to go
// leaves the host a record of the floor with every take in it.
#include <chrono>
#include <memory>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "tests/support/room_floor.h"
#include "tests/support/room_player.h"
#include "tests/support/standin_service.h"
#include "tests/support/world_builder.h"

namespace {
using namespace std::chrono_literals;
constexpr int TRIALS = 20;
constexpr int FIRST_SLOT = 3;  // floor 2's containers after the synthetic floor's own objects
constexpr int CONTAINER = 80;
constexpr int TAKEN = 255;

std::string object_command(int slot) { return "object " + std::to_string(slot); }

// The id of the object in `slot` of the player's floor; -1 for no answer.
int object_in(qvtest::RoomPlayer& player, int slot) {
  std::smatch m;
  const std::string reply = player.client.command(object_command(slot));
  return std::regex_search(reply, m, std::regex(R"("id":(\d+))")) ? std::stoi(m[1]) : -1;
}

// The player's reading of `slot` once it is taken, or its last after 10 s.
int reads_taken(qvtest::RoomPlayer& player, int slot) {
  const auto deadline = std::chrono::steady_clock::now() + 10s;
  int now = object_in(player, slot);
  while (now != TAKEN && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(10ms);
    now = object_in(player, slot);
  }
  return now;
}

// The slots among `slots` the player does not read as taken.
std::vector<int> untaken(qvtest::RoomPlayer& player, const std::vector<int>& slots) {
  std::vector<int> left;
  for (const int slot : slots) {
    if (object_in(player, slot) != TAKEN) left.push_back(slot);
  }
  return left;
}

// A room of the stand-in service on a world whose floor 2 holds a container for each take, with
// its host on floor 1. Those that take are quick: their games run as fast as they can, so that a
// quit comes between the update that took and the next as often as not.
class CoopTakeQuit : public testing::Test {
 protected:
  void SetUp() override {
    qvtest::make_world_tree(dir / "tree", qvtest::TreeLanguage::English, 3);
    qvtest::write_containers_floor(dir / "tree", 2, TRIALS + 2);
    ASSERT_NO_FATAL_FAILURE(qvtest::join_room(host, dir, "host", service.base(), ROOM));
    ASSERT_TRUE(qvtest::said(host, qvtest::from_record(1), 1)) << host.child->out();
  }

  void TearDown() override {
    for (qvtest::RoomPlayer* player : quitting) {
      EXPECT_EQ(player->child->finish(60s).exit_code, 0) << player->name << "\n"
                                                         << player->child->err();
    }
  }

  // Starts a new player on its way into the room; `quick`: its game runs as fast as it can.
  void newcomer(qvtest::RoomPlayer*& player, const std::string& name, bool quick) {
    players.push_back(std::make_unique<qvtest::RoomPlayer>());
    player = players.back().get();
    qvtest::start_room_player(*player, dir, name, service.base(), ROOM, {}, quick);
  }

  // The player is in the room once its game plays the room's world.
  void entered(qvtest::RoomPlayer& player) {
    ASSERT_TRUE(
        player.child->wait_for_output("[coop] playing the world of room " + std::string(ROOM), 60s))
        << all_out();
  }

  // A newcomer that comes to floor 2 first, and runs it.
  void first_runner(qvtest::RoomPlayer*& runner, const std::string& name, bool quick) {
    ASSERT_NO_FATAL_FAILURE(newcomer(runner, name, quick));
    ASSERT_NO_FATAL_FAILURE(entered(*runner));
    ASSERT_EQ(qvtest::warp(*runner, 2), qvtest::WARPED);
    ASSERT_NO_FATAL_FAILURE(on_floor_2(*runner, "running"));
  }

  // The player that `next` starts comes to floor 2; unless it is the last, the newcomer after it
  // starts too, once the room of four has a place for it (after the last taker to quit left).
  void comes_to_floor_2(qvtest::RoomPlayer*& player, qvtest::RoomPlayer*& next, bool last, bool one_quit,
                        const std::string& next_name) {
    player = next;
    ASSERT_NO_FATAL_FAILURE(entered(*player));
    ASSERT_EQ(qvtest::warp(*player, 2), qvtest::WARPED);
    if (last) return;
    if (one_quit) ASSERT_NO_FATAL_FAILURE(left(*quitting.back()));
    ASSERT_NO_FATAL_FAILURE(newcomer(next, next_name, true));
  }

  // The player once it stands on floor 2 in `part`.
  void on_floor_2(qvtest::RoomPlayer& player, const std::string& part) {
    const std::string coop = qvtest::wait_on_floor(player, 2, part, 30s);
    ASSERT_TRUE(std::regex_search(coop, qvtest::on_floor(2, part))) << coop << all_out();
  }

  // The player holds floor 2 with every take so far gone, and the next container still there.
  void holds_every_take(qvtest::RoomPlayer& player) {
    if (!taken.empty()) {
      ASSERT_EQ(reads_taken(player, taken.back()), TAKEN) << player.name << "\n" << all_out();
      ASSERT_EQ(untaken(player, taken), std::vector<int>{}) << player.name << "\n" << all_out();
    }
    ASSERT_EQ(object_in(player, FIRST_SLOT + static_cast<int>(taken.size())), CONTAINER)
        << player.name;
  }

  // The taker takes the next container, and quits as soon as its shell reads it gone.
  void take_and_quit(qvtest::RoomPlayer& taker) {
    const int slot = FIRST_SLOT + static_cast<int>(taken.size());
    ASSERT_EQ(object_in(taker, slot), CONTAINER) << all_out();
    ASSERT_EQ(taker.client.command(object_command(slot) + " take"),
              qvtest::object_reply(CONTAINER));
    const std::string gone = qvtest::object_reply(TAKEN);
    const auto deadline = std::chrono::steady_clock::now() + 10s;
    std::string read = taker.client.command(object_command(slot));
    while (read != gone && std::chrono::steady_clock::now() < deadline)
      read = taker.client.command(object_command(slot));
    ASSERT_EQ(read, gone);
    ASSERT_EQ(taker.client.command("quit"), R"({"ok":true,"cmd":"quit"})");
    quitting.push_back(&taker);
    taken.push_back(slot);
  }

  // The host hears that the player left the room, which frees its place.
  void left(qvtest::RoomPlayer& player) {
    std::smatch m;
    const std::string& out = player.child->out();
    ASSERT_TRUE(std::regex_search(out, m, std::regex(R"(\[online\] in room \S+ as (\w+))"))) << out;
    ASSERT_TRUE(host.child->wait_for_output("[online] " + std::string(m[1]) + " left", 30s))
        << all_out();
  }

  // The host comes to floor 2 and runs it, every take in it.
  void host_holds_every_take() {
    ASSERT_EQ(qvtest::warp(host, 2), qvtest::WARPED);
    ASSERT_NO_FATAL_FAILURE(on_floor_2(host, "running"));
    holds_every_take(host);
  }

  std::string all_out() {
    std::vector<qvtest::RoomPlayer*> all{&host};
    for (const auto& player : players) all.push_back(player.get());
    return qvtest::outputs(all);
  }

  static constexpr const char* ROOM = "TAKE-QUIT-E2E";
  qvtest::StandinService service;
  qvtest::TempDir dir;
  qvtest::RoomPlayer host;
  std::vector<std::unique_ptr<qvtest::RoomPlayer>> players;
  std::vector<qvtest::RoomPlayer*> quitting;  // told to quit; each must end with status 0
  std::vector<int> taken;                     // the slots taken so far, in order
};

// One runner plays floor 2 at the game's pace while newcomers come one after another to watch it,
// each taking a container and quitting: the runner holds every take, and so does the host when it
// comes to the floor and takes it over. The next newcomer joins while the one before it takes.
TEST_F(CoopTakeQuit, AWatchersTakeStaysWithTheRunnerAndTheHost) {
  qvtest::RoomPlayer *runner = nullptr, *next = nullptr;
  ASSERT_NO_FATAL_FAILURE(first_runner(runner, "runner", false));
  ASSERT_NO_FATAL_FAILURE(newcomer(next, "watcher0", true));
  for (int trial = 0; trial < TRIALS; ++trial) {
    SCOPED_TRACE("watcher " + std::to_string(trial));
    qvtest::RoomPlayer* arriving = nullptr;
    ASSERT_NO_FATAL_FAILURE(
        comes_to_floor_2(arriving, next, trial + 1 == TRIALS, trial > 0, "watcher" + std::to_string(trial + 1)));
    qvtest::RoomPlayer& watcher = *arriving;
    ASSERT_NO_FATAL_FAILURE(on_floor_2(watcher, "watching"));
    ASSERT_NO_FATAL_FAILURE(holds_every_take(watcher));
    ASSERT_NO_FATAL_FAILURE(take_and_quit(watcher));
    EXPECT_EQ(reads_taken(*runner, taken.back()), TAKEN) << "the runner lost the take\n"
                                                         << all_out();
    qvtest::output(host);
    qvtest::output(*runner);
  }
  ASSERT_NO_FATAL_FAILURE(host_holds_every_take());
  qvtest::quit_all({runner, &host});
}

// A chain of runners on floor 2: each newcomer watches the runner, which takes a container and
// quits, and the watcher runs the floor on, live from what the runner handed it (or, where that
// cannot reach it, from the record the runner gave the host) and holding every take; the next
// newcomer comes to watch it. The last runner takes one with nobody watching and quits: the host,
// coming to the floor, runs it from its record, every take in it.
TEST_F(CoopTakeQuit, ARunnersTakeGoesOnWithItsWatcherAndTheHostsRecord) {
  qvtest::RoomPlayer *runner = nullptr, *next = nullptr;
  int live = 0;  // hand-ons the watcher ran the floor on from
  ASSERT_NO_FATAL_FAILURE(first_runner(runner, "runner0", true));
  ASSERT_NO_FATAL_FAILURE(newcomer(next, "runner1", true));
  for (int trial = 1; trial < TRIALS; ++trial) {
    SCOPED_TRACE("runner " + std::to_string(trial - 1) + " hands the floor on");
    // The next newcomer comes in after this watcher, so that this watcher is the one the floor goes
    // to.
    qvtest::RoomPlayer* arriving = nullptr;
    ASSERT_NO_FATAL_FAILURE(
        comes_to_floor_2(arriving, next, trial + 1 == TRIALS, trial > 1, "runner" + std::to_string(trial + 1)));
    qvtest::RoomPlayer& watcher = *arriving;
    ASSERT_NO_FATAL_FAILURE(on_floor_2(watcher, "watching"));
    ASSERT_NO_FATAL_FAILURE(holds_every_take(watcher));
    ASSERT_NO_FATAL_FAILURE(take_and_quit(*runner));
    ASSERT_NO_FATAL_FAILURE(on_floor_2(watcher, "running"));
    EXPECT_NO_FATAL_FAILURE(holds_every_take(watcher)) << "the watcher lost the runner's take";
    // It runs the floor on live from what the runner handed it; where the hand-on cannot reach it
    // (their link was still opening), from the record the runner gave the host, take and all.
    if (qvtest::output(watcher).find("[coop] took floor 2") != std::string::npos) ++live;
    runner = &watcher;
    qvtest::output(host);
  }
  // A runner that quits hands its floor on: without the hand-on, none would be taken live.
  EXPECT_GE(live, (TRIALS - 1) / 2) << all_out();
  ASSERT_NO_FATAL_FAILURE(take_and_quit(*runner));
  ASSERT_NO_FATAL_FAILURE(left(*runner));
  ASSERT_NO_FATAL_FAILURE(host_holds_every_take());
  EXPECT_EQ(qvtest::count_of(qvtest::output(host), qvtest::from_record(2)), 1u) << all_out();
  qvtest::quit_room_player(host);
}
}  // namespace
