// tests/e2e/remote_player_picture_test.cpp: the real program draws another player of the room as a
// knight in its colours where it stands, holding its weapon, and a dot of its colour beside the HUD
// compass on its side. The player comes in through the test switch QV_TEST_REMOTE_PLAYER; the frames
// without it, and with it unarmed, are the same frame of the same start.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include <gtest/gtest.h>

#include "tests/support/process.h"
#include "tests/support/screen_grab.h"
#include "tests/support/temp_dir.h"
#include "tests/support/world_builder.h"

namespace {
// After the arrival shimmer, at rest.
constexpr int FRAME = 60;
// Two cells ahead of the new game's start (15.5, 2), in red (colour 1: 170, 40, 36), holding weapon
// 2 (the synthetic tree's cyan blade), and the same player unarmed.
constexpr const char* REMOTE_PLAYER = "15.5,4,1,0,2";
constexpr const char* UNARMED_PLAYER = "15.5,4,1";

qvtest::ScreenPicture capture(const qvtest::TempDir& dir, const std::string& name, const char* remote,
                              std::string& skipped) {
  qvtest::ProcessOptions options = qvtest::capture_run_options(dir, name, FRAME);
  if (remote != nullptr) {
    options.env["QV_TEST_REMOTE_PLAYER"] = remote;
  } else {
    options.unset.push_back("QV_TEST_REMOTE_PLAYER");
  }
  qvtest::skip_first_run_setup(dir);
  qvtest::WorldCapture run = qvtest::capture_world(dir, name, options);
  skipped = run.skipped;
  if (!skipped.empty()) return {};
  EXPECT_EQ(run.result.exit_code, 0) << run.result.out << run.result.err;
  EXPECT_GE(qvtest::colours_in(run.picture, 16), 16u) << name << " is blank\n" << run.result.err;
  return run.picture;
}

struct Changed {
  std::size_t pixels = 0, reddish = 0, cyan = 0;
};

// The pixels of the rectangle (fractions of the picture) that differ, and how many of those now
// lead in red as the knight's colour does, and in cyan as the blade's does.
Changed changed_in(const qvtest::ScreenPicture& with, const qvtest::ScreenPicture& without, double x0,
                   double y0, double x1, double y1) {
  Changed c;
  for (int y = static_cast<int>(y0 * with.height); y < static_cast<int>(y1 * with.height); ++y) {
    for (int x = static_cast<int>(x0 * with.width); x < static_cast<int>(x1 * with.width); ++x) {
      const std::size_t i = static_cast<std::size_t>(y) * with.width + x;
      if (with.pixels[i] == without.pixels[i]) continue;
      ++c.pixels;
      const int r = (with.pixels[i] >> 16) & 0xFF, g = (with.pixels[i] >> 8) & 0xFF, b = with.pixels[i] & 0xFF;
      c.reddish += r > 40 && r > 2 * g && r > 2 * b;
      c.cyan += g > 60 && b > 60 && g > 2 * r && b > 2 * r && 2 * g > b;
    }
  }
  return c;
}

TEST(RemotePlayerPicture, TheKnightStandsInItsColoursWithItsWeaponAndTheCompassShowsItsDot) {
  const char* display = std::getenv("DISPLAY");
  if (!display || !*display) GTEST_SKIP() << "no X display (run the tests under xvfb-run)";
  qvtest::TempDir dir;
  qvtest::make_world_tree(dir / "tree", qvtest::TreeLanguage::English);
  std::string skipped;
  const qvtest::ScreenPicture alone = capture(dir, "alone.bmp", nullptr, skipped);
  if (!skipped.empty()) GTEST_SKIP() << skipped;
  const qvtest::ScreenPicture with = capture(dir, "with.bmp", REMOTE_PLAYER, skipped);
  const qvtest::ScreenPicture unarmed = capture(dir, "unarmed.bmp", UNARMED_PLAYER, skipped);
  ASSERT_GT(alone.width, 0);
  ASSERT_EQ(with.pixels.size(), alone.pixels.size());
  ASSERT_EQ(unarmed.pixels.size(), alone.pixels.size());

  // The knight in the middle of the view, its tabard in its red (the view there holds no red of its own).
  const Changed knight = changed_in(with, alone, 0.3, 0.2, 0.7, 1.0);
  EXPECT_GT(knight.pixels, alone.pixels.size() / 100) << "the knight is missing";
  EXPECT_GT(knight.reddish, alone.pixels.size() / 300) << knight.pixels << " pixels changed, " << knight.reddish << " red";
  // The dot above the compass (x 269 to 302, y 18 to 50 of 320 by 240): the player is ahead.
  const Changed dot = changed_in(with, alone, 269.0 / 320, 12.0 / 240, 302.0 / 320, 18.0 / 240);
  EXPECT_GT(dot.pixels, 0u) << "no compass dot";
  EXPECT_EQ(dot.reddish, dot.pixels) << dot.pixels << " pixels changed above the compass";
  // Nothing changes away from the knight and the dot: the left edge of the view.
  EXPECT_EQ(changed_in(with, alone, 0, 0.3, 0.1, 1.0).pixels, 0u);
  // The blade in the knight's hand: cyan where the unarmed knight has none.
  const Changed weapon = changed_in(with, unarmed, 0.2, 0.0, 0.8, 1.0);
  EXPECT_GT(weapon.cyan, alone.pixels.size() / 2000) << weapon.pixels << " pixels changed, " << weapon.cyan
                                                         << " cyan: the weapon is missing";
  EXPECT_EQ(changed_in(unarmed, alone, 0.2, 0.0, 0.8, 1.0).cyan, 0u) << "cyan without a weapon";
  std::printf("[remote player picture] knight: %zu pixels changed, %zu red; weapon: %zu pixels, %zu cyan; dot: %zu pixels\n",
              knight.pixels, knight.reddish, weapon.pixels, weapon.cyan, dot.pixels);
}
}  // namespace
