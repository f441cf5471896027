// tests/port/disc/disc_cue_test.cpp: CUE sheets accepted and refused, and image-sized file opening.
#include "port/platform/disc/disc_cue.h"

#include <gtest/gtest.h>

#include "tests/support/temp_dir.h"

namespace {
// Runs CUE sheets through the parser, which must accept one FILE line followed by a single
// MODE2/2352 track and its index, and hand back the image name. The second test checks which paths
// can be opened as a disc image and what size is reported. Both work through return values, with
// the name or size coming back in an argument of the caller.
TEST(DiscCue, SheetTable) {
  const std::string file = "FILE \"Game Disc.bin\" BINARY\r\n";
  const std::string track = "  TRACK 01 MODE2/2352\r\n";
  const std::string index = "    INDEX 01 00:00:00\r\n";
  struct Case {
    std::string text;
    const char* name;  // null: refused
  };
  const Case cases[] = {
      {file + "REM COMMENT x\r\n" + track + "\r\n" + index, "Game Disc.bin"},
      {"FILE game.bin BINARY\n" + track + index, "game.bin"},
      {"FILE \t game.bin \t BINARY\n" + track + index + "REM end\n", "game.bin"},
      {"", nullptr},
      {file + track, nullptr},
      {file + index + track, nullptr},
      {file + track + "INDEX 00 00:00:00\n" + index, nullptr},
      {file + track + index + "TRACK 02 MODE2/2352\n", nullptr},
      {file + "TRACK 01 MODE1/2352\n" + index, nullptr},
      {file + "TRACK  01 MODE2/2352\n" + index, nullptr},
      {"FILE \"Game Disc.bin\" binary\n" + track + index, nullptr},
      {"FILE \"cd/game.bin\" BINARY\n" + track + index, nullptr},
      {"FILE \"c:game.bin\" BINARY\n" + track + index, nullptr},
      {"FILE \"..\" BINARY\n" + track + index, nullptr},
      {"FILE \"\" BINARY\n" + track + index, nullptr},
      {"FILE \"game.bin BINARY\n" + track + index, nullptr},
      {"FILE game.bin\n" + track + index, nullptr},
      {"REM\n" + file + track + index, nullptr},
      {file + track + index + file, nullptr},
      {"REM " + std::string(1020, 'x') + "\n" + file + track + index, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    // Starts with other text, so an accepted sheet has to overwrite it. After a refusal the buffer
    // is not examined.
    char name[64] = "unchanged";
    EXPECT_EQ(qv::disc_cue_image(c.text.c_str(), name), c.name != nullptr);
    if (c.name != nullptr) {
      EXPECT_STREQ(name, c.name);
    }
  }
  // The name must fit with its terminator: 123.bin is 7 characters and fills the 8 bytes exactly,
  // while 12345678.bin needs 13.
  char small[8];
  EXPECT_FALSE(qv::disc_cue_image(("FILE 12345678.bin BINARY\n" + track + index).c_str(), small));
  EXPECT_TRUE(qv::disc_cue_image(("FILE 123.bin BINARY\n" + track + index).c_str(), small));
}

TEST(DiscCue, OpenImageTakesOnlyRegularFilesUpTo128MiB) {
  qvtest::TempDir dir;
  std::uint64_t size = 0;
  qvtest::write_file(dir / "one", "x");
  EXPECT_TRUE(qv::open_image((dir / "one").c_str(), size));
  EXPECT_EQ(size, 1u);
  qvtest::write_file(dir / "empty", "");
  EXPECT_FALSE(qv::open_image((dir / "empty").c_str(), size));
  EXPECT_FALSE(qv::open_image(dir.path().c_str(), size));
  EXPECT_FALSE(qv::open_image((dir / "missing").c_str(), size));
  // 0x8000000 is 134,217,728 bytes, or 128 MiB, and that size itself is still accepted; one byte
  // more is refused. Resizing sets the length without the test having to write the data.
  std::filesystem::resize_file(dir / "one", 0x8000001);
  EXPECT_FALSE(qv::open_image((dir / "one").c_str(), size));
  std::filesystem::resize_file(dir / "one", 0x8000000);
  EXPECT_TRUE(qv::open_image((dir / "one").c_str(), size));
}
}  // namespace
