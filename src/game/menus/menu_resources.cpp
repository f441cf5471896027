// src/game/menus/menu_resources.cpp: the menu templates of "COM/STAT.DAT" per language (panel faces,
// sprites, window layouts, item and magic names, prices) and the game's price tables.
#include "src/game/menus/menu_resources.h"

#include <cstdio>
#include <memory>
#include <vector>

#include "port/ext/mods/mod_content.h"
#include "port/platform/host/host.h"
#include "port/platform/languages/languages.h"
#include "src/game/resources/common_resources.h"
#include "src/game/session/game_language.h"
#include "src/game/resources/resource_file.h"
#include "src/lib/codec.h"
#include "src/lib/restore_initial_value.h"

// Turns the bytes of a language's STAT.DAT into one QvMenuResources record and keeps it until the
// module is reset. menu_prepare_language has to run before menu_resources can hand out a record. A
// reload copies the record's prices into the two game-wide tables and then lets mods change those,
// so the record itself keeps the file's own prices.
std::uint16_t item_buy_prices[QV_ITEM_PRICE_COUNT][QV_ITEM_PRICE_SHOPS];
std::uint16_t item_sell_prices[QV_ITEM_PRICE_COUNT][QV_ITEM_PRICE_SHOPS];

namespace {
std::unique_ptr<QvMenuResources> s_languages[2];
constexpr std::uint64_t STAT_LIMIT = 134217728;

using qv::codec::Reader;

qv::FaceMaterial material_of(std::uint16_t page, std::uint16_t clut) { return qv::face_material_from_words(page, clut); }

// Converts one PlayStation polygon packet into a four-cornered face. Byte 3 holds the number of
// 32-bit words after the first: 9 for a textured quad (4 + 36 = 40 bytes), 5 for a flat one (4 +
// 20 = 24 bytes).
void menu_data_face(Reader& in, MenuTemplateKind kind, qv::DrawFace& face) {
  const bool textured = kind == MenuTemplateKind::Textured;
  const Bytes packet = qv::codec::read_bytes(in, textured ? 40 : 24);
  const std::uint8_t* p = packet.data;
  face = qv::DrawFace{};
  // A zero length marks an unused template. It must be zero throughout, and it leaves a default
  // face with no vertices set.
  if (p[3] == 0) {
    for (std::uint64_t i = 0; i < packet.size; ++i) {
      if (p[i] != 0) qv::host_fail("Invalid empty menu template in COM/STAT.DAT");
    }
    return;
  }
  const std::uint8_t command = p[7];
  // The low two bits of the command are flags, so the mask drops them before the check: 0x2C to
  // 0x2F pass as textured, 0x28 to 0x2B as flat.
  if (p[3] != (textured ? 9 : 5) || (command & 0xFC) != (textured ? 0x2C : 0x28)) {
    qv::host_fail("Unsupported menu template in COM/STAT.DAT");
  }
  face.vertex_count = 4;
  face.semi_transparent = (command >> 1) & 1;
  if (textured) {
    // The palette word follows the first corner's texture coordinates and the page word follows
    // the second's, hence offsets 14 and 22.
    face.material = material_of(qv::codec::load_u16(p + 22), qv::codec::load_u16(p + 14));
    face.material.raw = command & 1;
  }
  for (int i = 0; i < 4; ++i) {
    qv::FaceVertex& v = face.vertices[i];
    // Corners start at byte 8. A textured one takes 8 bytes because it carries texture
    // coordinates; a flat one takes 4.
    const std::uint8_t* at = p + 8 + (textured ? 8 : 4) * i;
    v.screen_x = static_cast<float>(static_cast<std::int16_t>(qv::codec::load_u16(at)));
    v.screen_y = static_cast<float>(static_cast<std::int16_t>(qv::codec::load_u16(at + 2)));
    if (textured) {
      v.u = at[4] / 256.0f;
      v.v = at[5] / 256.0f;
      const bool raw = (command & 1) != 0;
      // In a textured packet 128 is full brightness, so a byte of 192 gives 1.5. Raw texturing
      // ignores the packet's colour, which is why it becomes 1.0.
      for (int c = 0; c < 3; ++c) v.color[c] = raw ? 1.0f : p[4 + c] / 128.0f;
    } else {
      for (int c = 0; c < 3; ++c) v.color[c] = p[4 + c] / 255.0f;
    }
    v.color[3] = 1.0f;
  }
}

MenuSpriteDef read_sprite(Reader& in) {
  MenuSpriteDef s{};
  const std::uint16_t page = qv::codec::read_u16(in);
  const std::uint16_t clut = qv::codec::read_u16(in);
  s.material = material_of(page, clut);
  s.u = qv::codec::read_u16(in);
  s.v = qv::codec::read_u16(in);
  s.width = qv::codec::read_u16(in);
  s.height = qv::codec::read_u16(in);
  return s;
}

// Each texture coordinate is one byte followed by a byte that is read and dropped; skipping those
// reads would shift every later field.
MenuTileSprite read_tile(Reader& in) {
  MenuTileSprite t{};
  const std::uint16_t page = qv::codec::read_u16(in);
  const std::uint16_t clut = qv::codec::read_u16(in);
  t.material = material_of(page, clut);
  t.u = qv::codec::read_u8(in);
  qv::codec::read_u8(in);
  t.v = qv::codec::read_u8(in);
  qv::codec::read_u8(in);
  t.width = qv::codec::read_u16(in);
  t.height = qv::codec::read_u16(in);
  return t;
}

// Reads all ten codes even when an end code comes early, since rows have a fixed size in the file.
MenuGlyphRow read_row(Reader& in) {
  MenuGlyphRow row{};
  for (std::int16_t& code : row.codes) code = static_cast<std::int16_t>(qv::codec::read_u16(in));
  return row;
}

MenuGlyphString read_string(Reader& in) {
  MenuGlyphString s{};
  s.position.x = qv::codec::read_s16(in);
  s.position.y = qv::codec::read_s16(in);
  s.glyphs = read_row(in);
  return s;
}

MenuGlyphString moved_down(MenuGlyphString s, int pitch) {
  s.position.y = static_cast<std::int16_t>(s.position.y + pitch);
  return s;
}

// Rearranges decoded rows to make room for menu entries. The order matters: a row is copied down
// before its old text is blanked, and blanking keeps the row's position.
void fix_windows(MenuWindowLayout* windows) {
  // Only the text moves up; row 3 keeps its own position.
  windows[4].rows[3].glyphs = windows[4].rows[4].glyphs;
  MenuWindowLayout& w6 = windows[6];
  // The pitch is the distance between the first two rows: with those at y 30 and 44 it is 14, and
  // a row 4 at 86 puts row 5 at 100.
  const int pitch6 = w6.rows[1].position.y - w6.rows[0].position.y;
  w6.rows[5] = moved_down(w6.rows[4], pitch6);
  w6.rows[4].glyphs.codes[0] = QV_MENU_GLYPH_END;
  MenuWindowLayout& w0 = windows[0];
  const int pitch0 = w0.rows[1].position.y - w0.rows[0].position.y;
  w0.rows[8] = moved_down(w0.rows[7], pitch0);
  w0.rows[7].glyphs.codes[0] = QV_MENU_GLYPH_END;
  // Rows 8 and 9 end up with the same text, so the last entry reads the same whether the root menu
  // shows nine or ten rows.
  w0.rows[9] = moved_down(w0.rows[8], pitch0);
}
}  // namespace

// Reads strictly in file order, without offsets, so moving one line misreads everything after it.
// The parts add up to 768 bytes of faces, 144 of sprites and tiles, 2376 of windows, 1780 of names
// and 640 of prices: 5708 in all.
void menu_resources_decode(const std::uint8_t* data, std::uint64_t size, QvMenuResources* out) {
  try {
    Reader in = qv::codec::reader_of(Bytes{data, size});
    QvMenuAssets& a = out->assets;
    for (qv::DrawFace& face : a.textured_faces) menu_data_face(in, MenuTemplateKind::Textured, face);
    for (qv::DrawFace& face : a.flat_faces) menu_data_face(in, MenuTemplateKind::Flat, face);
    a.number_atlas = read_sprite(in);
    a.glyph_atlas = read_sprite(in);
    a.window_backdrop = read_tile(in);
    a.option_background = read_sprite(in);
    a.option_highlight = read_sprite(in);
    a.row_background = read_sprite(in);
    a.row_confirmed_background = read_sprite(in);
    for (MenuTileSprite& tile : a.list_tiles) tile = read_tile(in);
    a.selection_cursor = read_sprite(in);
    for (MenuWindowLayout& window : out->windows) {
      window.title = read_string(in);
      for (MenuGlyphString& row : window.rows) row = read_string(in);
    }
    // Works only on the windows just read and takes nothing from the reader.
    fix_windows(out->windows);
    for (MenuGlyphRow& row : out->items) row = read_row(in);
    for (MenuGlyphRow& row : out->magic) row = read_row(in);
    for (std::uint16_t (&prices)[2] : out->buy_prices) {
      for (std::uint16_t& price : prices) price = qv::codec::read_u16(in);
    }
    for (std::uint16_t (&prices)[2] : out->sell_prices) {
      for (std::uint16_t& price : prices) price = qv::codec::read_u16(in);
    }
  } catch (const qv::codec::Error& error) {
    error.report();
    qv::host_fail("Truncated COM/STAT.DAT");
  }
}

bool menu_prepare_language(qv::Language language) {
  // The lowest bit of the language picks one of the two slots.
  const int index = static_cast<int>(language) & 1;
  if (s_languages[index] != nullptr) return true;
  std::vector<std::uint8_t> bytes;
  if (qv::language_file_load(language, "QV/COM/STAT.DAT", bytes, STAT_LIMIT) != qv::FileResult::Ok) return false;
  auto record = std::make_unique<QvMenuResources>();
  menu_resources_decode(bytes.data(), bytes.size(), record.get());
  // Stored only after a full decode, so a failed load leaves the slot empty and a later call tries
  // again.
  s_languages[index] = std::move(record);
  return true;
}

const QvMenuResources& menu_resources() {
  const QvMenuResources* record = menu_resources_of(game_text_language());
  if (record == nullptr) qv::host_fail("Menu resources asked for before they were prepared.");
  return *record;
}

const QvMenuResources* menu_resources_of(qv::Language language) {
  return s_languages[static_cast<int>(language) & 1].get();
}

void qv_game_menu_resources_reload() {
  const qv::Language language = qv::game_language();
  if (!menu_prepare_language(language)) qv::host_fail("Cannot load menu resources.");
  const QvMenuResources& record = *menu_resources_of(language);
  // The file prices only the first 80 ids; this copy leaves the table entries from 80 to 254
  // alone.
  for (int i = 0; i < QV_MENU_ITEM_COUNT; ++i) {
    for (int shop = 0; shop < QV_ITEM_PRICE_SHOPS; ++shop) {
      item_buy_prices[i][shop] = record.buy_prices[i][shop];
      item_sell_prices[i][shop] = record.sell_prices[i][shop];
    }
  }
  // Has to follow the copy, which has just overwritten any price a mod had set.
  qv::mods_rules_reapply(qv::MOD_RULES_PRICES);
}

void qv_game_item_load_database() {
  menu_resources_reload();
  resource_file_index_item_models();
}

// Destroys both records, so references obtained from menu_resources are dead after this and a
// language must be prepared again.
void item_reset_module_state() {
  s_languages[0].reset();
  s_languages[1].reset();
  qv::restore_initial_value(item_buy_prices);
  qv::restore_initial_value(item_sell_prices);
}
