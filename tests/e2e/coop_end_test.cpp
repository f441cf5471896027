// tests/e2e/coop_end_test.cpp: runs of the real program, headless on the synthetic world, whose co-op
// session ends or never begins, each told why on its screen: a guest who came in through the title
// finds the host's leaving on the title's note; when the online service goes, every player in the
// room reads that its connection was lost, in the log and on a notice line; a join of the room
// named at start that fails says why on the game screen, in the title's words, and in the log; one
// that ends on its way in, after the title handed it over, goes back to the title, which says why;
// one that no one is in is opened anew with the player as its host, which the player is told.
#include <chrono>
#include <csignal>
#include <regex>
#include <string>

#include <gtest/gtest.h>

#include "tests/support/agent_menu.h"
#include "tests/support/process.h"
#include "tests/support/room_player.h"
#include "tests/support/standin_service.h"
#include "tests/support/temp_dir.h"
#include "tests/support/world_builder.h"

namespace {
using namespace std::chrono_literals;
constexpr const char* ROOM = "END-E2E";
constexpr const char* PLAYING = "[coop] playing the world of room END-E2E";
constexpr const char* SERVICE_LOST = "The connection to the online service was lost, so the session ended.";

class CoopEnd : public testing::Test {
 protected:
  CoopEnd() { qvtest::make_world_tree(dir / "tree", qvtest::TreeLanguage::English, 3); }

  qvtest::StandinService service;
  qvtest::TempDir dir;
};

TEST_F(CoopEnd, AGuestWhoCameInThroughTheTitleReadsThereThatTheHostLeft) {
  qvtest::RoomPlayer host, guest;
  qvtest::start_room_player(host, dir, "host", service.base(), ROOM);
  ASSERT_TRUE(host.child->wait_for_output(PLAYING, 60s)) << host.child->out();
  // The guest's run shows the intro and the title, which enters the room named at start.
  qvtest::start_room_player(guest, dir, "guest", service.base(), ROOM, {}, false, false);
  qvtest::press_through_intro(guest);
  ASSERT_TRUE(guest.child->wait_for_output(PLAYING, 90s)) << guest.child->out() << host.child->out();

  qvtest::kill_room_player(host);
  ASSERT_TRUE(guest.child->wait_for_output("[coop] The host left, so the session ended.\n", 60s))
      << guest.child->out();
  const std::regex told(R"("open":true,.*"note":"THE HOST LEFT, SO THE SESSION ENDED\.")");
  const std::string title = qvtest::reply_until(guest.client, "title", told, 60s);
  EXPECT_TRUE(std::regex_search(title, told)) << title;
  qvtest::quit_room_player(guest);
}

TEST_F(CoopEnd, LosingTheServiceTellsEveryPlayerInTheRoomThatTheConnectionWasLost) {
  // The service runs in a process of its own, to be killed as a real one goes.
  const std::string peer_tool = QUENLOR_ONLINE_PEER;
  const std::string standin_tool =
      peer_tool.substr(0, peer_tool.rfind('/') + 1) + "quenlor_online_standin";
  qvtest::Child standin(standin_tool, {});
  ASSERT_TRUE(standin.wait_for_output("\n", 30s)) << standin.err_now();
  const std::string base = standin.out().substr(standin.out().find("http://"));
  const std::string address = base.substr(0, base.find('\n'));

  qvtest::RoomPlayer host, guest;
  qvtest::start_room_player(host, dir, "host", address, ROOM);
  ASSERT_TRUE(host.child->wait_for_output(PLAYING, 60s)) << host.child->out();
  qvtest::start_room_player(guest, dir, "guest", address, ROOM);
  ASSERT_TRUE(guest.child->wait_for_output(PLAYING, 60s)) << guest.child->out() << host.child->out();
  ASSERT_TRUE(host.child->wait_for_output("joined the world", 30s)) << host.child->out();

  standin.signal(SIGKILL);
  standin.finish(10s);
  const std::regex told("\"role\":\"none\",\"inPlay\":false,.*\"notices\":\\[\"" +
                        std::string(SERVICE_LOST) + "\"\\]");
  for (qvtest::RoomPlayer* player : {&host, &guest}) {
    EXPECT_TRUE(player->child->wait_for_output("[online] " + std::string(SERVICE_LOST) + "\n", 30s))
        << player->child->out();
    const std::string coop = qvtest::reply_until(player->client, "coop", told);
    EXPECT_TRUE(std::regex_search(coop, told)) << coop;
  }
  qvtest::quit_room_player(guest);
  qvtest::quit_room_player(host);
}

// A join the title handed over that ends on its way into the room, before its world is entered
// (held there by the test switch): the title again, with why, not a new game of the player's own.
TEST_F(CoopEnd, AJoinThatEndsOnItsWayInGoesBackToTheTitleWithWhy) {
  const std::string peer_tool = QUENLOR_ONLINE_PEER;
  const std::string standin_tool =
      peer_tool.substr(0, peer_tool.rfind('/') + 1) + "quenlor_online_standin";
  struct Case {
    bool service_goes;
    std::string note;
  };
  const Case cases[] = {{false, "THE HOST LEFT, SO THE SESSION ENDED."},
                        {true, "THE ONLINE SERVICE WAS LOST"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.note);
    qvtest::Child standin(standin_tool, {});
    ASSERT_TRUE(standin.wait_for_output("\n", 30s)) << standin.err_now();
    const std::string base = standin.out().substr(standin.out().find("http://"));
    const std::string address = base.substr(0, base.find('\n'));
    const std::string side = c.service_goes ? "-service" : "-host";

    qvtest::RoomPlayer host, guest;
    qvtest::start_room_player(host, dir, "host" + side, address, ROOM);
    ASSERT_TRUE(host.child->wait_for_output(PLAYING, 60s)) << host.child->out();
    qvtest::start_room_player(guest, dir, "guest" + side, address, ROOM,
                              {{"QV_TEST_ENTRY_WAIT_MS", "600000"}}, false, false);
    qvtest::press_through_intro(guest);
    ASSERT_TRUE(guest.child->wait_for_output("[coop] entering room END-E2E from the title", 90s))
        << guest.child->out() << host.child->out();

    if (c.service_goes) {
      standin.signal(SIGKILL);
      standin.finish(10s);
    } else {
      qvtest::kill_room_player(host);
    }
    const std::regex told("\"open\":true,.*\"note\":\"" +
                          std::regex_replace(c.note, std::regex(R"([.])"), "\\$&") + "\"");
    const std::string title = qvtest::reply_until(guest.client, "title", told, 60s);
    EXPECT_TRUE(std::regex_search(title, told)) << title << guest.child->out();
    EXPECT_EQ(guest.child->out().find(PLAYING), std::string::npos) << guest.child->out();
    qvtest::quit_room_player(guest);
    if (c.service_goes) {
      qvtest::quit_room_player(host);
    } else {
      standin.signal(SIGKILL);
      standin.finish(10s);
    }
  }
}

TEST_F(CoopEnd, AJoinNamedAtStartThatFailsSaysWhyOnTheGameScreen) {
  qvtest::StandinService full({.room_size = 0});
  struct Case {
    std::string service, room, words;
  };
  const Case cases[] = {
      {full.base(), "FULL-E2E", "THAT ROOM IS FULL"},
      // Worded without , - _ or . which the game's font does not draw.
      {service.base(), "bad code!", "A room code is 1 to 64 letters digits dashes or underscores"},
      // An empty code is a code too, refused by the same rule rather than taken for none.
      {service.base(), "", "A room code is 1 to 64 letters digits dashes or underscores"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.room);
    qvtest::RoomPlayer player;
    qvtest::start_room_player(player, dir, "solo", c.service, c.room);
    EXPECT_TRUE(player.child->wait_for_output(
        "[online] could not join room " + c.room + ": " + c.words + "\n", 30s))
        << player.child->out();
    const std::regex told("\"notices\":\\[\"" + std::regex_replace(c.words, std::regex(R"([.])"), "\\$&") +
                          "\"\\]");
    const std::string coop = qvtest::reply_until(player.client, "coop", told);
    EXPECT_TRUE(std::regex_search(coop, told)) << coop;
    qvtest::quit_room_player(player);
  }
}

// The command line's room that no one is in is opened anew, with this player as its host, and the
// player is told so on the notice line and in the log.
TEST_F(CoopEnd, ARoomNamedAtStartThatNoOneIsInIsOpenedAndSaysSo) {
  const std::string words = "No one was in room END-E2E so a new room was opened with you as its host";
  qvtest::RoomPlayer player;
  qvtest::start_room_player(player, dir, "opener", service.base(), ROOM,
                            {{"QV_TEST_ENDED_NOTICE_MS", "600000"}});
  EXPECT_TRUE(player.child->wait_for_output("[online] " + words + "\n", 60s)) << player.child->out();
  const std::regex told("\"role\":\"host\",\"inPlay\":true,.*\"notices\":\\[\"" + words + "\"\\]");
  const std::string coop = qvtest::reply_until(player.client, "coop", told, 60s);
  EXPECT_TRUE(std::regex_search(coop, told)) << coop;
  qvtest::quit_room_player(player);
}
}  // namespace
