// tests/e2e/world_tree_tool_test.cpp: the synthetic world's tool writes a tree the program plays
// with the line it prints, rewrites only its own folders, also after a write cut short, and refuses
// the others with one line.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <thread>

#include "tests/support/agent_client.h"
#include "tests/support/process.h"
#include "tests/support/temp_dir.h"

namespace {
using namespace std::chrono_literals;
namespace fs = std::filesystem;

qvtest::ProcessResult run_tool(const qvtest::TempDir& dir, const std::vector<std::string>& args) {
  return qvtest::run_process(qvtest_world_tree_tool_file(), args, qvtest::isolated_options(dir));
}

// The line the tool prints to play its tree, without its "Run it with: " lead.
std::string play_line(const std::string& out) {
  const std::string lead = "Run it with: ";
  const std::size_t at = out.find(lead);
  if (at == std::string::npos) return {};
  const std::size_t end = out.find('\n', at);
  return out.substr(at + lead.size(), end - at - lead.size());
}

// Written as the first command of the README does it, from the working folder with relative paths,
// into a folder whose name holds a space; written again (fewer floors, the folder named with a
// trailing slash); then the line it prints runs as printed, through the shell, and plays it.
TEST(WorldTreeTool, RewritesItsOwnFolderAndItsLinePlaysIt) {
  qvtest::TempDir dir;
  qvtest::ProcessResult result = run_tool(dir, {"two words/world", "en", "6"});
  ASSERT_EQ(result.exit_code, 0) << result.err;
  EXPECT_TRUE(fs::is_regular_file(dir / "two words/world/QV/B5/MIX.TIM"));

  result = run_tool(dir, {"two words/world/", "en", "2"});
  ASSERT_EQ(result.exit_code, 0) << result.err;
  EXPECT_FALSE(fs::exists(dir / "two words/world/QV/B5/MIX.TIM"));
  EXPECT_TRUE(fs::is_regular_file(dir / "two words/world/QV/B1/MIX.TIM"));
  EXPECT_FALSE(fs::exists(dir / "two words/world/.disc-data"));
  EXPECT_FALSE(fs::exists(dir / "two words/world.world-new"));
  const std::string line = play_line(result.out);
  EXPECT_EQ(line.rfind("QV_TEST_DISC_DATA='" + (dir / "two words/world.disc-data").string() + "' ", 0),
            0u)
      << result.out;
  EXPECT_NE(line.find(" " + fs::canonical(QUENLOR_PROGRAM).string() + " "), std::string::npos) << line;
  EXPECT_TRUE(line.ends_with(" --data '" + (dir / "two words/world").string() + "'")) << line;

  // Nothing but the line names the disc data and the program.
  qvtest::ProcessOptions options = qvtest::isolated_options(dir);
  const int port = qvtest::free_loopback_port();
  options.env["QV_SHELL"] = std::to_string(port);
  options.env["PATH"] = "/usr/bin:/bin";
  options.unset.insert(options.unset.end(), {"QV_TEST_DISC_DATA", "QV_AGENT", "QV_TRACE"});
  qvtest::Child child("/bin/sh", {"-c", line + " --headless --turbo --skip-intro"}, options);
  ASSERT_TRUE(child.wait_for_output("Starting Qerenvald (English v1.0).\n", 60s)) << child.err_now();
  qvtest::AgentClient client;
  ASSERT_TRUE(client.connect(port)) << child.err_now();
  EXPECT_EQ(client.command("quit"), R"({"ok":true,"cmd":"quit"})");
  result = child.finish(60s);
  EXPECT_EQ(result.exit_code, 0) << result.err;
}

// A write cut short, by a file-size limit (as a full disk would) or by a kill at any moment, on a
// folder the tool wrote before and on a new one: the failed write says why in one line and leaves
// the folder as it was, and the next run writes it.
TEST(WorldTreeTool, AWriteCutShortIsToldAndWrittenAgain) {
  qvtest::TempDir dir;
  ASSERT_EQ(run_tool(dir, {"world", "en", "6"}).exit_code, 0);
  for (const std::string folder : {"world", "fresh"}) {
    SCOPED_TRACE(folder);
    qvtest::ProcessOptions options = qvtest::isolated_options(dir);
    options.file_bytes = 200 * 1024;  // below the size of GAME.EXE
    qvtest::ProcessResult result =
        qvtest::run_process(qvtest_world_tree_tool_file(), {folder, "en", "2"}, options);
    EXPECT_EQ(result.exit_code, 1);
    EXPECT_EQ(result.signal, 0);
    EXPECT_EQ(result.err, "Cannot write the synthetic game tree to " + (dir / folder).string() + ": " +
                              (dir / (folder + ".world-new/GAME.EXE")).string() + ": File too large\n");
    EXPECT_EQ(fs::exists(dir / "world/QV/B5/MIX.TIM"), folder == "world");
    EXPECT_EQ(fs::exists(dir / folder), folder == "world");
    EXPECT_FALSE(fs::exists(dir / (folder + ".world-new")));

    // Killed wherever it is in its write: the next run writes the folder all the same.
    qvtest::Child killed(qvtest_world_tree_tool_file(), {folder, "en", "6"}, qvtest::isolated_options(dir));
    const auto deadline = std::chrono::steady_clock::now() + 60s;
    siginfo_t ended{};
    while (!fs::exists(dir / (folder + ".world-new/QV")) && std::chrono::steady_clock::now() < deadline &&
           waitid(P_PID, static_cast<id_t>(killed.pid()), &ended, WEXITED | WNOHANG | WNOWAIT) == 0 &&
           ended.si_pid == 0) {
      std::this_thread::sleep_for(1ms);
    }
    killed.signal(SIGKILL);
    killed.finish(60s);

    result = run_tool(dir, {folder, "en", "2"});
    ASSERT_EQ(result.exit_code, 0) << result.err;
    EXPECT_TRUE(fs::is_regular_file(dir / folder / "GAME.EXE"));
    EXPECT_FALSE(fs::exists(dir / folder / "QV/B5/MIX.TIM"));
    EXPECT_FALSE(fs::exists(dir / (folder + ".world-new")));
  }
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
  qvtest::write_file(dir / "mine2.world-new/notes.txt", "the user's notes");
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
      {"a new folder beside it of the user's", {"mine2"}, "mine2.world-new is in the way", dir / "mine2.world-new/notes.txt"},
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
  EXPECT_FALSE(fs::exists(dir / "mine2"));
}
}  // namespace
