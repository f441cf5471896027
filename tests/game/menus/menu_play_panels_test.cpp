// tests/game/menus/menu_play_panels_test.cpp: the message reading panel's size, wrap and choices, and the
// spelling of item menu pieces.
#include "src/game/menus/menu_play_panels.h"

#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "src/game/menus/menu_resources.h"
#include "tests/support/menu_host.h"

namespace {
using qv::Language;

class MenuPlayPanels : public testing::Test {
 protected:
  std::vector<qv::DrawFace> faces_of(const std::function<void()>& draw) { return host.faces_of(draw); }
  qvtest::MenuHost host{{Language::English}, Language::English};
};

TEST_F(MenuPlayPanels, AShortMessageGetsTheNarrowestPanel) {
  qv::MessageReading reading;
  reading.pieces = {{"HI", 255}};
  reading.rating_line = "OK";
  const auto faces = faces_of([&] { menu_draw_reading_panel(reading, Language::English); });
  ASSERT_EQ(faces.size(), 9u + 2u + 2u);  // the frame, two letters, the rating's two letters
  EXPECT_FLOAT_EQ(faces[0].vertices[0].screen_x, 76.0f);  // 168 wide
  EXPECT_FLOAT_EQ(faces[8].vertices[3].screen_x, 244.0f);
  EXPECT_FLOAT_EQ(faces[0].vertices[0].screen_y, 193.0f - 26.0f);  // a line and the rating line
  EXPECT_FLOAT_EQ(faces[8].vertices[3].screen_y, 205.0f);
  EXPECT_EQ(faces[0].order_depth, 2);
  EXPECT_EQ(faces[9].order_depth, 1);
  EXPECT_FLOAT_EQ(faces[9].vertices[0].screen_y, 199.0f - 26.0f);
  EXPECT_FLOAT_EQ(faces[11].vertices[0].color[0], 0.75f * 0.75f);  // the rating line is dimmer
}

TEST_F(MenuPlayPanels, LongPiecesStartNewLinesButAreNotSplit) {
  qv::MessageReading reading;
  reading.pieces = {{std::string(30, 'M'), 255}, {"A", 255}};  // 30 M: 330 pixels
  const auto faces = faces_of([&] { menu_draw_reading_panel(reading, Language::English); });
  ASSERT_EQ(faces.size(), 9u + 31u);
  EXPECT_FLOAT_EQ(faces[0].vertices[0].screen_y, 193.0f - 30.0f);  // two lines
  EXPECT_FLOAT_EQ(faces[9].vertices[0].screen_y, 199.0f - 30.0f);
  EXPECT_FLOAT_EQ(faces[39].vertices[0].screen_y, 199.0f - 15.0f);
}

TEST_F(MenuPlayPanels, OnlyTheChosenChoiceIsBright) {
  qv::MessageReading reading;
  reading.choices = {"A", "B", "C"};
  reading.cursor = 1;
  const auto faces = faces_of([&] { menu_draw_reading_panel(reading, Language::English); });
  ASSERT_EQ(faces.size(), 9u + 3u * 4u);  // each choice: a box of three quads and a letter
  for (int choice = 0; choice < 3; ++choice) {
    const qv::DrawFace& letter = faces[9 + 4 * choice + 3];
    EXPECT_FLOAT_EQ(letter.vertices[0].color[0], 0.75f * (choice == 1 ? 1.0f : 0.6f)) << choice;
    EXPECT_FLOAT_EQ(letter.vertices[0].screen_y, 212.0f);
  }
  // Three boxes of 64 with 8 between them, centred: the first starts at 56 (drawn 4 further left).
  EXPECT_FLOAT_EQ(faces[9].vertices[0].screen_x, 52.0f);
  EXPECT_FLOAT_EQ(faces[13].vertices[0].screen_x, 124.0f);
}

TEST_F(MenuPlayPanels, ItemMenuGapsDifferByLanguage) {
  const std::vector<qv::MessageTextPiece> pieces = {{"A", 255}, {"___", 255}, {"B", 3}};
  const std::vector<MenuTextGlyph> english = menu_item_menu_spell(pieces, Language::English);
  ASSERT_GE(english.size(), 2u);
  EXPECT_EQ(english[0].advance, 11 + 24);
  const std::vector<MenuTextGlyph> japanese = menu_item_menu_spell(pieces, Language::Japanese);
  ASSERT_GE(japanese.size(), 3u);
  EXPECT_EQ(japanese[1].font, 0);
  EXPECT_EQ(japanese[1].code, 45);
  EXPECT_EQ(japanese[1].advance, 24);
  // Item 3's name row follows as glyphs of the menu atlas, 14 apart.
  const MenuGlyphRow& name = menu_resources().items[3];
  EXPECT_EQ(japanese[3].advance, 14);
  EXPECT_EQ(japanese[3].code, static_cast<std::int16_t>(name.codes[0]));
}
}  // namespace
