// tests/e2e/capture_test.cpp: a capture run ends the real program by whether its picture was saved.
#include <filesystem>

#include <gtest/gtest.h>

#include "tests/support/world_builder.h"
#include "tests/support/process.h"
#include "tests/support/temp_dir.h"

namespace {
// Runs the program headless once per case and holds its exit status, its two output streams and
// the file on disk against each other, so a run that reports a save without leaving a picture
// fails.
TEST(CaptureProgram, ExitStatusTellsWhetherThePictureWasSaved) {
  struct Case {
    const char* file;
    int exit_code;
    const char *out, *err;
  };
  // The second path lies in a directory this test never creates, which is what makes the write
  // fail.
  const Case cases[] = {
      {"shot.bmp", 0, "[capture] saved ", ""},
      {"missing/shot.bmp", 1, "", "[capture] cannot write "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    // Made inside the loop, so each case has its own world tree and user data.
    qvtest::TempDir dir;
    qvtest::make_world_tree(dir / "tree", qvtest::TreeLanguage::Japanese);
    const std::string path = (dir / c.file).string();
    qvtest::ProcessOptions options;
    options.env = {{"XDG_DATA_HOME", (dir / "user").string()},
                   {"HOME", dir.path().string()},
                   {"QV_CAPTURE", path},
                   {"QV_CAPTURE_FRAME", "2"}};
    options.unset = {"QV_LANGUAGE", "APPIMAGE"};
    options.working_directory = dir.path().string();
    const qvtest::ProcessResult result = qvtest::run_quenlor(
        {"--headless", "--turbo", "--skip-intro", "--data", (dir / "tree").string()}, options);
    EXPECT_EQ(result.exit_code, c.exit_code) << result.err;
    // On success the full path must directly follow the prefix, as in "[capture] saved " and then
    // the path ending in shot.bmp.
    EXPECT_NE(result.out.find(std::string(c.out) + (c.exit_code == 0 ? path : "")),
              std::string::npos)
        << result.out;
    EXPECT_NE(result.err.find(c.err), std::string::npos) << result.err;
    EXPECT_EQ(std::filesystem::exists(path), c.exit_code == 0);
  }
}
}  // namespace
