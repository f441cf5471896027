// tests/e2e/coop_room_test.cpp: two runs of the real program, headless on the synthetic world, meet
// in one room of the stand-in online service over real peer links on 127.0.0.1: the guest is
// welcomed and stands at the host's cell, its own game set aside, and sees the gold given to the
// host in its own pack; when the host goes, or at the
// next start after the guest's run was killed in the room, the guest's own game is back where it
// was and nothing of the room is left in its save folder.
#include <chrono>
#include <csignal>
#include <filesystem>
#include <memory>
#include <regex>
#include <set>
#include <string>

#include <gtest/gtest.h>

#include "tests/support/agent_client.h"
#include "tests/support/agent_menu.h"
#include "tests/support/process.h"
#include "tests/support/room_player.h"
#include "tests/support/standin_service.h"
#include "tests/support/temp_dir.h"
#include "tests/support/world_builder.h"

namespace {
using namespace std::chrono_literals;

constexpr const char* ASIDE_CARD = "BISQXT-09412QV.aside";

using Player = qvtest::RoomPlayer;

// Starts a player in the room COOP-E2E, or in none when `room` is false.
void start(Player& player, const qvtest::TempDir& dir, const std::string& name,
           const std::string& service, bool room = true) {
  qvtest::start_room_player(player, dir, name, service, room ? "COOP-E2E" : "");
}

std::set<std::string> names_in(const std::filesystem::path& folder) {
  std::set<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) {
    names.insert(entry.path().filename().string());
  }
  return names;
}

TEST(CoopRoom, AGuestIsWelcomedAtTheHostsCellAndGetsItsOwnGameBackWhenTheHostGoes) {
  qvtest::StandinService service;
  qvtest::TempDir dir;
  qvtest::make_world_tree(dir / "tree", qvtest::TreeLanguage::English, 4);
  const std::regex at_10_12(R"("pos":\[21000,-?\d+,25000\])");
  const std::regex position(R"("pos":\[(-?\d+),-?\d+,(-?\d+)\])");

  Player host, guest;
  start(host, dir, "host", service.base());
  ASSERT_TRUE(host.child->wait_for_output("[coop] playing the world of room COOP-E2E", 60s))
      << host.child->out() << host.child->err();
  std::string state = qvtest::reply_until(host.client, "state", std::regex(R"("inGame":true)"));
  std::smatch start_at;
  ASSERT_TRUE(std::regex_search(state, start_at, position)) << state;
  const std::string own_x = start_at[1], own_z = start_at[2];
  ASSERT_FALSE(std::regex_search(state, at_10_12)) << state;
  ASSERT_EQ(host.client.command("move 10 12"), R"({"ok":true,"cmd":"move"})");
  qvtest::reply_until(host.client, "state", at_10_12);

  // The guest starts its own new game, the same as the host's first one, and is then welcomed.
  start(guest, dir, "guest", service.base());
  ASSERT_TRUE(guest.child->wait_for_output("[coop] playing the world of room COOP-E2E", 60s))
      << guest.child->out() << guest.child->err() << host.child->out();
  state = qvtest::reply_until(guest.client, "state", at_10_12);
  EXPECT_TRUE(std::regex_search(state, at_10_12)) << state;
  EXPECT_TRUE(std::filesystem::exists(dir / "guest" / "saves" / ASIDE_CARD));
  EXPECT_TRUE(host.child->wait_for_output("joined the world", 10s)) << host.child->out();

  // Gold given to the host goes into the party's pack, which the guest's game then shows.
  std::smatch gold;
  const std::regex gold_pattern(R"("gold":(\d+))");
  state = host.client.command("state");
  ASSERT_TRUE(std::regex_search(state, gold, gold_pattern)) << state;
  const std::string party_gold = std::to_string(std::stoul(gold[1]) + 500);
  ASSERT_EQ(host.client.command("give 255 500"), R"({"ok":true,"cmd":"give"})");
  const std::regex given("\"gold\":" + party_gold + "\\b");
  qvtest::reply_until(host.client, "state", given);
  state = qvtest::reply_until(guest.client, "state", given);
  EXPECT_TRUE(std::regex_search(state, given)) << state;

  // The host goes: the session ends for the guest, whose own game comes back from the aside card.
  EXPECT_EQ(host.client.command("quit"), R"({"ok":true,"cmd":"quit"})");
  const qvtest::ProcessResult host_result = host.child->finish(30s);
  EXPECT_EQ(host_result.exit_code, 0) << host_result.err;
  ASSERT_TRUE(guest.child->wait_for_output("[coop] left the world of room COOP-E2E", 60s))
      << guest.child->out() << guest.child->err();
  const std::regex own_place("\"pos\":\\[" + own_x + ",-?\\d+," + own_z + "\\]");
  state = qvtest::reply_until(guest.client, "state", own_place);
  EXPECT_TRUE(std::regex_search(state, own_place)) << state;
  EXPECT_EQ(names_in(dir / "guest" / "saves"), std::set<std::string>{});

  EXPECT_EQ(guest.client.command("quit"), R"({"ok":true,"cmd":"quit"})");
  const qvtest::ProcessResult guest_result = guest.child->finish(30s);
  EXPECT_EQ(guest_result.exit_code, 0) << guest_result.err;
}

TEST(CoopRoom, AGameSetAsideByARunKilledInTheRoomIsBackAtTheNextStart) {
  qvtest::StandinService service;
  qvtest::TempDir dir;
  qvtest::make_world_tree(dir / "tree", qvtest::TreeLanguage::English, 4);
  const std::regex at_10_12(R"("pos":\[21000,-?\d+,25000\])");

  Player host, guest;
  start(host, dir, "host", service.base());
  ASSERT_TRUE(host.child->wait_for_output("[coop] playing the world of room COOP-E2E", 60s))
      << host.child->out() << host.child->err();
  ASSERT_EQ(host.client.command("move 10 12"), R"({"ok":true,"cmd":"move"})");
  qvtest::reply_until(host.client, "state", at_10_12);
  start(guest, dir, "guest", service.base());
  ASSERT_TRUE(guest.child->wait_for_output("[coop] playing the world of room COOP-E2E", 60s))
      << guest.child->out() << guest.child->err();
  qvtest::reply_until(guest.client, "state", at_10_12);
  guest.client.close();
  guest.child->signal(SIGKILL);
  guest.child->finish(30s);
  ASSERT_TRUE(std::filesystem::exists(dir / "guest" / "saves" / ASIDE_CARD));

  // Started again outside any room, the game it had before the room is put back.
  Player again;
  start(again, dir, "guest", service.base(), false);
  ASSERT_TRUE(again.child->wait_for_output("[coop] put back the game set aside in a room", 60s))
      << again.child->out() << again.child->err();
  const std::string state = qvtest::reply_until(again.client, "state", std::regex(R"("inGame":true)"));
  EXPECT_FALSE(std::regex_search(state, at_10_12)) << state;
  EXPECT_EQ(names_in(dir / "guest" / "saves"), std::set<std::string>{});
  for (Player* player : {&again, &host}) {
    EXPECT_EQ(player->client.command("quit"), R"({"ok":true,"cmd":"quit"})");
    EXPECT_EQ(player->child->finish(30s).exit_code, 0);
  }
}
}  // namespace
