// tests/support/cutscene_world.cpp: the synthetic world's cutscene files under "QV/B0/": pictures,
// cell windows, the intro's map, entity placements, models, sound banks and music, each tiny but
// enough for the intro, title, new-game and ending scenes to run and show something.
#include "tests/support/cutscene_world.h"

#include <algorithm>
#include <cstdlib>

#include "tests/support/seq_builder.h"
#include "tests/support/temp_dir.h"
#include "tests/support/tim_builder.h"
#include "tests/support/tmd_builder.h"
#include "tests/support/vab_builder.h"

namespace qvtest {
namespace {
// Copies by range, so zero bytes inside a picture are kept, and the result can be joined to other
// files with +.
std::string bytes_of(const std::vector<std::uint8_t>& bytes) { return std::string(bytes.begin(), bytes.end()); }

// A 4-bit picture: a colour table of 16 words at (0, clut_y) and stripes of its colours.
std::string striped_4bit_tim(std::int16_t x, std::int16_t y, std::int16_t words, std::int16_t rows,
                             std::int16_t clut_y) {
  TimBlock clut = tim_block(0, clut_y, 16, 1);
  for (int i = 0; i < 16; ++i) {
    // The three components run from (8, 31, 0) at entry 0 to (23, 16, 30) at entry 15, so each
    // stays within the 5 bits a 15-bit pixel gives it.
    clut.words[i] = vram_pixel(static_cast<unsigned>(8 + i), static_cast<unsigned>(31 - i), static_cast<unsigned>(2 * i));
  }
  TimBlock pixels = tim_block(x, y, words, rows);
  for (int r = 0; r < rows; ++r)
    for (int c = 0; c < words; ++c) {
      // The index runs from 1 to 15 and so never picks entry 0. Multiplying by 0x1111 repeats it
      // in the four 4-bit pixels of a word: row 16, word 8 gives (1 + 1) % 15 + 1 = 3, stored as
      // 0x3333. Stripes are therefore 8 words, or 32 pixels, wide.
      const auto index = static_cast<std::uint16_t>((r / 16 + c / 8) % 15 + 1);
      pixels.words[static_cast<std::size_t>(r * words + c)] = static_cast<std::uint16_t>(index * 0x1111);
    }
  return bytes_of(tim_file(0, clut, pixels));
}

// A 15-bit picture of a diagonal gradient.
std::string gradient_tim(std::int16_t x, std::int16_t y, std::int16_t width, std::int16_t height) {
  TimBlock pixels = tim_block(x, y, width, height);
  for (int r = 0; r < height; ++r)
    for (int c = 0; c < width; ++c) {
      // The divisors fit a picture of at most 320 by 64: 319 / 10 and 63 / 2 both give 31, the
      // largest 5-bit value. A larger picture needs larger divisors.
      pixels.words[static_cast<std::size_t>(r * width + c)] =
          vram_pixel(static_cast<unsigned>(c / 10), static_cast<unsigned>(r / 2), 12);
    }
  return bytes_of(tim_file(2, std::nullopt, pixels));
}

// The intro floor's texture: a 64 by 64 15-bit checker at (640, 0).
std::string floor_texture_tim() {
  TimBlock pixels = tim_block(640, 0, 64, 64);
  for (int r = 0; r < 64; ++r)
    for (int c = 0; c < 64; ++c) {
      // Squares are 16 pixels wide; the one at the top left has an even sum and takes the second
      // colour.
      pixels.words[static_cast<std::size_t>(r * 64 + c)] =
          ((r / 16 + c / 16) % 2) != 0 ? vram_pixel(20, 18, 10) : vram_pixel(6, 14, 6);
    }
  return bytes_of(tim_file(2, std::nullopt, pixels));
}

TmdObjectSpec cube(std::int16_t half, std::uint32_t color) {
  TmdObjectSpec object;
  for (int i = 0; i < 8; ++i) {
    // The bits of i choose the signs: bit 0 for x, bit 1 for y, bit 2 for z. Vertex 5 is thus
    // (half, -half, half), and the face table below relies on this numbering.
    object.vertices.push_back({static_cast<std::int16_t>((i & 1) != 0 ? half : -half),
                               static_cast<std::int16_t>((i & 2) != 0 ? half : -half),
                               static_cast<std::int16_t>((i & 4) != 0 ? half : -half), 0});
  }
  // In the same order as the rows of `faces`, since face n takes normal n; 4096 is a length of
  // 1.0.
  object.normals = {{0, 0, -4096, 0}, {0, 0, 4096, 0}, {-4096, 0, 0, 0},
                    {4096, 0, 0, 0},  {0, -4096, 0, 0}, {0, 4096, 0, 0}};
  // Corners go in zigzag order, not around the edge, because the hardware draws a quadrilateral as
  // the triangles 0-1-2 and 1-2-3. Reordering a row can turn its face away or fold it.
  const std::uint16_t faces[6][4] = {{0, 1, 2, 3}, {5, 4, 7, 6}, {4, 0, 6, 2}, {1, 5, 3, 7}, {4, 5, 0, 1}, {2, 3, 6, 7}};
  for (std::uint16_t n = 0; n < 6; ++n) {
    TmdFaceSpec face{};
    face.mode = 0x28;  // flat quadrilateral
    for (int i = 0; i < 4; ++i) face.vertices[i] = faces[n][i];
    face.normals[0] = n;
    face.color = color;
    object.packets.push_back(tmd_face_packet(face));
  }
  return object;
}

// The ending's disk and starfield are drawn as unlit flat triangles: a fan of them, seen from
// either side.
TmdObjectSpec triangle_fan(std::int16_t radius, std::uint32_t color) {
  TmdObjectSpec object;
  object.vertices = {{0, 0, 0, 0}, {radius, 0, 0, 0}, {0, radius, 0, 0}, {static_cast<std::int16_t>(-radius), 0, 0, 0},
                     {0, static_cast<std::int16_t>(-radius), 0, 0}};
  object.normals = {{0, 0, -4096, 0}};
  for (std::uint16_t k = 0; k < 4; ++k) {
    // Vertex 0 is the centre and 1 to 4 the rim. The modulo closes the fan: k = 3 joins vertex 4
    // back to vertex 1.
    const std::uint16_t a = static_cast<std::uint16_t>(1 + k), b = static_cast<std::uint16_t>(1 + (k + 1) % 4);
    // Swapping the two rim corners reverses the winding, so the four triangles become eight
    // packets.
    for (const bool flip : {false, true}) {
      TmdFaceSpec face{};
      face.mode = 0x20;  // flat triangle
      face.vertices[0] = 0;
      face.vertices[1] = flip ? b : a;
      face.vertices[2] = flip ? a : b;
      face.color = color;
      object.packets.push_back(tmd_face_packet(face));
    }
  }
  return object;
}

// A 2000 by 2000 square in the plane y = 0. Its normal has a negative y because y grows downwards.
TmdObjectSpec floor_quad() {
  TmdObjectSpec object;
  object.vertices = {{0, 0, 0, 0}, {2000, 0, 0, 0}, {0, 0, 2000, 0}, {2000, 0, 2000, 0}};
  object.normals = {{0, -4096, 0, 0}};
  const std::uint16_t orders[2][4] = {{0, 1, 2, 3}, {1, 0, 3, 2}};  // seen from either side
  for (const auto& order : orders) {
    TmdFaceSpec face{};
    face.mode = 0x2C;  // flat textured quadrilateral
    for (int i = 0; i < 4; ++i) face.vertices[i] = order[i];
    // Each word holds u in the low byte and v in the high byte, so the four corners span texels 0
    // to 63 both ways, the whole of the texture made by floor_texture_tim().
    face.uvs[0] = 0x0000;
    face.uvs[1] = 0x003F;
    face.uvs[2] = 0x3F00;
    face.uvs[3] = 0x3F3F;
    face.tpage = 10 | (2 << 7);  // 15-bit page at (640, 0)
    object.packets.push_back(tmd_face_packet(face));
  }
  return object;
}

// The bank's chunks come first, so whatever is in `rest` follows them; an empty list adds no
// content of its own.
std::string bank_file(const std::vector<Chunk>& rest) { return cutscene_sound_bank_chunks() + make_chunked_file(rest); }

// One 12-byte item and then the word 0xFFFF, 14 bytes in all. Bytes not set below stay zero.
std::string floor_items() {
  std::string item(12, '\0');
  item[0] = 0;     // sprite 0
  item[2] = 0x01;  // facing the viewer, one frame
  item[4] = 84;    // row
  item[5] = 62;    // column
  item.replace(6, 2, le16(1000));
  item.replace(8, 2, le16(1000));
  return item + le16(0xFFFF);
}

// Cells are narrowed to a byte, so x and z must lie in 0 to 255. A negative height is above y = 0.
ObjectPlacement entity(std::uint8_t id, int x, int z, std::int16_t height = -600) {
  ObjectPlacement p{id, static_cast<std::uint8_t>(x), static_cast<std::uint8_t>(z)};
  p.height = height;
  return p;
}
}  // namespace

std::string cutscene_entity_tmd() {
  std::vector<TmdObjectSpec> objects;
  for (std::uint32_t id = 0; id < 28; ++id) {
    // No channel wraps for ids 0 to 27: the low byte goes from 40 to 229, the middle one from 200
    // down to 65 and the high one from 90 to 171. Each model thus has its own colour.
    const std::uint32_t color = 0x30000000u | ((40 + 7 * id) & 255) | (((200 - 5 * id) & 255) << 8) | (((90 + 3 * id) & 255) << 16);
    // An object's index in the file is the id that placements use, so the order of this list must
    // not change.
    objects.push_back(id >= 26 ? triangle_fan(3000, color) : cube(400, color));
  }
  return make_tmd(objects);
}

std::string cutscene_map_tmd() { return make_tmd(std::vector<TmdObjectSpec>(200, floor_quad())); }

std::string cutscene_cell_windows() {
  std::string out;
  for (int yaw = 0; yaw < 16; ++yaw) {
    // Every window is the same whatever the yaw: four 16-bit words, the size and the camera's
    // cell, then the cells, 204 bytes in all.
    out += le16(13) + le16(13) + le16(6) + le16(6);
    // The 13 by 13 cells fill 169 bytes; the other 27 stay zero and keep the window at its full
    // length.
    std::string cells(196, '\0');
    for (int r = 0; r < 13; ++r)
      for (int c = 0; c < 13; ++c) {
        // Distance counts the longer of the two axes, so the value 2 fills a 7 by 7 square around
        // the camera: column 9 of row 6 is 3 away and gets 2, column 10 is 4 away and gets 1.
        const int far = std::max(std::abs(r - 6), std::abs(c - 6));
        cells[static_cast<std::size_t>(r * 13 + c)] = static_cast<char>(far <= 3 ? 2 : 1);
      }
    out += cells;
  }
  return out;
}

std::string cutscene_map_grids() {
  // Five grids of 10000 bytes laid end to end, told apart only by position; the floor height is
  // the second.
  return std::string(10000, '\x01') + std::string(10000, static_cast<char>(CUTSCENE_FLOOR_HEIGHT)) +
         std::string(10000, '\x01') + std::string(10000, '\0') + std::string(10000, '\x01');
}

std::string cutscene_sound_bank_chunks() {
  VabSpec shape;
  VabProgram music;
  music.tones.push_back(VabTone{});
  VabProgram chime;
  chime.number = 9;
  chime.tones.push_back(VabTone{});
  shape.programs = {music, chime};
  // The only sample in the bank, added once for both programs.
  shape.samples.push_back(adpcm_tone_sample(2, 3));
  return vab_chunk(make_vab(shape));
}

std::string cutscene_placements(const std::vector<ObjectPlacement>& placements) {
  return object_placements_chunk(placements);
}

std::vector<ObjectPlacement> cutscene_scene0_placements() {
  // Id 20 stands in two cells, so eight placements use seven models. All keep the default height.
  return {entity(20, 50, 56), entity(21, 48, 62), entity(22, 46, 66), entity(20, 49, 72),
          entity(11, 64, 84), entity(12, 67, 84), entity(23, 72, 86), entity(24, 78, 92)};
}

std::string cutscene_mixa0(const std::vector<ObjectPlacement>& placements) {
  return bank_file({{cutscene_map_grids()}, {floor_items()}, {cutscene_placements(placements)}});
}

void write_cutscene_files(const std::filesystem::path& qv) {
  const std::filesystem::path b0 = qv / "B0";
  // Holds the entity models alone; MIXB0 below adds the map's models as a second chunk.
  const std::string entities = make_chunked_file({{cutscene_entity_tmd()}});
  write_file(b0 / "L0.", striped_4bit_tim(576, 256, 64, 240, 496));
  // Two pictures back to back in one file. The gradient covers x 320 to 639 and the floor texture
  // starts at 640, so neither overwrites the other.
  write_file(b0 / "MIX0.", gradient_tim(320, 256, 320, 64) + floor_texture_tim());
  // The pictures sit side by side and keep their colour tables on separate rows, 493 and 494, so
  // both can be loaded at once.
  write_file(b0 / "MIX3.", striped_4bit_tim(448, 256, 64, 64, 493) + striped_4bit_tim(512, 256, 64, 64, 494));
  write_file(b0 / "MIX9.", striped_4bit_tim(448, 256, 64, 64, 493));
  write_file(b0 / "RTBL.", cutscene_cell_windows());
  write_file(b0 / "MIXA0.", cutscene_mixa0(cutscene_scene0_placements()));
  write_file(b0 / "MIXB0.", make_chunked_file({{cutscene_entity_tmd()}, {cutscene_map_tmd()}}));
  write_file(b0 / "MIXA1.", bank_file({}));
  write_file(b0 / "MIXA3.", make_chunked_file({{cutscene_placements({entity(13, 49, 56, -1500), entity(14, 52, 56, -1500)})}}));
  write_file(b0 / "MIXB3.", entities);
  // The same two placements as MIXA3, but with the sound bank in front, so the placements are not
  // the first chunk here.
  write_file(b0 / "MIXAE.", bank_file({{cutscene_placements({entity(13, 49, 56, -1500), entity(14, 52, 56, -1500)})}}));
  write_file(b0 / "MIXBE.", entities);
  // Ids 26 and 27 are the triangle fans; they share a cell and are kept apart by height, one below
  // y = 0 and one above.
  write_file(b0 / "MIXAF.", make_chunked_file({{cutscene_placements({entity(26, 50, 42, 3000), entity(27, 50, 42, -4000)})}}));
  write_file(b0 / "MIXAG.", bank_file({}));
  for (const char* music : {"OPEN0.", "OPEN1.", "OPEN3.", "END.", "ENDG."}) write_file(b0 / music, tiny_seq());
}
}  // namespace qvtest
