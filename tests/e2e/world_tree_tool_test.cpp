// tests/e2e/world_tree_tool_test.cpp: the synthetic world's tool writes a tree the program plays,
// rewrites only its own folders and refuses the others with one line.
#include <gtest/gtest.h>

#include <signal.h>

#include <algorithm>
#include <filesystem>

#include "tests/support/process.h"
#include "tests/support/temp_dir.h"

namespace {
using namespace std::chrono_literals;
namespace fs = std::filesystem;

qvtest::ProcessResult run_tool(const qvtest::TempDir& dir, const std::vector<std::string>& args) {
  return qvtest::run_process(qvtest_world_tree_tool_file(), args, qvtest::isolated_options(dir));
}

// Written as the first command of the README does it, from the working folder with relative paths;
// written again (fewer floors, the folder named with a trailing slash), then played.
TEST(WorldTreeTool, RewritesItsOwnFolderAndTheProgramPlaysIt) {
  qvtest::TempDir dir;
  qvtest::ProcessResult result = run_tool(dir, {"world", "en", "6"});
  ASSERT_EQ(result.exit_code, 0) << result.err;
  EXPECT_TRUE(fs::is_regular_file(dir / "world/QV/B5/MIX.TIM"));
  EXPECT_NE(result.out.find("Run it with: QV_TEST_DISC_DATA=" + (dir / "world.disc-data").string() +
                            " quenlor1 --data " + (dir / "world").string() + "\n"),
            std::string::npos)
      << result.out;

  result = run_tool(dir, {"world/", "en", "2"});
  ASSERT_EQ(result.exit_code, 0) << result.err;
  EXPECT_FALSE(fs::exists(dir / "world/QV/B5/MIX.TIM"));
  EXPECT_TRUE(fs::is_regular_file(dir / "world/QV/B1/MIX.TIM"));
  EXPECT_FALSE(fs::exists(dir / "world/.disc-data"));

  qvtest::ProcessOptions options = qvtest::isolated_options(dir);
  options.env["QV_TEST_DISC_DATA"] = "world.disc-data";
  qvtest::Child child(QUENLOR_PROGRAM, {"--headless", "--turbo", "--skip-intro", "--data", "world"},
                      options);
  ASSERT_TRUE(child.wait_for_output("Starting Qerenvald (English v1.0).\n", 60s)) << child.err_now();
  child.signal(SIGTERM);
  result = child.finish(60s);
  EXPECT_EQ(result.exit_code, 0) << result.err;
}

// A folder holding anything the tool did not write, and a path it cannot make, are refused with
// one line and status 1, leaving what is there as it was.
TEST(WorldTreeTool, RefusesFoldersItDidNotWriteAndPathsItCannotMake) {
  struct Case {
    const char* name;
    std::vector<std::string> args;
    std::string said;   // in the one line on standard error
    fs::path kept;      // a user's file, unchanged afterwards
  };
  qvtest::TempDir dir;
  qvtest::write_file(dir / "mine/GAME.EXE", "the user's own");
  qvtest::write_file(dir / "mine/notes.txt", "the user's notes");
  qvtest::write_file(dir / "file", "a file, not a folder");
  ASSERT_EQ(run_tool(dir, {"written"}).exit_code, 0);
  qvtest::write_file(dir / "written/QV/notes.txt", "added by the user");
  fs::create_directories(dir / "floor");
  qvtest::write_file(dir / "floor/MIX.TIM", "the user's floor");
  const Case cases[] = {
      {"the user's game files", {"mine", "en", "2"}, "which this tool did not write", dir / "mine/GAME.EXE"},
      {"a file added to a written tree", {"written"}, "QV/notes.txt", dir / "written/QV/notes.txt"},
      {"a mod floor folder of the user's", {"fresh", "en", "6", "floor"}, "floor holds MIX.TIM", dir / "floor/MIX.TIM"},
      {"a path under a file", {"file/world"}, "Cannot make " + (dir / "file/world").string(), dir / "file"},
      {"a file in the way", {"file"}, "Cannot make " + (dir / "file").string(), dir / "file"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string before = qvtest::read_file(c.kept);
    const qvtest::ProcessResult result = run_tool(dir, c.args);
    EXPECT_EQ(result.exit_code, 1);
    EXPECT_EQ(result.signal, 0);
    EXPECT_NE(result.err.find(c.said), std::string::npos) << result.err;
    EXPECT_EQ(std::count(result.err.begin(), result.err.end(), '\n'), 1) << result.err;
    EXPECT_EQ(result.out, "");
    EXPECT_EQ(qvtest::read_file(c.kept), before);
  }
  EXPECT_FALSE(fs::exists(dir / "mine.disc-data"));
  EXPECT_FALSE(fs::exists(dir / "fresh"));
}
}  // namespace
