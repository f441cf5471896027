// src/game/menus/menu_text.h: menu text spelled from UTF-8 into the menu atlases' glyphs, measured and
// drawn, and the fixed labels of the prompts, statistics and settings window.
#pragma once
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "port/platform/files/language.h"
#include "src/game/menus/menu_resources.h"

// One glyph of a spelled run.
struct MenuTextGlyph {
  std::uint8_t font;  // 0 menu glyph atlas, 1 number atlas, 2 Latin font cell, 3 Latin font rectangle
  std::int16_t code;  // glyph code (fonts 0 and 2, with the mark bits) or digit code (font 1)
  std::int16_t x_offset;  // pixels the quad sits left of the pen
  std::int16_t advance;   // pixels the pen moves after this glyph
  std::int16_t u, v, width, height;  // font 3 only
  std::int16_t y_offset;
};

// One quad of a laid-out run, relative to the run's origin.
struct MenuTextQuad {
  qv::FaceMaterial material;
  std::int32_t x, y, width, height, u, v;
};

enum class MenuLabel : std::int32_t {
  Pickup = 0,
  Cancel = 1,
  Yes = 2,
  No = 3,
  Use = 4,
  Drop = 5,
  Buy = 6,
  Sell = 7,
  Equip = 8,
  Unequip = 9,
  HeaderLevel = 10,
  DetailLevel = 11,
  HeaderGold = 12,
  DetailGold = 13,
  PriceUnit = 14,
  PhysicalPower = 15,
  MagicPower = 16,
  TotalAttack = 17,
  TotalDefense = 18,
  Attack = 19,
  Defense = 20,
  Cutting = 21,
  Striking = 22,
  Holy = 23,
  Fire = 24,
  PoisonResistance = 25,
  MagicDefense = 26,
  SlowedStatus = 27,
  DarknessStatus = 28,
  CurseStatus = 29,
  Language = 30,
  LanguageName = 31,
  LanguageUnavailable = 32,
};
constexpr int QV_MENU_LABEL_COUNT = 33;

// Lower-case letters a to z are spelled as their capitals; what the atlases cannot show is dropped.
std::vector<MenuTextGlyph> menu_spell(std::string_view text, qv::Language language);
void menu_spell_onto(std::vector<MenuTextGlyph>& glyphs, std::string_view text, qv::Language language);
// Item names: capitals as the small capitals of the Latin font.
std::vector<MenuTextGlyph> menu_spell_item_name(std::string_view text, qv::Language language);
void menu_spell_item_name_onto(std::vector<MenuTextGlyph>& glyphs, std::string_view text,
                               qv::Language language);
// The sum of the advances less the gap after the last glyph; 0 for none.
std::int32_t menu_text_width(std::span<const MenuTextGlyph> glyphs);
std::vector<MenuTextQuad> menu_text_quads(std::span<const MenuTextGlyph> glyphs);
// Opaque faces at `origin`, colour 0.75 times `brightness`.
void menu_draw_text(std::span<const MenuTextGlyph> glyphs, MenuPoint origin, float brightness,
                    std::int32_t order_depth);
// The label's glyph codes in the text language; an unknown label gives an empty row.
MenuGlyphRow menu_label(MenuLabel label);
// The glyph code of a kana, with its mark bits; none for anything the atlas cannot show.
std::optional<std::int16_t> kana_code(char32_t code_point);
