// tests/ext/board/message_stone_test.cpp: the message stone's writer: its key sequences and its pages.
#include "port/ext/board/message_stone.h"

#include <gtest/gtest.h>

#include <string>

namespace {
using qv::Language;
using qv::ext::MessageWriter;
constexpr std::uint8_t UP = 0, DOWN = 1, CONFIRM = 2, BACK = 3;

// Flattens a line for comparison: pieces with item 255 are plain text, and others show their item
// number in angle brackets.
std::string joined(const std::vector<qv::MessageTextPiece>& pieces) {
  std::string out;
  for (const auto& p : pieces) out += p.item == 255 ? p.text : "<" + std::to_string(p.item) + ">";
  return out;
}

// Presses the keys in order and returns the last press's result only, so a state reached midway
// has to be read from the writer. The same list of own messages goes with every press.
qv::ext::WriterPress keys(MessageWriter& writer, std::initializer_list<std::uint8_t> sequence,
                          const std::vector<qv::ext::MessageOut>& own = {}) {
  qv::ext::WriterPress last;
  for (std::uint8_t key : sequence) last = writer.press(key, own);
  return last;
}

TEST(MessageStone, KeySequences) {
  {
    SCOPED_TRACE("back at the start closes");
    MessageWriter w(7);
    EXPECT_EQ(keys(w, {BACK}).state, 1);
  }
  {
    SCOPED_TRACE("a template without blanks goes straight to the confirmation and back");
    MessageWriter w(7);
    // The first CONFIRM opens the templates at row 0; UP wraps to row 15, then moves to 14.
    keys(w, {CONFIRM, UP, UP, CONFIRM});  // row 14: TURN BACK
    EXPECT_EQ(w.step(), qv::ext::WRITER_CONFIRM);
    EXPECT_EQ(joined(w.page(Language::English, {}).footer.at(0)), "TURN BACK");
    keys(w, {BACK});
    EXPECT_EQ(w.step(), qv::ext::WRITER_TEMPLATE);
    EXPECT_EQ(w.cursor(), 14u);
    // The cursor still marks row 14, so the first CONFIRM picks that template again and the second
    // finishes the message.
    const auto done = keys(w, {CONFIRM, CONFIRM});
    ASSERT_EQ(done.state, 2);
    EXPECT_EQ(done.message->template_id, 14);
  }
  {
    SCOPED_TRACE("___ AND ___, DIRECTION, LEFT, then back reopens LEFT");
    MessageWriter w(7);
    keys(w, {CONFIRM});
    for (int i = 0; i < 12; ++i) keys(w, {DOWN});
    // Filling the first blank leads straight to choosing a kind for the second, as this template
    // has two.
    keys(w, {CONFIRM, CONFIRM, CONFIRM});  // template 12, kind 0, word LEFT
    EXPECT_EQ(w.step(), qv::ext::WRITER_KIND);
    EXPECT_EQ(w.blank(), 1u);
    EXPECT_EQ(joined(w.page(Language::English, {}).footer.at(0)), "LEFT AND ___");
    // Stepping back out of the second blank undoes the first blank's word, but leaves the cursor
    // on the row it was picked from.
    keys(w, {BACK});
    EXPECT_EQ(w.step(), qv::ext::WRITER_WORD);
    EXPECT_EQ(w.cursor(), 0u);
    EXPECT_EQ(w.blank(), 0u);
    EXPECT_EQ(w.draft().word1, qv::ext::MESSAGE_NO_WORD);
    // DOWN and CONFIRM pick word 1, three DOWNs and CONFIRM pick kind 3, then one CONFIRM takes
    // its first word and the last one finishes. That word is 37 in the message though it is row 0
    // of its kind: words are numbered across kinds.
    const auto done = keys(w, {DOWN, CONFIRM, DOWN, DOWN, DOWN, CONFIRM, CONFIRM, CONFIRM});
    ASSERT_EQ(done.state, 2);  // RIGHT AND an ENEMY: SKELETON
    EXPECT_EQ(*done.message, (qv::ext::Message{12, 1, 37}));
  }
}

TEST(MessageStone, PagesScrollAndSelect) {
  MessageWriter w(7);
  // Seven of the 16 rows fit, so with row 15 at the bottom the page starts at 9, and template 12
  // is its row 3.
  keys(w, {CONFIRM, UP});  // the last template: rows 9 to 15 shown
  auto page = w.page(Language::English, {});
  EXPECT_EQ(w.first_visible(), 9u);
  ASSERT_EQ(page.rows.size(), 7u);
  EXPECT_EQ(page.selected_row, 6);
  EXPECT_TRUE(page.hidden_above);
  EXPECT_FALSE(page.hidden_below);
  EXPECT_EQ(joined(page.rows[3]), "___ AND ___");
  EXPECT_EQ(joined(w.page(Language::Japanese, {}).title), "ぶんれい");

  std::vector<qv::ext::MessageOut> ten(10, {{15, 0xFFFF, 0xFFFF}, 2});
  MessageWriter own(7);
  keys(own, {DOWN, CONFIRM});
  // The list of own messages has no cursor: with three rows, a selected row of 3 points past them
  // all.
  page = own.page(Language::English, {ten.begin(), ten.begin() + 3});
  EXPECT_EQ(page.selected_row, 3);  // none
  EXPECT_EQ(joined(page.rows[0]), "SAFE HERE GOOD 2");
  // A message that never reached the online service says so in place of its count.
  std::vector<qv::ext::MessageOut> unsent{{{15, 0xFFFF, 0xFFFF}, 0, true}};
  EXPECT_EQ(joined(own.page(Language::English, unsent).rows.at(0)), "SAFE HERE NOT SENT");
  EXPECT_EQ(joined(own.page(Language::Japanese, unsent).rows.at(0)).ends_with(" とどいて いない"),
            true);
  // DOWN scrolls this list, and stops once the last message shows: ten messages less seven rows is
  // 3, so the last two presses change nothing.
  keys(own, {DOWN, DOWN, DOWN, DOWN, DOWN}, ten);
  EXPECT_EQ(own.first_visible(), 3u);
  // An empty list still gives one row, even after the writer had scrolled down a longer one.
  EXPECT_EQ(joined(own.page(Language::English, {}).rows.at(0)), "NONE");
  // BACK returns to the start with the cursor on the entry that opened this list.
  keys(own, {BACK});
  EXPECT_EQ(own.step(), qv::ext::WRITER_START);
  EXPECT_EQ(own.cursor(), 1u);
}
}  // namespace
