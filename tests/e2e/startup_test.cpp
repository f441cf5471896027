// tests/e2e/startup_test.cpp: the real program's command line, headless start and quit.
#include <gtest/gtest.h>

#include <signal.h>
#include <unistd.h>

#include <filesystem>

#include "port/platform/host/command_line.h"
#include "port/platform/host/host.h"
#include "tests/support/world_builder.h"
#include "tests/support/process.h"
#include "tests/support/temp_dir.h"

namespace {
using namespace std::chrono_literals;

// Builds new options at each call, so nothing set for one process carries over to the next; the
// folder is shared wherever the same TempDir is passed.
qvtest::ProcessOptions isolated(const qvtest::TempDir& dir) { return qvtest::isolated_options(dir); }

TEST(Startup, CommandLineTable) {
  // The long texts come from the program's own constants, so rewording them needs no change here;
  // only the first line of a refusal is spelled out in the table.
  const std::string usage = qv::USAGE_TEXT;
  const std::string combination = qv::COMBINATION_TEXT;
  struct Case {
    std::vector<std::string> args;
    int exit_code;
    std::string out, err;
  };
  // The usage text follows a line that names the argument refused.
  const Case cases[] = {
      {{"--version"}, 0, "Quenlor1 0.2.0\n", ""},
      {{"--version", "--headless"}, 1, "", "--version stands alone on the command line.\n" + usage},
      {{"--headless", "--data"}, 1, "", "--data needs a value after it.\n" + usage},
      {{"--language", "fr"}, 1, "", "--language takes ja or en, not \"fr\".\n" + usage},
      {{"--skip-intro", "--what", "--headless"}, 1, "", "Unknown option \"--what\".\n" + usage},
      {{"a.cue", "b.iso"}, 1, "",
       "Only one disc image or patch file can be named; \"b.iso\" is a second one.\n" + usage},
      {{"readme.txt"}, 1, "",
       "\"readme.txt\" is neither a disc image (.cue, .bin, .iso, .chd) nor a patch file (.ppf, "
       ".rar, .zip, .7z).\n" + usage},
      {{"--compare-traces", "a", "b", "c"}, 1, "",
       "--compare-traces takes exactly two traces and nothing else.\n" + usage},
      {{"--data-ja", "j", "--extract-to", "e"}, 1, "", combination},
      {{"--disc", "x.cue", "--data", "d"}, 1, "", combination},
      {{"--data", "d", "--extract-only"}, 1, "", combination},
      {{"--extract-only"}, 1, "", combination},
  };
  for (const Case& c : cases) {
    std::string joined;
    for (const std::string& a : c.args) joined += a + " ";
    SCOPED_TRACE(joined);
    // A new folder for each row keeps files left by one run from changing what the next one does.
    qvtest::TempDir dir;
    const qvtest::ProcessResult result = qvtest::run_quenlor(c.args, isolated(dir));
    EXPECT_EQ(result.exit_code, c.exit_code);
    // Both streams are compared whole: a refusal must leave standard output empty, and --version
    // must leave standard error empty.
    EXPECT_EQ(result.out, c.out);
    EXPECT_EQ(result.err, c.err);
  }
}

TEST(Startup, HeadlessStartAndQuitExitsZero) {
  qvtest::TempDir dir;
  qvtest::make_world_tree(dir / "tree", qvtest::TreeLanguage::English);
  qvtest::Child child(QUENLOR_PROGRAM,
                      {"--headless", "--turbo", "--skip-intro", "--data", (dir / "tree").string()},
                      isolated(dir));
  // The signal has to wait for this line. Sent during early startup, SIGTERM could still have its
  // default action and kill the process, and the exit code would not be 0.
  ASSERT_TRUE(child.wait_for_output("Starting Qerenvald (English v1.0).\n", 30s)) << child.err();
  EXPECT_NE(child.out().find("Host: headless turbo\n"), std::string::npos);
  child.signal(SIGTERM);  // SDL turns it into a quit event
  // Exit code 0 also shows that the program ended by itself, since a process killed by the signal
  // does not exit with 0.
  const qvtest::ProcessResult result = child.finish(30s);
  EXPECT_EQ(result.exit_code, 0) << result.err;
  // A player who never joined a room has no links' thread to wait for at the end.
  EXPECT_EQ(result.err.find("did not end"), std::string::npos) << result.err;
}

// A folder named for the game files is checked before anything else runs: one line with the path
// and the reason, and nothing downloaded or started.
TEST(Startup, UnusableDataFoldersAreRefusedFirst) {
  qvtest::TempDir dir;
  qvtest::write_file(dir / "file", "not a folder");
  std::filesystem::create_directories(dir / "empty");
  // The good tree lies one level below the folder that the --data-ja case names, so that case
  // shows that a ja subfolder does not make up for a missing GAME.EXE.
  qvtest::make_world_tree(dir / "data/ja", qvtest::TreeLanguage::Japanese);
  qvtest::make_world_tree(dir / "locked", qvtest::TreeLanguage::English);
  // Comes after the tree is written, because nothing could be created inside the folder once its
  // permissions are gone.
  std::filesystem::permissions(dir / "locked", std::filesystem::perms::none);
  struct Case {
    // The arguments stop at an option still waiting for its value; the loop adds the folder there.
    // With "--data x ... --data empty" the expected message names the second folder, so the later
    // --data counts.
    std::vector<std::string> args;
    std::string folder, reason;
  };
  std::vector<Case> cases = {
      {{"--data"}, (dir / "nonexistent/dir").string(), "No such file or directory"},
      {{"--data"}, (dir / "file").string(), "Not a directory"},
      {{"--data"}, (dir / "empty").string(), "it holds no GAME.EXE, so it is no folder of game files"},
      {{"--data-ja"}, (dir / "data").string(), "it holds no GAME.EXE, so it is no folder of game files"},
      {{"--data", "x", "--extract-to", (dir / "new").string(), "--data"}, (dir / "empty").string(),
       "it holds no GAME.EXE, so it is no folder of game files"},
  };
  // Root passes over permission bits and would read the locked folder, so this case is added only
  // for other users.
  if (geteuid() != 0) cases.push_back({{"--data"}, (dir / "locked").string(), "Permission denied"});
  for (Case& c : cases) {
    SCOPED_TRACE(c.folder);
    c.args.push_back(c.folder);
    c.args.push_back("--headless");
    const qvtest::ProcessResult result = qvtest::run_quenlor(c.args, isolated(dir));
    EXPECT_EQ(result.exit_code, 1);
    EXPECT_EQ(result.err, "Cannot read the game files in " + c.folder + ": " + c.reason + "\n");
    EXPECT_EQ(result.out, "");
  }
  // One case names this folder for --extract-to; the refusal must come before it is created.
  EXPECT_FALSE(std::filesystem::exists(dir / "new"));
  // Gives the owner access again so that the temporary folder can be cleared away. The loop uses
  // EXPECT, not ASSERT, so a failed case still gets here.
  std::filesystem::permissions(dir / "locked", std::filesystem::perms::owner_all);
}

// A save folder that does not exist yet is made with its parents; one that cannot be made is
// refused with the reason before the game starts.
TEST(Startup, SaveFolderIsMadeOrRefusedWithTheReason) {
  qvtest::TempDir dir;
  qvtest::make_world_tree(dir / "tree", qvtest::TreeLanguage::English);
  qvtest::write_file(dir / "file", "not a folder");
  // Ends in --saves, so each start copies the list and adds one folder as its value.
  const std::vector<std::string> play = {"--headless", "--turbo", "--skip-intro", "--data",
                                         (dir / "tree").string(), "--saves"};
  std::vector<std::string> args = play;
  args.push_back((dir / "new/saves").string());
  qvtest::Child child(QUENLOR_PROGRAM, args, isolated(dir));
  ASSERT_TRUE(child.wait_for_output("Starting Qerenvald (English v1.0).\n", 30s)) << child.err();
  child.signal(SIGTERM);
  EXPECT_EQ(child.finish(30s).exit_code, 0);
  EXPECT_TRUE(std::filesystem::is_directory(dir / "new/saves"));

  // The first path is itself a file, the second has a file as its parent; both must give the same
  // reason.
  for (const std::string& folder : {(dir / "file").string(), (dir / "file/saves").string()}) {
    SCOPED_TRACE(folder);
    args = play;
    args.push_back(folder);
    const qvtest::ProcessResult refused = qvtest::run_quenlor(args, isolated(dir));
    EXPECT_EQ(refused.exit_code, 1);
    EXPECT_EQ(refused.err, "Cannot make the save folder " + folder + ": Not a directory\n");
    EXPECT_EQ(refused.out, "");
  }
}

// EXPECT_EXIT runs the call in a child process, so the exit does not end the test program. The
// text is a regular expression searched for in standard error, so other output around it does no
// harm.
TEST(HostDeathTest, FailPrintsItsLineAndExitsOne) {
  EXPECT_EXIT(qv::host_fail("Resource COM/COM.DAT: not found"), testing::ExitedWithCode(1),
              "Resource COM/COM.DAT: not found");
}
}  // namespace
