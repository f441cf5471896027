// tests/port/disc/english_patch_test.cpp: PPF 3.0 patches applied to the Japanese files, patch files
// read from disk and archives, and which languages a file set suits.
#include "port/platform/disc/english_patch.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>

#include "port/platform/files/asset_digest.h"
#include "tests/support/disc_release.h"
#include "tests/support/temp_dir.h"

namespace {
// Applies PPF patches to a list of Japanese files in memory and checks that the result equals the
// English set, or that the refusal gives the right reason. Patches address bytes of the raw disc
// image, so applying one relies on a layout table that says where each file lies. Further tests
// read patches from plain files and archives on disk and ask which language a set of files suits.
// The constant here is the refusal shared by patches that can be read but do not lead to the
// expected files.
const std::string DID_NOT_PRODUCE =
    "The patch did not produce the English translation v1.0. Use Brannoc's \"QV Jap to Eng "
    "v1.0\" patch.";

std::vector<std::uint8_t> bytes(const std::string& text) { return {text.begin(), text.end()}; }

// Takes both lists by value, so sorting them leaves the caller's order alone. Comparing the sizes
// first keeps the index within both lists.
bool same_files(qv::AssetList a, qv::AssetList b) {
  const auto by_name = [](const qv::Asset& x, const qv::Asset& y) { return std::string(x.name) < y.name; };
  std::sort(a.begin(), a.end(), by_name);
  std::sort(b.begin(), b.end(), by_name);
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (std::string(a[i].name) != b[i].name || a[i].data != b[i].data) return false;
  }
  return true;
}

TEST(EnglishPatch, VariantsOfThePatchMakeTheEnglishFiles) {
  qvtest::SyntheticRelease release;
  // The block check, the undo data and the trailing text change how the patch file is laid out,
  // not the bytes it writes, so they must all give the same result.
  qvtest::PpfOptions block_check;
  block_check.block_check = true;
  qvtest::PpfOptions undo;
  undo.undo = true;
  qvtest::PpfOptions diz_after;
  diz_after.trailer = "@BEGIN_FILE_ID.DIZ some text@END_FILE_ID.DIZ";
  // Records over a sector's header and error-correction bytes, and beyond the disc, write nothing.
  std::vector<qvtest::PpfRecord> records = release.patch_records();
  const std::uint32_t block = release.extent("COPY.TXT").block;
  // A raw sector opens with 24 bytes of sync, header and subheader.
  records.push_back({block * 2352ull, std::string(24, '\x11')});
  // 24 + 2048 = 2072, the first byte after the sector's data. 255 is the longest run a record's
  // one-byte count can state.
  records.push_back({block * 2352ull + 2072, std::string(255, '\x22')});
  // Offset 30 would fall in the data part of a sector, but sector 100000 belongs to no file.
  records.push_back({100000ull * 2352 + 30, "far"});
  // The offset is 3 below 2^64, so adding the 8 bytes of length wraps round to 5. A range check on
  // that sum would take the record for one near the start of the disc.
  records.push_back({~0ull - 2, std::string(8, '\x33')});
  const std::string noisy = qvtest::build_ppf(records);

  const std::string patches[] = {release.patch(), release.patch(block_check), release.patch(undo),
                                 release.patch(diz_after), noisy};
  for (const std::string& patch : patches) {
    // Patching changes the list in place, so each variant starts from fresh Japanese files.
    qv::AssetList list = release.japanese();
    std::string error;
    ASSERT_TRUE(qv::translation_apply_ppf(list, bytes(patch), error)) << error;
    EXPECT_TRUE(same_files(list, release.english()));
  }
}

TEST(EnglishPatch, Refusals) {
  qvtest::SyntheticRelease release;
  qvtest::PpfOptions diz_in_description;
  diz_in_description.description = "@BEGIN_FILE_ID.DIZ";
  qvtest::PpfOptions ppf2;
  ppf2.method = 1;
  std::string truncated = release.patch();
  truncated.pop_back();
  // The PPF 3.0 header is 60 bytes long, so this is one short.
  std::string short_header = release.patch().substr(0, 59);
  std::vector<qvtest::PpfRecord> half = release.patch_records();
  // Without its first record the patch is well formed but incomplete, which shows only when the
  // resulting files are checked.
  half.erase(half.begin());
  struct Case {
    std::string name;
    std::string patch;
    std::string error;
  };
  // Five trailing zero bytes are fewer than the 9 of a record's offset and count, so they read as
  // a record cut short. The record at offset 0 is valid but touches no file, and ends like a patch
  // with no records.
  const Case cases[] = {
      {"description marker", release.patch(diz_in_description), DID_NOT_PRODUCE},
      {"PPF 2.0", release.patch(ppf2), "That file is not a PPF 3.0 patch."},
      {"59 bytes", short_header, "That file is not a PPF 3.0 patch."},
      {"no records", qvtest::build_ppf({}), DID_NOT_PRODUCE},
      {"truncated", truncated, "The patch is truncated."},
      {"header cut short", release.patch() + std::string(5, '\0'), "The patch is truncated."},
      {"not all changes", qvtest::build_ppf(half), DID_NOT_PRODUCE},
      {"only outside files", qvtest::build_ppf({{0, "sync"}}), DID_NOT_PRODUCE},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    qv::AssetList list = release.japanese();
    std::string error;
    // Keeps whatever the refusal prints out of the test output; the text is dropped unread.
    testing::internal::CaptureStdout();
    EXPECT_FALSE(qv::translation_apply_ppf(list, bytes(c.patch), error));
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(error, c.error);
  }

  // A second application is turned down for its starting files, with a message different from that
  // of a bad patch.
  qv::AssetList english = release.english();
  std::string error;
  testing::internal::CaptureStdout();
  EXPECT_FALSE(qv::translation_apply_ppf(english, bytes(release.patch()), error));
  testing::internal::GetCapturedStdout();
  EXPECT_EQ(error, "The English patch applies to the untouched Japanese game files.");

  // The layout names a file the list holds with another size.
  std::vector<qv::DiscLayoutRow> rows(qv::sqxt09412_layout.begin(), qv::sqxt09412_layout.end());
  // One byte more than the file in the list has, so the layout and the list disagree.
  rows[0].size += 1;
  const auto saved = qv::sqxt09412_layout;
  qv::sqxt09412_layout = rows;
  qv::AssetList list = release.japanese();
  EXPECT_FALSE(qv::translation_apply_ppf(list, bytes(release.patch()), error));
  // The layout is global, so it is put back for the tests that follow.
  qv::sqxt09412_layout = saved;
}

TEST(EnglishPatch, ReadPatchFilesAndArchives) {
  qvtest::SyntheticRelease release;
  qvtest::TempDir dir;
  const std::string patch = release.patch();
  const std::string big("XYZ" + std::string(100, 'p'));
  struct Case {
    std::string name;
    std::string content;
    std::string want;   // the patch bytes, or empty for a failure
    std::string error;
  };
  // The name UPPER.PPF is enough for its content to be taken unread, while renamed.dat is accepted
  // for what it holds. From in.zip the 103 bytes of b.PPF are wanted, not the 5 of a.ppf or the
  // folder that shares the ending. An empty .ppf entry counts as none.
  const Case cases[] = {
      {"patch.ppf", patch, patch, ""},
      {"UPPER.PPF", "not even a patch", "not even a patch", ""},
      {"renamed.dat", patch, patch, ""},
      {"in.zip", qvtest::build_archive("zip", {{"readme.txt", "hi"}, {"a.ppf", "small"}, {"DIR.PPF", "", true}, {"b.PPF", big}}), big, ""},
      {"empty.zip", qvtest::build_archive("zip", {{"a.ppf", ""}}), "", "That archive holds no .ppf patch."},
      {"in.7z", qvtest::build_archive("7z", {{"a.ppf", patch}}), "",
       "Cannot open that archive. Extract the .ppf patch from it and choose that instead."},
      {"junk.rar", "Rar!junk", "",
       "Cannot open that archive. Extract the .ppf patch from it and choose that instead."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = qvtest::write_image(dir.path(), c.name, c.content);
    std::vector<std::uint8_t> out;
    std::string error;
    // An empty error in the row means success is expected.
    EXPECT_EQ(qv::translation_read_patch(path.c_str(), out, error), c.error.empty());
    EXPECT_EQ(error, c.error);
    if (c.error.empty()) {
      EXPECT_EQ(out, bytes(c.want));
    }
  }
  std::vector<std::uint8_t> out;
  std::string error;
  EXPECT_FALSE(qv::translation_read_patch((dir / "missing.ppf").c_str(), out, error));
  EXPECT_EQ(error, "Cannot read the patch file " + (dir / "missing.ppf").string() +
                       ": No such file or directory.");
  EXPECT_FALSE(qv::translation_read_patch(dir.path().c_str(), out, error));
  EXPECT_EQ(error, "Cannot read the patch file " + dir.path().string() + ": it is not a regular file.");
  const std::string huge = (dir / "huge.ppf").string();
  qvtest::write_file(huge, "");
  // 0x4000001 is 67,108,865 bytes, one more than 64 MiB.
  std::filesystem::resize_file(huge, 0x4000001);
  error.clear();
  EXPECT_FALSE(qv::translation_read_patch(huge.c_str(), out, error));
  EXPECT_EQ(error, "Cannot read the patch file " + huge + ": it is larger than 64 MiB.");

  // A zip made by the zip program, with the patch in a folder.
  if (std::system("command -v zip >/dev/null 2>&1") == 0) {
    qvtest::write_file(dir / "z" / "patch" / "QV.ppf", patch);
    // Changing folder first makes the archive store the relative path patch/QV.ppf, so the patch
    // has to be found below a folder.
    const std::string command = "cd '" + (dir / "z").string() + "' && zip -qr ../tool.zip patch";
    ASSERT_EQ(std::system(command.c_str()), 0);
    error.clear();
    ASSERT_TRUE(qv::translation_read_patch((dir / "tool.zip").c_str(), out, error)) << error;
    EXPECT_EQ(out, bytes(patch));
  }
}

TEST(EnglishPatch, PrepareLanguage) {
  qvtest::SyntheticRelease release;
  qv::AssetList japanese = release.japanese();
  qv::AssetList english = release.english();
  EXPECT_EQ(qv::assets_prepare_language(japanese, qv::Language::Japanese), std::nullopt);
  EXPECT_EQ(qv::assets_prepare_language(english, qv::Language::English), std::nullopt);
  // No value means the files suit the language; otherwise the text is the reason shown. Both lists
  // hold complete sets, so the reason depends on the language asked for.
  EXPECT_EQ(qv::assets_prepare_language(japanese, qv::Language::English),
            "English translation data is not included in this build. Japanese remains available.");
  EXPECT_EQ(qv::assets_prepare_language(english, qv::Language::Japanese),
            "Resources do not match the supported Japanese SQXT-09412 disc or selected language.");
  EXPECT_FALSE(qv::translation_available());
}
}  // namespace
