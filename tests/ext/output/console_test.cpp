// tests/ext/output/console_test.cpp: captured bytes become numbered lines in the console store.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "port/ext/output/console.h"

namespace {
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
  EXPECT_EQ(split({"\r\r\n"}), (Lines{"\r"}));
}

TEST(Console, AStoredLineKeepsItsStartAndSaysWhatWasCut) {
  using Lines = std::vector<std::string>;
  const std::size_t limit = qv::ext::CONSOLE_LINE_LIMIT;
  const std::string fits(limit, 'z');
  EXPECT_EQ(split({fits + "\r\n"}), (Lines{fits}));
  // One long line stays one stored line, however many reads it takes.
  const std::string huge(40 * limit, 'z');
  EXPECT_EQ(split({huge.substr(0, 7), huge.substr(7), "\r\nnext\n"}),
            (Lines{fits + " ... (" + std::to_string(39 * limit) + " bytes cut)", "next"}));
  // A cut never splits a UTF-8 character: the two-byte one that would straddle the limit goes.
  const std::string wide = std::string(limit - 1, 'a') + "\xc3\xa9" + "tail";
  EXPECT_EQ(split({wide + "\n"}), (Lines{std::string(limit - 1, 'a') + " ... (6 bytes cut)"}));
}

TEST(Console, TheLogTakesWholeLinesUpToItsLimitThenOneLastLine) {
  constexpr std::size_t LIMIT = 300;
  const std::string last =
      "[log] qv.log is full (300 bytes); the rest of this run's output is not written to it\n";
  const std::size_t room =
      LIMIT - last.size() - 1;  // kept for the last line and an ending line feed
  struct Case {
    std::vector<std::string> chunks;
    std::string log;
  };
  const Case cases[] = {
      {{std::string(room - 1, 'a'), "b"}, std::string(room - 1, 'a') + "b"},
      // The chunk that passes the limit gives its whole lines that fit; later ones give nothing.
      {{std::string(room - 61, 'a') + "\n", "bb\nccc\n" + std::string(90, 'd') + "\n", "more\n"},
       std::string(room - 61, 'a') + "\nbb\nccc\n" + last},
      // A line left open is ended before the last line.
      {{std::string(room - 10, 'a'), std::string(20, 'b')},
       std::string(room - 10, 'a') + "\n" + last},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.log);
    qv::ext::ConsoleLogCap cap(LIMIT);
    std::string log;
    for (const std::string& chunk : c.chunks)
      cap.feed(chunk, [&](std::string_view bytes) { log += bytes; });
    EXPECT_EQ(log, c.log);
    EXPECT_LE(log.size(), LIMIT);
  }
}

TEST(Console, StoreKeepsTheLast8000LinesAndCountsOnAfterClearing) {
  std::vector<qv::ext::ConsoleLine> out;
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
  EXPECT_EQ(qv::ext::console_copy(last - 2, out), last);
  ASSERT_EQ(out.size(), 2u);
  EXPECT_EQ(out[0].text, "line 8000");

  qv::ext::console_clear();
  qv::ext::console_store("after");
  out.clear();
  EXPECT_EQ(qv::ext::console_copy(last, out), last + 1);
  ASSERT_EQ(out.size(), 1u);
  EXPECT_EQ(out[0].serial, last + 1);
  EXPECT_EQ(out[0].text, "after");
}
}  // namespace
