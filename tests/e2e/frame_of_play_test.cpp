// tests/e2e/frame_of_play_test.cpp: a headless play session presents its frames through the null backend.
#include <filesystem>

#include <gtest/gtest.h>

#include "tests/support/world_builder.h"
#include "tests/support/process.h"
#include "tests/support/temp_dir.h"

namespace {
TEST(FrameOfPlay, HeadlessSessionPresentsFramesOfPlay) {
  qvtest::TempDir dir;
  qvtest::make_world_tree(dir / "tree", qvtest::TreeLanguage::English);
  qvtest::ProcessOptions options;
  options.env = {{"XDG_DATA_HOME", (dir / "user").string()},
                 {"HOME", dir.path().string()},
                 {"QV_CAPTURE", (dir / "play.bmp").string()},
                 {"QV_CAPTURE_FRAME", "5"}};
  options.unset = {"QV_LANGUAGE", "APPIMAGE"};
  options.working_directory = dir.path().string();
  const qvtest::ProcessResult result = qvtest::run_quenlor(
      {"--headless", "--turbo", "--skip-intro", "--data", (dir / "tree").string()}, options);
  EXPECT_EQ(result.exit_code, 0) << result.err;
  // The fifth picture of play, as the null backend captures it at the settings' render target.
  ASSERT_TRUE(std::filesystem::exists(dir / "play.bmp")) << result.err;
  EXPECT_GT(std::filesystem::file_size(dir / "play.bmp"), 54u + 320u * 240u * 3u - 1);
}
}  // namespace
