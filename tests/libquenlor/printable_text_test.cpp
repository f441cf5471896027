// tests/libquenlor/printable_text_test.cpp: bytes from files made safe to print on a terminal.
#include "libquenlor/src/printable_text.h"

#include <gtest/gtest.h>

namespace {
TEST(PrintableText, EscapesControlsAndBrokenUtf8AndKeepsText) {
  struct Case {
    std::string in, out;
  };
  const Case cases[] = {
      {"GAME.BIN", "GAME.BIN"},
      {"\x1b]0;owned\x07\x1b[2J", "\\x1b]0;owned\\x07\\x1b[2J"},
      {std::string("a\0b\n\r\t\x7f", 7), "a\\x00b\\x0a\\x0d\\x09\\x7f"},
      {"\xc2\x9b" "31m", "\\xc2\\x9b31m"},                   // the C1 CSI, UTF-8 encoded
      {"\x9b" "2J", "\\x9b2J"},                              // the C1 CSI as a raw byte
      {"\xe3\x82\xb2\xe3\x83\xbc\xe3\x83\xa0", "\xe3\x82\xb2\xe3\x83\xbc\xe3\x83\xa0"},  // kana
      {"caf\xc3\xa9 \xf0\x9f\x8e\xae", "caf\xc3\xa9 \xf0\x9f\x8e\xae"},
      {"\xc0\xaf \xed\xa0\x80 \xe3\x82", "\\xc0\\xaf \\xed\\xa0\\x80 \\xe3\\x82"},  // overlong, surrogate, cut
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.out);
    EXPECT_EQ(quenlor::printable_text(c.in), c.out);
  }
  EXPECT_EQ(quenlor::printable_text("a\tb\n\r", true), "a\tb\\x0a\\x0d");
}

TEST(PrintableText, NetworkTextsAreCutWholeAndLoseWhatReordersTheLine) {
  struct Case {
    std::string in;
    std::size_t most;
    std::string out;
  };
  const Case cases[] = {
      {"busy", 256, "busy"},
      {"abcdef", 4, "abcd ... (2 more bytes)"},
      {"ab\x1b", 4, "ab ... (1 more bytes)"},             // an escape is kept whole or not at all
      {"a\xc3\xa9", 2, "a ... (2 more bytes)"},            // so is a character
      {"x\n[mods] y", 256, "x\\x0a[mods] y"},
      {"a\xe2\x80\xae" "b", 256, "a\\xe2\\x80\\xaeb"},       // right-to-left override
      {"\xe2\x81\xa6\xe2\x80\x8f\xd8\x9c", 256,            // isolate, mark, Arabic letter mark
       "\\xe2\\x81\\xa6\\xe2\\x80\\x8f\\xd8\\x9c"},
      {"a\xe2\x80\xa8" "b", 256, "a\\xe2\\x80\\xa8" "b"},      // line separator
      {"\xe2\x80\x90 \xe3\x82\xb2", 256, "\xe2\x80\x90 \xe3\x82\xb2"},  // a hyphen and kana stay
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.out);
    EXPECT_EQ(quenlor::printable_capped(c.in, c.most), c.out);
  }
  const std::string cut = quenlor::printable_capped(std::string(3000, '\x07'), 256);
  EXPECT_EQ(cut, [] {
    std::string escaped;
    for (int i = 0; i < 64; ++i) escaped += "\\x07";
    return escaped + " ... (2936 more bytes)";
  }());
}

TEST(PrintableText, MeasuresTheValidUtf8Start) {
  EXPECT_EQ(quenlor::utf8_valid_length("caf\xc3\xa9 \xc2\x85"), 8u);  // a C1 control is valid UTF-8
  EXPECT_EQ(quenlor::utf8_valid_length("caf\xe9!"), 3u);
  EXPECT_EQ(quenlor::utf8_valid_length("ok\xe3\x82"), 2u);  // cut short
  EXPECT_EQ(quenlor::utf8_valid_length(""), 0u);
}
}  // namespace
