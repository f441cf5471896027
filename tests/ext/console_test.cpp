// tests/ext/console_test.cpp: captured bytes become numbered lines in the console store.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "port/ext/console.h"

namespace {
// One splitter takes all the chunks, so an unfinished line carries over to the next. Text still
// without a line feed at the end is not in the result.
std::vector<std::string> split(const std::vector<std::string>& chunks) {
  qv::ext::ConsoleLineSplitter splitter;
  std::vector<std::string> lines;
  for (const std::string& chunk : chunks) {
    splitter.feed(chunk, [&](std::string line) { lines.push_back(std::move(line)); });
  }
  return lines;
}

TEST(Console, SplitsLinesAcrossChunks) {
  using Lines = std::vector<std::string>;
  EXPECT_EQ(split({"a\r\nb\n"}), (Lines{"a", "b"}));
  EXPECT_EQ(split({"ab", "c\r", "\nd"}), (Lines{"abc"}));  // "d" waits for its line feed
  EXPECT_EQ(split({"\n", "x\ry\n"}), (Lines{"", "x\ry"}));
  // Just the one carriage return right before the line feed is removed.
  EXPECT_EQ(split({"\r\r\n"}), (Lines{"\r"}));
  const std::string huge(qv::ext::CONSOLE_LINE_LIMIT + 5, 'z');
  // The line is cut at the limit without waiting for a line feed; the five characters left over
  // end with the next chunk.
  const Lines cut = split({huge, "\n"});
  ASSERT_EQ(cut.size(), 2u);
  EXPECT_EQ(cut[0].size(), qv::ext::CONSOLE_LINE_LIMIT);
  EXPECT_EQ(cut[1], "zzzzz");
}

TEST(Console, StoreKeepsTheLast8000LinesAndCountsOnAfterClearing) {
  std::vector<qv::ext::ConsoleLine> out;
  // The store outlives a single test, so serials are checked relative to this starting point.
  const unsigned long long before = qv::ext::console_copy(0, out);
  out.clear();
  EXPECT_EQ(qv::ext::console_copy(before, out), before);
  EXPECT_TRUE(out.empty());

  for (int i = 1; i <= 8001; ++i) qv::ext::console_store("line " + std::to_string(i));
  const unsigned long long last = qv::ext::console_copy(0, out);
  EXPECT_EQ(last, before + 8001);
  ASSERT_EQ(out.size(), 8000u);
  EXPECT_EQ(out.front().serial, before + 2);
  EXPECT_EQ(out.front().text, "line 2");
  EXPECT_EQ(out.back().serial, last);

  out.clear();
  // Gives the lines with serials above the one passed: here last - 1 and last.
  EXPECT_EQ(qv::ext::console_copy(last - 2, out), last);
  ASSERT_EQ(out.size(), 2u);
  EXPECT_EQ(out[0].text, "line 8000");

  // Clearing must not restart the serials, or a reader that asks for lines after `last` would miss
  // new ones.
  qv::ext::console_clear();
  qv::ext::console_store("after");
  out.clear();
  EXPECT_EQ(qv::ext::console_copy(last, out), last + 1);
  ASSERT_EQ(out.size(), 1u);
  EXPECT_EQ(out[0].serial, last + 1);
  EXPECT_EQ(out[0].text, "after");
}
}  // namespace
