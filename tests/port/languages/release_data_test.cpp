// tests/port/languages/release_data_test.cpp: the first-run flow with scripted message boxes and dialog:
// the data folder's choice, the flat tree's move, the disc beside the program, the patch offer.
#include "port/platform/languages/release_data.h"

#include <deque>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "port/platform/files/build_data_disc.h"
#include "port/platform/languages/languages.h"
#include "tests/support/disc_release.h"
#include "tests/support/game_tree.h"
#include "tests/support/temp_dir.h"

namespace {
namespace fs = std::filesystem;
using qv::Language;

// What the player answers, and what was shown.
struct Script {
  std::deque<int> offers;             // buttons pressed in the patch offer
  // An empty string stands for a cancelled dialog and still uses up one entry.
  std::deque<std::string> choices;    // answers of the file dialog
  std::vector<std::string> shown;     // "info: ..." / "error: ..." / "offer" / "choose: NAME"
  bool boxes = true;                  // whether a box can be shown
  std::string dialog_failure;         // why no dialog can be shown; empty when one can
};
// The dialog hooks are plain functions without a context argument, so they reach the running
// test's script through this pointer. It is null outside a test.
Script* s_script = nullptr;

// With boxes off it reports failure and records nothing, so "shown" lists what a player would
// really have seen.
bool fake_show(qv::ReleaseBox kind, const std::string& text) {
  if (!s_script->boxes) return false;
  s_script->shown.push_back((kind == qv::ReleaseBox::Error ? "error: " : "info: ") + text);
  return true;
}
// Hands out the scripted buttons in order. An exhausted script answers -1, no button, so that a
// flow asking more often than expected is not handed a made-up choice.
int fake_offer(const std::string& text) {
  EXPECT_TRUE(text.starts_with("This is the original Japanese disc.")) << text;
  s_script->shown.push_back("offer");
  if (s_script->offers.empty()) return -1;
  const int pressed = s_script->offers.front();
  s_script->offers.pop_front();
  return pressed;
}
// Records the request before anything can fail, so a dialog that could not open still appears in
// "shown". Failure and cancelling both return an empty path; the failure text tells them apart.
std::string fake_choose(const char* name, const char* pattern, std::string& failure) {
  s_script->shown.push_back(std::string("choose: ") + name + " " + pattern);
  failure = s_script->dialog_failure;
  if (!failure.empty()) return {};
  if (s_script->choices.empty()) return {};
  std::string answer = s_script->choices.front();
  s_script->choices.pop_front();
  return answer;
}
const qv::ReleaseDialogs FAKE_DIALOGS = {fake_show, fake_offer, fake_choose};

class ReleaseData : public testing::Test {
 protected:
  // The script pointer is set before the hooks that read it are installed. Program and user
  // folders both lie in the temporary folder, so the flow does not touch real game data.
  void SetUp() override {
    forget();
    s_script = &script;
    qv::release_set_dialogs(&FAKE_DIALOGS);
    qv::release_set_folders(dir / "program", dir / "user");
    fs::create_directories(dir / "program");
    fs::create_directories(dir / "user");
    saved_address = qv::patch_archive.address;
    qv::patch_archive.address = "http://offline.invalid/patch";  // never downloaded
  }
  // The saved address goes back because patch_archive is global, and the hooks come out before the
  // script pointer is cleared.
  void TearDown() override {
    qv::patch_archive.address = saved_address;
    qv::release_set_dialogs(nullptr);
    qv::release_set_folders({}, {});
    s_script = nullptr;
    forget();
  }
  static void forget() {
    qv::languages_configure("");
    qv::language_resources_stop();
  }
  // Runs the whole first-run flow with standard output captured. The argument is a path as given
  // on the command line, or null for none.
  bool run(const char* bare, std::string* out = nullptr) {
    testing::internal::CaptureStdout();
    const bool result = qv::prepare_release_data(bare);
    const std::string printed = testing::internal::GetCapturedStdout();
    if (out != nullptr) *out = printed;
    return result;
  }

  qvtest::TempDir dir;
  Script script;
  const char* saved_address = nullptr;
};
}  // namespace

TEST(ReleasePaths, Extensions) {
  struct Case {
    const char* path;
    const char* extension;
    bool disc, patch;
  };
  // Case is ignored, the last dot decides, and a dot in a folder name does not count:
  // "dir.cue/noext" has no extension. An .img file is neither a disc image nor a patch here.
  const Case cases[] = {
      {"a/disc.cue", ".cue", true, false},  {"DISC.CUE", ".cue", true, false},
      {"x.Bin", ".bin", true, false},       {"x.iso", ".iso", true, false},
      {"x.CHD", ".chd", true, false},       {"p.ppf", ".ppf", false, true},
      {"p.RAR", ".rar", false, true},       {"p.zip", ".zip", false, true},
      {"P.7Z", ".7z", false, true},         {"disc.IMG", ".img", false, false},
      {"dir.cue/noext", "", false, false},  {"a.b.tar.cue", ".cue", true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    EXPECT_EQ(qv::lower_extension(c.path), c.extension);
    EXPECT_EQ(qv::is_disc_image(c.path), c.disc);
    EXPECT_EQ(qv::is_patch_file(c.path), c.patch);
  }
}

TEST_F(ReleaseData, ExistingTreeStartsWithoutBoxesAndLeftoversGo) {
  qvtest::make_game_tree(dir / "program/data/ja", qvtest::TreeLanguage::Japanese);
  // The first five are leftovers of an interrupted copy or move and must go. The last three merely
  // look similar: "Ab3xYz" is a six-character tail and is removed, "notours" has seven and stays,
  // as do another suffix and a name that is no language.
  for (const char* name : {"ja.partial", "en.partial", "ja.moving", "en.moving", "ja.partial-Ab3xYz",
                           "ja.partial-notours", "ja.old", "docs.partial"}) {
    qvtest::write_file(dir / "program/data" / name / "file", "x");
  }
  EXPECT_TRUE(run(nullptr));
  EXPECT_TRUE(script.shown.empty());
  EXPECT_EQ(qv::language_folder(Language::Japanese), (dir / "program/data/ja").string());
  for (const char* name : {"ja.partial", "en.partial", "ja.moving", "en.moving", "ja.partial-Ab3xYz"}) {
    EXPECT_FALSE(fs::exists(dir / "program/data" / name)) << name;
  }
  for (const char* name : {"ja.partial-notours", "ja.old", "docs.partial"}) {
    EXPECT_TRUE(fs::exists(dir / "program/data" / name / "file")) << name;
  }
  // The check for a writable folder must not leave its probe file behind.
  EXPECT_FALSE(fs::exists(dir / "program/data/.write-test"));
}

// The game files lie directly in "data" here. They are moved, not copied, so GAME.EXE must be gone
// from the old place, and the folder "en" comes from the language of the tree.
TEST_F(ReleaseData, FlatTreeMovesIntoItsLanguage) {
  qvtest::make_game_tree(dir / "program/data", qvtest::TreeLanguage::English);
  EXPECT_TRUE(run(nullptr));
  EXPECT_TRUE(fs::is_regular_file(dir / "program/data/en/GAME.EXE"));
  EXPECT_FALSE(fs::exists(dir / "program/data/GAME.EXE"));
  EXPECT_EQ(qv::language_folder(Language::English), (dir / "program/data/en").string());
}

TEST_F(ReleaseData, UnwritableProgramFolderUsesTheUserFolder) {
  // A plain file stands where the program folder should be, so creating "data" below it fails
  // whatever the user's rights, and the user folder is taken.
  qvtest::write_file(dir / "blocked", "a file, so no folder can be made below it");
  qv::release_set_folders(dir / "blocked", dir / "user");
  qvtest::make_game_tree(dir / "user/data/ja", qvtest::TreeLanguage::Japanese);
  EXPECT_TRUE(run(nullptr));
  EXPECT_EQ(qv::language_folder(Language::Japanese), (dir / "user/data/ja").string());
}

TEST_F(ReleaseData, NothingFoundAndDialogCancelled) {
  std::string printed;
  // No answers are scripted, so the file dialog counts as cancelled. The flow then stops without
  // data: one info box, one dialog, no error box.
  EXPECT_FALSE(run(nullptr, &printed));
  ASSERT_EQ(script.shown.size(), 2u);
  EXPECT_EQ(script.shown[0],
            "info: Choose your Qerenvald (Japan) disc image: the original, or with the English "
            "patch applied (.cue, .bin, .iso or .chd). Putting it beside the game also works.\n\n"
            "The game files are copied out of it once, into " +
                (dir / "program/data").string() + ". The image itself is not changed.");
  EXPECT_EQ(script.shown[1], "choose: Disc images cue;bin;iso;chd");
}

// Where no file dialog can be shown, the player is told so and how to go on: in a box where the
// box before it could be shown, and always on the standard output.
TEST_F(ReleaseData, NoFileDialogSaysHowToGoOn) {
  const std::string how =
      "No file dialog can be shown here (no dialog program).\n\nStart Quenlor1 again with your disc "
      "image or a folder of game files named on the command line: quenlor1 --disc IMAGE, or "
      "quenlor1 --data FOLDER.";
  for (const bool boxes : {true, false}) {
    SCOPED_TRACE(boxes ? "with boxes" : "without boxes");
    // Assigned in place, so s_script still points to the right object and the first round's
    // records are gone.
    script = Script{};
    script.boxes = boxes;
    script.dialog_failure = "no dialog program";
    std::string printed;
    EXPECT_FALSE(run(nullptr, &printed));
    std::string said = how;
    // The printed form has a single line break where the box has a blank line. The text contains
    // one such gap, so one replacement is enough.
    said.replace(said.find("\n\n"), 2, "\n");
    EXPECT_NE(printed.find(said + "\n"), std::string::npos) << printed;
    if (boxes) {
      // Info box, file dialog, error box. Without boxes the two texts are not recorded and the
      // dialog request alone remains.
      ASSERT_EQ(script.shown.size(), 3u);
      EXPECT_EQ(script.shown[2], "error: " + how);
    } else {
      EXPECT_EQ(script.shown, std::vector<std::string>{"choose: Disc images cue;bin;iso;chd"});
    }
  }
}

// With an image named on the command line no file dialog follows the failure: the single error box
// ends the run, and it points to the log in the user folder.
TEST_F(ReleaseData, UnreadableDiscWithNothingSetUp) {
  qvtest::write_file(dir / "junk.iso", std::string(4096, 'j'));
  std::string printed;
  EXPECT_FALSE(run((dir / "junk.iso").c_str(), &printed));
  EXPECT_NE(printed.find("Copying game files from " + (dir / "junk.iso").string()),
            std::string::npos);
  ASSERT_EQ(script.shown.size(), 1u);
  EXPECT_TRUE(script.shown[0].starts_with(
      "error: That disc image could not be read as Qerenvald (Japan, SQXT-09412).\n\n"));
  EXPECT_TRUE(script.shown[0].ends_with("Details are in qv.log in " + (dir / "user").string() + "."))
      << script.shown[0];
}

// By name "a.iso" would come first, yet the cue sheet "z.cue" is taken over it and over its own
// "z.bin". The cue in "sub" is passed over, as it does not lie directly beside the program.
TEST_F(ReleaseData, CueBesideTheProgramIsPreferred) {
  qvtest::SyntheticRelease release;
  qvtest::write_image((dir / "program").string(), "a.iso", release.iso().cooked);
  qvtest::write_image((dir / "program").string(), "z.bin", release.raw());
  qvtest::write_file(dir / "program/z.cue",
                     "FILE \"z.bin\" BINARY\n  TRACK 01 MODE2/2352\n    INDEX 01 00:00:00\n");
  qvtest::write_image((dir / "program").string(), "sub/b.cue", "");
  script.offers = {2};  // Play in Japanese
  std::string printed;
  // Declining the patch is a success, since Japanese can be played. The disc was found without
  // asking, so the offer is the sole entry shown.
  EXPECT_TRUE(run(nullptr, &printed));
  EXPECT_NE(printed.find("Copying game files from " + (dir / "program/z.cue").string()),
            std::string::npos)
      << printed;
  EXPECT_EQ(qv::language_folder(Language::Japanese), (dir / "program/data/ja").string());
  EXPECT_EQ(script.shown, std::vector<std::string>{"offer"});
}

TEST_F(ReleaseData, PatchOfferLoopsUntilEnglishIsMade) {
  qvtest::SyntheticRelease release;
  const std::string iso = qvtest::write_image(dir.path().string(), "disc.iso", release.iso().cooked);
  qvtest::write_file(dir / "empty.zip", qvtest::build_archive("zip", {{"readme.txt", "hi"}}));
  qvtest::write_file(dir / "patch.ppf", release.patch());
  // The first answer goes to the disc dialog and the other three to the patch dialog: cancelled,
  // an archive without a patch, then the real patch.
  script.choices = {iso, "", (dir / "empty.zip").string(), (dir / "patch.ppf").string()};
  script.offers = {0, 1, 1, 1};  // download (offline), cancelled pick, no PPF inside, the patch
  std::string printed;
  EXPECT_TRUE(run(nullptr, &printed));
  EXPECT_TRUE(qv::language_available(Language::English));
  EXPECT_NE(printed.find("English is ready."), std::string::npos);
  // The entries in order: info, disc dialog, offer, download error, offer, cancelled dialog,
  // offer, dialog with the zip, error, offer, dialog with the patch. Each setback leads back to
  // the offer, and a cancelled dialog does so without an error box.
  ASSERT_EQ(script.shown.size(), 11u);
  EXPECT_EQ(script.shown[2], "offer");
  EXPECT_TRUE(script.shown[3].starts_with("error: ")) << script.shown[3];  // the download
  EXPECT_EQ(script.shown[4], "offer");
  EXPECT_EQ(script.shown[5], "choose: English patch rar;ppf;zip;7z");
  EXPECT_EQ(script.shown[6], "offer");
  EXPECT_TRUE(script.shown[8].starts_with("error: ")) << script.shown[8];  // no PPF in the zip
  EXPECT_EQ(script.shown[9], "offer");
}

// A patch that fails does not end the run: the error is followed by the usual request for a disc.
// That dialog has no scripted answer, so the result is false.
TEST_F(ReleaseData, BarePatchBeforeAnyDiscThenTheDiscIsAskedFor) {
  qvtest::write_file(dir / "patch.ppf", "PPF30 not really");
  EXPECT_FALSE(run((dir / "patch.ppf").c_str()));
  // The error, the info box and the file dialog, in that order.
  ASSERT_EQ(script.shown.size(), 3u);
  EXPECT_EQ(script.shown[0], "error: That patch could not be applied. Details are in qv.log in " +
                                 (dir / "user").string() + ".");
  EXPECT_TRUE(script.shown[1].starts_with("info: Choose your Qerenvald"));
}

TEST_F(ReleaseData, SecondJapaneseDiscWhenJapaneseIsSetUp) {
  qvtest::SyntheticRelease release;
  qvtest::make_game_tree(dir / "program/data/ja", qvtest::TreeLanguage::Japanese);
  const std::string iso = qvtest::write_image(dir.path().string(), "disc.iso", release.iso().cooked);
  // True although the disc is refused, because the Japanese tree that is already there can be
  // played. The list below also shows that no patch offer follows.
  EXPECT_TRUE(run(iso.c_str()));
  EXPECT_EQ(script.shown,
            std::vector<std::string>{"error: The Japanese game files are already set up."});
}
