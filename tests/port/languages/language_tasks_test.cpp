// tests/port/languages/language_tasks_test.cpp: the one background language task, adding a disc's files
// to its language's folder and making English with the patch.
#include "port/platform/languages/language_tasks.h"

#include <chrono>
#include <future>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "port/platform/languages/languages.h"
#include "tests/support/disc_release.h"
#include "tests/support/temp_dir.h"

namespace {
using qv::Language;
using namespace std::chrono_literals;

// Drives the language setup both through the background task and by direct calls, on a synthetic
// release and a temporary library folder. The task and the configured folders are global to the
// process, so the fixture forgets the folders on both sides of a test and waits for a running task
// first. Tests start a task, wait for it, then read its state and message together.
std::vector<std::uint8_t> bytes(const std::string& text) { return {text.begin(), text.end()}; }

class LanguageTasks : public testing::Test {
 protected:
  void SetUp() override { forget(); }
  // The wait comes first: a task still running would ignore the clear and could use the folders
  // while they are being forgotten.
  void TearDown() override {
    ASSERT_TRUE(qv::language_task_wait(10s));
    qv::language_task_clear();
    forget();
  }
  static void forget() {
    qv::languages_configure("");
    qv::language_resources_stop();
  }
  std::uint8_t state(std::string& message) { return qv::language_task_state(&message); }

  qvtest::TempDir dir;
};
}  // namespace

TEST_F(LanguageTasks, OneTaskAtATimeWithProgressAndFinalMessage) {
  std::promise<void> gate;
  // Shared because the task's lambda captures it by copy, which a plain std::future does not
  // allow.
  std::shared_future<void> open = gate.get_future().share();
  bool second_ran = false;
  std::string message;

  // The task blocks on the gate, so the checks up to set_value() see it running however the
  // threads are scheduled.
  qv::language_task_start([open](std::string& out) {
    qv::language_task_progress("Halfway...");
    open.wait();
    out = "Finished.";
    return true;
  });
  EXPECT_EQ(state(message), qv::LANGUAGE_TASK_RUNNING);
  qv::language_task_start([&](std::string&) { return second_ran = true; });  // dropped
  qv::language_task_clear();                                                 // ignored while running
  EXPECT_EQ(state(message), qv::LANGUAGE_TASK_RUNNING);
  // Both texts are right: the worker may or may not have reached its progress call by now.
  EXPECT_TRUE(message == "Working..." || message == "Halfway...") << message;
  // A zero timeout makes the wait a plain query, false while the task runs.
  EXPECT_FALSE(qv::language_task_wait(0ms));

  gate.set_value();
  ASSERT_TRUE(qv::language_task_wait(10s));
  EXPECT_EQ(state(message), qv::LANGUAGE_TASK_DONE);
  EXPECT_EQ(message, "Finished.");
  // Read after the wait, when a second task that had been queued instead of dropped could have
  // shown itself.
  EXPECT_FALSE(second_ran);

  // A new task may start from a finished state; a failed one stays until cleared.
  qv::language_task_start([](std::string& out) {
    out = "It broke.";
    return false;
  });
  ASSERT_TRUE(qv::language_task_wait(10s));
  EXPECT_EQ(state(message), qv::LANGUAGE_TASK_FAILED);
  EXPECT_EQ(message, "It broke.");
  // The same call was ignored while the first task ran; on a finished task it empties the message
  // and returns the state to idle.
  qv::language_task_clear();
  EXPECT_EQ(state(message), qv::LANGUAGE_TASK_IDLE);
  EXPECT_EQ(message, "");
}

TEST_F(LanguageTasks, DiscTaskOnAnUnreadableContentAddressWritesNothing) {
  qv::languages_configure((dir / "data").string());
  qv::language_task_add_disc("content://quenlor-test/no-such-image");
  ASSERT_TRUE(qv::language_task_wait(10s));
  std::string message;
  EXPECT_EQ(state(message), qv::LANGUAGE_TASK_FAILED);
  EXPECT_EQ(message, "That file could not be read.");
  // The library folder did not exist before, so its absence shows that the failed read came before
  // any folder was made.
  EXPECT_FALSE(std::filesystem::exists(dir / "data"));
}

TEST_F(LanguageTasks, AddDiscsAndMakeEnglish) {
  qvtest::SyntheticRelease release;
  const std::string library = (dir / "data").string();
  qv::languages_configure(library);
  std::string message;
  // Starts as English so that the later check for Japanese proves that the call set it.
  Language language = Language::English;
  const std::vector<std::uint8_t> patch = bytes(release.patch());

  // English needs Japanese first, and nothing is written before that is known.
  EXPECT_FALSE(qv::languages_make_english(&patch, message));
  EXPECT_EQ(message,
            "The English patch needs the Japanese game files. Add your Japanese disc first.");

  EXPECT_FALSE(qv::languages_add_disc((dir / "missing.iso").string(), language, message));
  EXPECT_EQ(message, "That file could not be read as Qerenvald (Japan, SQXT-09412).");

  const std::string iso = qvtest::write_image(dir.path().string(), "disc.iso", release.iso().cooked);
  ASSERT_TRUE(qv::languages_add_disc(iso, language, message)) << message;
  EXPECT_EQ(language, Language::Japanese);
  EXPECT_EQ(message, "Japanese is ready.");
  EXPECT_EQ(qv::language_folder(Language::Japanese), (dir / "data" / "ja").string());
  // The same image a second time is refused instead of being copied over the folder in use.
  EXPECT_FALSE(qv::languages_add_disc(iso, language, message));
  EXPECT_EQ(message, "The Japanese game files are already set up.");

  // Without patch bytes the build has no English data to offer.
  EXPECT_FALSE(qv::languages_make_english(nullptr, message));
  EXPECT_EQ(message,
            "English translation data is not included in this build. Japanese remains available.");

  const std::vector<std::uint8_t> broken = bytes("not a patch");
  // A patch that cannot be applied must not leave English available. The good patch succeeds right
  // after it, so the failed attempt does not block a later one.
  EXPECT_FALSE(qv::languages_make_english(&broken, message));
  EXPECT_FALSE(qv::language_available(Language::English));

  ASSERT_TRUE(qv::languages_make_english(&patch, message)) << message;
  EXPECT_EQ(message, "English is ready.");
  EXPECT_EQ(qv::language_folder(Language::English), (dir / "data" / "en").string());
  EXPECT_TRUE(std::filesystem::is_regular_file(dir / "data" / "en" / "GAME.EXE"));
  EXPECT_FALSE(qv::languages_make_english(&patch, message));
  EXPECT_EQ(message, "English is already set up.");
}

// The steps of the direct calls again, now as two background tasks: first the disc, then a patch
// read from a file.
TEST_F(LanguageTasks, PatchedDiscAddsEnglishAndPatchFileTask) {
  qvtest::SyntheticRelease release;
  qv::languages_configure((dir / "data").string());
  const std::string iso = qvtest::write_image(dir.path().string(), "disc.iso", release.iso().cooked);
  qv::language_task_add_disc(iso);
  // Needed before the patch task starts: a task started while another runs is dropped, and the
  // patch needs the Japanese files this one adds.
  ASSERT_TRUE(qv::language_task_wait(10s));
  std::string message;
  ASSERT_EQ(state(message), qv::LANGUAGE_TASK_DONE) << message;
  EXPECT_EQ(message, "Japanese is ready.");

  qvtest::write_file(dir / "patch.ppf", release.patch());
  qv::language_task_patch_file((dir / "patch.ppf").string());
  ASSERT_TRUE(qv::language_task_wait(10s));
  ASSERT_EQ(state(message), qv::LANGUAGE_TASK_DONE) << message;
  EXPECT_EQ(message, "English is ready.");
}
