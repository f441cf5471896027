// tests/support/menu_font.cpp: the synthetic world's menu pictures, drawn from a small bitmap font
// of its own: the glyph atlas (capitals, little capitals, kana by their readings, digits), the
// digit column, and the window frames, boxes, list tiles and cursor, with the sprite records that
// place them.
#include "tests/support/menu_font.h"

#include <cstring>
#include <stdexcept>

#include "tests/support/chunk_builder.h"

namespace qvtest {
namespace {
// The font: seven rows per glyph, top to bottom, "#" for ink; letters are as wide as the game's
// little capitals, digits five pixels.
struct FontGlyph {
  char32_t character;
  const char* rows[7];
};
constexpr FontGlyph FONT[] = {
    {U'A', {".###.", "#...#", "#...#", "#####", "#...#", "#...#", "#...#"}},
    {U'B', {"###.", "#..#", "#..#", "###.", "#..#", "#..#", "###."}},
    {U'C', {".###", "#...", "#...", "#...", "#...", "#...", ".###"}},
    {U'D', {"###.", "#..#", "#..#", "#..#", "#..#", "#..#", "###."}},
    {U'E', {"####", "#...", "#...", "###.", "#...", "#...", "####"}},
    {U'F', {"####", "#...", "#...", "###.", "#...", "#...", "#..."}},
    {U'G', {".###.", "#....", "#....", "#.###", "#...#", "#...#", ".###."}},
    {U'H', {"#..#", "#..#", "#..#", "####", "#..#", "#..#", "#..#"}},
    {U'I', {"#", "#", "#", "#", "#", "#", "#"}},
    {U'J', {"...#", "...#", "...#", "...#", "...#", "#..#", ".##."}},
    {U'K', {"#...#", "#..#.", "#.#..", "##...", "#.#..", "#..#.", "#...#"}},
    {U'L', {"#..", "#..", "#..", "#..", "#..", "#..", "###"}},
    {U'M', {"#...#", "##.##", "#.#.#", "#.#.#", "#...#", "#...#", "#...#"}},
    {U'N', {"#...#", "##..#", "#.#.#", "#..##", "#...#", "#...#", "#...#"}},
    {U'O', {".###.", "#...#", "#...#", "#...#", "#...#", "#...#", ".###."}},
    {U'P', {"###.", "#..#", "#..#", "###.", "#...", "#...", "#..."}},
    {U'Q', {".###.", "#...#", "#...#", "#...#", "#.#.#", "#..#.", ".##.#"}},
    {U'R', {"####.", "#...#", "#...#", "####.", "#.#..", "#..#.", "#...#"}},
    {U'S', {".###", "#...", "#...", ".##.", "...#", "...#", "###."}},
    {U'T', {"#####", "..#..", "..#..", "..#..", "..#..", "..#..", "..#.."}},
    {U'U', {"#..#", "#..#", "#..#", "#..#", "#..#", "#..#", ".##."}},
    {U'V', {"#...#", "#...#", "#...#", "#...#", ".#.#.", ".#.#.", "..#.."}},
    {U'W', {"#.....#", "#.....#", "#..#..#", "#..#..#", "#..#..#", "#.#.#.#", ".#...#."}},
    {U'X', {"#...#", "#...#", ".#.#.", "..#..", ".#.#.", "#...#", "#...#"}},
    {U'Y', {"#...#", "#...#", ".#.#.", "..#..", "..#..", "..#..", "..#.."}},
    {U'Z', {"###", "..#", "..#", ".#.", "#..", "#..", "###"}},
    {U'0', {".###.", "#...#", "#..##", "#.#.#", "##..#", "#...#", ".###."}},
    {U'1', {"..#..", ".##..", "..#..", "..#..", "..#..", "..#..", ".###."}},
    {U'2', {".###.", "#...#", "....#", "...#.", "..#..", ".#...", "#####"}},
    {U'3', {"####.", "....#", "....#", ".###.", "....#", "....#", "####."}},
    {U'4', {"...#.", "..##.", ".#.#.", "#..#.", "#####", "...#.", "...#."}},
    {U'5', {"#####", "#....", "####.", "....#", "....#", "#...#", ".###."}},
    {U'6', {".###.", "#....", "#....", "####.", "#...#", "#...#", ".###."}},
    {U'7', {"#####", "....#", "...#.", "..#..", "..#..", "..#..", "..#.."}},
    {U'8', {".###.", "#...#", "#...#", ".###.", "#...#", "#...#", ".###."}},
    {U'9', {".###.", "#...#", "#...#", ".####", "....#", "....#", ".###."}},
    {U'/', {"....#", "....#", "...#.", "..#..", ".#...", "#....", "#...."}},
    {U'-', {"...", "...", "...", "###", "...", "...", "..."}},
};

const FontGlyph& glyph_of(char32_t c) {
  for (const FontGlyph& g : FONT) {
    if (g.character == c) return g;
  }
  throw std::invalid_argument("the menu font has no such glyph");
}

int width_of(const FontGlyph& g) { return static_cast<int>(std::strlen(g.rows[0])); }

// The game's English capitals: their cell in the glyph atlas, where the ink starts in it and how
// wide it is.
struct Capital {
  std::uint16_t code;
  int x_offset, ink_width;
};
constexpr Capital CAPITALS[26] = {
    {220, 3, 9}, {223, 4, 7}, {309, 3, 8}, {11, 4, 7}, {312, 4, 6}, {2, 4, 6},   {326, 3, 8},
    {3, 3, 7},   {4, 6, 2},   {5, 3, 6},   {6, 3, 7},  {310, 4, 6}, {10, 2, 9},  {80, 3, 7},
    {0, 3, 8},   {320, 4, 7}, {41, 3, 8},  {44, 3, 8}, {308, 4, 7}, {16, 3, 10}, {17, 3, 7},
    {311, 2, 9}, {8, 0, 13},  {201, 3, 7}, {47, 3, 8}, {18, 3, 7},
};

// The little capitals of item names, where the game takes them from the English atlas (J and Q are
// drawn by the game itself from the little I's stroke).
struct Little {
  int u, v, width;
};
constexpr Little LITTLE[26] = {
    {187, 12, 5},  {1, 108, 4},   {169, 108, 4}, {71, 60, 4},  {23, 120, 4},  {197, 36, 4},
    {1, 72, 5},    {112, 108, 4}, {202, 36, 1},  {0, 0, 0},    {115, 120, 5}, {122, 108, 3},
    {56, 72, 5},   {17, 120, 5},  {206, 12, 5},  {0, 36, 4},   {0, 0, 0},     {193, 12, 5},
    {1, 120, 4},   {28, 36, 5},   {76, 60, 4},   {127, 48, 5}, {141, 108, 7}, {100, 84, 6},
    {126, 120, 5}, {53, 240, 3},
};

// Kana in the atlas's order (katakana 0x00 onwards, hiragana 0x40 onwards), each cell showing its
// reading.
constexpr std::u32string_view KATAKANA =
    U"アイウエオカキクケコサシスセソタチツテトナニヌネノハヒフヘホマミムメモヤユヨワンラリルレロー";
constexpr std::u32string_view HIRAGANA =
    U"あいうえおかきくけこさしすせそたちつてとなにぬねのはひふへほまみむめもやゆよわんらりるれろ";
constexpr const char* READINGS[46] = {
    "A",  "I",  "U",  "E",  "O",  "KA", "KI", "KU", "KE", "KO", "SA", "SI", "SU", "SE", "SO", "TA",
    "TI", "TU", "TE", "TO", "NA", "NI", "NU", "NE", "NO", "HA", "HI", "HU", "HE", "HO", "MA", "MI",
    "MU", "ME", "MO", "YA", "YU", "YO", "WA", "N",  "RA", "RI", "RU", "RE", "RO", "-",
};
constexpr std::u32string_view VOICED =
    U"がぎぐげござじずぜぞだぢづでどばびぶべぼガギグゲゴザジズゼゾダヂヅデドバビブベボヴ";
constexpr std::u32string_view VOICED_BASE =
    U"かきくけこさしすせそたちつてとはひふへほカキクケコサシスセソタチツテトハヒフヘホウ";
constexpr std::u32string_view SEMI_VOICED = U"ぱぴぷぺぽパピプペポ";
constexpr std::u32string_view SEMI_VOICED_BASE = U"はひふへほハヒフヘホ";
constexpr std::uint16_t VOICED_MARK = 0x2E, SEMI_VOICED_MARK = 0x2F, BLANK = 0xFF;
// Digits and the dash of the windows' own texts, in a row of cells neither language uses.
constexpr std::uint16_t DIGIT_CELLS = 0x100, DASH_CELL = 0x10A;

struct Rect {
  int u, v, width, height;
};
constexpr Rect GLYPH_CELL{0, 0, 14, 12};
constexpr Rect DIGIT_COLUMN{232, 0, 7, 11};
constexpr Rect BACKDROP{0, 0, 71, 104};
constexpr Rect ROW_BOX{0, 104, 144, 16}, ROW_CONFIRMED{0, 120, 144, 16};
constexpr Rect OPTION_BOX{144, 104, 48, 16}, OPTION_HIGHLIGHT{144, 120, 48, 16};
constexpr Rect CURSOR{192, 104, 14, 14};
static_assert(ROW_BOX.height == MENU_WINDOW_ROW_PITCH, "a window's row boxes touch");
constexpr Rect LIST_TILES[4] = {
    {0, 136, 130, 3}, {0, 139, 130, 12}, {0, 151, 130, 3}, {0, 154, 130, 12}};

// Colour table entries: 0 is see-through; fills are semi-transparent, frames, text and cursor not.
enum Ink : std::uint8_t {
  CLEAR,
  FRAME,
  ROW_FILL,
  CONFIRMED_FILL,
  OPTION_FILL,
  HIGHLIGHT_FILL,
  CURSOR_INK,
  LIST_CURSOR_FILL,
  BACKDROP_FILL
};
constexpr std::uint8_t TEXT_INK = 1;

// A 4-bit page of 256 by 256 texels. Each drawing claims its rectangle first: two that overlap are
// a fault of the layout, as one would show in the other's quads.
class Page {
 public:
  Page() : m_texels(256 * 256, 0), m_claimed(256 * 256, 0) {}

  bool free(const Rect& r) const {
    for (int v = r.v; v < r.v + r.height; ++v)
      for (int u = r.u; u < r.u + r.width; ++u)
        if (m_claimed[at(u, v)] != 0) return false;
    return true;
  }
  void claim(const Rect& r) {
    if (r.u < 0 || r.v < 0 || r.u + r.width > 256 || r.v + r.height > 256 || !free(r)) {
      throw std::logic_error("menu pictures overlap or leave their page");
    }
    for (int v = r.v; v < r.v + r.height; ++v)
      for (int u = r.u; u < r.u + r.width; ++u) m_claimed[at(u, v)] = 1;
  }
  void set(int u, int v, std::uint8_t ink) { m_texels[at(u, v)] = ink; }
  void fill(const Rect& r, std::uint8_t ink) {
    for (int v = r.v; v < r.v + r.height; ++v)
      for (int u = r.u; u < r.u + r.width; ++u) set(u, v, ink);
  }
  // Draws a glyph of the font with its top-left at (u, v).
  void glyph(char32_t c, int u, int v) {
    const FontGlyph& g = glyph_of(c);
    for (int row = 0; row < 7; ++row)
      for (int col = 0; g.rows[row][col] != '\0'; ++col)
        if (g.rows[row][col] == '#') set(u + col, v + row, TEXT_INK);
  }
  // A 4-bit picture block at (x, 256), four texels a word, the first in the low bits.
  TimBlock block(std::int16_t x) const {
    TimBlock out = tim_block(x, 256, 64, 256);
    for (int i = 0; i < 256 * 256; ++i) {
      out.words[static_cast<std::size_t>(i / 4)] |=
          static_cast<std::uint16_t>(m_texels[static_cast<std::size_t>(i)] << (i % 4 * 4));
    }
    return out;
  }

 private:
  static std::size_t at(int u, int v) { return static_cast<std::size_t>(v * 256 + u); }
  std::vector<std::uint8_t> m_texels, m_claimed;
};

Rect cell_of(std::uint16_t code) {
  return {(code & 15) * 14, ((code >> 4) & 255) * 12 % 256, 14, 12};
}

// A cell's reading, its letters a pixel apart from column 1; hiragana underlined.
void draw_reading(Page& page, std::uint16_t code, const char* reading, bool underline) {
  const Rect cell = cell_of(code);
  page.claim(cell);
  int u = cell.u + 1;
  for (const char* c = reading; *c != '\0'; ++c) {
    page.glyph(static_cast<char32_t>(*c), u, cell.v + 2);
    u += width_of(glyph_of(static_cast<char32_t>(*c))) + 1;
  }
  if (underline) page.fill({cell.u + 1, cell.v + 10, u - cell.u - 2, 1}, TEXT_INK);
}

void draw_marks(Page& page) {
  const Rect voiced = cell_of(VOICED_MARK), semi = cell_of(SEMI_VOICED_MARK);
  page.claim(voiced);
  page.claim(semi);
  for (const int col : {11, 13}) page.fill({voiced.u + col, voiced.v, 1, 2}, TEXT_INK);
  page.fill({semi.u + 11, semi.v, 3, 3}, TEXT_INK);
  page.set(semi.u + 12, semi.v + 1, CLEAR);
}

// Digits and the dash for the windows' texts, centred in their cells; then the digit column the
// game draws numbers from: digits 0 to 9, a blank and the slash, 11 texels apart, one texel higher
// than letters as the game draws them one lower.
void draw_digits(Page& page) {
  for (int d = 0; d <= 10; ++d) {
    const Rect cell = cell_of(static_cast<std::uint16_t>(DIGIT_CELLS + d));
    page.claim(cell);
    const char32_t c = d < 10 ? static_cast<char32_t>(U'0' + d) : U'-';
    page.glyph(c, cell.u + (14 - width_of(glyph_of(c))) / 2, cell.v + 2);
  }
  for (int code = 0; code < 12; ++code) {
    const Rect cell{DIGIT_COLUMN.u, code * 11, DIGIT_COLUMN.width, DIGIT_COLUMN.height};
    page.claim(cell);
    if (code == 10) continue;
    page.glyph(code < 10 ? static_cast<char32_t>(U'0' + code) : U'/', cell.u + 1, cell.v + 1);
  }
}

void draw_capitals(Page& page) {
  for (int i = 0; i < 26; ++i) {
    const Capital& c = CAPITALS[i];
    const Rect cell = cell_of(c.code);
    page.claim(cell);
    const char32_t letter = static_cast<char32_t>(U'A' + i);
    page.glyph(letter, cell.u + c.x_offset + (c.ink_width - width_of(glyph_of(letter))) / 2,
               cell.v + 2);
  }
  for (int i = 0; i < 26; ++i) {
    const Little& l = LITTLE[i];
    if (l.width == 0) continue;
    page.claim({l.u, l.v, l.width, 12});
    const char32_t letter = static_cast<char32_t>(U'A' + i);
    if (letter == U'I') {
      page.fill({l.u, l.v + 2, 1, 9}, TEXT_INK);  // its stroke is the game's solid texel (202, 38)
    } else {
      page.glyph(letter, l.u + (l.width - width_of(glyph_of(letter))) / 2, l.v + 2);
    }
  }
}

// Every other cell that nothing claimed (but the blank one) shows its own code: nine bits as a
// three-by-three grid of dots over a bar, so the pictures the game's labels use differ too.
void draw_other_cells(Page& page) {
  for (std::uint16_t code = 0; code < 21 * 16; ++code) {
    const Rect cell = cell_of(code);
    if (code == BLANK || !page.free(cell)) continue;
    page.claim(cell);
    for (int bit = 0; bit < 9; ++bit) {
      if ((code >> bit & 1) != 0)
        page.fill({cell.u + 2 + 3 * (bit % 3), cell.v + 1 + 3 * (bit / 3), 2, 2}, TEXT_INK);
    }
    page.fill({cell.u + 2, cell.v + 10, 8, 1}, TEXT_INK);
  }
}

Page text_page(TreeLanguage language) {
  Page page;
  if (language == TreeLanguage::English) {
    draw_capitals(page);
  } else {
    for (std::size_t i = 0; i < KATAKANA.size(); ++i)
      draw_reading(page, static_cast<std::uint16_t>(i), READINGS[i], false);
    for (std::size_t i = 0; i < HIRAGANA.size(); ++i)
      draw_reading(page, static_cast<std::uint16_t>(0x40 + i), READINGS[i], true);
    draw_marks(page);
  }
  draw_digits(page);
  draw_other_cells(page);
  return page;
}

// A box with a frame of one texel round its fill.
void draw_box(Page& page, const Rect& r, std::uint8_t fill) {
  page.claim(r);
  page.fill(r, FRAME);
  page.fill({r.u + 1, r.v + 1, r.width - 2, r.height - 2}, fill);
}

Page frame_page() {
  Page page;
  // The backdrop is the top-left corner of a frame; the game mirrors it into the other three.
  page.claim(BACKDROP);
  page.fill(BACKDROP, FRAME);
  page.fill({BACKDROP.u + 1, BACKDROP.v + 1, BACKDROP.width - 1, BACKDROP.height - 1},
            BACKDROP_FILL);
  draw_box(page, ROW_BOX, ROW_FILL);
  draw_box(page, ROW_CONFIRMED, CONFIRMED_FILL);
  draw_box(page, OPTION_BOX, OPTION_FILL);
  draw_box(page, OPTION_HIGHLIGHT, HIGHLIGHT_FILL);
  // The list: a top edge, a middle row with its sides, a bottom edge and the cursor's middle row.
  for (int i = 0; i < 4; ++i) {
    const Rect& t = LIST_TILES[i];
    page.claim(t);
    page.fill(t, FRAME);
    const int top = i == 0 ? 1 : 0, bottom = i == 2 ? 1 : 0;
    page.fill({t.u + 1, t.v + top, t.width - 2, t.height - top - bottom},
              i == 3 ? LIST_CURSOR_FILL : ROW_FILL);
  }
  // The cursor: a triangle pointing right, eleven texels high.
  page.claim(CURSOR);
  for (int row = 1; row <= 11; ++row) {
    const int half = 5 - (row > 6 ? row - 6 : 6 - row);
    page.fill({CURSOR.u + 2, CURSOR.v + row, 2 * half + 1, 1}, CURSOR_INK);
  }
  return page;
}

std::vector<std::uint8_t> page_tim(const Page& page, std::int16_t x, std::int16_t clut_y,
                                   const std::vector<std::uint16_t>& colours) {
  TimBlock clut = tim_block(0, clut_y, 16, 1);
  for (std::size_t i = 0; i < colours.size(); ++i) clut.words[i] = colours[i];
  return tim_file(0, clut, page.block(x));
}

std::string sprite_record(std::uint16_t page, std::uint16_t clut_y, const Rect& r) {
  return le16(page) + le16(static_cast<std::uint16_t>(clut_y << 6)) +
         le16(static_cast<std::uint16_t>(r.u)) + le16(static_cast<std::uint16_t>(r.v)) +
         le16(static_cast<std::uint16_t>(r.width)) + le16(static_cast<std::uint16_t>(r.height));
}
}  // namespace

std::string menu_pictures_tim(TreeLanguage language) {
  std::vector<std::uint8_t> tim =
      page_tim(text_page(language), 768, MENU_TEXT_CLUT_Y, {0, vram_pixel(31, 31, 31)});
  append_bytes(tim, page_tim(frame_page(), 832, MENU_FRAME_CLUT_Y,
                             {0, vram_pixel(30, 25, 10), vram_pixel(6, 9, 22, true),
                              vram_pixel(24, 10, 4, true), vram_pixel(4, 16, 14, true),
                              vram_pixel(20, 22, 6, true), MENU_CURSOR_TEXEL,
                              vram_pixel(22, 16, 4, true), vram_pixel(3, 4, 12, true)}));
  return std::string(tim.begin(), tim.end());
}

std::string menu_sprite_records() {
  std::string out = sprite_record(MENU_TEXT_PAGE, MENU_TEXT_CLUT_Y, DIGIT_COLUMN) +
                    sprite_record(MENU_TEXT_PAGE, MENU_TEXT_CLUT_Y, GLYPH_CELL);
  // Tiles hold u and v in single bytes, each followed by a skipped byte: the same bytes for values
  // below 256.
  for (const Rect& r : {BACKDROP, OPTION_BOX, OPTION_HIGHLIGHT, ROW_BOX, ROW_CONFIRMED}) {
    out += sprite_record(MENU_FRAME_PAGE, MENU_FRAME_CLUT_Y, r);
  }
  for (const Rect& r : LIST_TILES) out += sprite_record(MENU_FRAME_PAGE, MENU_FRAME_CLUT_Y, r);
  return out + sprite_record(MENU_FRAME_PAGE, MENU_FRAME_CLUT_Y, CURSOR);
}

std::vector<std::uint16_t> menu_glyph_codes(TreeLanguage language, std::u32string_view text) {
  std::vector<std::uint16_t> out;
  for (const char32_t c : text) {
    std::size_t at = 0;
    if (c == U' ') {
      out.push_back(BLANK);
    } else if (c >= U'0' && c <= U'9') {
      out.push_back(static_cast<std::uint16_t>(DIGIT_CELLS + (c - U'0')));
    } else if (c == U'-') {
      out.push_back(DASH_CELL);
    } else if (language == TreeLanguage::English && c >= U'A' && c <= U'Z') {
      out.push_back(CAPITALS[c - U'A'].code);
    } else if (language == TreeLanguage::English) {
      throw std::invalid_argument("the English menu atlas has capitals, digits and the dash");
    } else if ((at = KATAKANA.find(c)) != std::u32string_view::npos) {
      out.push_back(static_cast<std::uint16_t>(at));
    } else if ((at = HIRAGANA.find(c)) != std::u32string_view::npos) {
      out.push_back(static_cast<std::uint16_t>(0x40 + at));
    } else if ((at = VOICED.find(c)) != std::u32string_view::npos) {
      out.push_back(static_cast<std::uint16_t>(
          menu_glyph_codes(language, VOICED_BASE.substr(at, 1))[0] | 0x1000));
    } else if ((at = SEMI_VOICED.find(c)) != std::u32string_view::npos) {
      out.push_back(static_cast<std::uint16_t>(
          menu_glyph_codes(language, SEMI_VOICED_BASE.substr(at, 1))[0] | 0x2000));
    } else {
      throw std::invalid_argument("the Japanese menu atlas has kana, digits and the dash");
    }
  }
  return out;
}

int menu_font_write(std::u32string_view text, int x, int y, int scale, const std::function<void(int, int)>& ink) {
  int at = x;
  for (const char32_t c : text) {
    if (c == U' ') {
      at += 3 * scale;
      continue;
    }
    const FontGlyph& g = glyph_of(c);
    for (int row = 0; row < 7; ++row)
      for (int col = 0; g.rows[row][col] != '\0'; ++col)
        if (g.rows[row][col] == '#')
          for (int dy = 0; dy < scale; ++dy)
            for (int dx = 0; dx < scale; ++dx) ink(at + col * scale + dx, y + row * scale + dy);
    at += (width_of(g) + 1) * scale;
  }
  return at - x;
}
}  // namespace qvtest
