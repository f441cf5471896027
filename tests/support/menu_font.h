// tests/support/menu_font.h: the synthetic world's menu pictures, drawn from a small bitmap font of
// its own: the glyph atlas (capitals, little capitals, kana by their readings, digits), the digit
// column, and the window frames, boxes, list tiles and cursor, with the sprite records that place
// them.
#pragma once
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "tests/support/game_tree.h"
#include "tests/support/tim_builder.h"

namespace qvtest {
// Both pictures are 4-bit pages in the part of video memory the title takes from the common
// picture, clear of everything the floors and cutscenes load.
constexpr std::uint16_t MENU_TEXT_PAGE = 0x001C;   // (768, 256): glyph cells, and digits at u 232
constexpr std::uint16_t MENU_FRAME_PAGE = 0x001D;  // (832, 256): frames, boxes, list tiles, cursor
constexpr std::uint16_t MENU_TEXT_CLUT_Y = 510, MENU_FRAME_CLUT_Y = 509;  // colour tables at x 0
// The cursor is a triangle pointing right in this colour, which nothing else of the synthetic title
// or menus shows.
constexpr std::uint16_t MENU_CURSOR_TEXEL = vram_pixel(31, 0, 0);
// Rows of text are this far apart in the world's menu windows (the height of a row's box).
constexpr int MENU_WINDOW_ROW_PITCH = 16;

// The language's menu pictures as a TIM file: both pages with their colour tables.
std::string menu_pictures_tim(TreeLanguage language);
// The twelve sprite and tile records of "COM/STAT.DAT" that follow its faces (144 bytes).
std::string menu_sprite_records();
// The glyph codes of a text in the language's atlas: in English capitals, in Japanese kana (plain,
// voiced and semi-voiced), in both digits, "-" and spaces (the blank cell). Throws on anything
// else.
std::vector<std::uint16_t> menu_glyph_codes(TreeLanguage language, std::u32string_view text);
// Writes `text` (capitals, digits, "/", "-" and spaces) in the bitmap font with its top-left at
// (x, y), each font pixel a `scale` by `scale` square handed to `ink`, one font pixel between
// letters and three for a space; returns how far the text advanced. Throws on any other character.
int menu_font_write(std::u32string_view text, int x, int y, int scale, const std::function<void(int, int)>& ink);
}  // namespace qvtest
