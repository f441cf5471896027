// tests/e2e/disc_test.cpp: the real program extracting disc images and preparing trees from the
// command line, on a synthetic disc given to it as its disc data.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>

#include "tests/support/chd_builder.h"
#include "tests/support/disc_release.h"
#include "tests/support/process.h"
#include "tests/support/temp_dir.h"

namespace {
namespace fs = std::filesystem;

class DiscRun : public testing::Test {
 protected:
  void SetUp() override { qvtest::write_file(m_dir / "disc-data.txt", m_release.data_file()); }

  qvtest::ProcessResult run(const std::vector<std::string>& args) {
    qvtest::ProcessOptions options;
    options.env = {{"XDG_DATA_HOME", (m_dir / "user").string()},
                   {"HOME", m_dir.path().string()},
                   {"QV_TEST_DISC_DATA", (m_dir / "disc-data.txt").string()}};
    options.unset = {"QV_LANGUAGE", "APPIMAGE"};
    options.working_directory = m_dir.path().string();
    return qvtest::run_quenlor(args, options);
  }
  std::string extracted(const std::string& language, const std::string& folder) const {
    return "Extracted 12 verified " + language + " files to " + folder + "\n";
  }
  bool tree_matches(const std::string& folder, const std::vector<qvtest::IsoFile>& files) const {
    for (const qvtest::IsoFile& file : files) {
      const std::string name = file.path.find('.') == std::string::npos ? file.path + "." : file.path;
      if (qvtest::read_file(m_dir / folder / name) != file.data) return false;
    }
    return true;
  }

  qvtest::SyntheticRelease m_release;
  qvtest::TempDir m_dir;
};

TEST_F(DiscRun, ExtractsEveryImageKind) {
  const std::string raw = m_release.raw();
  qvtest::write_file(m_dir / "game.bin", raw);
  qvtest::write_file(m_dir / "game.cue", qvtest::cue_sheet("game.bin"));
  qvtest::write_file(m_dir / "game.iso", m_release.iso().cooked);
  qvtest::ChdOptions chd;
  chd.metadata = qvtest::chd_track_metadata("MODE2_RAW", static_cast<std::uint32_t>(raw.size() / 2352));
  qvtest::write_file(m_dir / "game.chd", qvtest::build_chd(raw, 2352, 0, chd));
  std::vector<std::string> images = {"game.cue", "game.bin", "game.iso", "game.chd"};
  if (std::system("command -v chdman >/dev/null 2>&1") == 0) {
    const std::string command = "cd '" + m_dir.path().string() +
                                "' && chdman createcd -i game.cue -o tool.chd >/dev/null 2>&1";
    ASSERT_EQ(std::system(command.c_str()), 0);
    images.push_back("tool.chd");
  }
  for (const std::string& image : images) {
    SCOPED_TRACE(image);
    const std::string out = "out-" + image;
    const qvtest::ProcessResult result =
        run({"--disc", image, "--extract-to", out, "--extract-only", "--language", "ja"});
    EXPECT_EQ(result.exit_code, 0) << result.err;
    EXPECT_EQ(result.out, extracted("Japanese", out));
    EXPECT_TRUE(tree_matches(out, m_release.japanese_files()));
  }
}

TEST_F(DiscRun, ExtractsIntoDataAndRefusesTheWrongLanguage) {
  qvtest::write_file(m_dir / "game.iso", m_release.iso().cooked);
  const qvtest::ProcessResult ja = run({"--disc", "game.iso", "--extract-only", "--language", "ja"});
  EXPECT_EQ(ja.exit_code, 0) << ja.err;
  EXPECT_EQ(ja.out, extracted("Japanese", "data"));
  EXPECT_TRUE(tree_matches("data", m_release.japanese_files()));

  // English is wanted when no language is chosen; the Japanese disc alone cannot give it.
  const qvtest::ProcessResult en = run({"--disc", "game.iso", "--extract-to", "en", "--extract-only"});
  EXPECT_EQ(en.exit_code, 1);
  EXPECT_EQ(en.err, "English translation data is not included in this build. Japanese remains available.\n");
  EXPECT_FALSE(fs::exists(m_dir / "en"));

  qvtest::write_file(m_dir / "english.iso", qvtest::build_iso(m_release.english_files()).cooked);
  const qvtest::ProcessResult english = run({"--disc", "english.iso", "--extract-to", "en", "--extract-only"});
  EXPECT_EQ(english.exit_code, 0) << english.err;
  EXPECT_EQ(english.out, extracted("English v1.0", "en"));
}

TEST_F(DiscRun, PreparesATreeIntoANewFolder) {
  qvtest::write_file(m_dir / "game.iso", m_release.iso().cooked);
  ASSERT_EQ(run({"--disc", "game.iso", "--extract-to", "first", "--extract-only", "--language", "ja"}).exit_code, 0);
  const qvtest::ProcessResult result =
      run({"--data", "first", "--extract-to", "second", "--extract-only", "--language", "ja"});
  EXPECT_EQ(result.exit_code, 0) << result.err;
  EXPECT_EQ(result.out, extracted("Japanese", "second"));
  EXPECT_TRUE(tree_matches("second", m_release.japanese_files()));

  const qvtest::ProcessResult wrong = run({"--data", "first", "--extract-to", "third", "--extract-only"});
  EXPECT_EQ(wrong.exit_code, 1);
  EXPECT_EQ(wrong.err, "English translation data is not included in this build. Japanese remains available.\n");
  const qvtest::ProcessResult missing =
      run({"--data", "nothing", "--extract-to", "third", "--extract-only", "--language", "ja"});
  EXPECT_EQ(missing.exit_code, 1);
  EXPECT_EQ(missing.err, "Cannot read the game files in nothing: No such file or directory\n");
}

TEST_F(DiscRun, ExtractionLeavesTheUsersFoldersAlone) {
  qvtest::write_file(m_dir / "game.iso", m_release.iso().cooked);
  qvtest::write_file(m_dir / "docs.old" / "notes.txt", "mine");
  qvtest::write_file(m_dir / "mine" / "letter.txt", "mine too");
  const std::vector<std::string> ja = {"--extract-only", "--language", "ja"};
  auto extract = [&](const std::string& folder) {
    std::vector<std::string> args = {"--disc", "game.iso", "--extract-to", folder};
    args.insert(args.end(), ja.begin(), ja.end());
    return run(args);
  };

  const qvtest::ProcessResult docs = extract("docs");
  EXPECT_EQ(docs.exit_code, 0) << docs.err;
  EXPECT_TRUE(tree_matches("docs", m_release.japanese_files()));
  const qvtest::ProcessResult fresh = extract("new/");
  EXPECT_EQ(fresh.exit_code, 0) << fresh.err;
  EXPECT_TRUE(tree_matches("new", m_release.japanese_files()));

  // A second extraction moves the tree it wrote aside under a name nothing has.
  const qvtest::ProcessResult again = extract("docs/");
  EXPECT_EQ(again.exit_code, 0) << again.err;
  EXPECT_EQ(again.err, "Moved the old docs to docs.old-2\n");
  EXPECT_TRUE(tree_matches("docs.old-2", m_release.japanese_files()));
  EXPECT_EQ(qvtest::read_file(m_dir / "docs.old" / "notes.txt"), "mine");

  const qvtest::ProcessResult refused = extract("mine");
  EXPECT_EQ(refused.exit_code, 1);
  EXPECT_EQ(refused.err, "mine already exists and is not a folder of game files; name a new folder.\n"
                         "Cannot write the game files to mine.\n");
  const qvtest::ProcessResult prepared =
      run({"--data", "docs", "--extract-to", "mine/", "--extract-only", "--language", "ja"});
  EXPECT_EQ(prepared.exit_code, 1);
  EXPECT_EQ(qvtest::read_file(m_dir / "mine" / "letter.txt"), "mine too");
  EXPECT_EQ(std::distance(fs::directory_iterator(m_dir / "mine"), fs::directory_iterator()), 1);
}

// Each failure names the whole path as given and the system's reason where there is one.
TEST_F(DiscRun, FailuresNameThePathAndTheReason) {
  qvtest::write_file(m_dir / "game.iso", m_release.iso().cooked);
  qvtest::write_file(m_dir / "bad.cue", "FILE game.bin BINARY\nTRACK 01 MODE2/2352\n");
  qvtest::write_file(m_dir / "empty.iso", "");
  qvtest::write_file(m_dir / "empty.cue", "");
  qvtest::write_file(m_dir / "long.cue", qvtest::cue_sheet("game.bin") + "REM " + std::string(70000, 'x'));
  qvtest::write_file(m_dir / "locked.iso", m_release.iso().cooked);
  fs::permissions(m_dir / "locked.iso", fs::perms::none);
  const std::string absent = (m_dir / "no" / "nonexistent.iso").string();
  const std::vector<std::string> ja = {"--extract-only", "--language", "ja"};
  struct Case {
    std::vector<std::string> args;
    std::string err;
  };
  std::vector<Case> cases = {
      {{"--disc", "bad.cue"}, "CUE must describe one MODE2/2352 track with INDEX 01 at 00:00:00.\nCannot open disc image: bad.cue\n"},
      {{"--disc", "empty.iso"}, "empty.iso is empty.\nCannot open disc image: empty.iso\n"},
      {{"--disc", "empty.cue"}, "empty.cue is empty.\nCannot open disc image: empty.cue\n"},
      {{"--disc", "long.cue"}, "long.cue is larger than a CUE sheet can be (64 KiB).\nCannot open disc image: long.cue\n"},
      {{"--disc", absent}, "Cannot open " + absent + ": No such file or directory.\nCannot open disc image: " + absent + "\n"},
      {{"--disc", "game.iso", "--extract-to", "/"}, "/ is the root of the file system; name a new folder.\nCannot write the game files to /.\n"},
  };
  if (geteuid() != 0) {
    cases.push_back({{"--disc", "locked.iso"},
                     "Cannot open locked.iso: Permission denied.\nCannot open disc image: locked.iso\n"});
  }
  for (Case& c : cases) {
    SCOPED_TRACE(c.args[1]);
    c.args.insert(c.args.end(), ja.begin(), ja.end());
    const qvtest::ProcessResult result = run(c.args);
    EXPECT_EQ(result.exit_code, 1);
    EXPECT_EQ(result.err, c.err);
    EXPECT_EQ(result.out, "");
  }

  // The patch file's reason comes on the standard output, where the patch's results go.
  ASSERT_EQ(run({"--disc", "game.iso", "--extract-to", "ja", "--extract-only", "--language", "ja"}).exit_code, 0);
  const qvtest::ProcessResult patch =
      run({"--data", "ja", "--english-patch", "missing.ppf", "--headless", "--language", "ja"});
  EXPECT_EQ(patch.exit_code, 1);
  EXPECT_EQ(patch.out, "Cannot read the patch file missing.ppf: No such file or directory.\n");
}

// A first extraction that goes on into the game plays the tree it made, and never moves that
// tree aside as an older one.
TEST_F(DiscRun, ExtractionThatGoesOnKeepsItsOwnTree) {
  qvtest::write_file(m_dir / "game.iso", m_release.iso().cooked);
  const qvtest::ProcessResult result =
      run({"--disc", "game.iso", "--extract-to", "new", "--headless", "--skip-intro", "--language", "ja"});
  // The synthetic disc's files are no world to play, but the run goes as far as starting the game.
  EXPECT_NE(result.out.find(extracted("Japanese", "new")), std::string::npos) << result.out;
  EXPECT_EQ(result.out.find("Extracted"), result.out.rfind("Extracted")) << result.out;
  EXPECT_NE(result.out.find("Starting Qerenvald (Japanese).\n"), std::string::npos) << result.out;
  EXPECT_EQ(result.err.find("Moved the old"), std::string::npos) << result.err;
  EXPECT_FALSE(fs::exists(m_dir / "new.old"));
  EXPECT_TRUE(tree_matches("new", m_release.japanese_files()));
}

// The developer tool prints the layout rows and digests that the build data takes.
TEST_F(DiscRun, LayoutToolPrintsTheBuildData) {
  const fs::path tool = fs::path(QUENLOR_PROGRAM).parent_path() / "quenlor_disc_layout";
  if (!fs::exists(tool)) GTEST_SKIP() << "the layout tool is not built";
  qvtest::write_file(m_dir / "game.bin", m_release.raw());
  qvtest::write_file(m_dir / "patch.ppf", m_release.patch());
  const qvtest::ProcessResult result = qvtest::run_process(
      tool.string(), {(m_dir / "game.bin").string(), (m_dir / "patch.ppf").string()});
  EXPECT_EQ(result.exit_code, 0) << result.err;
  EXPECT_EQ(result.out, m_release.data_file());
}
}  // namespace
