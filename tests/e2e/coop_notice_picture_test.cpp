// tests/e2e/coop_notice_picture_test.cpp: a guest in its window (Vulkan on the software driver, on a
// private X server) and a headless host meet in a room of the stand-in online service: the guest,
// down and looking through the host's eyes, reads the watching line against a dark band whatever the
// floor behind it; and when the host leaves, the guest's screen says why on a notice line. A player
// who names a room no one is in reads on its screen that it opened the room as its host.
#include <algorithm>
#include <chrono>
#include <cmath>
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
constexpr const char* ROOM = "NOTICE-E2E";

// The relative luminance of a 0xRRGGBB pixel.
double luminance(std::uint32_t pixel) {
  const auto linear = [](int channel) {
    const double c = channel / 255.0;
    return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
  };
  return 0.2126 * linear(pixel >> 16 & 0xFF) + 0.7152 * linear(pixel >> 8 & 0xFF) +
         0.0722 * linear(pixel & 0xFF);
}

double contrast(std::uint32_t a, std::uint32_t b) {
  const double la = luminance(a), lb = luminance(b);
  return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

// The guest's window, once it has presented some more pictures.
qvtest::ScreenPicture settled_grab(const qvtest::PrivateDisplay& display, qvtest::RoomPlayer& player) {
  return display.grab_window_after(player.client, player.child->pid(), 10);
}

class CoopNoticePicture : public testing::Test {
 protected:
  void SetUp() override {
    if (display.name().empty()) GTEST_SKIP() << display.skip_reason();
    qvtest::make_world_tree(dir / "tree", qvtest::TreeLanguage::English, 3);
    qvtest::start_room_player(host, dir, "host", service.base(), ROOM);
    ASSERT_TRUE(host.child->wait_for_output("[coop] playing the world of room NOTICE-E2E", 60s))
        << host.child->out();
    // The notice of the host's leaving stays long enough for a loaded machine to take pictures of.
    qvtest::start_windowed_room_player(guest, dir, "guest", service.base(), ROOM, display.name(),
                                       {{"QV_TEST_ENDED_NOTICE_MS", "40000"}});
    if (guest.child->wait_for_output("none suitable", 1s)) GTEST_SKIP() << "no Vulkan device";
    ASSERT_TRUE(guest.child->wait_for_output("[coop] playing the world of room NOTICE-E2E", 120s))
        << guest.child->out() << host.child->out();
  }

  void TearDown() override {
    for (qvtest::RoomPlayer* player : {&guest, &host}) {
      if (!player->child || (player == &host && host_left)) continue;
      EXPECT_EQ(player->client.command("quit"), R"({"ok":true,"cmd":"quit"})");
      EXPECT_EQ(player->child->finish(60s).exit_code, 0) << player->child->err();
    }
  }

  qvtest::PrivateDisplay display;
  qvtest::StandinService service;
  qvtest::TempDir dir;
  qvtest::RoomPlayer host, guest;
  bool host_left = false;
};

TEST_F(CoopNoticePicture, TheWatchingLineStandsOutFromTheFloor) {
  ASSERT_EQ(guest.client.command("hurt 9999"), R"({"ok":true,"cmd":"hurt"})");
  ASSERT_TRUE(guest.child->wait_for_output("[coop] down", 120s)) << guest.child->out();
  qvtest::reply_until(guest.client, "coop", std::regex(R"("eyes":"[A-Z])"));
  const qvtest::ScreenPicture picture = settled_grab(display, guest);
  ASSERT_GT(picture.width, 0);
  EXPECT_GT(qvtest::colours_in(picture, 16), 8u) << "the picture is blank";

  // The line's letters: the grey pixels of the lower middle of the picture, where it is centred.
  const auto at = [&](int x, int y) { return picture.pixels[std::size_t(y) * picture.width + x]; };
  const auto grey_ink = [](std::uint32_t p) {
    return (p >> 16 & 0xFF) == (p & 0xFF) && (p >> 8 & 0xFF) == (p & 0xFF) && (p & 0xFF) >= 150;
  };
  int left = picture.width, right = -1, top = picture.height, bottom = -1;
  std::size_t letters = 0;
  std::uint32_t ink = 0;
  for (int y = picture.height * 3 / 4; y < picture.height * 9 / 10; ++y) {
    for (int x = picture.width / 8; x < picture.width * 7 / 8; ++x) {
      if (!grey_ink(at(x, y))) continue;
      ++letters;
      ink = at(x, y);
      left = std::min(left, x), right = std::max(right, x);
      top = std::min(top, y), bottom = std::max(bottom, y);
    }
  }
  ASSERT_GT(letters, 100u) << "no watching line";
  // Around and between the letters, a little past them, what is not ink contrasts well with it.
  const int margin = picture.width / 320;
  std::size_t backdrop = 0, readable = 0;
  for (int y = top - margin; y <= bottom + margin; ++y) {
    for (int x = left - margin; x <= right + margin; ++x) {
      if (grey_ink(at(x, y))) continue;
      ++backdrop;
      readable += contrast(at(x, y), ink) >= 7.0;
    }
  }
  std::printf("[watching line] %zu of %zu backdrop pixels read well\n", readable, backdrop);
  EXPECT_GE(readable, backdrop * 95 / 100);
}

// Pictures of `player`'s window while the "coop" reply shows the notice `told`, the last of which
// shows it; then, the notice gone, the same place without it. The two must differ in the notice's
// letters, on one line in the upper left part of the picture, and, with `still`, nowhere else (a
// world that has just been entered may still move about the player).
void expect_notice_line(const qvtest::PrivateDisplay& display, qvtest::RoomPlayer& player, const std::regex& told,
                        const char* what, bool still) {
  qvtest::reply_until(player.client, "coop", told);
  qvtest::ScreenPicture shown;
  const long long first_frame = qvtest::frames_presented(player.client);
  long long last_frame = first_frame;
  const auto deadline = std::chrono::steady_clock::now() + 90s;
  while (std::chrono::steady_clock::now() < deadline) {
    const long long frame = qvtest::frames_presented(player.client);
    qvtest::ScreenPicture picture = display.grab_window_of(player.child->pid());
    if (!std::regex_search(player.client.command("coop"), told)) break;
    shown = std::move(picture);
    last_frame = frame;
  }
  std::printf("[%s] the notice showed for %lld pictures\n", what, last_frame - first_frame);
  const qvtest::ScreenPicture gone = settled_grab(display, player);
  ASSERT_GT(shown.width, 0);
  ASSERT_EQ(shown.pixels.size(), gone.pixels.size());
  EXPECT_GT(qvtest::colours_in(shown, 16), 8u) << "the picture is blank";

  const qvtest::NoticeDifference differ = qvtest::notice_difference(shown, gone);
  EXPECT_GT(differ.upper_left, 150 * differ.game_pixel) << "no notice on the screen";
  EXPECT_LE(differ.rows, 16 * shown.height / 240) << "more than one line";
  if (still) {
    EXPECT_EQ(differ.elsewhere, 0u);
  }
}

TEST_F(CoopNoticePicture, TheGuestsScreenTellsThatTheHostLeft) {
  EXPECT_EQ(host.client.command("quit"), R"({"ok":true,"cmd":"quit"})");
  EXPECT_EQ(host.child->finish(30s).exit_code, 0);
  host_left = true;
  ASSERT_TRUE(guest.child->wait_for_output("[coop] The host left, so the session ended.\n", 60s))
      << guest.child->out();
  const std::regex told(R"("notices":\["The host left, so the session ended."\])");
  expect_notice_line(display, guest, told, "host left", true);
}

// A room named at start that no one is in is opened with this player as its host, and its screen
// says so.
TEST(CoopNoticePictureAlone, ARoomNoOneIsInIsOpenedAndTheScreenSaysSo) {
  qvtest::PrivateDisplay display;
  if (display.name().empty()) GTEST_SKIP() << display.skip_reason();
  qvtest::StandinService service;
  qvtest::TempDir dir;
  qvtest::make_world_tree(dir / "tree", qvtest::TreeLanguage::English, 3);
  qvtest::RoomPlayer player;
  qvtest::start_windowed_room_player(player, dir, "alone", service.base(), "EMPTY-E2E", display.name());
  if (player.child->wait_for_output("none suitable", 1s)) GTEST_SKIP() << "no Vulkan device";
  ASSERT_TRUE(player.child->wait_for_output(
      "[online] No one was in room EMPTY-E2E so a new room was opened with you as its host\n", 120s))
      << player.child->out();
  expect_notice_line(display, player,
                     std::regex(R"("notices":\["No one was in room EMPTY-E2E so a new room was opened with you as )"
                                R"(its host"\])"),
                     "new room", false);
  qvtest::quit_room_player(player);
}
}  // namespace
