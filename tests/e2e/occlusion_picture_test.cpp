// tests/e2e/occlusion_picture_test.cpp: the real program's ambient occlusion, drawn at half the
// game's columns by its rows from surfaces at the game's own resolution and blended up by depth,
// looks like the earlier, costlier drawing at up to twice the game's resolution (test switch
// QV_TEST_AO_REFERENCE): the same frame of play differs from it by at most a small amount per
// pixel, while both differ clearly from the frame without occlusion.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <string>

#include <gtest/gtest.h>

#include "tests/support/process.h"
#include "tests/support/screen_grab.h"
#include "tests/support/temp_dir.h"
#include "tests/support/world_builder.h"

namespace {
// After the arrival shimmer, at rest, at the default scale (3) and picture settings.
constexpr int FRAME = 60;
// The bounds: no colour channel of any pixel further than MOST (of 255) from the earlier drawing,
// and less than MEAN on average over all channels of all pixels. (Measured: 11 and 0.010, where
// the occlusion itself changes the picture by 25 at most and 0.107 on average.)
constexpr int MOST = 20;
constexpr double MEAN = 0.03;

struct Difference {
  int most = 0;            // the largest channel difference
  double mean = 0;         // over every channel of every pixel
  std::size_t pixels = 0;  // that differ at all
};

Difference compare(const qvtest::ScreenPicture& a, const qvtest::ScreenPicture& b) {
  Difference d;
  double sum = 0;
  for (std::size_t i = 0; i < a.pixels.size() && i < b.pixels.size(); ++i) {
    d.pixels += a.pixels[i] != b.pixels[i];
    for (int shift : {0, 8, 16}) {
      const int x = static_cast<int>((a.pixels[i] >> shift) & 0xFF);
      const int y = static_cast<int>((b.pixels[i] >> shift) & 0xFF);
      d.most = std::max(d.most, std::abs(x - y));
      sum += std::abs(x - y);
    }
  }
  if (!a.pixels.empty()) d.mean = sum / (3.0 * static_cast<double>(a.pixels.size()));
  return d;
}

// Runs the program in an X11 window until it saves picture FRAME, with or without the occlusion,
// drawn the earlier way (`reference`) or the present one.
qvtest::ScreenPicture capture(const qvtest::TempDir& dir, const std::string& name, bool occlusion,
                              bool reference, std::string& skipped) {
  qvtest::ProcessOptions options = qvtest::capture_run_options(dir, name, FRAME);
  options.env["QV_TEST_DISC_DATA"] = (dir / "disc-data.txt").string();
  if (reference) {
    options.env["QV_TEST_AO_REFERENCE"] = "1";
  } else {
    options.unset.push_back("QV_TEST_AO_REFERENCE");
  }
  qvtest::write_file(
      dir / "user" / "Quenlor" / "Quenlor1" / "settings.json",
      std::string(R"({"overlay": {"setup_seen": 2}, "display": {"ambient_occlusion": )") +
          (occlusion ? "true" : "false") + "}}");
  const qvtest::ProcessResult result =
      qvtest::run_quenlor({"--turbo", "--skip-intro", "--data", (dir / "tree").string()}, options);
  if (result.err.find("none suitable") != std::string::npos) {
    skipped = "no Vulkan device: " + result.err;
    return {};
  }
  EXPECT_EQ(result.exit_code, 0) << result.out << result.err;
  const qvtest::ScreenPicture picture = qvtest::read_capture(dir / name);
  EXPECT_GE(qvtest::colours_in(picture, 16), 16u) << name << " is blank\n" << result.err;
  return picture;
}

TEST(OcclusionPicture, TheCheaperOcclusionLooksLikeTheEarlierOne) {
  const char* display = std::getenv("DISPLAY");
  if (!display || !*display) GTEST_SKIP() << "no X display (run the tests under xvfb-run)";
  qvtest::TempDir dir;
  qvtest::make_world_tree(dir / "tree", qvtest::TreeLanguage::English);
  qvtest::write_file(dir / "disc-data.txt", qvtest::world_disc_data());
  std::string skipped;
  const qvtest::ScreenPicture earlier = capture(dir, "earlier.bmp", true, true, skipped);
  if (!skipped.empty()) GTEST_SKIP() << skipped;
  const qvtest::ScreenPicture now = capture(dir, "now.bmp", true, false, skipped);
  const qvtest::ScreenPicture plain = capture(dir, "plain.bmp", false, false, skipped);
  ASSERT_EQ(now.width, earlier.width);
  ASSERT_EQ(now.height, earlier.height);
  ASSERT_EQ(plain.pixels.size(), earlier.pixels.size());

  const Difference change = compare(now, earlier);
  EXPECT_LE(change.most, MOST) << change.pixels << " pixels differ, by " << change.mean
                               << " on average";
  EXPECT_LT(change.mean, MEAN) << change.pixels << " pixels differ, at most by " << change.most;
  // Both pictures show the occlusion: each is further from the plain one than from the other.
  const Difference shown_now = compare(now, plain), shown_earlier = compare(earlier, plain);
  EXPECT_GT(shown_now.mean, 2 * change.mean) << shown_now.pixels << " pixels darkened";
  EXPECT_GT(shown_earlier.mean, 2 * change.mean) << shown_earlier.pixels << " pixels darkened";
  std::printf(
      "[occlusion picture] against the earlier drawing: %zu pixels differ, at most by %d, "
      "%.3f on average; the occlusion itself: %.3f on average\n",
      change.pixels, change.most, change.mean, shown_earlier.mean);
}
}  // namespace
