// tests/e2e/coop_floor_test.cpp: two runs of the real program, headless on the synthetic world, play
// one floor of a room of the stand-in online service over real peer links on 127.0.0.1: the host
// runs the floor and the guest watches it, so both see the same creatures; a thing the host takes
// from the floor is gone on the guest's floor too; the floor passes to the guest when the host
// leaves it and back to the host when it returns, creatures and all; each sees the other player
// where it stands; and the guest, felled, goes down and comes back beside the host. A third player
// joins the same floor in a second test.
#include <chrono>
#include <regex>
#include <string>

#include <gtest/gtest.h>

#include "tests/support/agent_menu.h"
#include "tests/support/room_player.h"
#include "tests/support/standin_service.h"
#include "tests/support/world_builder.h"

namespace {
using namespace std::chrono_literals;
constexpr const char* ROOM = "FLOOR-E2E";
constexpr int CONTAINER_SLOT = 2;  // the floor's third map object

// Asks again until `done` takes the answer or 30 s have passed; the last answer.
template <typename Ask, typename Done>
auto poll(Ask ask, Done done) {
  const auto deadline = std::chrono::steady_clock::now() + 30s;
  auto answer = ask();
  while (!done(answer) && std::chrono::steady_clock::now() < deadline) answer = ask();
  return answer;
}

// The creatures of an "actors" reply without what each is doing this update and the player it goes
// after, which differs per game.
std::string creatures(qvtest::AgentClient& client) {
  static const std::regex own(R"(,"action":\d+|,"target":\d+)");
  return std::regex_replace(client.command("actors"), own, "");
}

// The floor's runner is chosen after the first update, the one update in which a creature may wake
// near the player: the creature near the start wakes once the host has been away and is back at
// (16, 4).
void wake_the_creature(qvtest::RoomPlayer& host) {
  ASSERT_EQ(host.client.command("move 40 40"), R"({"ok":true,"cmd":"move"})");
  qvtest::reply_until(host.client, "state", std::regex(R"("pos":\[81000,-?\d+,81000\])"));
  ASSERT_EQ(host.client.command("move 16 4"), R"({"ok":true,"cmd":"move"})");
  const std::string creature = qvtest::reply_until(host.client, "actors", std::regex(R"("hp":\d+)"));
  ASSERT_TRUE(std::regex_search(creature, std::regex(R"("hp":\d+)"))) << creature;
}

std::string object_reply(int id) {
  return R"({"ok":true,"cmd":"object","id":)" + std::to_string(id) + "}";
}

TEST(CoopFloor, TheGuestWatchesTheHostsFloorAndEachSeesTheOtherWhereItStands) {
  qvtest::StandinService service;
  qvtest::TempDir dir;
  qvtest::make_world_tree(dir / "tree", qvtest::TreeLanguage::English, 3);

  qvtest::RoomPlayer host, guest;
  qvtest::start_room_player(host, dir, "host", service.base(), ROOM);
  ASSERT_TRUE(host.child->wait_for_output("[coop] running floor 1 from its record", 60s))
      << host.child->out() << host.child->err();
  wake_the_creature(host);
  const std::string container = host.client.command("object " + std::to_string(CONTAINER_SLOT));
  ASSERT_NE(container, object_reply(255)) << container;

  qvtest::start_room_player(guest, dir, "guest", service.base(), ROOM);
  ASSERT_TRUE(guest.child->wait_for_output("[coop] playing the world of room FLOOR-E2E", 60s))
      << guest.child->out() << guest.child->err() << host.child->out();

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
  const std::string hosts = creatures(host.client);
  ASSERT_TRUE(std::regex_search(hosts, std::regex(R"("hp":\d+)"))) << hosts;
  const std::string guests = poll([&] { return creatures(guest.client); },
                                  [&](const std::string& shown) { return shown == hosts; });
  EXPECT_EQ(guests, hosts) << guest.child->out();

  // The container the host empties is gone from the guest's floor as well.
  ASSERT_EQ(guest.client.command("object " + std::to_string(CONTAINER_SLOT)), container);
  ASSERT_EQ(host.client.command("object " + std::to_string(CONTAINER_SLOT) + " take"), container);
  const std::string taken =
      qvtest::reply_until(guest.client, "object " + std::to_string(CONTAINER_SLOT),
                          std::regex(R"("id":255)"));
  EXPECT_EQ(taken, object_reply(255)) << guest.child->out();

  // The host leaves the floor: the guest takes it over live, its creature where it was.
  ASSERT_EQ(host.client.command("warp 2"), R"({"ok":true,"cmd":"warp"})");
  ASSERT_TRUE(host.child->wait_for_output("[coop] handed floor 1 on live", 30s)) << host.child->out();
  ASSERT_TRUE(guest.child->wait_for_output("[coop] took floor 1", 30s)) << guest.child->out();
  EXPECT_EQ(creatures(guest.client), hosts);

  // Back on the floor, the more senior host takes it over again from the guest.
  ASSERT_EQ(host.client.command("warp 1"), R"({"ok":true,"cmd":"warp"})");
  ASSERT_TRUE(guest.child->wait_for_output("[coop] gave floor 1 to a more senior player", 30s))
      << guest.child->out() << host.child->out();
  ASSERT_TRUE(host.child->wait_for_output("[coop] took floor 1", 30s)) << host.child->out();
  EXPECT_EQ(creatures(host.client), hosts);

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

  for (qvtest::RoomPlayer* player : {&guest, &host}) {
    EXPECT_EQ(player->client.command("quit"), R"({"ok":true,"cmd":"quit"})");
    EXPECT_EQ(player->child->finish(30s).exit_code, 0) << player->child->err();
  }
}
}  // namespace

namespace {
TEST(CoopFloor, ThreePlayersShareOneFloorAndAWatchersTakingReachesTheOthers) {
  qvtest::StandinService service;
  qvtest::TempDir dir;
  qvtest::make_world_tree(dir / "tree", qvtest::TreeLanguage::English, 2);
  qvtest::RoomPlayer host, first, second;
  qvtest::start_room_player(host, dir, "host", service.base(), ROOM);
  ASSERT_TRUE(host.child->wait_for_output("[coop] running floor 1 from its record", 60s))
      << host.child->out();
  wake_the_creature(host);
  const std::string container = host.client.command("object " + std::to_string(CONTAINER_SLOT));
  ASSERT_NE(container, object_reply(255)) << container;
  for (const auto& [guest, name] : {std::pair{&first, "first"}, std::pair{&second, "second"}}) {
    qvtest::start_room_player(*guest, dir, name, service.base(), ROOM);
    ASSERT_TRUE(guest->child->wait_for_output("[coop] playing the world of room FLOOR-E2E", 60s))
        << guest->child->out() << host.child->out();
  }

  // Each guest shows the host's creature, so it watches the host's floor; each sees the two others.
  const std::string hosts = creatures(host.client);
  for (qvtest::RoomPlayer* guest : {&first, &second}) {
    const std::string shown = poll([&] { return creatures(guest->client); },
                                   [&](const std::string& now) { return now == hosts; });
    ASSERT_EQ(shown, hosts) << guest->child->out();
  }
  const std::regex two(R"("players":\[\{[^{]*\{)");
  for (qvtest::RoomPlayer* player : {&host, &first, &second}) {
    const std::string players = qvtest::reply_until(player->client, "players", two, 60s);
    EXPECT_TRUE(std::regex_search(players, two)) << players << player->child->out();
  }

  // The first guest, a watcher, takes the container: the host and the other guest see it gone.
  ASSERT_EQ(first.client.command("object " + std::to_string(CONTAINER_SLOT) + " take"), container);
  for (qvtest::RoomPlayer* player : {&host, &second}) {
    const std::string taken = qvtest::reply_until(
        player->client, "object " + std::to_string(CONTAINER_SLOT), std::regex(R"("id":255)"));
    EXPECT_EQ(taken, object_reply(255)) << player->child->out();
  }

  for (qvtest::RoomPlayer* player : {&second, &first, &host}) {
    EXPECT_EQ(player->client.command("quit"), R"({"ok":true,"cmd":"quit"})");
    EXPECT_EQ(player->child->finish(30s).exit_code, 0) << player->child->err();
  }
}
}  // namespace
