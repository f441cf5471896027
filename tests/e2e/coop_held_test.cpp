// tests/e2e/coop_held_test.cpp: runs of the real program, headless on the synthetic world, whose game
// is held by its root menu or its pause screen while the room's news comes: a host so held welcomes
// a new guest, who comes into the world while the host's menu stays up; a guest so held when the
// host goes is taken out of its menu to the title, which tells why.
#include <chrono>
#include <regex>
#include <string>

#include <gtest/gtest.h>

#include "tests/support/agent_menu.h"
#include "tests/support/room_player.h"
#include "tests/support/standin_service.h"
#include "tests/support/temp_dir.h"
#include "tests/support/world_builder.h"

namespace {
using namespace std::chrono_literals;
constexpr const char* ROOM = "HELD-E2E";
const std::regex IN_A_MENU(R"("context":"menu")");

// The game's holds from play: "back" opens the root menu, "select" the pause screen.
constexpr const char* HOLDS[] = {"back", "select"};

class CoopHeld : public testing::Test {
 protected:
  CoopHeld() { qvtest::make_world_tree(dir / "tree", qvtest::TreeLanguage::English, 3); }

  qvtest::StandinService service;
  qvtest::TempDir dir;
};

TEST_F(CoopHeld, AHostInItsMenuOrPausedLetsANewGuestIn) {
  for (const char* hold : HOLDS) {
    SCOPED_TRACE(hold);
    const std::string room = std::string(ROOM) + "-" + hold;
    qvtest::RoomPlayer host, guest;
    qvtest::start_room_player(host, dir, std::string("host-") + hold, service.base(), room);
    ASSERT_TRUE(host.child->wait_for_output("[coop] playing the world of room " + room, 60s))
        << host.child->out();
    qvtest::reply_until(host.client, "state", std::regex(R"("inGame":true)"), 60s);
    const std::string held = qvtest::press_until(host.client, hold, "state", IN_A_MENU);
    ASSERT_TRUE(std::regex_search(held, IN_A_MENU)) << held;

    qvtest::start_room_player(guest, dir, std::string("guest-") + hold, service.base(), room);
    EXPECT_TRUE(host.child->wait_for_output("joined the world", 90s)) << host.child->out();
    EXPECT_TRUE(guest.child->wait_for_output("[coop] playing the world of room " + room, 90s))
        << guest.child->out() << host.child->out();
    const std::string still = host.client.command("state");
    EXPECT_TRUE(std::regex_search(still, IN_A_MENU)) << still;
    qvtest::quit_room_player(guest);
    qvtest::quit_room_player(host);
  }
}

TEST_F(CoopHeld, AGuestInItsMenuOrPausedWhenTheHostGoesIsTakenToTheTitleWithWhy) {
  for (const char* hold : HOLDS) {
    SCOPED_TRACE(hold);
    const std::string room = std::string(ROOM) + "-" + hold;
    const std::string playing = "[coop] playing the world of room " + room;
    qvtest::RoomPlayer host, guest;
    qvtest::start_room_player(host, dir, std::string("host-") + hold, service.base(), room);
    ASSERT_TRUE(host.child->wait_for_output(playing, 60s)) << host.child->out();
    // The guest's run shows the intro and the title, which enters the room named at start.
    qvtest::start_room_player(guest, dir, std::string("guest-") + hold, service.base(), room, {},
                              false, false);
    qvtest::press_through_intro(guest);
    ASSERT_TRUE(guest.child->wait_for_output(playing, 90s))
        << guest.child->out() << host.child->out();
    qvtest::reply_until(guest.client, "coop", std::regex(R"("inPlay":true)"), 60s);
    const std::string held = qvtest::press_until(guest.client, hold, "state", IN_A_MENU);
    ASSERT_TRUE(std::regex_search(held, IN_A_MENU)) << held;

    qvtest::kill_room_player(host);
    ASSERT_TRUE(guest.child->wait_for_output("[coop] The host left, so the session ended.\n", 60s))
        << guest.child->out();
    const std::regex told(R"("open":true,.*"note":"THE HOST LEFT, SO THE SESSION ENDED\.")");
    const std::string title = qvtest::reply_until(guest.client, "title", told, 60s);
    EXPECT_TRUE(std::regex_search(title, told)) << title << guest.child->out();
    qvtest::quit_room_player(guest);
  }
}
}  // namespace
