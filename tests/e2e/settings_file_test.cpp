// tests/e2e/settings_file_test.cpp: the real program keeps "settings.json" in the user folder:
// read at start, rewritten at quit with unknown sections kept.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/stat.h>

#include <cJSON.h>

#include "tests/support/world_builder.h"
#include "tests/support/process.h"
#include "tests/support/temp_dir.h"

namespace {
using namespace std::chrono_literals;

// Seeds the file with a section the program doesn't know and a single gameplay key, stops the run
// with SIGTERM, then parses what was written back.
TEST(SettingsFile, HeadlessRunKeepsUnknownSectionsAndWritesEveryKeyAtQuit) {
  qvtest::TempDir dir;
  qvtest::make_world_tree(dir / "tree", qvtest::TreeLanguage::English);
  const std::filesystem::path file = dir / "user" / "Quenlor" / "Quenlor1" / "settings.json";
  qvtest::write_file(file, R"({"custom": {"kept": true}, "gameplay": {"tick_rate": 20}})");
  qvtest::ProcessOptions options;
  // Both variables point into the temporary folder, so the run finds the seeded file instead of
  // the real user's settings.
  options.env = {{"XDG_DATA_HOME", (dir / "user").string()}, {"HOME", dir.path().string()}};
  options.unset = {"QV_LANGUAGE", "APPIMAGE"};
  options.working_directory = dir.path().string();
  qvtest::Child child(QUENLOR_PROGRAM,
                      {"--headless", "--turbo", "--skip-intro", "--data", (dir / "tree").string()},
                      options);
  // The signal must wait for this line: SIGTERM's default action would kill a process that has no
  // handler yet, and the exit code would not be 0.
  ASSERT_TRUE(child.wait_for_output("Starting Qerenvald (English v1.0).\n", 30s)) << child.err();
  child.signal(SIGTERM);
  const qvtest::ProcessResult result = child.finish(30s);
  EXPECT_EQ(result.exit_code, 0) << result.err;
  EXPECT_EQ(result.out.find("[settings]"), std::string::npos);

  cJSON* tree = cJSON_Parse(qvtest::read_file(file).c_str());
  // cJSON_Parse gives null for broken text and cJSON_IsObject(null) is false, so a damaged file
  // stops the test before the members are read.
  ASSERT_TRUE(cJSON_IsObject(tree));
  EXPECT_TRUE(cJSON_IsTrue(cJSON_GetObjectItem(cJSON_GetObjectItem(tree, "custom"), "kept")));
  const cJSON* gameplay = cJSON_GetObjectItem(tree, "gameplay");
  EXPECT_EQ(cJSON_GetObjectItem(gameplay, "tick_rate")->valuedouble, 20);
  // Neither "language" nor "discord" was in the seeded text, so finding them shows that the
  // program adds its own keys.
  EXPECT_TRUE(cJSON_IsString(cJSON_GetObjectItem(gameplay, "language")));
  EXPECT_TRUE(cJSON_IsObject(cJSON_GetObjectItem(tree, "discord")));
  EXPECT_FALSE(std::filesystem::exists(file.string() + ".tmp"));
  cJSON_Delete(tree);
}

// Each case must still start, exit with 0 and print its own line; the bad file then has to
// survive, moved aside as text or left in place as a pipe.
TEST(SettingsFile, AnUnusableFileNeitherStopsTheStartNorIsLost) {
  struct Case {
    const char* name;
    bool pipe;
    std::string line;
  };
  const Case cases[] = {
      {"a trailing comma", false,
       "[settings] settings.json is not valid JSON; kept it as settings.json.bad and starting from defaults\n"},
      {"a pipe", true, "[settings] settings.json is not a regular file; starting from defaults\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    qvtest::TempDir dir;
    qvtest::make_world_tree(dir / "tree", qvtest::TreeLanguage::English);
    const std::filesystem::path folder = dir / "user" / "Quenlor" / "Quenlor1";
    // The comma before the last brace is what makes this invalid JSON.
    const std::string text = R"({"audio": {"volume": 40},})";
    if (c.pipe) {
      std::filesystem::create_directories(folder);
      // Opening a pipe for plain reading blocks until a writer comes, so a program that did so
      // here would never print its start line.
      ASSERT_EQ(mkfifo((folder / "settings.json").c_str(), 0600), 0);
    } else {
      qvtest::write_file(folder / "settings.json", text);
    }
    qvtest::Child child(QUENLOR_PROGRAM,
                        {"--headless", "--turbo", "--skip-intro", "--data", (dir / "tree").string()},
                        qvtest::isolated_options(dir));
    ASSERT_TRUE(child.wait_for_output("Starting Qerenvald (English v1.0).\n", 30s)) << child.err();
    child.signal(SIGTERM);
    const qvtest::ProcessResult result = child.finish(30s);
    EXPECT_EQ(result.exit_code, 0) << result.err;
    EXPECT_NE(result.out.find(c.line), std::string::npos) << result.out;
    if (c.pipe) {
      struct stat info {};
      // The pipe must still be there after quit, not replaced by a saved regular file.
      ASSERT_EQ(lstat((folder / "settings.json").c_str(), &info), 0);
      EXPECT_TRUE(S_ISFIFO(info.st_mode));
    } else {
      EXPECT_EQ(qvtest::read_file(folder / "settings.json.bad"), text);
      cJSON* saved = cJSON_Parse(qvtest::read_file(folder / "settings.json").c_str());
      EXPECT_TRUE(cJSON_IsObject(saved));
      cJSON_Delete(saved);
    }
    EXPECT_FALSE(std::filesystem::exists(folder / "settings.json.tmp"));
  }
}
}  // namespace
