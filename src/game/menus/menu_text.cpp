// src/game/menus/menu_text.cpp: menu text spelled from UTF-8 into the menu atlases' glyphs, measured and
// drawn, and the fixed labels of the prompts, statistics and settings window.
#include "src/game/menus/menu_text.h"

#include <string>

#include "src/game/session/game_language.h"
#include "src/game/menus/menu_runtime.h"

namespace {
// Turns UTF-8 text into a run of glyph records, each with an atlas and a pen advance, which can
// then be measured, laid out as quads and drawn. Text is decoded to code points, a to z become
// capitals, and one of two spellers appends the glyphs: one takes capitals from a table of atlas
// cells, the other from small rectangles of the Latin font. A space makes no glyph but widens the
// advance of the one before it, so measuring and layout work from the advances. Fixed labels take
// a separate path, through tables of ready glyph codes chosen by label number and text language.
constexpr std::int16_t BLANK_CELL = 255;
// The mark bits lie above bit 11, while layout reads the base cell from bits 0 to 11, so adding a
// mark leaves the base cell unchanged.
constexpr std::int16_t VOICED = 0x1000;
constexpr std::int16_t SEMI_VOICED = 0x2000;

struct Capital {
  std::int16_t code, x_offset, ink_width;
};
// Indexed by letter minus A, so the order is the alphabet. The ink width sets the advance: A has 9
// pixels of ink and moves the pen 11.
constexpr Capital english_capitals[26] = {
    {220, 3, 9}, {223, 4, 7}, {309, 3, 8}, {11, 4, 7}, {312, 4, 6}, {2, 4, 6},  {326, 3, 8},
    {3, 3, 7},   {4, 6, 2},   {5, 3, 6},   {6, 3, 7},  {310, 4, 6}, {10, 2, 9}, {80, 3, 7},
    {0, 3, 8},   {320, 4, 7}, {41, 3, 8},  {44, 3, 8}, {308, 4, 7}, {16, 3, 10}, {17, 3, 7},
    {311, 2, 9}, {8, 0, 13},  {201, 3, 7}, {47, 3, 8}, {18, 3, 7},
};

struct LittleLetter {
  std::int16_t u, v, width;
};
// Also in alphabet order. The zero entries at 9 and 16 hold the places of J and Q, which are drawn
// from the bitmaps below and must be caught before this table is read.
constexpr LittleLetter little_letters[26] = {
    {187, 12, 5}, {1, 108, 4},  {169, 108, 4}, {71, 60, 4},  {23, 120, 4},  {197, 36, 4}, {1, 72, 5},
    {112, 108, 4}, {202, 36, 1}, {0, 0, 0},    {115, 120, 5}, {122, 108, 3}, {56, 72, 5},  {17, 120, 5},
    {206, 12, 5}, {0, 36, 4},   {0, 0, 0},     {193, 12, 5}, {1, 120, 4},   {28, 36, 5},  {76, 60, 4},
    {127, 48, 5}, {141, 108, 7}, {100, 84, 6}, {126, 120, 5}, {53, 240, 3},
};

struct DrawnLetter {
  char32_t letter;
  const char* rows[9];
};
// The rows of one letter must have equal length, because the column count is taken from the first.
// The first column needs some ink, or its pixel of advance would go to the glyph before the
// letter.
constexpr DrawnLetter drawn_little_letters[2] = {
    {U'J', {"...#", "...#", "...#", "...#", "...#", "...#", "#.##", "####", ".##."}},
    {U'Q', {".##..", ".###.", "##.##", "#...#", "#...#", "#...#", "##.##", ".###.", "...##"}},
};

// The position in this string is the glyph code, so the characters follow the atlas and not the
// usual kana order: ワ and ン, at 38 and 39, stand before ラ at 40. Moving a character changes the
// cell it is drawn from.
constexpr std::u32string_view katakana =
    U"アイウエオカキクケコサシスセソタチツテトナニヌネノハヒフヘホマミムメモヤユヨワンラリルレロー";
constexpr std::u32string_view hiragana =
    U"あいうえおかきくけこさしすせそたちつてとなにぬねのはひふへほまみむめもやゆよわんらりるれろ";
// Paired by position with the base string below: が at 0 goes with か at 0, and ヴ at the end with ウ.
// Both strings must stay equally long, and each base must occur in one of the two plain kana
// strings.
constexpr std::u32string_view voiced_kana = U"がぎぐげござじずぜぞだぢづでどばびぶべぼガギグゲゴザジズゼゾダヂヅデドバビブベボヴ";
constexpr std::u32string_view voiced_base = U"かきくけこさしすせそたちつてとはひふへほカキクケコサシスセソタチツテトハヒフヘホウ";
constexpr std::u32string_view semi_voiced_kana = U"ぱぴぷぺぽパピプペポ";
constexpr std::u32string_view semi_voiced_base = U"はひふへほハヒフヘホ";

constexpr int LABEL_CODES = 8;
struct LabelRow {
  std::int16_t japanese[LABEL_CODES];
  std::int16_t english[LABEL_CODES];
};
constexpr std::int16_t E = -1;
// Rows are indexed by the numeric value of MenuLabel, so a new label needs its row at the same
// position. A row ends at E or after eight codes; the English row for Language uses all eight and
// has no E.
constexpr LabelRow label_rows[QV_MENU_LABEL_COUNT] = {
    {{0x53, 0x6A, E}, {0x0, 0x6, E}},
    {{0x63, 0x61, 0x6A, E}, {0x50, 0x0, E}},
    {{0x59, 0x41, E}, {0x0, 0x6, E}},
    {{0x41, 0x41, 0x43, E}, {0x50, 0x0, E}},
    {{0x72, 0x42, E}, {0x0, 0x6, E}},
    {{0x75, 0x52, 0x6A, E}, {0x0, 0x6, E}},
    {{0x74, 0x42, E}, {0x0, 0x6, E}},
    {{0x73, 0x6A, E}, {0x0, 0x6, E}},
    {{0x70, 0x71, E}, {0x0, 0x6, E}},
    {{0x59, 0x104C, 0x4C, E}, {0xFF, 0x414E, 0x414F, E}},
    {{0x2B, 0x101C, 0x2A, E}, {0x2B, 0x1C, 0xFF, E}},
    {{0x2B, 0x101C, 0x2A, E}, {0x2B, 0x1C, 0x2A, E}},
    {{0x1009, 0x2D, 0x2A, 0x1013, E}, {0x36, 0x37, 0xFF, 0xFF, E}},
    {{0x1009, 0x2D, 0x2A, 0x1013, E}, {0x36, 0x37, 0x2A, 0xFF, E}},
    {{0x1009, 0x2D, 0x2A, 0x1013, E}, {0x9, 0x2D, 0x2A, 0xFF, E}},
    {{0x8C, 0x8B, E}, {0x8C, 0xFF, E}},
    {{0x78, 0x8B, E}, {0x78, 0xFF, E}},
    {{0xCE, 0xCF, 0x89, 0x8A, 0x8B, E}, {0xCE, 0xCF, 0x89, 0x8A, 0xFF, E}},
    {{0xCE, 0xCF, 0x7A, 0xD0, 0x8B, E}, {0xCE, 0xCF, 0x7A, 0xD0, 0xFF, E}},
    {{0x89, 0x8A, 0x8B, E}, {0x89, 0x8A, 0xFF, E}},
    {{0x7A, 0xD0, 0x8B, E}, {0x7A, 0xD0, 0xFF, E}},
    {{0xFF, 0xD1, 0x6A, E}, {0xFF, 0xD2, 0x51, E}},
    {{0xFF, 0xD2, 0x51, E}, {0xFF, 0xD1, 0x6A, E}},
    {{0xFF, 0xBF, 0x58, 0x78, 0x79, E}, {0xFF, 0xBF, 0xFF, 0xFF, 0x78, 0x79, E}},
    {{0xFF, 0xD4, 0x58, 0x78, 0x79, E}, {0xFF, 0xD4, 0xFF, 0xFF, 0x78, 0x79, E}},
    {{0xFF, 0x88, E}, {0xFF, 0x414C, 0x414D, E}},
    {{0xFF, 0x78, 0x58, 0x78, 0x79, E}, {0xFF, 0x4144, 0xFF, 0xFF, 0x78, 0x79, E}},
    {{0xC9, E}, {0x4143, E}},
    {{0xC7, E}, {0x4144, E}},
    {{0xC8, E}, {0x4143, E}},
    {{0x1048, 0x67, 0x1049, E}, {0x136, 0xDC, 0x50, 0x146, 0x11, 0xDC, 0x146, 0x138}},
    {{0x55, 0x5D, 0x67, 0x1049, E}, {0x138, 0x50, 0x146, 0x136, 0x4, 0x134, 0x3, E}},
    {{0x51, 0x45, 0x43, 0x5E, 0x4D, 0x67, E}, {0x50, 0x0, 0xFF, 0xB, 0xDC, 0x10, 0xDC, E}},
};

// The lead byte gives the number of following bytes and the top bits of the value, then each
// following byte adds six bits. For か, bytes E3 81 8B, the value goes 3, 0xC1, 0x304B.
std::u32string decode_utf8(std::string_view text) {
  std::u32string out;
  // A code point takes at least one byte, so the byte count is enough room for the whole result.
  out.reserve(text.size());
  std::size_t i = 0;
  while (i < text.size()) {
    const auto lead = static_cast<std::uint8_t>(text[i]);
    int extra = -1;
    char32_t value = 0;
    if (lead < 0x80) extra = 0, value = lead;
    else if (lead >= 0xC0 && lead <= 0xDF) extra = 1, value = lead & 0x1F;
    else if (lead >= 0xE0 && lead <= 0xEF) extra = 2, value = lead & 0x0F;
    else if (lead >= 0xF0 && lead <= 0xF7) extra = 3, value = lead & 0x07;
    // A lead byte of 0x80 to 0xBF or above 0xF7 leaves extra at -1. The end test comes before the
    // loop that reads the following bytes, which would otherwise run past the text.
    if (extra < 0 || (extra > 0 && i + static_cast<std::size_t>(extra) >= text.size())) {
      ++i;  // a stray byte, or a sequence cut off by the end: skipped alone
      continue;
    }
    for (int k = 1; k <= extra; ++k) value = (value << 6) | (static_cast<std::uint8_t>(text[i + k]) & 0x3F);
    out.push_back(value);
    i += static_cast<std::size_t>(extra) + 1;
  }
  return out;
}

// On an empty run this does nothing, so spaces at the start of a fresh run take no room.
void widen_last(std::vector<MenuTextGlyph>& glyphs, int pixels) {
  if (!glyphs.empty()) glyphs.back().advance = static_cast<std::int16_t>(glyphs.back().advance + pixels);
}

void append(std::vector<MenuTextGlyph>& glyphs, const MenuTextGlyph& glyph) {
  // A blank cell would add an invisible quad, so its advance goes to the glyph before it. Font 3
  // is exempt because its glyphs are found by rectangle and not by code.
  if (glyph.code == BLANK_CELL && glyph.font != 3) {
    widen_last(glyphs, glyph.advance);
    return;
  }
  glyphs.push_back(glyph);
}

MenuTextGlyph glyph_of(std::uint8_t font, std::int16_t code, std::int16_t x_offset, std::int16_t advance) {
  MenuTextGlyph g{};
  g.font = font;
  g.code = code;
  g.x_offset = x_offset;
  g.advance = advance;
  return g;
}

// Spaces, digits, the slash and kana; false for what the caller spells itself (capitals).
bool spell_common(std::vector<MenuTextGlyph>& glyphs, char32_t c, qv::Language language) {
  if (c == U' ') {
    widen_last(glyphs, 5);
  } else if (c >= U'0' && c <= U'9') {
    append(glyphs, glyph_of(1, static_cast<std::int16_t>(c - U'0'), 0, 7));
  } else if (c == U'/') {
    // Code 11 puts the slash at 11 times 11, so v 121 in the number atlas, after the digits.
    append(glyphs, glyph_of(1, 11, 0, 7));
  } else if (c >= U'A' && c <= U'Z') {
    // This test stands before the language test, so capitals reach the caller in every language.
    return false;
  } else if (language != qv::Language::English) {
    if (const auto code = kana_code(c)) append(glyphs, glyph_of(0, *code, 0, 13));
  }
  return true;
}

// Expects lower-case letters to have been raised already. English takes capitals from the menu
// glyph atlas; other languages take the same codes from the Latin font, and drop the letter when
// that font is absent.
void spell_one(std::vector<MenuTextGlyph>& glyphs, char32_t c, qv::Language language) {
  if (spell_common(glyphs, c, language)) return;
  const Capital& capital = english_capitals[c - U'A'];
  const auto advance = static_cast<std::int16_t>(capital.ink_width + 2);
  if (language == qv::Language::English) {
    append(glyphs, glyph_of(0, capital.code, capital.x_offset, advance));
  } else if (menu_latin_font() != nullptr) {
    append(glyphs, glyph_of(2, capital.code, capital.x_offset, advance));
  }
}

// Builds the letter from one-pixel-wide quads, one for each vertical run of ink. Runs in a column
// have no advance and so share a pen position; the pen moves one pixel after the column. Column 1
// of Q has two runs, rows 0 to 2 and 6 to 7, giving quads of height 3 and 2 at y offsets 2 and 8.
void spell_drawn_letter(std::vector<MenuTextGlyph>& glyphs, const DrawnLetter& letter) {
  const int columns = static_cast<int>(std::string_view(letter.rows[0]).size());
  for (int column = 0; column < columns; ++column) {
    int row = 0;
    while (row < 9) {
      if (letter.rows[row][column] != '#') {
        ++row;
        continue;
      }
      int end = row;
      while (end < 9 && letter.rows[end][column] == '#') ++end;
      MenuTextGlyph g{};
      g.font = 3;
      // A quad samples as many texels as it is tall. The tallest run, eight rows in J, reads v 38
      // to 45, which stays inside the I's rectangle of v 36 to 47.
      g.u = 202;
      g.v = 38;  // a solid texel of the small I's stroke
      g.width = 1;
      g.height = static_cast<std::int16_t>(end - row);
      g.y_offset = static_cast<std::int16_t>(row + 2);
      glyphs.push_back(g);
      row = end;
    }
    widen_last(glyphs, 1);
  }
  // One more pixel is the gap to the next letter, matching the width plus one of the table
  // letters: J advances 5 and Q 6.
  widen_last(glyphs, 1);
}

void spell_one_little(std::vector<MenuTextGlyph>& glyphs, char32_t c, qv::Language language) {
  if (spell_common(glyphs, c, language)) return;
  // The small capitals exist only in the Latin font, so without it they are dropped in English
  // too, while digits and kana are still spelled.
  if (menu_latin_font() == nullptr) return;
  for (const DrawnLetter& letter : drawn_little_letters) {
    if (letter.letter == c) {
      spell_drawn_letter(glyphs, letter);
      return;
    }
  }
  const LittleLetter& little = little_letters[c - U'A'];
  MenuTextGlyph g{};
  g.font = 3;
  g.u = little.u;
  g.v = little.v;
  g.width = little.width;
  g.height = 12;
  g.advance = static_cast<std::int16_t>(little.width + 1);
  glyphs.push_back(g);
}

// The font has capitals only: the lower-case letters of texts from outside the game (mod names and
// mod menu rows) are drawn as their capitals rather than dropped.
char32_t capital_of(char32_t c) { return c >= U'a' && c <= U'z' ? c - U'a' + U'A' : c; }

void add_quad(std::vector<MenuTextQuad>& out, const qv::FaceMaterial& material, int x, int y, int w, int h,
              int u, int v) {
  out.push_back(MenuTextQuad{material, x, y, w, h, u, v});
}
}  // namespace

// Plain kana return their position, with hiragana starting at 0x40. Marked kana look up their base
// by one nested call and add the mark bit: が finds か at 0x45 and gives 0x1045, パ finds ハ at 0x19
// and gives 0x2019.
std::optional<std::int16_t> kana_code(char32_t c) {
  if (const std::size_t at = katakana.find(c); at != std::u32string_view::npos) {
    return static_cast<std::int16_t>(at);
  }
  if (const std::size_t at = hiragana.find(c); at != std::u32string_view::npos) {
    return static_cast<std::int16_t>(0x40 + at);
  }
  if (const std::size_t at = voiced_kana.find(c); at != std::u32string_view::npos) {
    return static_cast<std::int16_t>(*kana_code(voiced_base[at]) | VOICED);
  }
  if (const std::size_t at = semi_voiced_kana.find(c); at != std::u32string_view::npos) {
    return static_cast<std::int16_t>(*kana_code(semi_voiced_base[at]) | SEMI_VOICED);
  }
  return std::nullopt;
}

// Appends to whatever the run already holds, so a space at the start of the text widens the last
// glyph of the earlier part.
void menu_spell_onto(std::vector<MenuTextGlyph>& glyphs, std::string_view text, qv::Language language) {
  for (const char32_t c : decode_utf8(text)) spell_one(glyphs, capital_of(c), language);
}

std::vector<MenuTextGlyph> menu_spell(std::string_view text, qv::Language language) {
  std::vector<MenuTextGlyph> glyphs;
  menu_spell_onto(glyphs, text, language);
  return glyphs;
}

void menu_spell_item_name_onto(std::vector<MenuTextGlyph>& glyphs, std::string_view text,
                               qv::Language language) {
  for (const char32_t c : decode_utf8(text)) spell_one_little(glyphs, capital_of(c), language);
}

std::vector<MenuTextGlyph> menu_spell_item_name(std::string_view text, qv::Language language) {
  std::vector<MenuTextGlyph> glyphs;
  menu_spell_item_name_onto(glyphs, text, language);
  return glyphs;
}

std::int32_t menu_text_width(std::span<const MenuTextGlyph> glyphs) {
  if (glyphs.empty()) return 0;
  std::int32_t width = 0;
  for (const MenuTextGlyph& g : glyphs) width += g.advance;
  // Capitals advance by their ink plus 2, so the last gap is taken off: A and B advance 11 and 9,
  // and the width is 18.
  return width - 2;
}

// Walks the run with a pen that starts at 0. A glyph whose atlas is absent gives no quad but still
// moves the pen, so the layout agrees with the measured width.
std::vector<MenuTextQuad> menu_text_quads(std::span<const MenuTextGlyph> glyphs) {
  std::vector<MenuTextQuad> out;
  const MenuSpriteDef* latin = menu_latin_font();
  const QvMenuAssets* assets = nullptr;
  int pen = 0;
  for (const MenuTextGlyph& g : glyphs) {
    const MenuSpriteDef* atlas = nullptr;
    if (g.font == 2 || g.font == 3) {
      atlas = latin;
    } else {
      if (assets == nullptr) assets = &menu_resources().assets;
      atlas = g.font == 1 ? &assets->number_atlas : &assets->glyph_atlas;
    }
    if (atlas != nullptr) {
      // Cells have empty columns left of the ink. Shifting the quad left by that amount puts the
      // ink at the pen, so a run starting with A has its first quad at x -3.
      const int x = pen - g.x_offset;
      const int y = g.y_offset + (g.font == 1 ? 1 : 0);
      if (g.font == 3) {
        add_quad(out, atlas->material, x, y, g.width, g.height, g.u, g.v);
      } else if (g.font == 1) {
        add_quad(out, atlas->material, x, y, atlas->width, atlas->height, atlas->u, g.code * 11);
      } else {
        // The low four bits choose a column 14 wide and the next eight a row 12 high. Code 0x1045
        // gives u 70 and v 48; the mask of 255 removes the mark bits.
        add_quad(out, atlas->material, x, y, atlas->width, atlas->height, (g.code & 15) * 14,
                 ((g.code >> 4) & 255) * 12);
        // The mark is a cell of its own, laid as a second quad over the base at the same place, so
        // one marked kana yields two quads and one advance.
        if ((g.code & VOICED) != 0) add_quad(out, atlas->material, x, y, atlas->width, atlas->height, 196, 24);
        if ((g.code & SEMI_VOICED) != 0) {
          add_quad(out, atlas->material, x, y, atlas->width, atlas->height, 210, 24);
        }
      }
    }
    pen += g.advance;
  }
  return out;
}

void menu_draw_text(std::span<const MenuTextGlyph> glyphs, MenuPoint origin, float brightness,
                    std::int32_t order_depth) {
  const float level = 0.75f * brightness;
  const float color[3] = {level, level, level};
  for (const MenuTextQuad& q : menu_text_quads(glyphs)) {
    const auto x0 = static_cast<std::int16_t>(origin.x + q.x);
    const auto y0 = static_cast<std::int16_t>(origin.y + q.y);
    // The texture rectangle has the same size as the screen rectangle, so glyphs are drawn at one
    // texel to a pixel.
    menu_textured_quad(q.material, x0, y0, static_cast<std::int16_t>(x0 + q.width),
                       static_cast<std::int16_t>(y0 + q.height), q.u, q.v, q.u + q.width, q.v + q.height, color,
                       false, order_depth);
  }
}

MenuGlyphRow menu_label(MenuLabel label) {
  MenuGlyphRow row{};
  // The whole row is set to the end code first, so an unknown label returns empty and a short
  // label is already terminated.
  for (std::int16_t& code : row.codes) code = QV_MENU_GLYPH_END;
  const auto index = static_cast<std::int32_t>(label);
  if (index < 0 || index >= QV_MENU_LABEL_COUNT) return row;
  const LabelRow& source = label_rows[index];
  const std::int16_t* codes = game_text_language() == qv::Language::English ? source.english : source.japanese;
  for (int i = 0; i < LABEL_CODES && codes[i] != E; ++i) row.codes[i] = static_cast<std::int16_t>(codes[i]);
  return row;
}
