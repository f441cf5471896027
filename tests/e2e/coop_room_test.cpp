// tests/e2e/coop_room_test.cpp: two runs of the real program, headless on the synthetic world, meet
// in one room of the stand-in online service over real peer links on 127.0.0.1: the guest is
// welcomed on a free cell beside the host's, facing the host's way, its own game set aside, and sees
// the gold given to the host in its own pack while the host's mods keep quiet and its menu has the
// room's tenth row; when the host goes (the guest's screen and log say why), or at the next start
// after the guest's run was killed in the room, the guest's own game is back where it was and
// nothing of the room is left in its save folder; a join cut off before its welcome leaves the
// host's party as it was and the player joins again at once; guests arriving in turn each enter
// on a cell of their own; a party save at a
// save point, the host's own or one a guest asked for, is where everyone goes back to when the whole
// party fell; a guest who quits frees its slot on the host, and one sent away from it gets its own
// game back; a guest that shows the intro enters the room when its title shows. The agent's coop
// views show both players, and what one forges the other refuses.
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <initializer_list>
#include <map>
#include <memory>
#include <optional>
#include <regex>
#include <set>
#include <string>
#include <thread>
#include <utility>

#include <gtest/gtest.h>

#include "tests/support/agent_client.h"
#include "tests/support/agent_menu.h"
#include "tests/support/mod_folder.h"
#include "tests/support/player_view.h"
#include "tests/support/process.h"
#include "tests/support/room_player.h"
#include "tests/support/standin_service.h"
#include "tests/support/temp_dir.h"
#include "tests/support/world_builder.h"

namespace {
using namespace std::chrono_literals;

constexpr const char* ASIDE_CARD = "BISQXT-09412QV.aside";

using Player = qvtest::RoomPlayer;


// Whether `player` plays the room's world within a minute; when not, what it (and `beside`, when
// given) wrote.
testing::AssertionResult plays_the_room(Player& player, Player* beside = nullptr) {
  if (player.child->wait_for_output("[coop] playing the world of room COOP-E2E", 60s)) {
    return testing::AssertionSuccess();
  }
  return testing::AssertionFailure() << player.child->out() << player.child->err()
                                     << (beside != nullptr ? beside->child->out() : "");
}

// Quits each player through its shell and waits for the run's clean end.
void quit(std::initializer_list<Player*> players) {
  for (Player* player : players) {
    EXPECT_EQ(player->client.command("quit"), R"({"ok":true,"cmd":"quit"})");
    const qvtest::ProcessResult result = player->child->finish(30s);
    EXPECT_EQ(result.exit_code, 0) << result.err;
  }
}

std::set<std::string> names_in(const std::filesystem::path& folder) {
  std::set<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) {
    names.insert(entry.path().filename().string());
  }
  return names;
}

// Each test's stand-in service, a folder holding the synthetic world tree, and the room's two players.
class CoopRoom : public testing::Test {
 protected:
  CoopRoom() { qvtest::make_world_tree(dir / "tree", qvtest::TreeLanguage::English, 4); }

  // Starts a player in the room COOP-E2E, or in none when `room` is false, with `env` set too.
  void start(Player& player, const std::string& name, bool room = true,
             const std::map<std::string, std::string>& env = {}, bool turbo = true) {
    qvtest::start_room_player(player, dir, name, service.base(), room ? std::optional<std::string>("COOP-E2E") : std::nullopt,
                              env, turbo);
  }

  qvtest::StandinService service;
  qvtest::TempDir dir;
  Player host, guest;
  const std::regex at_10_12{R"("pos":\[21000,-?\d+,25000\])"};
};

TEST_F(CoopRoom, AGuestIsWelcomedBesideTheHostAndGetsItsOwnGameBackWhenTheHostGoes) {
  // A mod of the host's that would fill the purse with its own sum: quiet in the room.
  qvtest::write_mod(dir / "host" / "Quenlor" / "Quenlor1" / "mods", "purse",
                    "function on_update() qv.player.gold = 4321 end",
                    R"({"default_enabled": true})");
  const std::regex position(R"("pos":\[(-?\d+),-?\d+,(-?\d+)\])");
  const std::regex beside_10_12(R"("pos":\[(19000|21000|23000),-?\d+,(23000|25000|27000)\])");
  const std::regex yaw(R"("yaw":(-?\d+))");

  start(host, "host");
  ASSERT_TRUE(plays_the_room(host));
  std::string state = qvtest::reply_until(host.client, "state", std::regex(R"("inGame":true)"));
  std::smatch start_at;
  ASSERT_TRUE(std::regex_search(state, start_at, position)) << state;
  const std::string own_x = start_at[1], own_z = start_at[2];
  ASSERT_FALSE(std::regex_search(state, at_10_12)) << state;
  ASSERT_EQ(host.client.command("move 10 12"), R"({"ok":true,"cmd":"move"})");
  qvtest::reply_until(host.client, "state", at_10_12);
  // In the room the root menu has its tenth row, the multiplayer settings.
  qvtest::press_until(host.client, "back", "state", std::regex(R"("context":"menu")"));
  const std::string menu =
      qvtest::reply_until(host.client, "menu", std::regex(R"("widget":0,"row":9,)"));
  EXPECT_NE(menu.find(R"("widget":0,"row":9,)"), std::string::npos) << menu;
  qvtest::press_until(host.client, "back", "state", std::regex(R"("context":"gameplay")"));

  // The guest starts its own new game, the same as the host's first one, and is then welcomed on
  // a free cell beside the host, facing the host's way.
  start(guest, "guest");
  ASSERT_TRUE(plays_the_room(guest, &host));
  state = qvtest::reply_until(guest.client, "state", beside_10_12);
  std::smatch entered;
  ASSERT_TRUE(std::regex_search(state, entered, position)) << state;
  const int cell_x = std::stoi(entered[1]) / 2000, cell_z = std::stoi(entered[2]) / 2000;
  EXPECT_LE(std::abs(cell_x - 10), 1) << state;
  EXPECT_LE(std::abs(cell_z - 12), 1) << state;
  EXPECT_FALSE(cell_x == 10 && cell_z == 12) << state;
  std::smatch host_yaw, guest_yaw;
  const std::string host_state = host.client.command("state");
  ASSERT_TRUE(std::regex_search(host_state, host_yaw, yaw)) << host_state;
  ASSERT_TRUE(std::regex_search(state, guest_yaw, yaw)) << state;
  const int turn = (std::stoi(guest_yaw[1]) - std::stoi(host_yaw[1]) + 4096 + 2048) % 4096 - 2048;
  EXPECT_LE(std::abs(turn), 2) << state << host_state;
  EXPECT_TRUE(std::filesystem::exists(dir / "guest" / "saves" / ASIDE_CARD));
  EXPECT_TRUE(host.child->wait_for_output("joined the world", 10s)) << host.child->out();

  // Gold given to the host goes into the party's pack, which the guest's game then shows.
  std::smatch gold;
  const std::regex gold_pattern(R"("gold":(\d+))");
  state = host.client.command("state");
  ASSERT_TRUE(std::regex_search(state, gold, gold_pattern)) << state;
  EXPECT_NE(gold[1], "4321") << state;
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
  EXPECT_NE(guest.child->out().find("[coop] The host left, so the session ended.\n"), std::string::npos);
  const std::regex own_place("\"pos\":\\[" + own_x + ",-?\\d+," + own_z + "\\]");
  state = qvtest::reply_until(guest.client, "state", own_place);
  EXPECT_TRUE(std::regex_search(state, own_place)) << state;
  // Back in its own game, the guest's screen says why on a notice line.
  const std::string notices = guest.client.command("coop");
  EXPECT_NE(notices.find(R"("notices":["The host left, so the session ended."])"), std::string::npos)
      << notices;
  EXPECT_EQ(names_in(dir / "guest" / "saves"), std::set<std::string>{});

  EXPECT_EQ(guest.client.command("quit"), R"({"ok":true,"cmd":"quit"})");
  const qvtest::ProcessResult guest_result = guest.child->finish(30s);
  EXPECT_EQ(guest_result.exit_code, 0) << guest_result.err;
}

// Guests arriving in turn, the last two at once, each enter on a cell of their own beside the host:
// no two of the room's four players stand on one cell.
TEST_F(CoopRoom, EachGuestEntersOnACellOfItsOwnBesideTheHost) {
  const std::regex beside_10_12(R"("pos":\[(19000|21000|23000),-?\d+,(23000|25000|27000)\])");
  start(host, "host");
  ASSERT_TRUE(plays_the_room(host));
  ASSERT_EQ(host.client.command("move 10 12"), R"({"ok":true,"cmd":"move"})");
  qvtest::reply_until(host.client, "state", at_10_12);
  start(guest, "guest");
  ASSERT_TRUE(plays_the_room(guest, &host));
  qvtest::reply_until(guest.client, "state", beside_10_12);
  Player third, fourth;
  start(third, "third");
  start(fourth, "fourth");
  ASSERT_TRUE(plays_the_room(third, &host));
  ASSERT_TRUE(plays_the_room(fourth, &host));
  const std::regex position(R"("pos":\[(-?\d+),-?\d+,(-?\d+)\])");
  std::set<std::pair<int, int>> cells;
  for (Player* player : {&host, &guest, &third, &fourth}) {
    const std::regex near(player == &host ? at_10_12 : beside_10_12);
    const std::string state = qvtest::reply_until(player->client, "state", near);
    std::smatch at;
    ASSERT_TRUE(std::regex_search(state, near) && std::regex_search(state, at, position))
        << state << host.child->out();
    cells.insert({std::stoi(at[1]) / 2000, std::stoi(at[2]) / 2000});
  }
  EXPECT_EQ(cells.size(), 4u) << host.child->out();
  quit({&fourth, &third, &guest, &host});
}

// A guest whose run names the room at start but shows the intro and the title, as a player's does,
// enters the room as soon as the title shows, with nothing chosen there. Its game arrives straight
// beside the host: it is never seen standing in the start area first.
TEST_F(CoopRoom, AGuestNamedAtStartEntersTheRoomWhenTheIntroEnds) {
  start(host, "host");
  ASSERT_TRUE(plays_the_room(host));
  ASSERT_EQ(host.client.command("move 10 12"), R"({"ok":true,"cmd":"move"})");
  qvtest::reply_until(host.client, "state", at_10_12);
  qvtest::start_room_player(guest, dir, "guest", service.base(), "COOP-E2E", {}, false, false);
  const std::regex in_game(R"("inGame":true.*"pos":\[(\d+),-?\d+,(\d+)\])");
  const auto deadline = std::chrono::steady_clock::now() + 60s;
  std::string state;
  std::smatch at;
  while (std::chrono::steady_clock::now() < deadline) {
    state = guest.client.command("state");
    if (!std::regex_search(state, at, in_game)) continue;
    const int x = std::stoi(at[1]) / 2000, z = std::stoi(at[2]) / 2000;
    ASSERT_TRUE(std::abs(x - 10) <= 1 && std::abs(z - 12) <= 1) << state;
    if (state.find(R"("context":"gameplay")") != std::string::npos) break;
  }
  ASSERT_NE(state.find(R"("context":"gameplay")"), std::string::npos) << state << guest.child->out();
  ASSERT_TRUE(plays_the_room(guest, &host));
  const std::string coop =
      qvtest::reply_until(guest.client, "coop", std::regex(R"("role":"guest","inPlay":true)"));
  EXPECT_NE(coop.find(R"("role":"guest","inPlay":true)"), std::string::npos) << coop;
  quit({&guest, &host});
}

// The "coop" reply's roster, pack and purse.
std::string party_of(qvtest::AgentClient& client) {
  std::smatch m;
  const std::string view = client.command("coop");
  if (!std::regex_search(view, m, std::regex(R"(("roster":\[.*?\]\],"pack":\{.*?\},"gold":\d+))"))) {
    return view;
  }
  return m[1];
}

TEST_F(CoopRoom, AJoinCutOffBeforeItsWelcomeLeavesThePartyAsItWasAndThePlayerJoinsAgainAtOnce) {
  start(host, "host");
  ASSERT_TRUE(plays_the_room(host));
  qvtest::reply_until(host.client, "state", std::regex(R"("inGame":true)"));
  const std::string before = party_of(host.client);
  ASSERT_NE(before.find(R"("roster":[[)"), std::string::npos) << before;

  // The host's world is held (its first-run setup is open), so the guest's hello waits for the
  // host's next update; the guest's run ends before that.
  ASSERT_NE(host.client.command("setup start").find(R"("ok":true)"), std::string::npos);
  start(guest, "guest");
  ASSERT_TRUE(guest.child->wait_for_output("[coop] in room COOP-E2E as ", 30s)) << guest.child->out();
  ASSERT_TRUE(guest.child->wait_for_output(" is here", 30s)) << guest.child->out();
  std::this_thread::sleep_for(1s);  // the hello on its way
  qvtest::kill_room_player(guest);
  ASSERT_TRUE(host.child->wait_for_output(" left\n", 30s)) << host.child->out();
  EXPECT_NE(host.client.command("setup skip").find(R"("ok":true)"), std::string::npos);

  // The host's world goes on, for two seconds of its clock, without the player who never entered.
  const auto clock_of = [&] {
    std::smatch m;
    const std::string state = host.client.command("state");
    return std::regex_search(state, m, std::regex(R"("clockMs":(\d+))")) ? std::stoll(m[1]) : 0;
  };
  const long long clock = clock_of();
  const auto deadline = std::chrono::steady_clock::now() + 30s;
  while (clock_of() < clock + 2000 && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(10ms);
  }
  ASSERT_GE(clock_of(), clock + 2000);
  EXPECT_EQ(party_of(host.client), before);
  EXPECT_EQ(host.child->out().find("joined the world"), std::string::npos) << host.child->out();

  // The same player comes back and is welcomed at once.
  Player again;
  start(again, "guest");
  ASSERT_TRUE(plays_the_room(again, &host));
  EXPECT_EQ(again.child->out().find("The host is not letting new players in."), std::string::npos);
  quit({&again, &host});
}

TEST_F(CoopRoom, AGameSetAsideByARunKilledInTheRoomIsBackAtTheNextStart) {
  start(host, "host");
  ASSERT_TRUE(plays_the_room(host));
  ASSERT_EQ(host.client.command("move 10 12"), R"({"ok":true,"cmd":"move"})");
  qvtest::reply_until(host.client, "state", at_10_12);
  start(guest, "guest");
  ASSERT_TRUE(plays_the_room(guest));
  ASSERT_EQ(guest.client.command("move 10 12"), R"({"ok":true,"cmd":"move"})");
  qvtest::reply_until(guest.client, "state", at_10_12);
  qvtest::kill_room_player(guest);
  ASSERT_TRUE(std::filesystem::exists(dir / "guest" / "saves" / ASIDE_CARD));

  // Started again outside any room, the game it had before the room is put back.
  Player again;
  start(again, "guest", false);
  ASSERT_TRUE(again.child->wait_for_output("[coop] put back the game set aside in a room", 60s))
      << again.child->out() << again.child->err();
  const std::string state = qvtest::reply_until(again.client, "state", std::regex(R"("inGame":true)"));
  EXPECT_FALSE(std::regex_search(state, at_10_12)) << state;
  EXPECT_EQ(names_in(dir / "guest" / "saves"), std::set<std::string>{});
  quit({&again, &host});
}

TEST_F(CoopRoom, BothPlayersSeeTheRoomInTheirCoopViewsAndCountTheOthersForgedMessages) {
  start(host, "host");
  ASSERT_TRUE(plays_the_room(host));
  start(guest, "guest");
  ASSERT_TRUE(plays_the_room(guest));

  // Each sees its role, the world in play, and the same two players on the roster, the host first.
  const std::regex two_players(R"("roster":\[(\["[A-Z0-9]+",\d,\d,\d\]),(\["[A-Z0-9]+",\d,\d,\d\])\])");
  std::smatch host_roster, guest_roster;
  const std::string host_view = qvtest::reply_until(host.client, "coop", two_players);
  ASSERT_TRUE(std::regex_search(host_view, host_roster, two_players)) << host_view;
  const std::string guest_view = qvtest::reply_until(guest.client, "coop", two_players);
  ASSERT_TRUE(std::regex_search(guest_view, guest_roster, two_players)) << guest_view;
  EXPECT_EQ(host_view.rfind(R"({"ok":true,"cmd":"coop","role":"host","inPlay":true,)", 0), 0u);
  EXPECT_EQ(guest_view.rfind(R"({"ok":true,"cmd":"coop","role":"guest","inPlay":true,)", 0), 0u);
  EXPECT_EQ(host_roster[0], guest_roster[0]);
  std::smatch host_name;
  ASSERT_TRUE(std::regex_search(host_view, host_name, std::regex(R"("name":("[A-Z0-9]+"))")));
  EXPECT_EQ(host_roster[1].str().rfind("[" + host_name[1].str() + ",", 0), 0u) << host_view;
  for (Player* player : {&host, &guest}) {
    EXPECT_EQ(player->client.command("players").rfind(R"({"ok":true,"cmd":"players","players":[)", 0), 0u);
  }

  // Forged packets reach the other player, which refuses and counts them by kind.
  ASSERT_EQ(guest.client.command("forge message"), R"({"ok":true,"cmd":"forge"})");
  qvtest::reply_until(host.client, "coop", std::regex(R"("refused":\{"message":1,)"));
  ASSERT_EQ(guest.client.command("forge character"), R"({"ok":true,"cmd":"forge"})");
  const std::string refused =
      qvtest::reply_until(host.client, "coop", std::regex(R"("character":1\}\}$)"));
  EXPECT_NE(refused.find(R"("refused":{"message":1,"frame":0,"pose":0,"floorWrites":0,"floorState":0,"character":1})"),
            std::string::npos) << refused;
  ASSERT_EQ(host.client.command("forge message"), R"({"ok":true,"cmd":"forge"})");
  qvtest::reply_until(guest.client, "coop", std::regex(R"("refused":\{"message":1,)"));
  // A host was welcomed by nobody, so it has no one to send a character to.
  ASSERT_EQ(host.client.command("forge character"), R"({"ok":true,"cmd":"forge"})");
  EXPECT_TRUE(host.child->wait_for_output("[coop] forged character not sent", 10s)) << host.child->out();
  EXPECT_TRUE(guest.child->wait_for_output("[coop] forged character sent", 10s)) << guest.child->out();
  EXPECT_TRUE(host.child->wait_for_output("[coop] refused character from ", 10s)) << host.child->out();

  quit({&guest, &host});
}

TEST_F(CoopRoom, OutsideAnyRoomThePlayersAndCoopViewsAnswerAndForgeSendsNothing) {
  Player player;
  start(player, "alone", false, {{"QV_TEST_REMOTE_PLAYER", "12.5,3,2"}});
  qvtest::AgentClient& client = player.client;
  qvtest::reply_until(client, "state", std::regex(R"("inGame":true)"));

  EXPECT_EQ(client.command("players"),
            R"({"ok":true,"cmd":"players","players":[{"id":1,"pos":[12.500,3.000],)"
            R"("footHeight":0,"attackPhase":-1,"stride":0.00}]})");

  const std::string coop = client.command("coop");
  EXPECT_TRUE(std::regex_search(
      coop, std::regex(R"(^\{"ok":true,"cmd":"coop","role":"none","inPlay":false,"name":"[A-Z0-9]+",)"
                       R"("colour":\d,"helmet":\d,"symbol":\d,"roster":\[\],"pack":\{.*\},"gold":\d+,)"
                       R"("worn":\[(\d+,){6}\d+\],"othersWear":\[\],"feed":\[\],"notices":\[\],"highestFloor":\d,)"
                       R"("floor":\d,"cell":\[\d+,\d+\],"floorPart":"","swingsFelt":0,"hitsFelt":0,)"
                       R"("down":false,"eyes":"","fighting":false,"tickVblanks":\d+,"reviveWaitS":30,)"
                       R"("messageStone":(true|false),"nameBarsDrawn":\d+,"crownsDrawn":\d+,)"
                       R"("compassDotsDrawn":\d+,"life":0,"soundsMade":\[(\d+,){5}\d+\],)"
                       R"("soundsHeard":\[(\d+,){5}\d+\],"refused":\{"message":0,"frame":0,"pose":0,)"
                       R"("floorWrites":0,"floorState":0,"character":0\}\}$)")))
      << coop;

  const std::string usage =
      R"({"ok":false,"error":"forge message|writes|frame|pose|character|saves|snapshots"})";
  for (const char* line : {"forge teapot", "forge Pose", "forge snapshot", "forge", "forge pose frame"}) {
    EXPECT_EQ(client.command(line), usage) << line;
  }
  EXPECT_EQ(client.command("forge message"), R"({"ok":true,"cmd":"forge"})");
  EXPECT_TRUE(player.child->wait_for_output("[coop] forged message not sent: not in a room", 10s))
      << player.child->out();

  quit({&player});
}

// The gold the "state" reply shows.
unsigned long gold_of(qvtest::AgentClient& client) {
  std::smatch gold;
  const std::string state = client.command("state");
  if (!std::regex_search(state, gold, std::regex(R"("gold":(\d+))"))) return 0;
  return std::stoul(gold[1]);
}

TEST_F(CoopRoom, WhenEveryoneFallsThePartyIsBackAtItsLastSaveAndTheGuestIsHeardAgain) {
  qvtest::write_save_point_floor(dir / "tree");
  const std::regex at_save(R"("pos":\[31000,-?\d+,5000\])");

  // Both play at the game's own pace: a player down alone comes back after 3 s of updates, which
  // a clock running as fast as it can would spend before the test could hold its game.
  start(host, "host", true, {}, false);
  ASSERT_TRUE(plays_the_room(host));
  qvtest::reply_until(host.client, "state", std::regex(R"("inGame":true)"));
  // The host saves the party at the save point.
  ASSERT_EQ(host.client.command("move 15 2"), R"({"ok":true,"cmd":"move"})");
  qvtest::reply_until(host.client, "state", at_save);
  host.client.command("press confirm 100");
  ASSERT_TRUE(host.child->wait_for_output("The party is saved.", 30s)) << host.child->out();
  host.client.command("release");
  qvtest::reply_until(host.client, "state", std::regex(R"("context":"gameplay")"));

  start(guest, "guest", true, {}, false);
  ASSERT_TRUE(plays_the_room(guest, &host));
  // Welcomed beside the host, the guest steps onto the save point.
  ASSERT_EQ(guest.client.command("move 15 2"), R"({"ok":true,"cmd":"move"})");
  const std::string joined = qvtest::reply_until(guest.client, "state", at_save);
  ASSERT_TRUE(std::regex_search(joined, at_save)) << joined;

  // The host gives the party's purse some gold and the guest, stepping back onto the save point,
  // asks the host for the party's save: the host makes it at once.
  const auto give_gold = [&](unsigned long amount) {
    const unsigned long gold = gold_of(host.client) + amount;
    ASSERT_EQ(host.client.command("give 255 " + std::to_string(amount)),
              R"({"ok":true,"cmd":"give"})");
    const std::regex grown("\"gold\":" + std::to_string(gold) + "\\b");
    const std::string state = qvtest::reply_until(guest.client, "state", grown);
    ASSERT_TRUE(std::regex_search(state, grown)) << state;
  };
  ASSERT_EQ(host.client.command("move 10 12"), R"({"ok":true,"cmd":"move"})");
  give_gold(500);
  const unsigned long saved_gold = gold_of(host.client);
  guest.client.command("press confirm 100");
  ASSERT_TRUE(guest.child->wait_for_output("The party is saved.", 30s)) << guest.child->out();
  const auto deadline = std::chrono::steady_clock::now() + 30s;
  const auto saves = [&] {
    const std::string& out = host.child->out();
    std::size_t count = 0;
    for (auto at = out.find("The party is saved."); at != std::string::npos;
         at = out.find("The party is saved.", at + 1)) {
      ++count;
    }
    return count;
  };
  while (saves() < 2 && std::chrono::steady_clock::now() < deadline) {
    host.child->read_output(100ms);
  }
  ASSERT_EQ(saves(), 2u) << host.child->out();
  guest.client.command("release");

  // After the save both walk off and the party's purse grows again.
  for (Player* player : {&host, &guest}) {
    ASSERT_EQ(player->client.command("move 10 12"), R"({"ok":true,"cmd":"move"})");
    const std::string moved = qvtest::reply_until(player->client, "state", at_10_12);
    ASSERT_TRUE(std::regex_search(moved, at_10_12)) << moved;
  }
  give_gold(300);

  // Both fall, neither restarting its game but going down: everyone is back where the party
  // saved, with the purse it had then. A player down alone comes back beside the other after 3 s
  // of its updates, so the guest's game is held (its first-run setup open) as soon as it is down,
  // and the host falls once it sees the guest's fall, however long that takes to reach it. The
  // fall goes out with each update, on a channel that may drop one, and not while the game is
  // held: until the host sees it, the guest is let go for an update at a time.
  const std::regex nobody_standing(R"("players":\[\])");
  ASSERT_NE(host.client.command("players").find(R"("players":[{)"), std::string::npos);
  ASSERT_EQ(guest.client.command("hurt 9999"), R"({"ok":true,"cmd":"hurt"})");
  ASSERT_TRUE(guest.child->wait_for_output("[coop] down", 30s)) << guest.child->out();
  const auto seen_until = std::chrono::steady_clock::now() + 60s;
  for (;;) {
    ASSERT_NE(guest.client.command("setup start").find(R"("ok":true)"), std::string::npos);
    const std::string seen = qvtest::reply_until(host.client, "players", nobody_standing, 5s);
    if (std::regex_search(seen, nobody_standing)) break;
    ASSERT_LT(std::chrono::steady_clock::now(), seen_until) << seen;
    const long long held_at = qvtest::player_view(guest.client).clock_ms;
    ASSERT_NE(guest.client.command("setup skip").find(R"("ok":true)"), std::string::npos);
    qvtest::wait_for_view(guest.client, [&](const qvtest::PlayerView& view) {
      return view.clock_ms > held_at + 100;  // past an update at any tick rate
    });
  }
  const std::string held = guest.client.command("coop");
  ASSERT_NE(held.find(R"("down":true,)"), std::string::npos) << held << guest.child->out();
  ASSERT_EQ(host.client.command("hurt 9999"), R"({"ok":true,"cmd":"hurt"})");
  ASSERT_TRUE(host.child->wait_for_output("[coop] the party went back to its last save (1)", 60s))
      << host.child->out();
  ASSERT_NE(guest.client.command("setup skip").find(R"("ok":true)"), std::string::npos);
  ASSERT_TRUE(guest.child->wait_for_output("[coop] back at the party's last save (1)", 60s))
      << guest.child->out() << host.child->out();
  const std::regex saved_purse("\"gold\":" + std::to_string(saved_gold) + "\\b");
  const std::regex full_health(R"("hp":(\d+),"maxHp":\1\b)");
  // Both are put on the save point; the guest, arriving where the host stands, steps aside.
  const std::regex beside_save(R"("pos":\[(29000|31000|33000),-?\d+,(3000|5000|7000)\])");
  for (Player* player : {&host, &guest}) {
    const std::regex& back = player == &host ? at_save : beside_save;
    const std::string state = qvtest::reply_until(player->client, "state", back);
    EXPECT_TRUE(std::regex_search(state, back)) << state;
    EXPECT_TRUE(std::regex_search(state, saved_purse)) << state;
    EXPECT_TRUE(std::regex_search(state, full_health)) << state;
  }
  EXPECT_TRUE(
      guest.child->wait_for_output("Everyone fell: the party is back at its last save.", 5s));

  // The guest said it is back, so the host takes its finds again.
  ASSERT_EQ(guest.client.command("give 255 7"), R"({"ok":true,"cmd":"give"})");
  const std::regex found("\"gold\":" + std::to_string(saved_gold + 7) + "\\b");
  const std::string state = qvtest::reply_until(host.client, "state", found);
  EXPECT_TRUE(std::regex_search(state, found)) << state;
  // Both count the return to the save as the party's next life.
  for (Player* player : {&guest, &host}) {
    const std::string view = qvtest::reply_until(player->client, "coop", std::regex(R"("life":1,)"));
    EXPECT_NE(view.find(R"("life":1,)"), std::string::npos) << view;
  }
  quit({&guest, &host});
}

TEST_F(CoopRoom, AGuestWhoQuitsLeavesTheRoomAndOneSentAwayGetsItsOwnGameBack) {
  // The host's room settings show the guest's slot (with its name) only while it is in the room.
  const std::regex guest_slot(R"("id":"online.send_away.0"[^}]*"note":"[A-Z0-9]+")");
  const auto slot_shown_until = [&](bool shown) {
    const auto deadline = std::chrono::steady_clock::now() + 30s;
    bool now = !shown;
    while (now != shown && std::chrono::steady_clock::now() < deadline) {
      now = std::regex_search(host.client.command("options"), guest_slot);
    }
    return now;
  };

  start(host, "host");
  ASSERT_TRUE(plays_the_room(host));
  start(guest, "guest");
  ASSERT_TRUE(plays_the_room(guest));
  ASSERT_TRUE(slot_shown_until(true));

  // The guest quits in the room: the host's slot is free again, and the guest's game set aside
  // waits for its next start.
  EXPECT_EQ(guest.client.command("quit"), R"({"ok":true,"cmd":"quit"})");
  EXPECT_EQ(guest.child->finish(30s).exit_code, 0);
  EXPECT_TRUE(std::filesystem::exists(dir / "guest" / "saves" / ASIDE_CARD));
  EXPECT_FALSE(slot_shown_until(false));

  // Back in the room it is welcomed again; sent away, its own game is back and the room is gone
  // from its save folder.
  Player again;
  start(again, "guest");
  ASSERT_TRUE(plays_the_room(again));
  ASSERT_TRUE(slot_shown_until(true));
  EXPECT_EQ(host.client.command("option online.send_away.0"), R"({"ok":true,"cmd":"option"})");
  ASSERT_TRUE(again.child->wait_for_output("[coop] The host sent you away.", 30s))
      << again.child->out();
  ASSERT_TRUE(again.child->wait_for_output("[coop] left the world of room COOP-E2E", 30s))
      << again.child->out();
  qvtest::reply_until(again.client, "state", std::regex(R"("inGame":true)"));
  EXPECT_EQ(names_in(dir / "guest" / "saves"), std::set<std::string>{});
  EXPECT_TRUE(host.child->wait_for_output("[coop] sent ", 5s)) << host.child->out();
  for (Player* player : {&again, &host}) {
    EXPECT_EQ(player->client.command("quit"), R"({"ok":true,"cmd":"quit"})");
    EXPECT_EQ(player->child->finish(30s).exit_code, 0);
  }
}
}  // namespace
