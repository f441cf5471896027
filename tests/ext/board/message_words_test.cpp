// tests/ext/board/message_words_test.cpp: the board's message checks, word lists and text pieces.
#include "port/ext/board/message_words.h"

#include <gtest/gtest.h>

namespace {
using qv::Language;
using qv::ext::Message;

// Copies the encoding into a vector, the form the tests pass to message_decode. Messages that must
// be refused come through here too, so message_encode has to give bytes even for those.
std::vector<std::uint8_t> bytes_of(const Message& m) {
  const auto encoded = qv::ext::message_encode(m);
  return {encoded.begin(), encoded.end()};
}

TEST(MessageWords, DecodeKeepsOnlyTemplatesWithTheirBlanksFilledByKnownWords) {
  struct Case {
    Message message;
    bool valid;
  };
  // Each message is {template, first word, second word}, with 0xFFFF for a word left empty. Values
  // 0 to 70 are the fixed words, and 0x1000 plus an item number names an item: 0x1000 + 76 is item
  // 76.
  const Case cases[] = {
      {{14, 0, 0xFFFF}, false},           // a word where the template has no blank
      {{14, 0xFFFF, 0xFFFF}, true},       //
      {{12, 0, 0xFFFF}, false},           // a blank left empty
      {{12, 0, 1}, true},                 //
      {{0, 70, 0xFFFF}, true},            // the last fixed word
      {{0, 71, 0xFFFF}, false},           //
      {{0, 0x1000 + 12, 0xFFFF}, false},  // 12 is not a named item
      {{0, 0x1000 + 76, 0xFFFF}, true},   //
      {{0, 0x1000 + 0, 0xFFFF}, true},    //
      {{0, 0x1100, 0xFFFF}, false},       //
      {{0, 0x0FFF, 0xFFFF}, false},       //
      {{16, 0xFFFF, 0xFFFF}, false},      // no such template
      {{1, 0, 5}, false},                 // a second word for one blank
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message()
                 << int(c.message.template_id) << " " << c.message.word1 << " " << c.message.word2);
    const auto decoded = qv::ext::message_decode(bytes_of(c.message));
    // Stops the test on a mismatch, so the dereference below never meets an empty result.
    ASSERT_EQ(decoded.has_value(), c.valid);
    if (c.valid) {
      EXPECT_EQ(*decoded, c.message);
    }
  }
  // Template 14 with both words empty takes five bytes: 14, then two 0xFF for each word. One byte
  // fewer and one byte more must both be refused.
  const std::vector<std::uint8_t> four{14, 0xFF, 0xFF, 0xFF}, six{14, 0xFF, 0xFF, 0xFF, 0xFF, 0};
  EXPECT_FALSE(qv::ext::message_decode(four));
  EXPECT_FALSE(qv::ext::message_decode(six));
}

TEST(MessageWords, WordListsHoldEveryWordOnceByKind) {
  // The first six counts add up to 71, which is why 70 is the last fixed word; the 69 of kind 6
  // are items.
  const std::size_t counts[] = {10, 18, 9, 11, 7, 16, 69};
  std::size_t fixed = 0;
  for (std::uint8_t kind = 0; kind < 7; ++kind) {
    const auto words = qv::ext::message_words(kind);
    ASSERT_EQ(words.size(), counts[kind]) << int(kind);
    for (std::size_t i = 0; i < words.size(); ++i) {
      EXPECT_EQ(words[i].kind, kind);
      if (kind < 6) {
        // The count runs on across kinds: kind 0 holds 0 to 9 and kind 1 starts at 10. A word
        // inserted in the middle would shift all later values, and those values are what a message
        // carries.
        EXPECT_EQ(words[i].value, fixed++);
      }
    }
  }
  EXPECT_EQ(qv::ext::message_words(6).back().value, 0x1000 + 76);
  EXPECT_TRUE(qv::ext::message_words(7).empty());
  EXPECT_STREQ(qv::ext::message_kind_name(6, Language::Japanese), "どうぐ");
}

TEST(MessageWords, PiecesFollowTheTemplateInEitherLanguage) {
  using Pieces = std::vector<std::pair<std::string, int>>;
  struct Case {
    Message message;
    Language language;
    bool blanks_shown;
    Pieces pieces;
  };
  // A piece is text with item 255, or empty text with an item number. An unfilled blank keeps its
  // place, as "___" or as empty text, depending on blanks_shown. A template that begins or ends
  // with a blank gets no extra empty piece there.
  const Case cases[] = {
      {{12, 0, 1}, Language::English, false, {{"LEFT", 255}, {" AND ", 255}, {"RIGHT", 255}}},
      {{12, 0, 1}, Language::Japanese, false, {{"ひだり", 255}, {" と ", 255}, {"みぎ", 255}}},
      {{14, 0xFFFF, 0xFFFF}, Language::English, false, {{"TURN BACK", 255}}},
      {{1, 0x1000 + 40, 0xFFFF}, Language::English, false, {{"BEWARE OF ", 255}, {"", 40}}},
      {{2, 59, 0xFFFF}, Language::Japanese, false, {{"し", 255}, {" が よい", 255}}},
      {{13, 0, 0xFFFF},
       Language::English,
       true,
       {{"IF ", 255}, {"LEFT", 255}, {" THEN ", 255}, {"___", 255}}},
      {{13, 0xFFFF, 0xFFFF},
       Language::English,
       false,
       {{"IF ", 255}, {"", 255}, {" THEN ", 255}, {"", 255}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(int(c.message.template_id));
    Pieces got;
    for (const auto& p : qv::ext::message_pieces(c.message, c.language, c.blanks_shown)) {
      got.emplace_back(p.text, p.item);
    }
    EXPECT_EQ(got, c.pieces);
  }
}

TEST(MessageWords, TemplatesHaveAsManyBlanksAsTheirTexts) {
  for (const auto& t : qv::ext::message_templates()) {
    // One blank count serves both languages, so a translation may not drop or add a blank.
    for (const char* text : {t.english, t.japanese}) {
      std::string_view s = text;
      int blanks = 0;
      // Moving on by three keeps matches from overlapping: six underscores in a row count as two
      // blanks.
      for (auto at = s.find("___"); at != s.npos; at = s.find("___", at + 3)) ++blanks;
      EXPECT_EQ(blanks, t.blanks) << text;
    }
  }
}
}  // namespace
