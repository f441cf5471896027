// tests/support/world_builder.cpp: a complete minimal game world for the real loaders: the common
// files (COM.DAT, STAT.DAT per language, MIX.TIM) and floors with a flat walkable area, walls and a
// step; the pieces are open so tests can break one of them.
#include "tests/support/world_builder.h"

#include <cstdio>

#include "tests/support/actor_builder.h"
#include "tests/support/asset_builder.h"
#include "tests/support/cutscene_world.h"
#include "tests/support/menu_font.h"
#include "tests/support/sound_tree.h"
#include "tests/support/temp_dir.h"
#include "tests/support/tim_builder.h"
#include "tests/support/tmd_builder.h"

namespace qvtest {
namespace {
// Builds the files of a small synthetic game and writes them as a folder tree. Most functions
// return one file's bytes or its list of chunks; make_world_tree combines these and gives each
// floor the same map data and models with a fill colour of its own. Chunks are known by their
// position, and the functions for special floors replace payloads by index in the standard list
// before writing the file again. They overwrite files that make_world_tree also writes, so they
// must run after it. Map cells are 2000 units wide, and up is negative y.
std::string small_tmd(std::int16_t size) {
  TmdObjectSpec object;
  // No normals and no packets: the object table gives both counts as 0 and the model draws no
  // face.
  object.vertices = {{0, 0, 0, 0}, {size, 0, 0, 0}, {0, size, 0, 0}, {size, size, 0, 0}};
  return make_tmd({object});
}

// Every sector sees 6 cells round the viewer, the nearest 3 by 3 with their near models.
std::string cell_windows() {
  std::string out;
  for (int yaw = 0; yaw < 16; ++yaw) {
    // The window is 13 cells each way, 6 on either side of the viewer's own cell at 6, 6.
    out += le16(13) + le16(13) + le16(6) + le16(6);
    // The grid fills 13 * 13 = 169 bytes, and the other 27 stay zero to complete the fixed-size
    // record.
    std::string cells(196, '\0');
    for (int r = 0; r < 13; ++r)
      for (int c = 0; c < 13; ++c) cells[r * 13 + c] = (r >= 5 && r <= 7 && c >= 5 && c <= 7) ? 2 : 1;
    out += cells;
  }
  return out;
}

// A square face of the map page's texture square `square` (0 floor, 1 wall, 2 ceiling): corners in
// the console's quad order as seen from the side it faces.
std::string map_face(std::uint16_t first_vertex, std::uint16_t normal, int square) {
  TmdFaceSpec face{};
  face.mode = 0x2C;
  for (std::uint16_t i = 0; i < 4; ++i) face.vertices[i] = static_cast<std::uint16_t>(first_vertex + i);
  face.normals[0] = normal;
  // The squares lie side by side, 32 texels each, in the order in which world_floor_tim places
  // them: square 2 covers u 64 to 95.
  const auto u = static_cast<std::uint16_t>(square * 32);
  face.uvs[0] = u, face.uvs[1] = static_cast<std::uint16_t>(u + 31);
  // v is the high byte of a texture coordinate, and the shift binds before the OR: 31 << 8 is the
  // bottom row.
  face.uvs[2] = static_cast<std::uint16_t>(u | 31 << 8), face.uvs[3] = static_cast<std::uint16_t>((u + 31) | 31 << 8);
  // A 15-bit page: page x 576 / 64, page y 256, colour depth 2.
  face.tpage = static_cast<std::uint16_t>(WORLD_MAP_TEXTURE_X / 64 | 1 << 4 | 2 << 7);
  return tmd_face_packet(face);
}

TmdObjectSpec floor_cell_model() {
  TmdObjectSpec m;
  // The floor seen from above, then the ceiling 3000 above it seen from below.
  m.vertices = {{0, 0, 0, 0},         {0, 0, 2000, 0},         {2000, 0, 0, 0},         {2000, 0, 2000, 0},
                {0, -3000, 0, 0},     {2000, -3000, 0, 0},     {0, -3000, 2000, 0},     {2000, -3000, 2000, 0}};
  m.normals = {{0, -4096, 0, 0}, {0, 4096, 0, 0}};
  // Each face names its first vertex, its normal and its texture square: the ceiling takes
  // vertices 4 to 7, the normal pointing down and square 2.
  m.packets = {map_face(0, 0, 0), map_face(4, 1, 2)};
  return m;
}

TmdObjectSpec wall_cell_model() {
  TmdObjectSpec m;
  constexpr std::int16_t T = -3000, S = 2000;
  // Each side from outside: top left, top right, bottom left, bottom right.
  m.vertices = {{0, T, 0, 0}, {S, T, 0, 0}, {0, 0, 0, 0}, {S, 0, 0, 0},          // facing -z
                {S, T, S, 0}, {0, T, S, 0}, {S, 0, S, 0}, {0, 0, S, 0},          // facing +z
                {0, T, S, 0}, {0, T, 0, 0}, {0, 0, S, 0}, {0, 0, 0, 0},          // facing -x
                {S, T, 0, 0}, {S, T, S, 0}, {S, 0, 0, 0}, {S, 0, S, 0}};         // facing +x
  m.normals = {{0, 0, -4096, 0}, {0, 0, 4096, 0}, {-4096, 0, 0, 0}, {4096, 0, 0, 0}};
  // Sides do not share vertices, so side 2 simply uses vertices 8 to 11 with normal 2; the two
  // lists above must keep the same order of sides.
  for (std::uint16_t side = 0; side < 4; ++side) m.packets.push_back(map_face(static_cast<std::uint16_t>(side * 4), side, 1));
  return m;
}

// A row of ten glyph codes: the text's, then end marks.
std::string glyph_row(TreeLanguage language, const std::u32string& text) {
  const std::vector<std::uint16_t> codes = menu_glyph_codes(language, text);
  std::string out;
  // A row is 20 bytes whatever the text. Longer text is cut at ten codes and then has no end mark.
  for (std::size_t i = 0; i < 10; ++i) out += le16(i < codes.size() ? codes[i] : 0xFFFF);
  return out;
}

std::u32string decimal(int n) {
  const std::string digits = std::to_string(n);
  return std::u32string(digits.begin(), digits.end());
}
}  // namespace

std::u32string world_menu_text(TreeLanguage language, int window, int row) {
  // The window must be 0 to 8 and the row at most 9, as neither is checked here; a negative row
  // asks for the title alone.
  constexpr const char32_t* WORDS[9] = {U"MENU", U"EQUIP",  U"SYSTEM", U"DATA", U"SAVE",
                                        U"LOAD", U"CONFIG", U"SHOP",   U"EXTRA"};
  constexpr std::u32string_view ROW_KANA = U"アイウエオカキクケコ";
  if (language == TreeLanguage::English) {
    const std::u32string title = WORDS[window];
    // Window 1, row 2 reads "EQUIP C", so a wrong window or row shows in the text itself.
    return row < 0 ? title : title + U' ' + static_cast<char32_t>(U'A' + row);
  }
  const std::u32string title = U"マド" + decimal(window + 1);
  return row < 0 ? title : title + ROW_KANA[static_cast<std::size_t>(row)];
}

std::u32string world_item_name(TreeLanguage language, int item) {
  // Indices count from 0 but names from 1: index 0 is "ITEM 1".
  return (language == TreeLanguage::English ? U"ITEM " : U"ドウグ") + decimal(item + 1);
}

std::u32string world_magic_name(TreeLanguage language, int magic) {
  return (language == TreeLanguage::English ? U"MAGIC " : U"マホウ") + decimal(magic + 1);
}

std::vector<Chunk> world_com_dat_chunks() {
  // The order is fixed: write_save_point_floor changes chunks 2 and 5 by index.
  return {
      {make_asset(small_tmd(100), {}, {})},
      {cell_windows()},
      {std::string(704, '\0')},
      {std::string(1176, '\0')},
      {std::string(480, '\0')},
      {object_definitions_chunk(world_object_definitions())},
      {std::string(480, '\x01')},
  };
}

std::string world_stat_dat(TreeLanguage language) {
  std::string out;
  // Only the first of the twelve picture packets has content; the others are blank but keep their
  // 40 bytes, so that what follows stays at its offset.
  for (int i = 0; i < 12; ++i) {
    if (i != 0) {
      out += std::string(40, '\0');
      continue;
    }
    std::string packet(40, '\0');
    // The count of words after the first: 40 bytes are ten words, so nine follow.
    packet[3] = 9;
    packet[4] = packet[5] = packet[6] = static_cast<char>(128);
    packet[7] = 0x2C;
    for (int v = 0; v < 4; ++v) {
      // Bit 0 of the corner number chooses the column and bit 1 the row: corner 3 is at 48, 48
      // with texel 31, 31.
      const std::string corner = le16(static_cast<std::uint16_t>(16 + (v & 1) * 32)) +
                                 le16(static_cast<std::uint16_t>(16 + (v >> 1) * 32));
      packet.replace(8 + 8 * v, 4, corner);
      packet[12 + 8 * v] = static_cast<char>((v & 1) * 31);
      packet[13 + 8 * v] = static_cast<char>((v >> 1) * 31);
    }
    // Row 496 shifted left by 6 is 0x7C00. This half-word shares a word with corner 0's texel, so
    // it fits between the fields the loop wrote.
    packet.replace(14, 2, le16(0x7C00 >> 6 << 6));  // colour table at y 496
    // By the same packing as in map_face, 0x0015 is page x 5 * 64 = 320, page y 256 and colour
    // depth 0.
    packet.replace(22, 2, le16(0x0015));
    out += packet;
  }
  for (int i = 0; i < 12; ++i) {
    std::string packet(24, '\0');
    if (i == 0) {
      // Six words in all: the count's own, one for colour and mode, and four corners, which stay
      // at zero.
      packet[3] = 5;
      packet[4] = static_cast<char>(255);
      packet[7] = 0x2A;
    }
    out += packet;
  }
  // The atlases, frames, boxes and cursor: the menu pictures of the common picture (MIX.TIM).
  out += menu_sprite_records();
  // Each window is a title and ten rows, 4 bytes of position and 20 of glyphs apiece: 11 * 24 =
  // 264 bytes.
  for (int w = 0; w < 9; ++w) {
    out += le16(WORLD_MENU_TITLE_X) + le16(WORLD_MENU_TITLE_Y) +
           glyph_row(language, world_menu_text(language, w, -1));
    for (int r = 0; r < 10; ++r) {
      const auto y = static_cast<std::uint16_t>(WORLD_MENU_FIRST_ROW_Y + MENU_WINDOW_ROW_PITCH * r);
      out += le16(WORLD_MENU_TITLE_X) + le16(y) + glyph_row(language, world_menu_text(language, w, r));
    }
  }
  for (int i = 0; i < 80; ++i) out += glyph_row(language, world_item_name(language, i));
  for (int i = 0; i < 9; ++i) out += glyph_row(language, world_magic_name(language, i));
  // Two half-words that differ for each item: item 3 gives 30 in the low half and 60 in the high
  // one. The largest, 1580, still fits.
  for (int i = 0; i < 80; ++i) out += le32(static_cast<std::uint32_t>(10 * i) | (static_cast<std::uint32_t>(20 * i) << 16));
  for (int i = 0; i < 80; ++i) out += le32(static_cast<std::uint32_t>(5 * i));
  return out;
}

std::string world_common_tim(TreeLanguage language) {
  // The colour depends on the language, so a test can tell from the loaded pixels which tree they
  // came from.
  const std::uint16_t fill = language == TreeLanguage::English ? 0x7FFF : 0x001F;
  return world_mix_tim(512, fill) + menu_pictures_tim(language);
}

std::string world_mix_tim(std::uint16_t x, std::uint16_t fill) {
  const std::vector<std::uint8_t> tim = tim_file(2, std::nullopt, tim_block(static_cast<std::int16_t>(x), 0, 64, 16, fill));
  return std::string(tim.begin(), tim.end());
}

namespace {
// A four-cornered untextured face of one colour; corners as seen from the side it faces.
std::string flat_face(std::uint16_t first_vertex, std::uint16_t normal, std::uint32_t colour) {
  TmdFaceSpec face{};
  face.mode = 0x28;
  for (std::uint16_t i = 0; i < 4; ++i) face.vertices[i] = static_cast<std::uint16_t>(first_vertex + i);
  face.normals[0] = normal;
  face.color = colour | 0x28000000u;
  return tmd_face_packet(face);
}

TmdObjectSpec box_object(std::int16_t half, std::int16_t height, std::uint32_t colour) {
  TmdObjectSpec m;
  // The base is at y 0 and the top at -height, so the box stands on its origin; it has no bottom
  // face.
  const std::int16_t a = static_cast<std::int16_t>(-half), b = half, t = static_cast<std::int16_t>(-height);
  m.vertices = {{a, t, a, 0}, {b, t, a, 0}, {a, 0, a, 0}, {b, 0, a, 0},   // facing -z
                {b, t, b, 0}, {a, t, b, 0}, {b, 0, b, 0}, {a, 0, b, 0},   // facing +z
                {a, t, b, 0}, {a, t, a, 0}, {a, 0, b, 0}, {a, 0, a, 0},   // facing -x
                {b, t, a, 0}, {b, t, b, 0}, {b, 0, a, 0}, {b, 0, b, 0},   // facing +x
                {a, t, b, 0}, {b, t, b, 0}, {a, t, a, 0}, {b, t, a, 0}};  // the top, from above
  m.normals = {{0, 0, -4096, 0}, {0, 0, 4096, 0}, {-4096, 0, 0, 0}, {4096, 0, 0, 0}, {0, -4096, 0, 0}};
  // The top is side 4, with vertices 16 to 19 and normal 4.
  for (std::uint16_t side = 0; side < 5; ++side) m.packets.push_back(flat_face(static_cast<std::uint16_t>(side * 4), side, colour));
  return m;
}
}  // namespace

std::string world_box_model(std::int16_t half, std::int16_t height, std::uint32_t colour) {
  return make_tmd({box_object(half, height, colour)});
}

std::string world_object_models() {
  std::vector<TmdObjectSpec> models;
  // A model's place in the file is its object id, so unused ids need a model too or later ones
  // would shift.
  for (int id = 0; id < 255; ++id) {
    if (id == WORLD_DOOR_ID || id == WORLD_LIFT_DOOR_ID) {
      models.push_back(box_object(800, 2400, WORLD_DOOR_COLOUR));
    } else if (id == WORLD_CONTAINER_ID) {
      models.push_back(box_object(500, 800, WORLD_CONTAINER_COLOUR));
    } else {
      models.push_back(box_object(200, 400, WORLD_OBJECT_COLOUR));
    }
  }
  return make_tmd(models);
}

namespace {
QvActorDefinition standing_creature() {
  // Starts from the walking definition and clears only these fields, so the rest stays as other
  // actor tests have it.
  QvActorDefinition d = walking_actor_definition();
  d.move_speed = 0;
  d.turn_rate = 0;
  d.melee_attack_chance = 0;
  d.pursuit_distance_scale = 0;
  d.awareness_distance = 0;
  return d;
}
}  // namespace

std::string world_map_models() {
  std::vector<TmdObjectSpec> models;
  // Attributes count models from 1, hence the - 1, and the remainder repeats the same shapes in
  // the second hundred.
  for (int i = 0; i < 200; ++i) models.push_back(i % 100 == WORLD_WALL_ATTRIBUTE - 1 ? wall_cell_model() : floor_cell_model());
  return make_tmd(models);
}

namespace {
// The HUD's picture page: the gauges' texel column and the compass face in their own colours, the
// rest transparent.
std::vector<std::uint8_t> world_hud_tim() {
  // All 16 colours start at 0, and index 0 is left so: texels that set does not touch stay
  // transparent.
  TimBlock clut = tim_block(0, 500, 16, 1, 0);
  clut.words[1] = WORLD_HUD_GAUGE_TEXEL;
  clut.words[2] = WORLD_HUD_COMPASS_TEXEL;
  TimBlock pixels = tim_block(896, 256, 64, 176, 0);
  // Four texels share a word, the first in the lowest bits: u 81, v 3 is word 3 * 64 + 20 = 212,
  // bits 4 to 7. It only ORs, so a texel set twice with different indices would mix them.
  const auto set = [&](int u, int v, int index) { pixels.words[v * 64 + u / 4] |= static_cast<std::uint16_t>(index << (u % 4 * 4)); };
  for (int v = 3; v <= 8; ++v) set(80, v, 1), set(81, v, 1);
  for (int v = 128; v <= 160; ++v)
    for (int u = 0; u <= 33; ++u) set(u, v, 2);
  return tim_file(0, clut, pixels);
}
}  // namespace

std::string world_floor_tim(std::uint16_t fill) {
  std::vector<std::uint8_t> tim = tim_file(2, std::nullopt, tim_block(640, 0, 64, 16, fill));
  TimBlock clut = tim_block(0, 489, 256, 1, 0);
  clut.words[1] = WORLD_FLOOR_ITEM_TEXEL;
  // Each byte is one texel, so 0x0101 gives index 1 throughout and the whole page shows the item
  // colour set above.
  append_bytes(tim, tim_file(1, clut, tim_block(896, 0, 128, 208, 0x0101)));
  append_bytes(tim, world_hud_tim());
  // The order has to match the square numbers map_face takes: floor, wall, ceiling.
  const std::uint16_t squares[3] = {WORLD_FLOOR_TEXEL, WORLD_WALL_TEXEL, WORLD_CEILING_TEXEL};
  for (int i = 0; i < 3; ++i) {
    append_bytes(tim, tim_file(2, std::nullopt,
                               tim_block(static_cast<std::int16_t>(WORLD_MAP_TEXTURE_X + 32 * i), WORLD_MAP_TEXTURE_Y,
                                         32, 32, squares[i])));
  }
  return std::string(tim.begin(), tim.end());
}

std::string world_map_grids() {
  // Five layers of 100 by 100 bytes, indexed z * 100 + x.
  std::string attribute(10000, static_cast<char>(WORLD_FLOOR_ATTRIBUTE)), height(10000, '\0'), orientation(10000, '\x01'), flags(10000, '\0'),
      kinds(10000, '\x01');
  for (int i = 0; i < 100; ++i) {
    // In order: the first row, the last row, the first column and the last column.
    kinds[i] = kinds[99 * 100 + i] = kinds[i * 100] = kinds[i * 100 + 99] = 0;  // walls round the floor
  }
  for (int x = 40; x <= 60; ++x) kinds[WORLD_WALL_Z * 100 + x] = 0;
  // The step is a kind of its own, and its height of 3 is set separately below.
  kinds[WORLD_STEP_Z * 100 + WORLD_STEP_X] = 6;
  for (int z = WORLD_PASSAGE_Z; z < WORLD_PASSAGE_Z + 3; ++z)
    for (int x = WORLD_PASSAGE_X; x < WORLD_PASSAGE_X + 3; ++x) kinds[z * 100 + x] = 0;
  height[WORLD_STEP_Z * 100 + WORLD_STEP_X] = 3;
  // Runs after all changes to the kinds, so that every closed cell, the passage block included, is
  // drawn with the wall model.
  for (int i = 0; i < 10000; ++i)
    if (kinds[i] == 0) attribute[i] = static_cast<char>(WORLD_WALL_ATTRIBUTE);
  // The order is part of the format: world_warp_corridor_grids finds the kinds at byte 40000.
  return attribute + height + orientation + flags + kinds;
}

std::string world_event_placements() {
  std::string record(24, '\0');
  record[0] = 1;  // active
  record[1] = WORLD_EVENT_CHARACTER;
  record[3] = WORLD_EVENT_Z;
  record[4] = WORLD_EVENT_X;
  record[5] = WORLD_EVENT_PAGES[0];  // pages of stage 1
  record[6] = WORLD_EVENT_PAGES[1];  // and of stage 2
  record[10] = WORLD_EVENT_STAGES;   // stage limit
  record[13] = 2;  // looping in place
  // Both offsets are 1000, the middle of a 2000-unit cell.
  record.replace(14, 2, le16(1000));
  record.replace(16, 2, le16(1000));
  record.replace(20, 2, le16(400));  // radius
  // A single 0xFF where the next record would begin ends the list.
  return record + "\xFF";
}

std::string world_talk_name(int floor, int stage, int page) {
  char name[64];
  // Floor, stage and page get one digit each around the two-digit character: floor 1, stage 2,
  // page 3 ends in "T12", the character and "3.TIM". Each must stay below 10 to keep names
  // distinct.
  std::snprintf(name, sizeof name, "TALK/C%02d/T%d%d%02d%d.TIM", WORLD_EVENT_CHARACTER, floor, stage,
                WORLD_EVENT_CHARACTER, page);
  return name;
}

std::string world_talk_tim(TreeLanguage language, int floor, int stage, int page) {
  constexpr int WIDTH = 256, HEIGHT = 128;
  enum Ink : std::uint8_t { PANEL = 1, FRAME, TEXT };
  TimBlock clut = tim_block(0, 501, 256, 1, 0);
  // The panel colour tells the two languages' pictures apart, as the text drawn on them is the
  // same.
  clut.words[PANEL] = language == TreeLanguage::English ? WORLD_TALK_ENGLISH_TEXEL : WORLD_TALK_JAPANESE_TEXEL;
  clut.words[FRAME] = vram_pixel(31, 31, 31);
  clut.words[TEXT] = vram_pixel(31, 31, 22);
  std::vector<std::uint8_t> texels(WIDTH * HEIGHT, PANEL);
  for (int y = 0; y < HEIGHT; ++y)
    for (int x = 0; x < WIDTH; ++x)
      if (x < 3 || y < 3 || x >= WIDTH - 3 || y >= HEIGHT - 3) texels[y * WIDTH + x] = FRAME;
  const auto ink = [&](int x, int y) {
    // Text running past the picture is clipped here; without the test it would write outside the
    // texel array.
    if (x >= 0 && y >= 0 && x < WIDTH && y < HEIGHT) texels[y * WIDTH + x] = TEXT;
  };
  const std::u32string lines[3] = {
      U"CHARACTER " + decimal(WORLD_EVENT_CHARACTER),
      U"FLOOR " + decimal(floor) + U" STAGE " + decimal(stage),
      U"PAGE " + decimal(page) + U"/" +
          decimal(stage >= 1 && stage <= WORLD_EVENT_STAGES ? WORLD_EVENT_PAGES[stage - 1] : 0)};
  for (int i = 0; i < 3; ++i) menu_font_write(lines[i], 14, 10 + 18 * i, 2, ink);
  // Two texels a word, the first in the low byte; the block runs past video memory's right edge
  // and wraps to its left, as the game's own pictures at this place do.
  TimBlock pixels = tim_block(960, 256, WIDTH / 2, HEIGHT);
  for (int i = 0; i < WIDTH * HEIGHT; i += 2)
    pixels.words[static_cast<std::size_t>(i / 2)] = static_cast<std::uint16_t>(texels[i] | texels[i + 1] << 8);
  const std::vector<std::uint8_t> tim = tim_file(1, clut, pixels);
  return std::string(tim.begin(), tim.end());
}

std::vector<ObjectPlacement> world_object_placements() {
  // A world position splits into a cell and an offset within it: 5300 would be cell 2 and offset
  // 1300.
  ObjectPlacement lever{WORLD_SWITCH_ID, WORLD_SWITCH_X / 2000, WORLD_SWITCH_Z / 2000};
  lever.local_x = WORLD_SWITCH_X % 2000;
  lever.local_z = WORLD_SWITCH_Z % 2000;
  // The lever and the door carry the same link id, which is what joins them.
  lever.link.link_id = WORLD_DOOR_LINK;
  ObjectPlacement door{WORLD_DOOR_ID, WORLD_DOOR_CELL_X, WORLD_DOOR_CELL_Z, 1024};
  door.link.link_id = WORLD_DOOR_LINK;
  ObjectPlacement container{WORLD_CONTAINER_ID, WORLD_CONTAINER_CELL_X, WORLD_CONTAINER_CELL_Z};
  container.link = {
      43, 255, 0xFFFF, 0x00FF, QV_NOTIFICATION_NONE, QV_NOTIFICATION_NONE};  // one medicinal herb
  // The container must stay at index 2, where write_containers_floor takes its pattern.
  return {lever, door, container};
}

std::vector<Chunk> world_mixa_chunks() {
  const std::string end(4, '\xFF');
  std::string item(12, '\0');
  item[2] = 1;  // a billboard of one picture
  item[4] = WORLD_FLOOR_ITEM_CELL_Z;
  item[5] = WORLD_FLOOR_ITEM_CELL_X;
  item.replace(6, 2, le16(1000));
  item.replace(8, 2, le16(1000));
  ActorPlacement creature;
  creature.tile_x = WORLD_CREATURE_CELL_X;
  creature.tile_z = WORLD_CREATURE_CELL_Z;
  // The special floors rely on these positions: grids at 0, objects at 2 and events at 5.
  return {{world_map_grids()},
          {item + end},
          {object_placements_chunk(world_object_placements())},
          {actor_placements_chunk({creature})},
          {actor_definitions_chunk({standing_creature()}, 32)},
          {world_event_placements()}};
}

// The sound bank stands before the chunked file and is not one of its chunks, so the chunk indices
// do not count it.
std::string world_mixa_dat() { return floor_sound_bank_chunk() + make_chunked_file(world_mixa_chunks()); }

std::string world_mixa_dat(const std::string& grids) {
  std::vector<Chunk> chunks = world_mixa_chunks();
  chunks[0].payload = grids;
  return floor_sound_bank_chunk() + make_chunked_file(chunks);
}

std::string world_warp_corridor_grids() {
  std::string grids = world_map_grids();
  char* attribute = grids.data();
  // Skips four layers of 10000 bytes to reach the kinds. Both pointers hold because the string is
  // never resized.
  char* kinds = grids.data() + 40000;
  // Closes every cell first, then opens two arms three cells wide that meet at the corner near
  // WORLD_WARP_X.
  for (int i = 0; i < 10000; ++i) kinds[i] = 0;
  for (int z = 2; z <= 4; ++z)
    for (int x = 15; x <= WORLD_WARP_X; ++x) kinds[z * 100 + x] = 1;
  for (int z = 2; z <= WORLD_WARP_Z; ++z)
    for (int x = WORLD_WARP_X - 2; x <= WORLD_WARP_X; ++x) kinds[z * 100 + x] = 1;
  // The attributes still describe the standard map and are made anew from the kinds. This must
  // come before the warp cell gets its own value, which it would overwrite.
  for (int i = 0; i < 10000; ++i) attribute[i] = static_cast<char>(kinds[i] == 0 ? WORLD_WALL_ATTRIBUTE : WORLD_FLOOR_ATTRIBUTE);
  attribute[WORLD_WARP_Z * 100 + WORLD_WARP_X] = 0x40;
  return grids;
}

std::vector<Chunk> world_mixb_chunks() {
  const std::string character = make_asset(world_box_model(300, 1800, WORLD_CHARACTER_COLOUR), {}, {});
  const std::string creature = make_asset(world_box_model(400, 1600, WORLD_CREATURE_COLOUR), {}, {});
  // The effects' models fill their 18 asset slots.
  const std::vector<std::string> effects(18, make_asset(world_box_model(150, 300, WORLD_EFFECT_COLOUR), {}, {}));
  // The creatures' archive has to stay last: make_world_tree takes it with back() for floor 5.
  return {{world_object_models()}, {world_map_models()}, {make_model_archive({character})},
          {make_model_archive(effects)}, {make_model_archive({creature, creature})}};
}

std::string world_disc_data() {
  // The size stated here is the one make_world_tree gives GAME.EXE, so the two must change
  // together.
  return "row GAME.EXE 40 " + std::to_string(WORLD_GAME_EXE_BYTES) + "\n";
}

void make_world_tree(const std::filesystem::path& folder, TreeLanguage language, int floors) {
  make_game_tree(folder, language);
  // Reads back the file that make_game_tree has just written, keeps its start and brings it to the
  // stated size with zeros.
  std::string exe = read_file(folder / "GAME.EXE");
  exe.resize(WORLD_GAME_EXE_BYTES, '\0');
  write_file(folder / "GAME.EXE", exe);
  const std::filesystem::path qv = folder / "QV";
  write_file(qv / "COM" / "COM.DAT", make_chunked_file(world_com_dat_chunks()));
  write_file(qv / "COM" / "STAT.DAT", world_stat_dat(language));
  write_file(qv / "COM" / "MIX.TIM", world_common_tim(language));
  write_cutscene_files(qv);
  // The pause screen the game shows for the pause button.
  write_file(folder / "E3.", world_mix_tim(768, 0x03E0));
  // The menus' preview models of the game's 80 items.
  for (int item = 0; item < 80; ++item) {
    char name[24];
    // Thirty items to a folder, with file numbers from 1: item 30 is ITEM2/I031.TMD.
    std::snprintf(name, sizeof name, "ITEM%d/I%03d.TMD", item / 30 + 1, item + 1);
    write_file(qv / name, small_tmd(150));
  }
  // The menus' pictures: the spells' artwork, the save messages and power off.
  for (const int n : {1, 2, 3, 4, 5, 6, 7, 8, 9, 102, 103, 104, 105, 107, 111, 112, 999}) {
    char name[16];
    std::snprintf(name, sizeof name, "TIM/M%03d.", n);
    // 0x0421 is one step of red, green and blue together, so the product is a grey: 102 % 31 = 9
    // gives 0x2529. The remainder is at most 30, so no channel overflows into the next.
    write_file(qv / name, world_mix_tim(640, static_cast<std::uint16_t>(0x0421 * (n % 31))));
  }
  // The two map items' pictures of the floors with a one-digit number, each with its marker.
  for (int floor = 0; floor < floors && floor < 10; ++floor) {
    for (const char kind : {'1', '2'}) {
      // One 4-bit index fills all four texels of a word: floor 0 gives 0x1111 and floor 9 gives
      // 0xAAAA. The + 1 keeps it off index 0.
      std::vector<std::uint8_t> map = tim_file(0, tim_block(0, 501, 16, 1, vram_pixel(8, 16, 8)),
                                               tim_block(960, 256, 55, 220, static_cast<std::uint16_t>(0x1111 * (floor % 15 + 1))));
      append_bytes(map, tim_file(0, tim_block(0, 497, 16, 1, vram_pixel(31, 0, 0)), tim_block(704, 256, 1, 4, 0x1111)));
      const std::string name = std::string("MAP/M") + kind + static_cast<char>('0' + floor) + ".";
      write_file(qv / name, std::string(map.begin(), map.end()));
    }
  }
  for (int floor = 0; floor < floors; ++floor) {
    // Folders run B0 to B5 and go on with letters: floor 6 is BA.
    const char f = static_cast<char>(floor < 6 ? '0' + floor : 'A' + (floor - 6));
    const std::filesystem::path dir = qv / (std::string("B") + f);
    write_file(dir / "MIX.TIM", world_floor_tim(static_cast<std::uint16_t>(0x0100 + floor)));
    write_file(dir / "MIXA.DAT", world_mixa_dat());
    write_file(dir / "MIXB.DAT", make_chunked_file(world_mixb_chunks()));
  }
  // Stops at ten floors because the picture's name has a single digit for the floor.
  for (int floor = 0; floor < floors && floor < 10; ++floor) {
    for (int stage = 1; stage <= WORLD_EVENT_STAGES; ++stage) {
      for (int page = 1; page <= WORLD_EVENT_PAGES[stage - 1]; ++page)
        write_file(qv / world_talk_name(floor, stage, page), world_talk_tim(language, floor, stage, page));
    }
  }
  // Floor 5 is entered in map variants whose models come from their own files.
  if (floors > 5) {
    for (const char* name : {"CHR1.MIM", "CHR2.MIM", "CHR3.MIM"}) {
      // The bare payload is written, without the framing it has inside MIXB.DAT.
      write_file(qv / "B5" / name, world_mixb_chunks().back().payload);
    }
  }
}

void write_containers_floor(const std::filesystem::path& tree, int floor, int containers) {
  std::vector<ObjectPlacement> objects = world_object_placements();
  const ObjectPlacement container = objects[2];
  for (int i = 0; i < containers; ++i) {
    ObjectPlacement more = container;
    // Fills rows of 80 cells from x 10, z 80: container 85 stands at x 15, z 81.
    more.cell_x = static_cast<std::uint8_t>(10 + i % 80);
    more.cell_z = static_cast<std::uint8_t>(80 + i / 80);
    objects.push_back(more);
  }
  std::vector<Chunk> chunks = world_mixa_chunks();
  chunks[2].payload = object_placements_chunk(objects);
  // The folder name uses the plain number, so it agrees with make_world_tree's folders for floors
  // 0 to 5.
  write_file(tree / "QV" / ("B" + std::to_string(floor)) / "MIXA.DAT",
             floor_sound_bank_chunk() + make_chunked_file(chunks));
}

void write_shop_floor(const std::filesystem::path& tree) {
  std::vector<Chunk> floor = world_mixa_chunks();
  // A reference into the chunk list, so the two bytes changed below go straight into the file; the
  // rest of the event record stays standard.
  std::string& shopkeeper = floor[5].payload;
  shopkeeper[1] = 1;   // the first shop's bank
  shopkeeper[13] = 0;  // keeps a shop
  write_file(tree / "QV/B1/MIXA.DAT", floor_sound_bank_chunk() + make_chunked_file(floor));
}

void write_save_point_floor(const std::filesystem::path& tree, std::uint16_t sword_cutting) {
  constexpr std::uint8_t SAVE_POINT = 140;
  ObjectPlacement save_point{SAVE_POINT, 15, 2};
  save_point.local_z = 1500;
  std::vector<Chunk> floor = world_mixa_chunks();
  // Replaces the whole object list: this floor has no lever, door or container.
  floor[2].payload = object_placements_chunk({save_point});
  write_file(tree / "QV/B1/MIXA.DAT", floor_sound_bank_chunk() + make_chunked_file(floor));
  std::vector<QvMapObjectDefinition> definitions = world_object_definitions();
  definitions[SAVE_POINT] = {QV_MAP_OBJECT_OP_SAVE_POINT, 0, 0, 800, {0, 0}};
  std::vector<Chunk> common = world_com_dat_chunks();
  // Changes the second half-word of the second 44-byte record, bytes 46 and 47; with 0 the chunk
  // stays all zeros.
  if (sword_cutting != 0) common[2].payload.replace(44 * 1 + 2, 2, le16(sword_cutting));
  common[5].payload = object_definitions_chunk(definitions);
  // COM.DAT is common to the tree, so the new definition applies on the other floors as well.
  write_file(tree / "QV/COM/COM.DAT", make_chunked_file(common));
}

}  // namespace qvtest
