// tests/e2e/data_language_test.cpp: the real program tells each "--data" folder's language by its
// files and starts the language asked for.
#include <gtest/gtest.h>

#include <signal.h>

#include "tests/support/game_tree.h"
#include "tests/support/process.h"
#include "tests/support/temp_dir.h"

namespace {
using namespace std::chrono_literals;

qvtest::ProcessOptions isolated(const qvtest::TempDir& dir) { return qvtest::isolated_options(dir); }

TEST(DataLanguage, FoldersAreToldByTheirFiles) {
  qvtest::TempDir dir;
  qvtest::make_game_tree(dir / "ja", qvtest::TreeLanguage::Japanese);
  qvtest::make_game_tree(dir / "en", qvtest::TreeLanguage::English);
  struct Case {
    std::vector<std::string> args;
    const char* line;
  };
  const Case cases[] = {
      // Only Japanese files: English is asked for by default, Japanese starts.
      {{"--data", (dir / "ja").string()}, "Starting Qerenvald (Japanese).\n"},
      {{"--data-ja", (dir / "en").string(), "--data-en", (dir / "ja").string()},
       "Starting Qerenvald (English v1.0).\n"},
      {{"--data", (dir / "en").string(), "--data-ja", (dir / "ja").string(), "--language", "ja"},
       "Starting Qerenvald (Japanese).\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    std::vector<std::string> args = {"--headless", "--turbo", "--skip-intro"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    qvtest::Child child(QUENLOR_PROGRAM, args, isolated(dir));
    EXPECT_TRUE(child.wait_for_output(c.line, 30s)) << child.out() << child.err();
    child.signal(SIGTERM);
    child.finish(30s);
  }
}
}  // namespace
