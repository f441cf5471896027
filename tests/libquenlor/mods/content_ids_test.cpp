// tests/libquenlor/mods/content_ids_test.cpp: the numbers given to mods' keys, kept across reopenings of
// the file, and the lines the file's reader takes or passes by.
#include "libquenlor/src/mods/content_ids.h"

#include <fstream>
#include <sstream>

#include <gtest/gtest.h>

#include "tests/support/temp_dir.h"

namespace {
// A range is its first number and a count, so items run from 160 to 160 + 95 - 1 = 254 and floors
// from 6 to 21.
constexpr quenlor::ContentIdRange ITEMS{160, 95}, FLOORS{6, 16};

std::string text_of(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}
}  // namespace

TEST(ContentIds, NumbersAreTheLowestFreeOfTheirKindAndSurviveAReopen) {
  qvtest::TempDir dir;
  const auto file = dir / ".content_ids";
  {
    // The inner scope ends this object before the file is read and opened again, so what follows
    // can come only from the disk.
    quenlor::ContentIds ids(file);
    EXPECT_EQ(ids.assign("item", "a/sword", ITEMS), 160u);
    EXPECT_EQ(ids.assign("item", "a/shield", ITEMS), 161u);
    EXPECT_EQ(ids.assign("floor", "a/cave", FLOORS), 6u);
    EXPECT_EQ(ids.assign("item", "a/sword", ITEMS), 160u);
  }
  // Four calls leave three lines, in the order of assignment: asking again for a/sword finds its
  // number and appends nothing.
  EXPECT_EQ(text_of(file), "item a/sword 160\nitem a/shield 161\nfloor a/cave 6\n");
  quenlor::ContentIds again(file);
  EXPECT_EQ(again.find("item", "a/shield"), 161u);
  EXPECT_EQ(again.assign("item", "b/sword", ITEMS), 162u);
  EXPECT_EQ(again.assign("floor", "a/cave", FLOORS), 6u);
  EXPECT_EQ(again.assign("floor", "b/cave", FLOORS), 7u);
}

TEST(ContentIds, TheReaderTakesWellFormedLinesOnly) {
  struct Case {
    const char* name;
    std::string text;
    std::optional<std::uint32_t> new_item;  // what a new item key gets after it
    std::optional<std::uint32_t> held;      // what "item a/b" answers
  };
  // Keys of the form gone/k160 hold all 95 item numbers, so neither a/b nor a new key can get one.
  const std::string full = [] {
    std::string text;
    for (int n = 160; n <= 254; ++n) text += "item gone/k" + std::to_string(n) + " " + std::to_string(n) + "\n";
    return text;
  }();
  // The last two columns are the new key's number, then that of a/b. Where a line is passed by,
  // a/b is new as well and takes 160, leaving 161. A key held at 300 differs: it gets no number at
  // all rather than a fresh one from the range.
  const Case cases[] = {
      {"missing file", "", 161, 160},
      {"a number above the lowest", "item a/b 200\n", 160, 200},
      {"the first line wins; both numbers stay held", "item a/b 170\nitem a/b 171\nitem c 160\n", 161, 170},
      {"a number outside the range", "item a/b 300\n", 160, std::nullopt},
      {"another kind holds nothing", "floor x 160\n", 161, 160},
      {"eleven digits", "item a/b 00000000170\n", 161, 160},
      {"past 32 bits", "item a/b 4294967296\n", 161, 160},
      {"a third blank", "item a/b 170 x\n", 161, 160},
      {"a character outside the names", "item a+b 161\nitem a/b 170\n", 160, 170},
      {"no newline at the end", "item a/b 170", 160, 170},
      {"CR LF line ends", "item x 160\r\nitem a/b 170\r\n", 161, 170},
      {"every number given", full, std::nullopt, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    qvtest::TempDir dir;
    // Empty text creates no file, which is what the missing file case needs.
    if (!c.text.empty()) qvtest::write_file(dir / ".content_ids", c.text);
    quenlor::ContentIds ids(dir / ".content_ids");
    // a/b has to go first: the number expected for new/key counts on a/b already holding its own.
    EXPECT_EQ(ids.assign("item", "a/b", ITEMS), c.held);
    EXPECT_EQ(ids.assign("item", "new/key", ITEMS), c.new_item);
  }
}

TEST(ContentIds, KeysThatAreNotPlainNamesGetNoNumberAndWriteNothing) {
  qvtest::TempDir dir;
  quenlor::ContentIds ids(dir / ".content_ids");
  // The last key is one character over the longest allowed, as the 64-character key below shows by
  // getting 160.
  for (const std::string& key : std::vector<std::string>{"a b", "a+b", "a:b", "", std::string(65, 'k')}) {
    SCOPED_TRACE(key);
    EXPECT_EQ(ids.assign("item", key, ITEMS), std::nullopt);
  }
  // Neither opening the store nor a refused key creates the file.
  EXPECT_FALSE(std::filesystem::exists(dir / ".content_ids"));
  EXPECT_EQ(ids.assign("item", std::string(64, 'k'), ITEMS), 160u);
  EXPECT_EQ(ids.assign("item", "x", {160, 0}), std::nullopt);
}

TEST(ContentIds, AFileThatCannotBeWrittenGivesNoNewNumbers) {
  qvtest::TempDir dir;
  qvtest::write_file(dir / "ids" / ".content_ids", "item a/b 160\n");
  quenlor::ContentIds ids(dir / "ids");  // a folder: read as empty, never appended to
  // A number that could not be stored might go to another key after a reopen, so none is given,
  // and the failed attempt leaves no entry in memory either.
  EXPECT_EQ(ids.assign("item", "a/b", ITEMS), std::nullopt);
  EXPECT_TRUE(ids.entries().empty());
}
