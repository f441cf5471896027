// tests/e2e/remote_player_room_picture_test.cpp: two runs of the real program meet in a room of the
// stand-in online service: the host in its window (Vulkan on the software driver, on a private X
// server) draws the guest, a headless run, as a knight where the guest stands, and a compass dot on
// the guest's side; the picture with the guest ahead differs from the one with the guest behind.
#include <chrono>
#include <cstdio>
#include <regex>
#include <string>

#include <gtest/gtest.h>

#include "tests/support/agent_menu.h"
#include "tests/support/room_player.h"
#include "tests/support/screen_grab.h"
#include "tests/support/standin_service.h"
#include "tests/support/world_builder.h"

namespace {
using namespace std::chrono_literals;
constexpr const char* ROOM = "PICTURE-E2E";
constexpr int SCREEN_WIDTH = 1280, SCREEN_HEIGHT = 1024;

// How many pixels of the rectangle (fractions of the screen) differ between the two pictures.
std::size_t changed_in(const qvtest::ScreenPicture& a, const qvtest::ScreenPicture& b, double x0,
                       double y0, double x1, double y1) {
  std::size_t changed = 0;
  for (int y = static_cast<int>(y0 * a.height); y < static_cast<int>(y1 * a.height); ++y) {
    for (int x = static_cast<int>(x0 * a.width); x < static_cast<int>(x1 * a.width); ++x) {
      const std::size_t i = static_cast<std::size_t>(y) * a.width + x;
      changed += a.pixels[i] != b.pixels[i];
    }
  }
  return changed;
}

qvtest::ScreenPicture settled_grab(const qvtest::PrivateDisplay& display, qvtest::AgentClient& client) {
  qvtest::wait_frames(client, qvtest::frames_presented(client), 30);
  return display.grab(SCREEN_WIDTH, SCREEN_HEIGHT);
}

TEST(RemotePlayerRoomPicture, TheHostDrawsTheGuestWhereItStands) {
  qvtest::PrivateDisplay display;
  if (display.name().empty()) GTEST_SKIP() << display.skip_reason();
  qvtest::StandinService service;
  qvtest::TempDir dir;
  qvtest::make_world_tree(dir / "tree", qvtest::TreeLanguage::English, 3);

  const int port = qvtest::free_loopback_port();
  qvtest::ProcessOptions options = qvtest::windowed_options(dir, display, port);
  options.env["QV_ONLINE_SERVICE"] = service.base();
  options.unset.insert(options.unset.end(), {"QV_TEST_NO_HOSTING", "QV_TEST_REMOTE_PLAYER"});
  qvtest::skip_first_run_setup(dir);
  qvtest::Child host(QUENLOR_PROGRAM,
                     {"--skip-intro", "--data", (dir / "tree").string(), "--online-room", ROOM},
                     options);
  qvtest::AgentClient client;
  ASSERT_TRUE(client.connect(port, 90s)) << host.err_now();
  if (host.wait_for_output("none suitable", 1s)) GTEST_SKIP() << "no Vulkan device";
  ASSERT_TRUE(host.wait_for_output("[coop] running floor 1 from its record", 120s)) << host.out();

  qvtest::RoomPlayer guest;
  qvtest::start_room_player(guest, dir, "guest", service.base(), ROOM);
  // Two cells ahead of the start (15.5, 2), then right behind it.
  ASSERT_EQ(guest.client.command("move 15 4"), R"({"ok":true,"cmd":"move"})");
  std::string players = qvtest::reply_until(client, "players", std::regex(R"("pos":\[15\.500,4\.500\])"), 60s);
  ASSERT_NE(players.find("[15.500,4.500]"), std::string::npos) << players << host.out();
  const qvtest::ScreenPicture ahead = settled_grab(display, client);
  ASSERT_EQ(guest.client.command("move 15 0"), R"({"ok":true,"cmd":"move"})");
  players = qvtest::reply_until(client, "players", std::regex(R"("pos":\[15\.500,0\.500\])"), 60s);
  ASSERT_NE(players.find("[15.500,0.500]"), std::string::npos) << players;
  const qvtest::ScreenPicture behind = settled_grab(display, client);
  ASSERT_EQ(ahead.pixels.size(), behind.pixels.size());
  EXPECT_GE(qvtest::colours_in(ahead, 16), 16u) << "a blank picture";

  // The knight stands in the middle of the view; the compass in the picture's top right corner
  // shows its dot on another side.
  const std::size_t knight = changed_in(ahead, behind, 0.35, 0.3, 0.65, 0.9);
  EXPECT_GT(knight, ahead.pixels.size() / 200) << "the knight is missing";
  const std::size_t compass = changed_in(ahead, behind, 0.75, 0.0, 1.0, 0.3);
  EXPECT_GT(compass, 0u) << "the compass dot did not move";
  // The left of the view, away from both places of the knight and below the line of the room's
  // message (which scrolls on between the two pictures), stays as it was.
  EXPECT_EQ(changed_in(ahead, behind, 0.14, 0.35, 0.25, 0.8), 0u);
  std::printf("[room picture] knight: %zu pixels changed; compass: %zu\n", knight, compass);

  for (qvtest::AgentClient* shell : {&guest.client, &client}) {
    EXPECT_EQ(shell->command("quit"), R"({"ok":true,"cmd":"quit"})");
  }
  EXPECT_EQ(guest.child->finish(30s).exit_code, 0);
  EXPECT_EQ(host.finish(30s).exit_code, 0) << host.err();
}
}  // namespace
