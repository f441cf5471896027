// tests/libquenlor/disc/disc_image_test.cpp: plain and CHD disc images opened, refused and read.
#include "libquenlor/src/disc/disc_image.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <vector>

#include "tests/support/chd_builder.h"
#include "tests/support/disc_release.h"
#include "tests/support/iso_builder.h"
#include "tests/support/temp_dir.h"

namespace {
using qvtest::build_chd;
using qvtest::chd_track_metadata;

// Byte i is (i * 13 + seed) mod 256, so seed 3 gives 3, 16, 29 and so on. Neighbouring bytes
// differ, which makes a read that starts a few bytes off show up.
std::string pattern(std::size_t size, int seed) {
  std::string out(size, '\0');
  for (std::size_t i = 0; i < size; ++i) out[i] = static_cast<char>((i * 13 + seed) & 0xFF);
  return out;
}

// EXPECT_TRUE does not end the test, so after a failed read the caller still gets `size` bytes to
// compare.
std::vector<std::uint8_t> read_range(quenlor::DiscImage& image, std::uint64_t offset, std::size_t size) {
  std::vector<std::uint8_t> out(size);
  EXPECT_TRUE(image.read(offset, out));
  return out;
}

// The range must lie inside `text`, as the iterators are not checked.
std::vector<std::uint8_t> bytes_of(const std::string& text, std::size_t offset, std::size_t size) {
  return std::vector<std::uint8_t>(text.begin() + offset, text.begin() + offset + size);
}

// The limit passed is 1000 bytes throughout: 7 bytes open, 1001 are refused, and an empty file has
// an error of its own.
TEST(DiscImage, PlainFileSizesAndRangeEdges) {
  qvtest::TempDir dir;
  const std::string e = qvtest::write_image(dir.path(), "e.bin", "");
  quenlor::DiscImageOpened empty = quenlor::open_disc_image(e, 1000);
  EXPECT_FALSE(empty.image);
  EXPECT_EQ(empty.error, e + " is empty.");

  // These are the first seven letters of the eight-letter CHD signature, MComprHD, so the file
  // must open as a plain image.
  quenlor::DiscImageOpened seven = quenlor::open_disc_image(qvtest::write_image(dir.path(), "s.iso", "MComprH"), 1000);
  ASSERT_TRUE(seven.image) << seven.error;
  EXPECT_EQ(seven.image->size_bytes(), 7u);
  std::uint8_t one[1];
  EXPECT_TRUE(seven.image->read(6, one));
  EXPECT_EQ(one[0], 'H');
  std::uint8_t two[2];
  // Byte 6 is the last one, so this range lies half outside; it is refused whole, not shortened.
  EXPECT_FALSE(seven.image->read(6, two));
  // An empty read may start at the very end, offset 7, but not beyond it at 8.
  EXPECT_TRUE(seven.image->read(7, std::span<std::uint8_t>()));
  EXPECT_FALSE(seven.image->read(8, std::span<std::uint8_t>()));

  const std::string big = qvtest::write_image(dir.path(), "big.bin", pattern(1001, 1));
  EXPECT_EQ(quenlor::open_disc_image(big, 1000).error, big + " is far larger than the game's disc.");
  // The whole path and the system's reason.
  EXPECT_EQ(quenlor::open_disc_image(dir / "missing.cue", 1000).error,
            "Cannot open " + (dir / "missing.cue").string() + ": No such file or directory.");
  EXPECT_EQ(quenlor::open_disc_image(dir.path(), 1000).error,
            "Cannot open " + dir.path().string() + ": Is a directory.");
}

TEST(DiscImage, ChdTracksReadAcrossHunksWithPregapRule) {
  qvtest::TempDir dir;
  // Nine frames at four to a hunk fill two hunks and one frame of a third. In the loop's first
  // range read, a 2352-byte sector gives offset 7051 and 2362 bytes: the last 5 bytes of frame 2,
  // all of frame 3 and the first 5 of frame 4, which opens the second hunk.
  const std::string raw = pattern(2352 * 9, 3);
  struct Case {
    std::string type;
    std::uint32_t sector;
    std::uint32_t leading;
    // The V in front says that the leading frames are stored in the CHD as pregap, so reading
    // starts after them.
    std::string pregap_type;
    std::uint32_t first_frame;  // where reading must start
  };
  const Case cases[] = {
      {"MODE2_RAW", 2352, 0, "MODE1", 0},
      {"MODE1_RAW", 2352, 0, "MODE1", 0},
      {"MODE1", 2048, 0, "MODE1", 0},
      {"MODE2_FORM1", 2048, 0, "MODE1", 0},
      {"MODE2_RAW", 2352, 150, "VMODE2_RAW", 150},
      {"MODE2_RAW", 2352, 150, "MODE2_RAW", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.type + " " + c.pregap_type);
    const std::string data = c.sector == 2352 ? raw : pattern(2048 * 9, 5);
    const std::uint32_t frames = static_cast<std::uint32_t>(data.size() / c.sector);
    // Without a stored pregap the leading frames count as the track's start.
    const std::string track_data = c.first_frame == 0 && c.leading != 0 ? std::string() : data;
    qvtest::ChdOptions options;
    options.metadata = chd_track_metadata(c.type, frames, c.leading, c.pregap_type);
    const std::string chd = build_chd(data, c.sector, c.leading, options);
    quenlor::DiscImageOpened opened =
        quenlor::open_disc_image(qvtest::write_image(dir.path(), "d.chd", chd), 1 << 20);
    ASSERT_TRUE(opened.image) << opened.error;
    // The size comes from the track's own frames: 9 * 2352 = 21168 bytes, with or without 150
    // leading frames.
    EXPECT_EQ(opened.image->size_bytes(), static_cast<std::uint64_t>(frames) * c.sector);
    if (c.first_frame == 0 && c.leading != 0) {
      // The filler frames are read as the start of the track.
      EXPECT_EQ(read_range(*opened.image, 0, 4), std::vector<std::uint8_t>(4, 0xEE));
      // The reads below expect `data` at offset 0, where this case has filler.
      continue;
    }
    // A range crossing sector and hunk boundaries (4 frames a hunk), then the very end.
    EXPECT_EQ(read_range(*opened.image, c.sector * 3 - 5, c.sector + 10), bytes_of(data, c.sector * 3 - 5, c.sector + 10));
    EXPECT_EQ(read_range(*opened.image, data.size() - 1, 1), bytes_of(data, data.size() - 1, 1));
    std::uint8_t over[2];
    EXPECT_FALSE(opened.image->read(data.size() - 1, over));
    EXPECT_EQ(read_range(*opened.image, 0, data.size()), bytes_of(data, 0, data.size()));
  }
}

// All cases store the same four sectors and vary only how the CHD describes them. An empty `error`
// means that the image must open.
TEST(DiscImage, ChdRefusals) {
  qvtest::TempDir dir;
  const std::string data = pattern(2352 * 4, 7);
  const std::string base = "TRACK:1 TYPE:MODE2_RAW SUBTYPE:NONE FRAMES:4";
  struct Case {
    std::string metadata;
    std::string tag;
    // A CD frame in a CHD takes 2448 bytes, 2352 of sector and 96 of subcode. 4096 is no multiple
    // of that, so such a CHD is not taken for a CD.
    std::uint32_t hunk_bytes;
    bool parent;
    // Four sectors hold 9408 bytes, so the case with a limit of 9407 is over by a single byte.
    std::uint64_t limit;
    // Compared whole. A track type taken from the file appears with its control characters spelled
    // out, such as \x1b for escape, so that printing the message cannot drive a terminal.
    std::string error;
  };
  const std::string damaged = "This CHD's track list is damaged.";
  const std::string not_cd = "This CHD is not of a CD (make it with chdman createcd).";
  const Case cases[] = {
      {base, "CHT2", 2448 * 4, false, 1 << 20, ""},
      {base, "CHTR", 2448 * 4, false, 1 << 20, ""},
      {"XTRACK:2 " + base, "CHT2", 2448 * 4, false, 1 << 20, ""},
      {"TRACK:2 TYPE:MODE2_RAW FRAMES:4", "CHT2", 2448 * 4, false, 1 << 20, damaged},
      {"TRACK:1 TYPE:MODE2_RAW FRAMES:0", "CHT2", 2448 * 4, false, 1 << 20, damaged},
      {"TRACK:1 TYPE:MODE2_RAW FRAMES:4x", "CHT2", 2448 * 4, false, 1 << 20, damaged},
      {"TRACK:1 FRAMES:4", "CHT2", 2448 * 4, false, 1 << 20, damaged},
      {"TRACK:1 TYPE:AUDIO FRAMES:4", "CHT2", 2448 * 4, false, 1 << 20,
       "This CHD's first track is audio, not the game's data."},
      {"TRACK:1 TYPE:mode2_raw FRAMES:4", "CHT2", 2448 * 4, false, 1 << 20,
       "This CHD's first track is mode2_raw, which is not a data track that can be read."},
      {"TRACK:1 TYPE:\x1b]0;owned\x07\x1b[2J FRAMES:4", "CHT2", 2448 * 4, false, 1 << 20,
       "This CHD's first track is \\x1b]0;owned\\x07\\x1b[2J, which is not a data track that can be read."},
      {"TRACK:1 TYPE:MODE2_RAW FRAMES:5", "CHT2", 2448 * 4, false, 1 << 20,
       "This CHD's track is longer than the CHD."},
      {base, "CHT2", 2448 * 4, false, 2352 * 4 - 1, "This CHD is far larger than the game's disc."},
      {base, "GDDD", 2448 * 4, false, 1 << 20, not_cd},
      {base, "CHT2", 4096, false, 1 << 20, not_cd},
      {base, "CHT2", 2448 * 4, true, 1 << 20,
       "This CHD holds only the differences from another CHD and cannot be read on its own. "
       "Make a complete one with chdman createcd."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.metadata + " " + c.tag);
    // Filled by position, so these values must stay in the order of the members of ChdOptions.
    qvtest::ChdOptions options{c.metadata, c.tag, c.hunk_bytes, c.parent};
    const std::string chd = build_chd(data, 2352, 0, options);
    quenlor::DiscImageOpened opened =
        quenlor::open_disc_image(qvtest::write_image(dir.path(), "d.chd", chd), c.limit);
    EXPECT_EQ(opened.error, c.error);
    // An image and an error exclude each other: exactly one of them is set.
    EXPECT_EQ(static_cast<bool>(opened.image), c.error.empty());
  }
  // Forty bytes keep the signature but cut the header short, so the file still counts as a CHD and
  // fails while being read as one. Only the start of the message is compared.
  const std::string broken = build_chd(data, 2352, 0, {base, "CHT2", 2448 * 4, false}).substr(0, 40);
  EXPECT_TRUE(quenlor::open_disc_image(qvtest::write_image(dir.path(), "d.chd", broken), 1 << 20)
                  .error.starts_with("Cannot read this CHD: "));
}

TEST(DiscImage, MetadataFieldsCountOnlyWholeKeys) {
  // "TRACK:" also occurs inside "XTRACK:7"; a search that ignored where the word begins would
  // return 7.
  EXPECT_EQ(quenlor::chd_metadata_field("XTRACK:7 TRACK:1 TYPE:MODE1", "TRACK:"), "1");
  EXPECT_EQ(quenlor::chd_metadata_field("TRACK:1 TYPE:MODE1", "TYPE:"), "MODE1");
  EXPECT_EQ(quenlor::chd_metadata_field("TRACK:1", "TYPE:"), "");
  EXPECT_EQ(quenlor::chd_metadata_number("FRAMES:0004", "FRAMES:"), 4u);
  // This is 2^32, one more than 32 bits hold; it must give no number instead of wrapping round to
  // 0.
  EXPECT_EQ(quenlor::chd_metadata_number("FRAMES:4294967296", "FRAMES:"), std::nullopt);
  EXPECT_EQ(quenlor::chd_metadata_number("FRAMES:", "FRAMES:"), std::nullopt);
}

// A CHD that chdman made (compressed hunks) reads back the BIN it was made from.
TEST(DiscImage, ChdmanImageReadsLikeItsBin) {
  // The shell's `command -v` fails when chdman is not on the path, and the test is then skipped.
  if (std::system("command -v chdman >/dev/null 2>&1") != 0) GTEST_SKIP() << "chdman is not installed";
  qvtest::TempDir dir;
  const qvtest::IsoImage iso = qvtest::build_iso(qvtest::sample_disc_files());
  const std::string raw = qvtest::raw_sectors(iso.cooked);
  qvtest::write_image(dir.path(), "g.bin", raw);
  const std::string cue = qvtest::write_image(dir.path(), "g.cue", qvtest::cue_sheet("g.bin"));
  const std::string chd = (dir / "g.chd").string();
  // An assertion, because without the converted file there is nothing to open.
  ASSERT_EQ(std::system(("chdman createcd -i '" + cue + "' -o '" + chd + "' >/dev/null 2>&1").c_str()), 0);
  quenlor::DiscImageOpened opened = quenlor::open_disc_image(chd, 1 << 27);
  ASSERT_TRUE(opened.image) << opened.error;
  // Checked before the read, so that the whole-image comparison covers both images to their last
  // byte.
  ASSERT_EQ(opened.image->size_bytes(), raw.size());
  EXPECT_EQ(read_range(*opened.image, 0, raw.size()), bytes_of(raw, 0, raw.size()));
}
}  // namespace
