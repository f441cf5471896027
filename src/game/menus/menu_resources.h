// src/game/menus/menu_resources.h: the menu templates of "COM/STAT.DAT" per language (panel faces,
// sprites, window layouts, item and magic names, prices) and the game's price tables.
#pragma once
#include <cstdint>

#include "port/platform/files/language.h"
#include "port/renderer/frame.h"

constexpr int QV_MENU_WINDOW_COUNT = 9;
constexpr int QV_MENU_WINDOW_ROWS = 10;
constexpr int QV_MENU_GLYPHS = 10;
constexpr int QV_MENU_ITEM_COUNT = 80;
constexpr int QV_MENU_MAGIC_COUNT = 9;
constexpr int QV_MENU_FACE_COUNT = 12;
constexpr int QV_ITEM_PRICE_COUNT = 255;
constexpr std::int16_t QV_MENU_GLYPH_END = -1;
constexpr std::uint64_t QV_STAT_DAT_BYTES = 5708;

struct MenuSpriteDef {
  qv::FaceMaterial material;
  std::uint16_t u, v;
  std::int16_t width, height;
};
static_assert(sizeof(MenuSpriteDef) == 22);

struct MenuTileSprite {
  qv::FaceMaterial material;
  std::uint8_t u, v;
  std::uint16_t width, height;
};
static_assert(sizeof(MenuTileSprite) == 20);

struct MenuPoint {
  std::int16_t x, y;
};

struct MenuGlyphRow {
  std::int16_t codes[QV_MENU_GLYPHS];  // QV_MENU_GLYPH_END ends the row early
};

struct MenuGlyphString {
  MenuPoint position;
  MenuGlyphRow glyphs;
};

struct MenuWindowLayout {
  MenuGlyphString title;
  MenuGlyphString rows[QV_MENU_WINDOW_ROWS];
};
static_assert(sizeof(MenuWindowLayout) == 264);

struct QvMenuAssets {
  qv::DrawFace textured_faces[QV_MENU_FACE_COUNT];
  qv::DrawFace flat_faces[QV_MENU_FACE_COUNT];
  MenuSpriteDef number_atlas;
  MenuSpriteDef glyph_atlas;
  MenuTileSprite window_backdrop;
  MenuSpriteDef option_background;
  MenuSpriteDef option_highlight;
  MenuSpriteDef row_background;
  MenuSpriteDef row_confirmed_background;
  MenuTileSprite list_tiles[4];
  MenuSpriteDef selection_cursor;
};

struct QvMenuResources {
  QvMenuAssets assets;
  MenuWindowLayout windows[QV_MENU_WINDOW_COUNT];
  MenuGlyphRow items[QV_MENU_ITEM_COUNT];
  MenuGlyphRow magic[QV_MENU_MAGIC_COUNT];
  std::uint16_t buy_prices[QV_MENU_ITEM_COUNT][2];  // the first shop's price, then the second's
  std::uint16_t sell_prices[QV_MENU_ITEM_COUNT][2];
};
static_assert(sizeof(QvMenuResources) == 15324);

enum class MenuTemplateKind { Textured, Flat };

// Entries hold two 16-bit prices: the low half for shop bank 1, the high half for bank 2.
// Per item id, the price at the first shop (element 0) and the second (element 1).
constexpr int QV_ITEM_PRICE_SHOPS = 2;
extern std::uint16_t item_buy_prices[QV_ITEM_PRICE_COUNT][QV_ITEM_PRICE_SHOPS];
extern std::uint16_t item_sell_prices[QV_ITEM_PRICE_COUNT][QV_ITEM_PRICE_SHOPS];

// Prepares the language's record once; false when its file cannot be read.
bool menu_prepare_language(qv::Language language);
// Decodes a whole "COM/STAT.DAT" into `out`; a truncated file is fatal.
void menu_resources_decode(const std::uint8_t* data, std::uint64_t size, QvMenuResources* out);
// The record of the language whose text is shown; it must have been prepared.
const QvMenuResources& menu_resources();
const QvMenuResources* menu_resources_of(qv::Language language);  // null: not prepared
void menu_resources_reload();  // trampoline
void qv_game_menu_resources_reload();
void item_load_database();  // trampoline
void qv_game_item_load_database();
void item_reset_module_state();
