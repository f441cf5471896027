// tests/game/menus/menu_text_test.cpp: UTF-8 spelled into menu glyphs in both languages, measured, laid out
// as quads, and the fixed labels.
#include "src/game/menus/menu_text.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "src/game/session/game_language.h"
#include "src/game/menus/menu_resources.h"
#include "tests/support/host_state.h"
#include "tests/support/language_folders.h"
#include "tests/support/temp_dir.h"
#include "tests/support/world_builder.h"

namespace {
using qv::Language;

// Spells UTF-8 into menu glyphs, then measures them and turns them into quads, and checks the
// fixed labels, which are looked up in the current language. Glyph holds the four fields that the
// spelling cases compare; plain copies them out of the real glyphs. The fixture writes an English
// and a Japanese world once for the suite, and every test resets the module state before pointing
// both languages at them. Tests that depend on the current language set it themselves.
struct Glyph {
  int font, code, x_offset, advance;
};

std::vector<Glyph> plain(const std::vector<MenuTextGlyph>& glyphs) {
  std::vector<Glyph> out;
  for (const MenuTextGlyph& g : glyphs) out.push_back({g.font, g.code, g.x_offset, g.advance});
  return out;
}

// Comparing vectors of Glyph needs this operator.
bool operator==(const Glyph& a, const Glyph& b) {
  return a.font == b.font && a.code == b.code && a.x_offset == b.x_offset && a.advance == b.advance;
}

// Used by the test library to print a mismatch. Codes are shown in hex, as most are written below,
// and the stream goes back to decimal for the offsets.
std::ostream& operator<<(std::ostream& out, const Glyph& g) {
  return out << "{" << g.font << ", 0x" << std::hex << g.code << std::dec << ", " << g.x_offset << ", "
             << g.advance << "}";
}

// The two worlds are written once for all the suite's tests, which only read them.
class MenuText : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    dir = new qvtest::TempDir;
    qvtest::make_world_tree(*dir / "en", qvtest::TreeLanguage::English);
    qvtest::make_world_tree(*dir / "ja", qvtest::TreeLanguage::Japanese);
  }
  // Deleting the directory here removes the trees when the suite ends, without waiting for the
  // program to exit.
  static void TearDownTestSuite() {
    delete dir;
    dir = nullptr;
  }
  void SetUp() override {
    qvtest::reset_host_state();
    // The resets come before the worlds are put in place, since clearing the item module's state
    // also drops prepared menu resources.
    game_language_reset_module_state();
    item_reset_module_state();
    qvtest::use_written_menu_world(*dir / "en", Language::English);
    qvtest::use_written_menu_world(*dir / "ja", Language::Japanese);
  }
  void TearDown() override {
    qv::game_set_language(Language::Japanese);
    game_language_reset_module_state();
    item_reset_module_state();
    qvtest::forget_language_folders();
  }
  static inline qvtest::TempDir* dir = nullptr;
};

TEST_F(MenuText, SpellsWhatTheAtlasesCanShow) {
  struct Case {
    const char* text;
    Language language;
    std::vector<Glyph> glyphs;
  };
  const Language en = Language::English, ja = Language::Japanese;
  // A space makes no glyph but adds 5 to the advance of the one before it: A advances 11, and 21
  // before two spaces. Characters that the language's atlases lack are dropped, and broken UTF-8
  // bytes are skipped without losing the B after them. That B is in a literal of its own because a
  // hex escape takes in every hex digit that follows it.
  const Case cases[] = {
      {"HP 12/30",
       en,
       {{0, 3, 3, 9},
        {0, 320, 4, 14},
        {1, 1, 0, 7},
        {1, 2, 0, 7},
        {1, 11, 0, 7},
        {1, 3, 0, 7},
        {1, 0, 0, 7}}},
      // Lower case, as in mod names, is drawn as the capitals; in Japanese by the English graphics.
      {"Hello", en, {{0, 3, 3, 9}, {0, 312, 4, 8}, {0, 310, 4, 8}, {0, 310, 4, 8}, {0, 0, 3, 10}}},
      {"hello", ja, {{2, 3, 3, 9}, {2, 312, 4, 8}, {2, 310, 4, 8}, {2, 310, 4, 8}, {2, 0, 3, 10}}},
      {"z{}", en, {{0, 18, 3, 9}}},  // only a to z have capitals
      {"ガイド", ja, {{0, 0x1005, 0, 13}, {0, 0x01, 0, 13}, {0, 0x1013, 0, 13}}},
      {"パン", ja, {{0, 0x2019, 0, 13}, {0, 0x27, 0, 13}}},
      {"ぱ", ja, {{0, 0x2059, 0, 13}}},
      {"ワラーヴ", ja, {{0, 0x26, 0, 13}, {0, 0x28, 0, 13}, {0, 0x2D, 0, 13}, {0, 0x1002, 0, 13}}},
      {"よわんろ", ja, {{0, 0x65, 0, 13}, {0, 0x66, 0, 13}, {0, 0x67, 0, 13}, {0, 0x6C, 0, 13}}},
      {"ッを漢", ja, {}},
      {"ガ", en, {}},
      {" A  B", en, {{0, 220, 3, 21}, {0, 223, 4, 9}}},  // a leading space is dropped
      {"\xE3", ja, {}},                                  // a sequence cut off by the end
      {"A\x80", en, {{0, 220, 3, 11}}},                  // a stray continuation byte
      {"\xF8"
       "B\xC3",
       en,
       {{0, 223, 4, 9}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(plain(menu_spell(c.text, c.language)), c.glyphs);
  }
}

TEST_F(MenuText, WidthsCountAdvancesLessTheLastGap) {
  // A advances 11 and B 9; the gap of 2 after the last letter is taken off, which leaves 18.
  EXPECT_EQ(menu_text_width(menu_spell("AB", Language::English)), 18);
  EXPECT_EQ(menu_text_width(menu_spell("", Language::English)), 0);
  // A leading space has no glyph to widen, so the text is as empty as the one above.
  EXPECT_EQ(menu_text_width(menu_spell(" ", Language::English)), 0);
  EXPECT_EQ(menu_text_width(menu_spell("A ", Language::English)), 9 + 2 + 5 - 2);
}

TEST_F(MenuText, ItemNamesDrawJAndQAndUseSmallCapitals) {
  for (const Language language : {Language::English, Language::Japanese}) {
    SCOPED_TRACE(qv::language_code(language));
    qv::game_set_language(language);
    // J is put together from four pieces one pixel wide, all taken from the same atlas place, so
    // three letters give six glyphs: four for J and one each for A and R.
    const std::vector<MenuTextGlyph> jar = menu_spell_item_name("JAR", language);
    ASSERT_EQ(jar.size(), 6u);
    const int heights[4] = {2, 2, 3, 8}, tops[4] = {8, 9, 8, 2};
    for (int i = 0; i < 4; ++i) {
      EXPECT_EQ(jar[i].font, 3);
      EXPECT_EQ(jar[i].u, 202);
      EXPECT_EQ(jar[i].v, 38);
      EXPECT_EQ(jar[i].width, 1);
      EXPECT_EQ(jar[i].height, heights[i]);
      EXPECT_EQ(jar[i].y_offset, tops[i]);
      // The pieces advance 1 + 1 + 1 + 2 = 5, the last one including the gap before the next
      // letter.
      EXPECT_EQ(jar[i].advance, i < 3 ? 1 : 2);
    }
    EXPECT_EQ(jar[4].u, 187);
    EXPECT_EQ(jar[4].advance, 6);
    EXPECT_EQ(jar[5].u, 193);
    const std::vector<MenuTextQuad> quads = menu_text_quads(jar);
    ASSERT_EQ(quads.size(), 6u);
    EXPECT_EQ(quads[4].x, 5);  // the A starts 5 pixels after the J's first column
    EXPECT_EQ(quads[4].height, 12);
    EXPECT_EQ(menu_spell_item_name("Q", language).size(), 9u);  // five columns, runs split by gaps
    // A mod item's name in lower case is drawn in the same small capitals.
    const std::vector<MenuTextQuad> lower = menu_text_quads(menu_spell_item_name("jar", language));
    ASSERT_EQ(lower.size(), quads.size());
    for (std::size_t i = 0; i < quads.size(); ++i) {
      EXPECT_EQ(lower[i].x, quads[i].x);
      EXPECT_EQ(lower[i].u, quads[i].u);
      EXPECT_EQ(lower[i].v, quads[i].v);
    }
  }
}

TEST_F(MenuText, QuadsPlaceDigitsLowerAndAddTheMarks) {
  qv::game_set_language(Language::Japanese);
  const std::vector<MenuTextQuad> quads = menu_text_quads(menu_spell("ガパ1", Language::Japanese));
  const QvMenuAssets& assets = menu_resources().assets;
  // Each of the two kana gives its cell and a mark, and the digit gives one quad: 2 + 2 + 1.
  ASSERT_EQ(quads.size(), 5u);
  EXPECT_EQ(quads[0].u, 5 * 14);
  EXPECT_EQ(quads[1].u, 196);  // voiced mark over the same cell
  EXPECT_EQ(quads[1].v, 24);
  EXPECT_EQ(quads[1].x, quads[0].x);
  // The low four bits of the code are the column and the next four the row: 0x19 is column 9, row
  // 1, so u 126 and v 12.
  EXPECT_EQ(quads[2].u, (0x19 & 15) * 14);
  EXPECT_EQ(quads[2].v, (0x19 >> 4) * 12);
  EXPECT_EQ(quads[3].u, 210);  // semi-voiced mark
  EXPECT_EQ(quads[2].x, 13);
  // The marks add no width: the digit follows two kana of 13 pixels each.
  EXPECT_EQ(quads[4].x, 26);
  // Digits come from the number atlas, whose rows are 11 high, and sit one pixel lower than the
  // letters.
  EXPECT_EQ(quads[4].y, 1);
  EXPECT_EQ(quads[4].u, assets.number_atlas.u);
  EXPECT_EQ(quads[4].v, 11);
  EXPECT_EQ(quads[4].width, assets.number_atlas.width);
}

TEST_F(MenuText, LabelsFollowTheTextLanguage) {
  qv::game_set_language(Language::Japanese);
  MenuGlyphRow yes = menu_label(MenuLabel::Yes);
  EXPECT_EQ(yes.codes[0], 0x59);
  EXPECT_EQ(yes.codes[1], 0x41);
  EXPECT_EQ(yes.codes[2], QV_MENU_GLYPH_END);
  EXPECT_EQ(menu_label(MenuLabel::LanguageName).codes[3], 0x1049);
  qv::game_set_language(Language::English);
  yes = menu_label(MenuLabel::Yes);
  // The same label gives other codes once the language changes, so a row fetched earlier must be
  // fetched again.
  EXPECT_EQ(yes.codes[0], 0x0);
  EXPECT_EQ(yes.codes[1], 0x6);
  const MenuGlyphRow language = menu_label(MenuLabel::Language);
  EXPECT_EQ(language.codes[7], 0x138);  // eight codes: no end marker needed
  EXPECT_EQ(menu_label(MenuLabel::LanguageUnavailable).codes[6], 0xDC);
  // Values out of range on either side give a row that ends at once. The loop below checks that no
  // real label does so in either language.
  EXPECT_EQ(menu_label(static_cast<MenuLabel>(33)).codes[0], QV_MENU_GLYPH_END);
  EXPECT_EQ(menu_label(static_cast<MenuLabel>(-1)).codes[0], QV_MENU_GLYPH_END);
  for (int label = 0; label < QV_MENU_LABEL_COUNT; ++label) {
    for (const Language l : {Language::English, Language::Japanese}) {
      qv::game_set_language(l);
      EXPECT_NE(menu_label(static_cast<MenuLabel>(label)).codes[0], QV_MENU_GLYPH_END) << label;
    }
  }
}
}  // namespace
