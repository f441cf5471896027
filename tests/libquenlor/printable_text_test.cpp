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

TEST(PrintableText, MeasuresTheValidUtf8Start) {
  EXPECT_EQ(quenlor::utf8_valid_length("caf\xc3\xa9 \xc2\x85"), 8u);  // a C1 control is valid UTF-8
  EXPECT_EQ(quenlor::utf8_valid_length("caf\xe9!"), 3u);
  EXPECT_EQ(quenlor::utf8_valid_length("ok\xe3\x82"), 2u);  // cut short
  EXPECT_EQ(quenlor::utf8_valid_length(""), 0u);
}
}  // namespace
