// tests/e2e/world_picture_test.cpp: the real program draws the synthetic world through Vulkan: the
// picture at the start shows the floor, the ceiling, the door ahead, the creature and the floor item
// in their own colours with the hit-point gauge and the compass face of the HUD in their places, and after a quarter turn to the left the wall behind the start comes in at
// the left edge and the door is gone from the middle.
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/support/process.h"
#include "tests/support/screen_grab.h"
#include "tests/support/temp_dir.h"
#include "tests/support/world_builder.h"

namespace {
// After the arrival shimmer; and after a quarter turn to the left (held for 28 pad reads), at rest.
constexpr int START_FRAME = 60;
constexpr int TURNED_FRAME = 160;
constexpr const char* TURN_INPUT = "40:left:28";

struct Picture {
  int width = 0, height = 0;
  std::vector<std::uint8_t> rgb;  // top row first
};

// A 24-bit BMP as the capture writes it (top-down rows); empty when it is not one.
Picture read_bmp(const std::filesystem::path& path) {
  const std::string bytes = qvtest::read_file(path);
  Picture p;
  if (bytes.size() < 54 || bytes[0] != 'B' || bytes[1] != 'M') return p;
  const auto u32 = [&](std::size_t at) {
    return static_cast<std::uint32_t>(static_cast<std::uint8_t>(bytes[at])) |
           static_cast<std::uint32_t>(static_cast<std::uint8_t>(bytes[at + 1])) << 8 |
           static_cast<std::uint32_t>(static_cast<std::uint8_t>(bytes[at + 2])) << 16 |
           static_cast<std::uint32_t>(static_cast<std::uint8_t>(bytes[at + 3])) << 24;
  };
  const int width = static_cast<int>(u32(18)), height = -static_cast<std::int32_t>(u32(22));
  const std::size_t stride = (static_cast<std::size_t>(width) * 3 + 3) / 4 * 4;
  if (width <= 0 || height <= 0 || bytes.size() < 54 + stride * height) return p;
  p.width = width;
  p.height = height;
  p.rgb.resize(static_cast<std::size_t>(width) * height * 3);
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      const std::size_t from = 54 + y * stride + x * 3, to = (static_cast<std::size_t>(y) * width + x) * 3;
      p.rgb[to] = static_cast<std::uint8_t>(bytes[from + 2]);
      p.rgb[to + 1] = static_cast<std::uint8_t>(bytes[from + 1]);
      p.rgb[to + 2] = static_cast<std::uint8_t>(bytes[from]);
    }
  }
  return p;
}

struct Colour {
  double r, g, b;
};

// The mean colour of a region given in fractions of the picture.
Colour mean(const Picture& p, double x0, double y0, double x1, double y1) {
  double sum[3] = {};
  int count = 0;
  for (int y = static_cast<int>(y0 * p.height); y < static_cast<int>(y1 * p.height); ++y) {
    for (int x = static_cast<int>(x0 * p.width); x < static_cast<int>(x1 * p.width); ++x) {
      for (int c = 0; c < 3; ++c) sum[c] += p.rgb[(static_cast<std::size_t>(y) * p.width + x) * 3 + c];
      ++count;
    }
  }
  if (count == 0) return {0, 0, 0};
  return {sum[0] / count, sum[1] / count, sum[2] / count};
}

std::string describe(const Colour& c) {
  return "(" + std::to_string(int(c.r)) + ", " + std::to_string(int(c.g)) + ", " + std::to_string(int(c.b)) + ")";
}

// The channel clearly leads the other two (by half again), and is not black.
bool leads(double channel, double a, double b) { return channel > 12 && channel > 1.5 * a && channel > 1.5 * b; }

struct Capture {
  bool skipped = false;
  std::string why;
  Picture picture;
};

// Runs the program in an X11 window until it saves picture number `frame`.
Capture capture(const qvtest::TempDir& dir, const std::string& name, int frame, const std::string& input) {
  qvtest::ProcessOptions options = qvtest::capture_run_options(dir, name, frame);
  if (!input.empty()) options.env["QV_TEST_INPUT"] = input;
  qvtest::skip_first_run_setup(dir);
  const qvtest::ProcessResult result =
      qvtest::run_quenlor({"--turbo", "--skip-intro", "--data", (dir / "tree").string()}, options);
  Capture out;
  if (result.err.find("none suitable") != std::string::npos) {
    out.skipped = true;
    out.why = "no Vulkan device: " + result.err;
    return out;
  }
  EXPECT_EQ(result.exit_code, 0) << result.out << result.err;
  out.picture = read_bmp(dir / name);
  EXPECT_GT(out.picture.width, 0) << result.out << result.err;
  return out;
}

TEST(WorldPicture, StartShowsTheWorldInItsColoursAndATurnBringsTheWallIn) {
  const char* display = std::getenv("DISPLAY");
  if (!display || !*display) GTEST_SKIP() << "no X display (run the tests under xvfb-run)";
  qvtest::TempDir dir;
  qvtest::make_world_tree(dir / "tree", qvtest::TreeLanguage::English);

  const Capture start = capture(dir, "start.bmp", START_FRAME, "");
  if (start.skipped) GTEST_SKIP() << start.why;
  const Picture& p = start.picture;
  ASSERT_GT(p.width, 0);
  const Colour floor = mean(p, 0.35, 0.88, 0.65, 0.97);
  const Colour ceiling = mean(p, 0.35, 0.03, 0.65, 0.12);
  const Colour door = mean(p, 0.48, 0.47, 0.52, 0.57);
  const Colour creature = mean(p, 0.775, 0.53, 0.805, 0.6);
  const Colour item = mean(p, 0.22, 0.62, 0.28, 0.7);
  EXPECT_TRUE(leads(floor.g, floor.r, floor.b)) << "floor " << describe(floor);
  EXPECT_TRUE(leads(ceiling.b, ceiling.r, ceiling.g)) << "ceiling " << describe(ceiling);
  EXPECT_TRUE(door.r > 1.5 * door.g && door.b > 1.5 * door.g) << "door " << describe(door);
  EXPECT_TRUE(creature.r > 2 * creature.b && creature.g > 2 * creature.b) << "creature " << describe(creature);
  EXPECT_TRUE(item.r > 1.5 * item.b && item.g > 1.5 * item.b) << "floor item " << describe(item);
  // The HUD over the world: the full hit-point gauge (x 31 to 81, y 21 to 26 of 320 by 240) in the
  // synthetic gauge colour, magenta, and the compass face (x 269 to 302, y 18 to 50) in yellow.
  const Colour gauge = mean(p, 0.11, 0.092, 0.24, 0.104);
  const Colour compass = mean(p, 0.85, 0.1, 0.93, 0.19);
  EXPECT_TRUE(gauge.r > 1.5 * gauge.g && gauge.b > 1.5 * gauge.g && gauge.r > 60) << "gauge " << describe(gauge);
  EXPECT_TRUE(compass.r > 1.5 * compass.b && compass.g > 1.5 * compass.b && compass.r > 60) << "compass " << describe(compass);

  // Turned a quarter to the left, the wall two cells behind the start comes in at the left edge.
  const Capture turned = capture(dir, "turned.bmp", TURNED_FRAME, TURN_INPUT);
  ASSERT_FALSE(turned.skipped);
  ASSERT_GT(turned.picture.width, 0);
  const Colour wall = mean(turned.picture, 0.02, 0.4, 0.1, 0.55);
  const Colour middle = mean(turned.picture, 0.48, 0.47, 0.52, 0.57);
  EXPECT_TRUE(leads(wall.r, wall.g, wall.b)) << "wall " << describe(wall);
  EXPECT_FALSE(middle.r > 1.5 * middle.g && middle.b > 1.5 * middle.g) << "middle " << describe(middle);
}
}  // namespace
