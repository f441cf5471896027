// tests/port/languages/languages_test.cpp: language folders, the start language and language switches.
#include "port/platform/languages/languages.h"

#include <sys/stat.h>

#include <string>

#include <gtest/gtest.h>

#include "tests/support/game_tree.h"
#include "tests/support/temp_dir.h"

namespace {
using qv::Language;

// Checks how folders are assigned to languages, which one the game starts in, and how a switch is
// requested and then applied. Each test begins with a Japanese and an English tree in a temporary
// folder but nothing registered, and adds what it needs. A replaced verifier counts its calls in
// the two variables here and answers as the test tells it, which shows when a folder is checked
// again. A request just records the wanted language; the apply step verifies the folder and moves
// the data root.
int s_verifications = 0;
bool s_verify_result = true;
bool count_verifier(const std::string&, Language) {
  ++s_verifications;
  return s_verify_result;
}

// Supplies three bytes for one path and null for others, where null means that there is no
// replacement.
qv::ReplacementBytes replace_stat(const std::string& relative) {
  if (relative != "QV/COM/STAT.DAT") return nullptr;
  return std::make_shared<const std::vector<std::uint8_t>>(std::vector<std::uint8_t>{1, 2, 3});
}

// Builds a zero-filled file with the word stored at offset 93180, low byte first: 0x34020000
// becomes 00 00 02 34. The size bound in the loop cuts the word short in a small file, so 93183
// bytes hold just its first three bytes.
std::string exe_with_mark(std::size_t size, std::uint32_t word) {
  std::string exe(size, '\0');
  for (int i = 0; i < 4 && 93180 + i < static_cast<int>(size); ++i) {
    exe[93180 + i] = static_cast<char>(word >> (8 * i));
  }
  return exe;
}

class Languages : public testing::Test {
 protected:
  void SetUp() override {
    // An empty library forgets every folder at the stop.
    qv::languages_configure("");
    qv::language_resources_stop();
    qv::languages_set_verifier(count_verifier);
    // These are globals and would otherwise carry the last test's count and answer into this one.
    s_verifications = 0;
    s_verify_result = true;
    qvtest::make_game_tree(dir / "ja", qvtest::TreeLanguage::Japanese);
    qvtest::make_game_tree(dir / "en", qvtest::TreeLanguage::English);
  }
  // Takes out the verifier and the replacer as well, since both are process-wide hooks that would
  // act on later tests.
  void TearDown() override {
    qv::languages_set_verifier(nullptr);
    qv::data_files_set_replacer(nullptr);
    qv::languages_configure("");
    qv::language_resources_stop();
  }
  std::string folder(const char* name) { return (dir / name).string(); }

  qvtest::TempDir dir;
};
}  // namespace

// The word must be complete and exact to mean English. The first two cases differ by one byte of
// size and the third by one bit of the word; the last shows that a larger file makes no
// difference.
TEST_F(Languages, FolderLanguageByGameExe) {
  struct Case {
    std::size_t size;
    std::uint32_t word;
    Language language;
  };
  const Case cases[] = {
      {93183, 0x34020000, Language::Japanese},  // one byte short of the word
      {93184, 0x34020000, Language::English},
      {93184, 0x34020001, Language::Japanese},
      {600000, 0x34020000, Language::English},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.size);
    qvtest::write_file(dir / "probe/GAME.EXE", exe_with_mark(c.size, c.word));
    EXPECT_EQ(qv::language_of_folder(folder("probe")), c.language);
  }
  // A folder that does not exist has no mark to read and so counts as Japanese.
  EXPECT_EQ(qv::languages_add_folder(folder("nothing")), Language::Japanese);
}

TEST_F(Languages, AddConfigureAndStart) {
  qvtest::make_game_tree(dir / "ja2", qvtest::TreeLanguage::Japanese);
  EXPECT_EQ(qv::languages_add_folder(folder("ja")), Language::Japanese);
  // A second folder of the same language replaces the first, so "ja2" is the one in use from here
  // on.
  EXPECT_EQ(qv::languages_add_folder(folder("ja2")), Language::Japanese);
  EXPECT_EQ(qv::language_folder(Language::Japanese), folder("ja2"));
  EXPECT_FALSE(qv::language_available(Language::English));

  // The library's "ja" never replaces a command-line folder, and "en" needs its GAME.EXE.
  qvtest::TempDir library;
  qvtest::make_game_tree(library / "ja", qvtest::TreeLanguage::Japanese);
  std::filesystem::create_directories(library / "en");
  qv::languages_configure(library.path().string());
  EXPECT_EQ(qv::language_folder(Language::Japanese), folder("ja2"));
  EXPECT_FALSE(qv::language_available(Language::English));

  // English has no usable folder yet, so the start falls back to Japanese. The requested language
  // follows, otherwise a switch would be left pending.
  EXPECT_EQ(qv::languages_start(Language::English), folder("ja2"));
  EXPECT_EQ(qv::game_language(), Language::Japanese);
  EXPECT_EQ(qv::language_requested(), Language::Japanese);

  qvtest::make_game_tree(library / "en", qvtest::TreeLanguage::English);
  // Configuring the same library again looks at its folders anew and finds the English tree that
  // has just become complete.
  qv::languages_configure(library.path().string());
  EXPECT_EQ(qv::language_folder(Language::English), (library / "en").string());
}

TEST_F(Languages, StartWithNothingSetUp) {
  // Set to Japanese first so that the end value of English must come from the start call, which
  // finds no folder and returns an empty path.
  qv::game_set_language(Language::Japanese);
  EXPECT_EQ(qv::languages_start(Language::Japanese), "");
  EXPECT_EQ(qv::game_language(), Language::English);
}

TEST_F(Languages, RequestNeedsTheLanguageSetUp) {
  qv::languages_add_folder(folder("ja"));
  qv::languages_start(Language::Japanese);
  testing::internal::CaptureStdout();
  EXPECT_FALSE(qv::language_request(Language::English));
  EXPECT_EQ(
      testing::internal::GetCapturedStdout(),
      "English game files are not set up. Add them in F1 > Settings > Language. (Japanese)\n");
  // The refused request leaves the earlier choice in place, so nothing is pending afterwards.
  EXPECT_EQ(qv::language_requested(), Language::Japanese);
  // The running language: nothing pending, nothing printed.
  EXPECT_TRUE(qv::language_request(Language::Japanese));
  testing::internal::CaptureStdout();
  EXPECT_FALSE(qv::language_apply_pending());
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
}

TEST_F(Languages, SwitchVerifiesOnceAndMovesTheRoot) {
  qv::languages_add_folder(folder("ja"));
  qv::languages_add_folder(folder("en"));
  // The root has to be set by hand, because languages_start() returns the folder and leaves the
  // opening to its caller.
  ASSERT_TRUE(qv::data_files_set_root(qv::languages_start(Language::Japanese).c_str()));
  ASSERT_TRUE(qv::language_request(Language::English));
  testing::internal::CaptureStdout();
  EXPECT_TRUE(qv::language_apply_pending());
  EXPECT_EQ(testing::internal::GetCapturedStdout(),
            "Language: English v1.0 (" + folder("en") + ")\n");
  EXPECT_EQ(qv::game_language(), Language::English);
  EXPECT_EQ(qv::data_files_root(), folder("en"));
  ASSERT_TRUE(qv::language_request(Language::Japanese));
  testing::internal::CaptureStdout();
  EXPECT_TRUE(qv::language_apply_pending());
  // Ends the capture and drops the text; the message format was checked at the first switch.
  testing::internal::GetCapturedStdout();
  ASSERT_TRUE(qv::language_request(Language::English));
  testing::internal::CaptureStdout();
  EXPECT_TRUE(qv::language_apply_pending());
  testing::internal::GetCapturedStdout();
  // Three switches were applied, English, Japanese, English, and the last one reused the first
  // result. The Japanese folder was not verified at the start, so the switch back to it counts.
  EXPECT_EQ(s_verifications, 2);  // English once, Japanese once
}

TEST_F(Languages, FailedVerificationKeepsTheOldLanguage) {
  qv::languages_add_folder(folder("ja"));
  qv::languages_add_folder(folder("en"));
  ASSERT_TRUE(qv::data_files_set_root(qv::languages_start(Language::Japanese).c_str()));
  s_verify_result = false;
  // Two rounds, because a failure must neither be remembered as a result nor leave the request
  // pending. Language, request and data root have to be back at Japanese before the second round
  // asks again.
  for (int attempt = 1; attempt <= 2; ++attempt) {
    ASSERT_TRUE(qv::language_request(Language::English));
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    EXPECT_FALSE(qv::language_apply_pending());
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "Cannot switch to the English v1.0 game files in " + folder("en") + "\n");
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "Cannot prepare the selected language. Current language retained. (Japanese)\n");
    EXPECT_EQ(qv::game_language(), Language::Japanese);
    EXPECT_EQ(qv::language_requested(), Language::Japanese);
    EXPECT_EQ(qv::data_files_root(), folder("ja"));
    EXPECT_EQ(s_verifications, attempt);  // a failed folder is verified again next time
  }
}

TEST_F(Languages, FileOpensByLanguage) {
  qvtest::write_file(dir / "ja/QV/COM/MIX.TIM", "tim");
  qv::languages_add_folder(folder("ja"));
  std::vector<std::uint8_t> bytes;
  EXPECT_EQ(qv::language_file_load(Language::Japanese, "QV/COM/MIX.TIM", bytes, 1 << 27),
            qv::FileResult::Ok);
  EXPECT_EQ(std::string(bytes.begin(), bytes.end()), "tim");
  // The same file name fails here because no English folder was added, though the tree exists on
  // disk.
  EXPECT_EQ(qv::language_file_load(Language::English, "QV/COM/MIX.TIM", bytes, 1 << 27),
            qv::FileResult::IoFailed);
  // Japanese was already verified by the load above, so this answer matters only once the folder
  // is added again and its earlier result is dropped.
  s_verify_result = false;
  qv::languages_add_folder(folder("ja"));  // a replaced folder is verified again
  EXPECT_EQ(qv::language_file_load(Language::Japanese, "QV/COM/MIX.TIM", bytes, 1 << 27),
            qv::FileResult::IoFailed);
  // Replaced bytes load without a usable folder: Japanese fails its verification at this point and
  // English has none.
  qv::data_files_set_replacer(replace_stat);
  for (Language language : {Language::Japanese, Language::English}) {
    EXPECT_EQ(qv::language_file_load(language, "QV/COM/STAT.DAT", bytes, 1 << 27),
              qv::FileResult::Ok);
    EXPECT_EQ(bytes.size(), 3u);
  }
}

TEST_F(Languages, TemporaryLibraryIsPrivateAndRemoved) {
  std::string english;
  {
    // The library folder calls below are made with this lock held. The block ends before
    // language_resources_stop() is called.
    std::lock_guard<std::mutex> hold(qv::languages_lock());
    EXPECT_EQ(qv::language_library_folder_locked(Language::Japanese), "");
    // With no library configured, asking for the English folder yields a temporary one, while
    // Japanese gets an empty path.
    english = qv::language_library_folder_locked(Language::English);
  }
  ASSERT_FALSE(english.empty());
  const std::filesystem::path root = std::filesystem::path(english).parent_path();
  EXPECT_NE(root.filename().string().find("quenlor1-language"), std::string::npos);
  struct stat status {};
  ASSERT_EQ(stat(root.c_str(), &status), 0);
  // The mask keeps the permission bits: the owner has full access, group and others none.
  EXPECT_EQ(status.st_mode & 0777, 0700u);
  qv::language_resources_stop();
  EXPECT_FALSE(std::filesystem::exists(root));
}

TEST_F(Languages, ResourcesStartInOneStep) {
  EXPECT_TRUE(qv::language_resources_start(folder("en"), Language::English, folder("ja").c_str()));
  EXPECT_EQ(qv::game_language(), Language::English);
  EXPECT_EQ(qv::language_folder(Language::Japanese), folder("ja"));
  EXPECT_EQ(qv::data_files_root(), folder("en"));
  std::vector<std::uint8_t> bytes;
  qvtest::write_file(dir / "en/QV/A", "a");
  EXPECT_EQ(qv::language_file_load(Language::English, "QV/A", bytes, 10), qv::FileResult::Ok);
  // The file load above did not trigger a check of the English folder, because the start marks it
  // as verified.
  EXPECT_EQ(s_verifications, 0);  // started verified
  // Captured to keep the expected error message out of the test output.
  testing::internal::CaptureStderr();
  EXPECT_FALSE(qv::language_resources_start(folder("missing"), Language::English, nullptr));
  testing::internal::GetCapturedStderr();
}
