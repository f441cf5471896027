// tests/e2e/coop_floor_test.cpp: two runs of the real program, headless on the synthetic world, play
// one floor of a room of the stand-in online service over real peer links on 127.0.0.1: the host
// runs the floor and the guest watches it, so both see the same creatures; a thing the host takes
// from the floor is gone on the guest's floor too; the floor passes to the guest when the host
// leaves it and back to the host when it returns, creatures and all, and a warp to the floor the
// host is on is refused rather than reloading it; each sees the other player where it stands; the
// guest, wearing the weapon it put on in the equipment menu, lowers the host's creature as much as
// the host's own blow does and its kill gives both the experience; and the guest, felled, goes
// down and comes back beside the host. A third player joins the same floor in a
// second test, where one guest's kill gives the experience to all three; and three players changing
// floors together again and again, reaching the host in different orders, end on cells of their own
// with one of them running the floor.
#include <algorithm>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <regex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "src/game/actors/actor_pool.h"
#include "src/game/items/equipment.h"

#include "tests/support/agent_menu.h"
#include "tests/support/chunk_builder.h"
#include "tests/support/room_floor.h"
#include "tests/support/room_player.h"
#include "tests/support/sound_tree.h"
#include "tests/support/standin_service.h"
#include "tests/support/world_builder.h"

namespace {
using namespace std::chrono_literals;
constexpr const char* ROOM = "FLOOR-E2E";
// Floor 1's creature: its health stands more than two blows of the starting weapon, and its kill is
// worth the synthetic creature's experience.
constexpr std::uint16_t CREATURE_HEALTH = 1000;
constexpr int CREATURE_EXPERIENCE = 12;

// Asks again until `done` takes the answer or 30 s have passed; the last answer.
template <typename Ask, typename Done>
auto poll(Ask ask, Done done) {
  const auto deadline = std::chrono::steady_clock::now() + 30s;
  auto answer = ask();
  while (!done(answer) && std::chrono::steady_clock::now() < deadline) answer = ask();
  return answer;
}

// The world's starting weapon (weapon 0) cuts, and floor 1's creature stands more than two of its
// blows.
void arm_the_world(const std::filesystem::path& tree) {
  std::vector<qvtest::Chunk> common = qvtest::world_com_dat_chunks();
  common[2].payload.replace(offsetof(QvWeaponRecord, attack_components), 2, qvtest::le16(1));
  qvtest::write_file(tree / "QV/COM/COM.DAT", qvtest::make_chunked_file(common));
  std::vector<qvtest::Chunk> floor = qvtest::world_mixa_chunks();
  floor[4].payload.replace(offsetof(QvActorDefinition, initial_health), 2, qvtest::le16(CREATURE_HEALTH));
  qvtest::write_file(tree / "QV/B1/MIXA.DAT",
                     qvtest::floor_sound_bank_chunk() + qvtest::make_chunked_file(floor));
}

// A newcomer to the party, the room's host as well, wears nothing, so its blows do no harm: it puts
// on the weapon the party's pack got for it (item 0, the list's first row) through the equipment
// window (root row 2, then the weapon row, then Equip) and goes back to play.
void wear_the_newcomers_weapon(qvtest::AgentClient& client) {
  qvtest::press_until(client, "back", "state", std::regex(R"("context":"menu")"));
  // In a room the root menu has a tenth row, the multiplayer page's.
  const std::string root = qvtest::reply_until(client, "menu", qvtest::menu_window(10, 0));
  ASSERT_TRUE(std::regex_search(root, qvtest::menu_window(10, 0))) << root;
  qvtest::click_until(client, 0, 2, "menu", qvtest::menu_window(9, 0));
  std::string menu = qvtest::click_until(client, 0, 0, "menu", std::regex(R"("widget":1,"row":0,)"));
  ASSERT_NE(menu.find(R"("widget":1,"row":0,)"), std::string::npos) << menu;
  menu = qvtest::click_until(client, 1, 0, "menu", std::regex(R"("widget":2,"row":0,)"));
  ASSERT_NE(menu.find(R"("widget":2,"row":0,)"), std::string::npos) << menu;
  menu = qvtest::click_until(client, 2, 0, "menu", qvtest::menu_window(9, 0));
  ASSERT_TRUE(std::regex_search(menu, qvtest::menu_window(9, 0))) << menu;
  const std::string back = qvtest::press_until(client, "back", "state", std::regex(R"("context":"gameplay")"));
  ASSERT_NE(back.find(R"("context":"gameplay")"), std::string::npos) << back;
  const std::regex worn(R"("worn":\[0,)");
  const std::string coop = qvtest::reply_until(client, "coop", worn);
  ASSERT_TRUE(std::regex_search(coop, worn)) << coop;
}

// The health of the creature in `slot` from an "actors" reply; -1 when it is not there.
int creature_hp(qvtest::AgentClient& client, const std::string& slot) {
  std::smatch m;
  const std::string actors = client.command("actors");
  const std::regex health("\\{\"slot\":" + slot + R"(,"definition":\d+,"action":\d+,"hp":(\d+))");
  return std::regex_search(actors, m, health) ? std::stoi(m[1]) : -1;
}

int experience_of(qvtest::AgentClient& client) {
  std::smatch m;
  const std::string state = client.command("state");
  return std::regex_search(state, m, std::regex(R"("experience":(\d+))")) ? std::stoi(m[1]) : -1;
}

// The slot and health of the first creature of a `creatures` text.
std::pair<std::string, int> first_creature(const std::string& shown) {
  std::smatch m;
  if (!std::regex_search(shown, m, std::regex(R"(\{"slot":(\d+),"definition":\d+,"hp":(\d+))"))) return {"", -1};
  return {m[1], std::stoi(m[2])};
}

// The hitter's blow on the creature in `slot`, at `hp` on the floor's runner; its health there once
// that has changed (or after 30 s).
int blow_on(qvtest::AgentClient& hitter, qvtest::AgentClient& runner, const std::string& slot, int hp) {
  EXPECT_EQ(hitter.command("hit " + slot), R"({"ok":true,"cmd":"hit"})");
  return poll([&] { return creature_hp(runner, slot); }, [&](int now) { return now != hp; });
}

// The hitter's blows on the runner's creature until it has none of its health left.
void kill(qvtest::AgentClient& hitter, qvtest::AgentClient& runner, const std::string& slot, int hp) {
  while (hp > 0) {
    const int now = blow_on(hitter, runner, slot, hp);
    ASSERT_LT(now, hp) << runner.command("actors");
    hp = now;
  }
}

TEST(CoopFloor, TheGuestWatchesTheHostsFloorAndEachSeesTheOtherWhereItStands) {
  qvtest::StandinService service;
  qvtest::TempDir dir;
  qvtest::make_world_tree(dir / "tree", qvtest::TreeLanguage::English, 3);
  arm_the_world(dir / "tree");

  qvtest::RoomPlayer host, guest;
  qvtest::start_room_player(host, dir, "host", service.base(), ROOM);
  ASSERT_TRUE(host.child->wait_for_output(qvtest::from_record(1), 60s))
      << host.child->out() << host.child->err();
  wear_the_newcomers_weapon(host.client);
  qvtest::wake_the_creature(host);
  ASSERT_EQ(qvtest::container(host), qvtest::CONTAINER_FULL);

  ASSERT_NO_FATAL_FAILURE(qvtest::join_room(guest, dir, "guest", service.base(), ROOM, true));
  wear_the_newcomers_weapon(guest.client);

  // The host's knight reaches the guest where the host stands, and the other way round.
  const std::regex host_here(R"("players":\[\{"id":\d+,"pos":\[16\.500,4\.500\])");
  std::string players = qvtest::reply_until(guest.client, "players", host_here, 60s);
  EXPECT_TRUE(std::regex_search(players, host_here)) << players << guest.child->out();
  ASSERT_EQ(guest.client.command("move 18 4"), R"({"ok":true,"cmd":"move"})");
  const std::regex guest_there(R"("players":\[\{"id":\d+,"pos":\[18\.500,4\.500\])");
  players = qvtest::reply_until(host.client, "players", guest_there);
  EXPECT_TRUE(std::regex_search(players, guest_there)) << players << host.child->out();
  ASSERT_EQ(host.client.command("move 15 5"), R"({"ok":true,"cmd":"move"})");
  const std::regex host_moved(R"("pos":\[15\.500,5\.500\])");
  players = qvtest::reply_until(guest.client, "players", host_moved);
  EXPECT_TRUE(std::regex_search(players, host_moved)) << players;

  // The guest shows the creatures of the host's frames.
  const std::string hosts = qvtest::floor_creatures(host.client);
  ASSERT_TRUE(std::regex_search(hosts, std::regex(R"("hp":\d+)"))) << hosts;
  const std::string guests = poll([&] { return qvtest::floor_creatures(guest.client); },
                                  [&](const std::string& shown) { return shown == hosts; });
  EXPECT_EQ(guests, hosts) << guest.child->out();

  // The container the host empties is gone from the guest's floor as well.
  ASSERT_EQ(qvtest::container(guest), qvtest::CONTAINER_FULL);
  ASSERT_EQ(qvtest::take_container(host), qvtest::object_reply(qvtest::CONTAINER_FULL));
  EXPECT_EQ(qvtest::container_becomes(guest, qvtest::CONTAINER_TAKEN), qvtest::CONTAINER_TAKEN)
      << guest.child->out();

  // The host leaves the floor: the guest takes it over live, its creature where it was.
  ASSERT_EQ(qvtest::warp(host, 2), qvtest::WARPED);
  ASSERT_TRUE(host.child->wait_for_output("[coop] handed floor 1 on live", 30s)) << host.child->out();
  ASSERT_TRUE(guest.child->wait_for_output("[coop] took floor 1", 30s)) << guest.child->out();
  EXPECT_EQ(qvtest::floor_creatures(guest.client), hosts);

  // Back on the floor, the more senior host takes it over again from the guest.
  ASSERT_EQ(qvtest::warp(host, 1), qvtest::WARPED);
  ASSERT_TRUE(guest.child->wait_for_output("[coop] gave floor 1 to a more senior player", 30s))
      << guest.child->out() << host.child->out();
  ASSERT_TRUE(host.child->wait_for_output("[coop] took floor 1", 30s)) << host.child->out();
  EXPECT_EQ(qvtest::floor_creatures(host.client), hosts);
  // A warp to the floor it is on is refused, and the floor stays the host's to run.
  EXPECT_EQ(qvtest::warp(host, 1), R"({"ok":false,"error":"already on floor 1"})");
  const std::string part = host.client.command("coop");
  EXPECT_TRUE(std::regex_search(part, std::regex(R"("floor":1,[^}]*"floorPart":"running")"))) << part;

  // The host's own blow takes some of its creature's health; the guest's blow with the same weapon
  // and strength reaches the host, whose game takes the same again; the guest's blows go on until
  // the kill, whose experience reaches the guest as well as the host.
  const auto [slot, full] = first_creature(hosts);
  const int hit_once = blow_on(host.client, host.client, slot, full);
  const int blow = full - hit_once;
  ASSERT_GT(blow, 0) << host.client.command("actors");
  ASSERT_GT(hit_once, blow) << "the creature must stand the first two blows";
  const int hit_twice = blow_on(guest.client, host.client, slot, hit_once);
  EXPECT_EQ(hit_twice, hit_once - blow) << host.child->out() << guest.child->out();
  const int guest_had = experience_of(guest.client), host_had = experience_of(host.client);
  kill(guest.client, host.client, slot, hit_twice);
  EXPECT_EQ(poll([&] { return experience_of(guest.client); }, [&](int now) { return now != guest_had; }),
            guest_had + CREATURE_EXPERIENCE)
      << guest.child->out();
  EXPECT_EQ(experience_of(host.client), host_had + CREATURE_EXPERIENCE);

  // The guest falls: it goes down, looks through the host's eyes, and comes back beside the host
  // with its health whole.
  ASSERT_EQ(guest.client.command("hurt 9999"), R"({"ok":true,"cmd":"hurt"})");
  ASSERT_TRUE(guest.child->wait_for_output("[coop] down", 60s)) << guest.child->out();
  ASSERT_TRUE(guest.child->wait_for_output("[coop] back beside another player at (", 60s))
      << guest.child->out();
  const std::string back = guest.client.command("state");
  std::smatch vitals;
  ASSERT_TRUE(std::regex_search(back, vitals, std::regex(R"("hp":(\d+),"maxHp":(\d+))"))) << back;
  EXPECT_EQ(vitals[1], vitals[2]) << back;

  for (qvtest::RoomPlayer* player : {&guest, &host}) qvtest::quit_room_player(*player);
}
}  // namespace

namespace {
TEST(CoopFloor, ThreePlayersShareOneFloorAndAWatchersTakingReachesTheOthers) {
  qvtest::StandinService service;
  qvtest::TempDir dir;
  qvtest::make_world_tree(dir / "tree", qvtest::TreeLanguage::English, 2);
  arm_the_world(dir / "tree");
  qvtest::RoomPlayer host, first, second;
  qvtest::start_room_player(host, dir, "host", service.base(), ROOM);
  ASSERT_TRUE(host.child->wait_for_output(qvtest::from_record(1), 60s)) << host.child->out();
  qvtest::wake_the_creature(host);
  ASSERT_EQ(qvtest::container(host), qvtest::CONTAINER_FULL);
  for (const auto& [guest, name] : {std::pair{&first, "first"}, std::pair{&second, "second"}}) {
    ASSERT_NO_FATAL_FAILURE(qvtest::join_room(*guest, dir, name, service.base(), ROOM, true));
  }
  wear_the_newcomers_weapon(first.client);

  // Each guest shows the host's creature, so it watches the host's floor; each sees the two others.
  const std::string hosts = qvtest::floor_creatures(host.client);
  for (qvtest::RoomPlayer* guest : {&first, &second}) {
    const std::string shown = poll([&] { return qvtest::floor_creatures(guest->client); },
                                   [&](const std::string& now) { return now == hosts; });
    ASSERT_EQ(shown, hosts) << guest->child->out();
  }
  const std::regex two(R"("players":\[\{[^{]*\{)");
  for (qvtest::RoomPlayer* player : {&host, &first, &second}) {
    const std::string players = qvtest::reply_until(player->client, "players", two, 60s);
    EXPECT_TRUE(std::regex_search(players, two)) << players << player->child->out();
  }

  // The first guest, a watcher, takes the container: the host and the other guest see it gone.
  ASSERT_EQ(qvtest::take_container(first), qvtest::object_reply(qvtest::CONTAINER_FULL));
  for (qvtest::RoomPlayer* player : {&host, &second}) {
    EXPECT_EQ(qvtest::container_becomes(*player, qvtest::CONTAINER_TAKEN), qvtest::CONTAINER_TAKEN)
        << player->child->out();
  }

  // The first guest's blows kill the host's creature: the experience reaches the host and both
  // guests.
  const auto [slot, full] = first_creature(hosts);
  std::vector<int> had;
  for (qvtest::RoomPlayer* player : {&host, &first, &second}) had.push_back(experience_of(player->client));
  kill(first.client, host.client, slot, full);
  for (std::size_t i = 0; qvtest::RoomPlayer* player : {&host, &first, &second}) {
    const int now = poll([&] { return experience_of(player->client); }, [&](int seen) { return seen != had[i]; });
    EXPECT_EQ(now, had[i] + CREATURE_EXPERIENCE) << player->child->out();
    ++i;
  }

  for (qvtest::RoomPlayer* player : {&second, &first, &host}) qvtest::quit_room_player(*player);
}
}  // namespace

namespace {
// How a change of floor reaches the three players: all at once (in the order given), or one after
// the other, each once it stands on the new floor.
struct FloorChange {
  int floor;
  std::vector<int> order;  // 0 the host, 1 the first guest, 2 the second
  bool one_by_one;
};

// The host and two guests playing one room on a four-floor world, all on its first floor.
void start_three(const qvtest::StandinService& service, const qvtest::TempDir& dir, qvtest::RoomPlayer& host,
                 qvtest::RoomPlayer& first, qvtest::RoomPlayer& second) {
  qvtest::make_world_tree(dir / "tree", qvtest::TreeLanguage::English, 4);
  for (const auto& [player, name] :
       {std::pair{&host, "host"}, std::pair{&first, "first"}, std::pair{&second, "second"}}) {
    ASSERT_NO_FATAL_FAILURE(qvtest::join_room(*player, dir, name, service.base(), ROOM, true));
  }
}

// Three players change floors together again and again, arriving at the host in different orders
// (a warp, which lands on the floor's first open cell): on each floor they end on cells of their own,
// and exactly one of them runs the floor while the others watch it.
TEST(CoopFloor, PlayersChangingFloorsTogetherStandApartAndLeaveTheFloorOneRunner) {
  qvtest::StandinService service;
  qvtest::TempDir dir;
  qvtest::RoomPlayer host, first, second;
  ASSERT_NO_FATAL_FAILURE(start_three(service, dir, host, first, second));
  qvtest::RoomPlayer* const players[] = {&host, &first, &second};
  const std::regex where(R"re("floor":(\d+),"cell":\[(\d+),(\d+)\],"floorPart":"(\w*)")re");
  const std::vector<FloorChange> changes = {
      {2, {0, 1, 2}, false}, {1, {2, 1, 0}, true},  {2, {2, 1, 0}, false},
      {3, {1, 2, 0}, false}, {1, {0, 2, 1}, false}, {2, {2, 0, 1}, true},
      {1, {1, 0, 2}, false}, {3, {2, 1, 0}, false},
  };
  for (std::size_t n = 0; const FloorChange& change : changes) {
    SCOPED_TRACE("change " + std::to_string(n++) + " to floor " + std::to_string(change.floor));
    // Each player's cell and part once it stands on the floor; empty while one does not.
    const auto look = [&] {
      std::vector<std::string> seen;
      for (qvtest::RoomPlayer* player : players) {
        std::smatch m;
        const std::string coop = player->client.command("coop");
        if (!std::regex_search(coop, m, where) || std::stoi(m[1]) != change.floor) return std::vector<std::string>{};
        seen.push_back(std::string(m[2]) + "," + std::string(m[3]) + " " + std::string(m[4]));
      }
      return seen;
    };
    for (const int i : change.order) {
      qvtest::RoomPlayer& player = *players[i];
      ASSERT_EQ(qvtest::warp(player, change.floor), qvtest::WARPED);
      if (change.one_by_one) {
        const std::string on = qvtest::wait_on_floor(player, change.floor, "running|watching");
        ASSERT_TRUE(std::regex_search(on, qvtest::on_floor(change.floor, "running|watching")))
            << on << player.child->out();
      }
    }
    // Settled: every player on the floor, on a cell of its own, none waiting, the same twice running.
    const auto settled = [](const std::vector<std::string>& seen) {
      std::vector<std::string> cells;
      for (const std::string& one : seen) {
        if (one.ends_with(" waiting")) return false;
        const std::string cell = one.substr(0, one.find(' '));
        if (std::find(cells.begin(), cells.end(), cell) != cells.end()) return false;
        cells.push_back(cell);
      }
      return !seen.empty();
    };
    const auto deadline = std::chrono::steady_clock::now() + 60s;
    std::vector<std::string> before, now = look();
    while (!(settled(now) && now == before) && std::chrono::steady_clock::now() < deadline) {
      std::this_thread::sleep_for(50ms);
      before = std::exchange(now, look());
    }
    ASSERT_TRUE(settled(now) && now == before)
        << testing::PrintToString(now) << host.child->out() << first.child->out() << second.child->out();
    const auto runners = std::count_if(now.begin(), now.end(), [](const std::string& one) {
      return one.ends_with(" running");
    });
    ASSERT_EQ(runners, 1) << testing::PrintToString(now) << host.child->out() << first.child->out()
                          << second.child->out();
  }

  for (qvtest::RoomPlayer* player : {&second, &first, &host}) qvtest::quit_room_player(*player);
}

// A player arriving on a floor just as its runner leaves it, in either order and at several delays,
// is watching the floor's new runner within a few seconds: the floor it arrives on and the one the
// runner goes to each end with one runner and nobody waiting.
TEST(CoopFloor, APlayerArrivingAsTheFloorsRunnerLeavesWatchesTheNewRunner) {
  qvtest::StandinService service;
  qvtest::TempDir dir;
  qvtest::RoomPlayer host, first, second;
  ASSERT_NO_FATAL_FAILURE(start_three(service, dir, host, first, second));
  const auto all_out = [&] { return host.child->out() + first.child->out() + second.child->out(); };
  const std::regex where(R"re("floor":(\d+),"cell":\[\d+,\d+\],"floorPart":"(\w*)")re");
  // Each player's floor and part, once every player stands on the floor the trial put it on.
  const auto look = [&](const std::vector<int>& floors) {
    std::vector<std::string> seen;
    for (std::size_t i = 0; qvtest::RoomPlayer* player : {&host, &first, &second}) {
      std::smatch m;
      const std::string coop = player->client.command("coop");
      if (!std::regex_search(coop, m, where) || std::stoi(m[1]) != floors[i++]) return std::vector<std::string>{};
      seen.push_back(std::string(m[1]) + " " + std::string(m[2]));
    }
    return seen;
  };
  // Settled: on each floor one runner and the others watching, the same twice running.
  const auto settle = [&](const std::vector<int>& floors) {
    const auto sound = [&](const std::vector<std::string>& seen) {
      if (seen.empty()) return false;
      for (const int floor : floors) {
        int runners = 0;
        for (const std::string& one : seen) {
          if (one.ends_with(" waiting")) return false;
          runners += one == std::to_string(floor) + " running";
        }
        if (runners != 1) return false;
      }
      return true;
    };
    const auto deadline = std::chrono::steady_clock::now() + 30s;
    std::vector<std::string> before, now = look(floors);
    while (!(sound(now) && now == before) && std::chrono::steady_clock::now() < deadline) {
      std::this_thread::sleep_for(50ms);
      before = std::exchange(now, look(floors));
    }
    return sound(now) && now == before ? std::string{} : testing::PrintToString(now);
  };
  struct Trial {
    bool runner_first;  // the runner leaves before the newcomer sets out
    int delay_ms;
  };
  for (bool first_trial = true; const Trial trial : {Trial{false, 50}, Trial{false, 300}, Trial{false, 800},
                                                     Trial{true, 0}, Trial{true, 300}}) {
    SCOPED_TRACE(std::string(trial.runner_first ? "runner first" : "newcomer first") + ", " +
                 std::to_string(trial.delay_ms) + " ms apart");
    // The host runs floor 1 with the first guest watching; the second guest stands on floor 2.
    if (!std::exchange(first_trial, false)) {
      ASSERT_EQ(qvtest::warp(host, 1), qvtest::WARPED);
    }
    ASSERT_EQ(settle({1, 1, 1}), "") << all_out();
    ASSERT_EQ(qvtest::warp(second, 2), qvtest::WARPED);
    ASSERT_EQ(settle({1, 1, 2}), "") << all_out();
    qvtest::RoomPlayer& leaves = trial.runner_first ? host : second;
    qvtest::RoomPlayer& then = trial.runner_first ? second : host;
    ASSERT_EQ(qvtest::warp(leaves, trial.runner_first ? 3 : 1), qvtest::WARPED);
    std::this_thread::sleep_for(std::chrono::milliseconds(trial.delay_ms));
    ASSERT_EQ(qvtest::warp(then, trial.runner_first ? 1 : 3), qvtest::WARPED);
    ASSERT_EQ(settle({3, 1, 1}), "") << all_out();
  }
  for (qvtest::RoomPlayer* player : {&second, &first, &host}) qvtest::quit_room_player(*player);
}
}  // namespace
