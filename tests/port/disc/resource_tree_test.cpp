// tests/port/disc/resource_tree_test.cpp: game-file trees written, swapped in and read back, and the
// disc and tree operations built on them.
#include "port/platform/disc/resource_tree.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>

#include "port/platform/disc/disc_tree.h"
#include "tests/support/disc_release.h"
#include "tests/support/temp_dir.h"

namespace {
namespace fs = std::filesystem;

// Flattens a list into name and data pairs and sorts them, so two lists compare equal whatever
// order their files are in. The tests use it to compare a tree read back from disk with the
// release it was written from.
std::vector<std::pair<std::string, std::vector<std::uint8_t>>> contents(const qv::AssetList& list) {
  std::vector<std::pair<std::string, std::vector<std::uint8_t>>> out;
  for (const qv::Asset& asset : list) out.emplace_back(asset.name, asset.data);
  std::sort(out.begin(), out.end());
  return out;
}

// Names in a folder: the entries under it, sorted, folders ending in "/".
std::vector<std::string> entries(const fs::path& folder) {
  std::vector<std::string> names;
  // Creating and advancing the iterator report through this code instead of throwing. A folder
  // that cannot be opened gives an empty list, and an error partway ends the walk with the names
  // found so far, so a caller sees a failure as a shorter list.
  std::error_code error;
  for (fs::recursive_directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
    // Paths are made relative to the folder and use "/" as separator: a folder QV/COM below it is
    // listed as "QV/COM/", a file in it as "QV/COM/COM.DAT". The walk is recursive, so a folder
    // and its contents are separate entries.
    names.push_back(it->path().lexically_relative(folder).generic_string() + (it->is_directory() ? "/" : ""));
  }
  std::sort(names.begin(), names.end());
  return names;
}

// Three writes go to one path, alternating Japanese, English and Japanese, so that each tree set
// aside differs from the one that replaced it and a mix-up would show in the contents.
TEST(ResourceTree, WriteSwapsAndKeepsThePreviousTree) {
  qvtest::SyntheticRelease release;
  qvtest::TempDir dir;
  const std::string tree = (dir / "ja").string();
  // A folder already holds the name a write would use for its unfinished tree. The write has to
  // succeed without clearing or reusing it, which the read of LEFTOVER further down confirms.
  qvtest::write_file(dir / "ja.partial" / "LEFTOVER", "x");

  testing::internal::CaptureStderr();
  ASSERT_TRUE(qv::resource_tree_write(release.japanese(), tree));
  // Nothing stood at the target yet, so no tree is moved aside and stderr stays empty.
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
  EXPECT_EQ(qvtest::read_file(dir / "ja.partial" / "LEFTOVER"), "x");  // not this write's own
  // The disc name "E0." ends in a dot, and the file is looked up with that dot, so the writer has
  // to keep it in the name on disk.
  EXPECT_EQ(qvtest::read_file(dir / "ja" / "E0."), release.japanese_files()[1].data);

  testing::internal::CaptureStderr();
  ASSERT_TRUE(qv::resource_tree_write(release.english(), tree));
  // The message gives both full paths, so the user can find the tree that was replaced.
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "Moved the old " + tree + " to " + tree + ".old\n");
  qv::AssetList read_back;
  ASSERT_TRUE(qv::resource_tree_read(tree, read_back));
  EXPECT_EQ(contents(read_back), contents(release.english()));
  qv::AssetList old;
  // The folder moved aside must still read as a complete tree: the Japanese files from the first
  // write, while the target now holds the English ones.
  ASSERT_TRUE(qv::resource_tree_read(tree + ".old", old));
  EXPECT_EQ(contents(old), contents(release.japanese()));

  // A third write keeps that old folder and takes the next free name.
  qvtest::write_file(dir / "ja.old" / "MARK", "x");
  testing::internal::CaptureStderr();
  ASSERT_TRUE(qv::resource_tree_write(release.japanese(), tree));
  // Since ja.old is taken, the suffix goes on to "-2". MARK, placed in ja.old before this write,
  // would be gone if that folder had been deleted or replaced.
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "Moved the old " + tree + " to " + tree + ".old-2\n");
  EXPECT_EQ(qvtest::read_file(dir / "ja.old" / "MARK"), "x");
  qv::AssetList second;
  ASSERT_TRUE(qv::resource_tree_read(tree + ".old-2", second));
  // The tree moved in the third write is the English one from the second, so the order of the
  // backups is Japanese in .old and English in .old-2.
  EXPECT_EQ(contents(second), contents(release.english()));
}

// Runs one write per case in a fresh temporary folder, then compares the listing and the file
// texts from before and after. A target is accepted when it is new or an empty folder; a file, or
// a folder holding anything but game files, is refused and left as it was.
TEST(ResourceTree, NeverRemovesOrTakesOverTheUsersFolders) {
  qvtest::SyntheticRelease release;
  struct Case {
    const char* name;
    std::vector<std::pair<std::string, std::string>> before;  // files under the temporary folder
    std::string target;                                        // relative to it, as typed
    bool written;
    // Empty means the write prints nothing. Otherwise the target's path is put in front and the
    // "#" in the second sentence is replaced by the same path, because the temporary folder's name
    // is not known when the table is built.
    std::string err;  // after the folder's path
  };
  const Case cases[] = {
      {"an unrelated .old beside a new target", {{"docs.old/notes.txt", "mine"}, {"docs.partial/a", "b"}}, "docs", true, ""},
      {"a trailing slash on a new target", {}, "u/", true, ""},
      {"an empty folder", {{"keep.txt", "k"}}, "empty/", true, ""},
      {"a folder with the user's files", {{"docs/notes.txt", "mine"}}, "docs", false,
       " already exists and is not a folder of game files; name a new folder.\nCannot write the game files to #.\n"},
      {"game files with something else", {{"mixed/GAME.EXE", "x"}, {"mixed/QV/notes.txt", "mine"}}, "mixed/", false,
       " already exists and is not a folder of game files; name a new folder.\nCannot write the game files to #.\n"},
      {"a file", {{"file", "mine"}}, "file", false,
       " already exists and is not a folder of game files; name a new folder.\nCannot write the game files to #.\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    qvtest::TempDir dir;
    for (const auto& [name, text] : c.before) qvtest::write_file(dir / name, text);
    // The table lists files, so a folder without any has to be made here. The case is picked out
    // by its name, which must stay the same as in the table and in the check further down.
    if (std::string(c.name) == "an empty folder") fs::create_directories(dir / "empty");
    // Taken after the setup and before the write, so it holds what the user had at that moment.
    const std::vector<std::string> before = entries(dir.path());
    const std::string typed = (dir.path() / c.target).string();
    // Messages show the target without its trailing slashes: "mixed/" is passed to the write as
    // typed but reported as "mixed". The same form is used below to work out the tree's folder
    // name.
    std::string shown = typed;
    while (shown.ends_with('/')) shown.pop_back();
    testing::internal::CaptureStderr();
    EXPECT_EQ(qv::resource_tree_write(release.japanese(), typed), c.written);
    std::string err = c.err.empty() ? "" : shown + c.err;
    if (const std::size_t hash = err.find('#'); hash != std::string::npos) err.replace(hash, 1, shown);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), err);

    // Everything that was there is still there, unchanged; only the new tree was added.
    std::vector<std::string> after = entries(dir.path());
    // Drops what lies inside the newly written tree but keeps the entry for the tree itself. For
    // target "docs" the prefix is "docs/", so "docs/GAME.EXE" goes, while "docs/" and
    // "docs.old/notes.txt" stay to be compared. After a refused write nothing is dropped.
    std::erase_if(after, [&](const std::string& name) {
      const std::string tree = fs::path(shown).filename().string() + "/";
      return c.written && name.starts_with(tree) && name != tree;
    });
    std::vector<std::string> expected = before;
    // A successful write adds one top-level entry, the tree's folder. The empty folder was already
    // in the earlier listing, so adding it again would make the comparison fail.
    if (c.written && std::string(c.name) != "an empty folder") expected.push_back(fs::path(shown).filename().string() + "/");
    // The new entry was put at the end, while entries() returns sorted names, so the expected list
    // has to be sorted again before comparing.
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(after, expected);
    // The listing compares names and not contents, so the user's files are also read back here.
    for (const auto& [name, text] : c.before) EXPECT_EQ(qvtest::read_file(dir / name), text);
    if (c.written) {
      qv::AssetList list;
      EXPECT_TRUE(qv::resource_tree_read(shown, list));
    }
  }
}

// Lets a write fail in two ways, first while files are being written and then when its working
// folder cannot be created. In the first case the earlier tree must stay at its path, complete and
// not moved to a backup name.
TEST(ResourceTree, FailedWriteLeavesTheTreeInPlace) {
  qvtest::SyntheticRelease release;
  qvtest::TempDir dir;
  const std::string tree = (dir / "ja").string();
  testing::internal::CaptureStderr();
  ASSERT_TRUE(qv::resource_tree_write(release.japanese(), tree));
  testing::internal::GetCapturedStderr();
  // A file and a folder of the same name cannot both be written.
  qv::AssetList clash = release.english();
  // The list accepts this name because it differs from GAME.EXE. The conflict appears on disk,
  // where GAME.EXE would have to be a file and a folder at once, so the write fails after it has
  // started.
  ASSERT_TRUE(qv::assets_append(clash, "GAME.EXE/INNER", {1}));
  testing::internal::CaptureStderr();
  EXPECT_FALSE(qv::resource_tree_write(clash, tree));
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "Cannot write GAME.EXE/INNER: Not a directory\nCannot write the game files to " + tree + ".\n");
  // The temporary folder should hold the entry "ja/" plus everything inside it, hence the one
  // extra. A partial folder or an .old copy left behind would raise the count further.
  EXPECT_EQ(entries(dir.path()).size(), entries(dir / "ja").size() + 1);  // no partial folder left
  qv::AssetList still;
  ASSERT_TRUE(qv::resource_tree_read(tree, still));
  EXPECT_EQ(contents(still), contents(release.japanese()));

  // Folders that cannot be written to.
  if (geteuid() != 0) {
    fs::create_directories(dir / "locked");
    // Mode 0500 lets the owner list and enter the folder but not create anything in it. Root is
    // not held back by these bits, so the check is skipped for root.
    chmod((dir / "locked").c_str(), 0500);
    testing::internal::CaptureStderr();
    EXPECT_FALSE(qv::resource_tree_write(release.japanese(), (dir / "locked" / "ja").string()));
    // Only the start is compared, up to the point where the system's reason follows.
    EXPECT_TRUE(testing::internal::GetCapturedStderr().starts_with(
        "Cannot create " + (dir / "locked" / "ja").string() + ".partial: "));
    // Gives the owner write access back, without which entries inside the folder could not be
    // removed.
    chmod((dir / "locked").c_str(), 0700);
  }
}

// Reading looks for the files the disc is known to have instead of taking whatever the folder
// contains. An additional file does no harm, while a known file of the wrong length makes the read
// fail.
TEST(ResourceTree, ReadByTheLayout) {
  qvtest::SyntheticRelease release;
  qvtest::TempDir dir;
  for (const qvtest::IsoFile& file : release.japanese_files()) qvtest::write_file(dir / "t" / file.path, file.data);
  // This name must not turn up in the list that is read; the comparison with the Japanese release
  // below would fail if it did.
  qvtest::write_file(dir / "t" / "NOT_ON_DISC.TXT", "ignored");
  // "E0" was written without its dot, as some file systems store it.
  qv::AssetList list;
  ASSERT_TRUE(qv::resource_tree_read((dir / "t").string(), list));
  EXPECT_EQ(contents(list), contents(release.japanese()));

  // Cuts one byte off a single file and leaves the others as they were, so the failed read can be
  // put down to that file's length.
  std::string shorter = release.japanese_files()[3].data;
  shorter.pop_back();
  qvtest::write_file(dir / "t" / release.japanese_files()[3].path, shorter);
  qv::AssetList partial;
  EXPECT_FALSE(qv::resource_tree_read((dir / "t").string(), partial));
}

// Extracts through a CUE sheet that names its BIN without a folder, so the image has to be found
// beside the sheet and not in the working directory. The upper-case .CUE also shows that the
// extension is matched regardless of case.
TEST(DiscTree, ExtractFromCueInAnotherFolder) {
  qvtest::SyntheticRelease release;
  qvtest::TempDir dir;
  qvtest::write_image((dir / "disc").string(), "game.bin", release.raw());
  const std::string cue = qvtest::write_image((dir / "disc").string(), "Game.CUE", qvtest::cue_sheet("game.bin"));
  testing::internal::CaptureStdout();
  ASSERT_TRUE(qv::disc_extract(cue, (dir / "out").string(), qv::Language::Japanese));
  EXPECT_EQ(testing::internal::GetCapturedStdout(),
            "Extracted 12 verified Japanese files to " + (dir / "out").string() + "\n");
  qv::AssetList list;
  ASSERT_TRUE(qv::resource_tree_read((dir / "out").string(), list));

  // The later of "/" and "\" ends the sheet's folder; here a backslash, as a file name holds it.
  qvtest::write_image(dir.path(), "sub\\game.bin", release.raw());
  // Here "sub\Game.CUE" is one file name in the temporary folder. Cutting after the last "/" would
  // look for "game.bin" there, which does not exist; cutting after the later backslash keeps
  // "sub\" and finds "sub\game.bin".
  const std::string mixed = qvtest::write_image(dir.path(), "sub\\Game.CUE", qvtest::cue_sheet("game.bin"));
  qv::AssetList again;
  // Starts at a value the test does not expect, so Japanese can only come from the import.
  qv::DiscMatch match = qv::DiscMatch::Unreadable;
  ASSERT_TRUE(qv::disc_import_image(mixed, again, match));
  EXPECT_EQ(match, qv::DiscMatch::Japanese);
}

// An extraction writes each file as it is read; one whose image turns out bad part of the way
// through leaves no files of its own behind and the tree already there as it was.
TEST(DiscTree, AnExtractionThatFailsLeavesNothingOfItsOwn) {
  // A good extraction first puts a complete tree at the target. Each damaged image is then
  // extracted to the same path, and the folder listing must be unchanged afterwards.
  qvtest::SyntheticRelease release;
  qvtest::TempDir dir;
  const std::string out = (dir / "out").string();
  testing::internal::CaptureStdout();
  ASSERT_TRUE(qv::disc_extract(qvtest::write_image(dir.path(), "good.bin", release.raw()), out,
                               qv::Language::Japanese));
  testing::internal::GetCapturedStdout();
  // Includes good.bin and the extracted tree, so a partial folder or a moved backup would show up
  // as a difference.
  const std::vector<std::string> before = entries(dir.path());
  // The last file in name order is read last, after the others are written.
  const qvtest::IsoExtent& last = release.iso().files.back();
  struct Case {
    const char* what;
    // A raw sector begins with 12 sync bytes and a 4-byte header whose last byte, at 15, is the
    // sector mode. In Mode 2 Form 1 an 8-byte subheader follows, so file data starts at 24.
    std::size_t byte;  // into the last file's first raw sector
    std::string err;
  };
  const Case cases[] = {
      {"changed data", 24, "Resources do not match the supported Japanese SQXT-09412 disc or selected language.\n"},
      {"broken sector", 15, "Invalid data sector or allocation failure.\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Each case starts from an undamaged copy, so the changes do not add up.
    std::string raw = release.raw();
    // Skips whole raw sectors and then goes to the byte within the sector: block 100 and byte 24
    // give 100 * 2352 + 24 = 235224. The exclusive or flips one bit, so the byte is certain to
    // change; a mode byte of 2 becomes 0x42.
    raw[std::size_t{last.block} * 2352 + c.byte] ^= 0x40;
    const std::string image = qvtest::write_image((dir / "images").string(), "bad.bin", raw);
    testing::internal::CaptureStderr();
    EXPECT_FALSE(qv::disc_extract(image, out, qv::Language::Japanese));
    EXPECT_EQ(testing::internal::GetCapturedStderr(), c.err);
    std::vector<std::string> after = entries(dir.path());
    // The damaged image was written after the first listing, so its folder and file are left out
    // of the comparison.
    std::erase_if(after, [](const std::string& name) { return name.starts_with("images"); });
    EXPECT_EQ(after, before);
  }
  qv::AssetList still;
  ASSERT_TRUE(qv::resource_tree_read(out, still));
  // The listing shows names and not data, so the old tree is also read back and compared with the
  // release.
  EXPECT_EQ(contents(still), contents(release.japanese()));
}

// Collects images that cannot be used and checks the wording for each. When the sheet or image
// cannot be opened, the specific reason comes first and is followed by a line naming the path the
// user gave, even if a BIN named in the sheet is at fault.
TEST(DiscTree, ImageFailures) {
  qvtest::SyntheticRelease release;
  qvtest::TempDir dir;
  const std::string bad_cue = qvtest::write_image(dir.path(), "bad.cue", "FILE game.bin BINARY\nTRACK 01 MODE1/2352\n");
  // The padding by itself is 65537 bytes, one more than 64 KiB, so the sheet is too large although
  // its first lines are valid.
  const std::string big_cue = qvtest::write_image(dir.path(), "big.cue", qvtest::cue_sheet("g.bin") + "REM " + std::string(65537, 'x'));
  const std::string no_bin = qvtest::write_image(dir.path(), "nobin.cue", qvtest::cue_sheet("missing.bin"));
  // The literal is split because a hex escape takes in every hex digit that follows, so "\x9b2J"
  // would read the 2 as part of the number. The message must show both unprintable bytes as
  // escapes and not send them to the terminal.
  const std::string escape = qvtest::write_image(dir.path(), "escape.cue", qvtest::cue_sheet("\x9b" "2J\x7f.bin"));
  const std::string empty = qvtest::write_image(dir.path(), "empty.iso", "");
  const std::string empty_cue = qvtest::write_image(dir.path(), "empty.cue", "");
  const std::string no_cue = (dir / "missing.cue").string();
  // This file opens without trouble but is no disc image, so its message comes without the "Cannot
  // open disc image" line.
  const std::string small = qvtest::write_image(dir.path(), "small.iso", std::string(4096, 'x'));
  struct Case {
    std::string image;
    std::string err;
  };
  const Case cases[] = {
      {bad_cue, "CUE must describe one MODE2/2352 track with INDEX 01 at 00:00:00.\nCannot open disc image: " + bad_cue + "\n"},
      {big_cue, big_cue + " is larger than a CUE sheet can be (64 KiB).\nCannot open disc image: " + big_cue + "\n"},
      {empty_cue, empty_cue + " is empty.\nCannot open disc image: " + empty_cue + "\n"},
      {no_cue, "Cannot open " + no_cue + ": No such file or directory.\nCannot open disc image: " + no_cue + "\n"},
      {no_bin, "Cannot open " + (dir / "missing.bin").string() + ": No such file or directory.\nCannot open disc image: " + no_bin + "\n"},
      {escape, "Cannot open " + dir.path().string() + "/\\x9b2J\\x7f.bin: No such file or directory.\nCannot open disc image: " + escape + "\n"},
      {empty, empty + " is empty.\nCannot open disc image: " + empty + "\n"},
      {small, "Expected an SQXT-09412 ISO or BIN image (up to 128 MiB).\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.image);
    testing::internal::CaptureStderr();
    EXPECT_FALSE(qv::disc_extract(c.image, (dir / "out").string(), qv::Language::Japanese));
    EXPECT_EQ(testing::internal::GetCapturedStderr(), c.err);
    // A failed extraction must not even leave an empty output folder. The cases share one
    // temporary folder, so a leftover would also disturb the ones after it.
    EXPECT_FALSE(fs::exists(dir / "out"));
  }
}

TEST(DiscTree, VerifyAndPrepareTrees) {
  qvtest::SyntheticRelease release;
  qvtest::TempDir dir;
  const std::string ja = (dir / "ja").string();
  ASSERT_TRUE(qv::resource_tree_write(release.japanese(), ja));

  // Set to the other language before each call, so that the Japanese result has to come from the
  // check.
  qv::Language detected = qv::Language::English;
  EXPECT_TRUE(qv::disc_verify_directory(ja, qv::Language::Japanese, &detected));
  EXPECT_EQ(detected, qv::Language::Japanese);
  detected = qv::Language::English;
  // With a place to store the result, the call accepts a tree of either release and reports which
  // one it found, even though English was asked for. With null, as below, the tree has to match
  // the requested language.
  EXPECT_TRUE(qv::disc_verify_directory(ja, qv::Language::English, &detected));
  EXPECT_EQ(detected, qv::Language::Japanese);
  testing::internal::CaptureStderr();
  EXPECT_FALSE(qv::disc_verify_directory(ja, qv::Language::English, nullptr));
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "Resource tree does not match supported English v1.0 SQXT-09412 files: " + ja + "\n");

  // Preparing a tree onto itself keeps it, with the previous copy beside it.
  testing::internal::CaptureStdout();
  testing::internal::CaptureStderr();
  // Source and target are the same path, so the files have to be read before the tree is moved
  // aside. Afterwards the path holds a newly written tree and ja.old the earlier one.
  ASSERT_TRUE(qv::disc_prepare_directory(ja, ja, qv::Language::Japanese));
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "Moved the old " + ja + " to " + ja + ".old\n");
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "Extracted 12 verified Japanese files to " + ja + "\n");
  qv::AssetList list;
  ASSERT_TRUE(qv::resource_tree_read(ja, list));
  EXPECT_EQ(contents(list), contents(release.japanese()));

  testing::internal::CaptureStderr();
  // The source is a valid Japanese tree, but English is refused with a message about the build and
  // not about the tree.
  EXPECT_FALSE(qv::disc_prepare_directory(ja, (dir / "en").string(), qv::Language::English));
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "English translation data is not included in this build. Japanese remains available.\n");
  testing::internal::CaptureStderr();
  EXPECT_FALSE(qv::disc_prepare_directory((dir / "none").string(), ja, qv::Language::Japanese));
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "Cannot read resource tree: " + (dir / "none").string() + "\n");
}
}  // namespace
