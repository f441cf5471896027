// tests/e2e/startup_test.cpp: the real program's command line, headless start and quit.
#include <gtest/gtest.h>

#include <signal.h>

#include "port/platform/host/command_line.h"
#include "port/platform/host/host.h"
#include "tests/support/world_builder.h"
#include "tests/support/process.h"
#include "tests/support/temp_dir.h"

namespace {
using namespace std::chrono_literals;

qvtest::ProcessOptions isolated(const qvtest::TempDir& dir) { return qvtest::isolated_options(dir); }

TEST(Startup, CommandLineTable) {
  const std::string usage = qv::USAGE_TEXT;
  const std::string combination = qv::COMBINATION_TEXT;
  struct Case {
    std::vector<std::string> args;
    int exit_code;
    std::string out, err;
  };
  const Case cases[] = {
      {{"--version"}, 0, "Quenlor1 0.2.0\n", ""},
      {{"--version", "--headless"}, 1, "", usage},
      {{"--data"}, 1, "", usage},
      {{"--language", "fr"}, 1, "", usage},
      {{"--what"}, 1, "", usage},
      {{"a.cue", "b.iso"}, 1, "", usage},
      {{"readme.txt"}, 1, "", usage},
      {{"--compare-traces", "a", "b", "c"}, 1, "", usage},
      {{"--data-ja", "j", "--extract-to", "e"}, 1, "", combination},
      {{"--disc", "x.cue", "--data", "d"}, 1, "", combination},
      {{"--data", "d", "--extract-only"}, 1, "", combination},
      {{"--extract-only"}, 1, "", combination},
  };
  for (const Case& c : cases) {
    std::string joined;
    for (const std::string& a : c.args) joined += a + " ";
    SCOPED_TRACE(joined);
    qvtest::TempDir dir;
    const qvtest::ProcessResult result = qvtest::run_quenlor(c.args, isolated(dir));
    EXPECT_EQ(result.exit_code, c.exit_code);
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
  ASSERT_TRUE(child.wait_for_output("Starting Qerenvald (English v1.0).\n", 30s)) << child.err();
  EXPECT_NE(child.out().find("Host: headless turbo\n"), std::string::npos);
  child.signal(SIGTERM);  // SDL turns it into a quit event
  const qvtest::ProcessResult result = child.finish(30s);
  EXPECT_EQ(result.exit_code, 0) << result.err;
}

TEST(Startup, FailuresBeforeAndAfterHostStartExitOne) {
  qvtest::TempDir dir;
  qvtest::make_world_tree(dir / "tree", qvtest::TreeLanguage::English);
  const qvtest::ProcessResult no_root =
      qvtest::run_quenlor({"--headless", "--data", (dir / "missing").string()}, isolated(dir));
  EXPECT_EQ(no_root.exit_code, 1);
  EXPECT_NE(no_root.err.find("Resource directory is unavailable: "), std::string::npos);

  const qvtest::ProcessResult no_saves = qvtest::run_quenlor(
      {"--headless", "--skip-intro", "--data", (dir / "tree").string(), "--saves",
       (dir / "no-such-folder").string()},
      isolated(dir));
  EXPECT_EQ(no_saves.exit_code, 1);
  EXPECT_NE(no_saves.err.find("Cannot initialize save storage. Check the save folder's "
                              "permissions.\n"),
            std::string::npos);
}

TEST(HostDeathTest, FailPrintsItsLineAndExitsOne) {
  EXPECT_EXIT(qv::host_fail("Resource COM/COM.DAT: not found"), testing::ExitedWithCode(1),
              "Resource COM/COM.DAT: not found");
}
}  // namespace
