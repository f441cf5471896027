// tests/support/world_builder.cpp: a complete minimal game world for the real loaders: the common
// files (COM.DAT, STAT.DAT per language, MIX.TIM) and floors with a flat walkable area, walls and a
// step; the pieces are open so tests can break one of them.
#include "tests/support/world_builder.h"

#include "tests/support/asset_builder.h"
#include "tests/support/cutscene_world.h"
#include "tests/support/sound_tree.h"
#include "tests/support/temp_dir.h"
#include "tests/support/tim_builder.h"
#include "tests/support/tmd_builder.h"

namespace qvtest {
namespace {
std::string small_tmd(std::int16_t size) {
  TmdObjectSpec object;
  object.vertices = {{0, 0, 0, 0}, {size, 0, 0, 0}, {0, size, 0, 0}, {size, size, 0, 0}};
  return make_tmd({object});
}

std::string cell_windows() {
  std::string out;
  for (int yaw = 0; yaw < 16; ++yaw) {
    out += le16(5) + le16(5) + le16(2) + le16(2);
    std::string cells(196, '\0');
    for (int i = 0; i < 25; ++i) cells[i] = i == 12 ? 2 : 1;
    out += cells;
  }
  return out;
}

std::string glyph_row(std::uint16_t first) {
  std::string out;
  for (int i = 0; i < 10; ++i) out += le16(i < 3 ? static_cast<std::uint16_t>(first + i) : 0xFFFF);
  return out;
}
}  // namespace

std::vector<Chunk> world_com_dat_chunks() {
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
  const std::uint16_t base = language == TreeLanguage::English ? 0x100 : 0x200;
  std::string out;
  for (int i = 0; i < 12; ++i) {
    if (i != 0) {
      out += std::string(40, '\0');
      continue;
    }
    std::string packet(40, '\0');
    packet[3] = 9;
    packet[4] = packet[5] = packet[6] = static_cast<char>(128);
    packet[7] = 0x2C;
    for (int v = 0; v < 4; ++v) {
      const std::string corner = le16(static_cast<std::uint16_t>(16 + (v & 1) * 32)) +
                                 le16(static_cast<std::uint16_t>(16 + (v >> 1) * 32));
      packet.replace(8 + 8 * v, 4, corner);
      packet[12 + 8 * v] = static_cast<char>((v & 1) * 31);
      packet[13 + 8 * v] = static_cast<char>((v >> 1) * 31);
    }
    packet.replace(14, 2, le16(0x7C00 >> 6 << 6));  // colour table at y 496
    packet.replace(22, 2, le16(0x0015));
    out += packet;
  }
  for (int i = 0; i < 12; ++i) {
    std::string packet(24, '\0');
    if (i == 0) {
      packet[3] = 5;
      packet[4] = static_cast<char>(255);
      packet[7] = 0x2A;
    }
    out += packet;
  }
  for (int i = 0; i < 12; ++i) out += le16(0x0015) + le16(0x7C00) + le16(0) + le16(0) + le16(16) + le16(16);
  for (int w = 0; w < 9; ++w) {
    out += le16(8) + le16(8) + glyph_row(base);
    for (int r = 0; r < 10; ++r) out += le16(16) + le16(static_cast<std::uint16_t>(24 + 12 * r)) + glyph_row(base + r);
  }
  for (int i = 0; i < 80; ++i) out += glyph_row(static_cast<std::uint16_t>(base + i));
  for (int i = 0; i < 9; ++i) out += glyph_row(static_cast<std::uint16_t>(base + 0x80 + i));
  for (int i = 0; i < 80; ++i) out += le32(static_cast<std::uint32_t>(10 * i) | (static_cast<std::uint32_t>(20 * i) << 16));
  for (int i = 0; i < 80; ++i) out += le32(static_cast<std::uint32_t>(5 * i));
  return out;
}

std::string world_mix_tim(std::uint16_t x, std::uint16_t fill) {
  const std::vector<std::uint8_t> tim = tim_file(2, std::nullopt, tim_block(static_cast<std::int16_t>(x), 0, 64, 16, fill));
  return std::string(tim.begin(), tim.end());
}

std::string world_map_grids() {
  std::string attribute(10000, '\x01'), height(10000, '\0'), orientation(10000, '\x01'), flags(10000, '\0'),
      kinds(10000, '\x01');
  for (int i = 0; i < 100; ++i) {
    kinds[i] = kinds[99 * 100 + i] = kinds[i * 100] = kinds[i * 100 + 99] = 0;  // walls round the floor
  }
  for (int x = 40; x <= 60; ++x) kinds[WORLD_WALL_Z * 100 + x] = 0;
  kinds[WORLD_STEP_Z * 100 + WORLD_STEP_X] = 6;
  for (int z = WORLD_PASSAGE_Z; z < WORLD_PASSAGE_Z + 3; ++z)
    for (int x = WORLD_PASSAGE_X; x < WORLD_PASSAGE_X + 3; ++x) kinds[z * 100 + x] = 0;
  height[WORLD_STEP_Z * 100 + WORLD_STEP_X] = 3;
  return attribute + height + orientation + flags + kinds;
}

std::string world_event_placements() {
  std::string record(24, '\0');
  record[0] = 1;  // active
  record[1] = WORLD_EVENT_CHARACTER;
  record[3] = WORLD_EVENT_Z;
  record[4] = WORLD_EVENT_X;
  record[5] = 3;   // pages of stage 1
  record[6] = 2;   // and of stage 2
  record[10] = 2;  // stage limit
  record[13] = 2;  // looping in place
  record.replace(14, 2, le16(1000));
  record.replace(16, 2, le16(1000));
  record.replace(20, 2, le16(400));  // radius
  return record + "\xFF";
}

std::vector<ObjectPlacement> world_object_placements() {
  ObjectPlacement lever{WORLD_SWITCH_ID, WORLD_SWITCH_X / 2000, WORLD_SWITCH_Z / 2000};
  lever.local_x = WORLD_SWITCH_X % 2000;
  lever.local_z = WORLD_SWITCH_Z % 2000;
  lever.link.link_id = WORLD_DOOR_LINK;
  ObjectPlacement door{WORLD_DOOR_ID, WORLD_DOOR_CELL_X, WORLD_DOOR_CELL_Z, 1024};
  door.link.link_id = WORLD_DOOR_LINK;
  ObjectPlacement container{WORLD_CONTAINER_ID, WORLD_CONTAINER_CELL_X, WORLD_CONTAINER_CELL_Z};
  container.link = {43, 255, 0xFFFF, 0x00FF, 255, 255};  // one medicinal herb
  return {lever, door, container};
}

std::vector<Chunk> world_mixa_chunks() {
  const std::string end(4, '\xFF');
  return {{world_map_grids()}, {end}, {object_placements_chunk(world_object_placements())}, {end}, {std::string(32 * 152, '\0')}, {world_event_placements()}};
}

std::string world_mixa_dat() { return floor_sound_bank_chunk() + make_chunked_file(world_mixa_chunks()); }

std::string world_mixa_dat(const std::string& grids) {
  std::vector<Chunk> chunks = world_mixa_chunks();
  chunks[0].payload = grids;
  return floor_sound_bank_chunk() + make_chunked_file(chunks);
}

std::string world_warp_corridor_grids() {
  std::string grids = world_map_grids();
  char* attribute = grids.data();
  char* kinds = grids.data() + 40000;
  for (int i = 0; i < 10000; ++i) kinds[i] = 0;
  for (int z = 2; z <= 4; ++z)
    for (int x = 15; x <= WORLD_WARP_X; ++x) kinds[z * 100 + x] = 1;
  for (int z = 2; z <= WORLD_WARP_Z; ++z)
    for (int x = WORLD_WARP_X - 2; x <= WORLD_WARP_X; ++x) kinds[z * 100 + x] = 1;
  attribute[WORLD_WARP_Z * 100 + WORLD_WARP_X] = 0x40;
  return grids;
}

std::vector<Chunk> world_mixb_chunks() {
  const std::string model = make_asset(small_tmd(200), {}, {});
  return {{small_tmd(300)}, {small_tmd(400)}, {make_model_archive({model})}, {make_model_archive({})},
          {make_model_archive({model, model})}};
}

std::string world_disc_data() {
  return "row GAME.EXE 40 " + std::to_string(WORLD_GAME_EXE_BYTES) + "\n";
}

void make_world_tree(const std::filesystem::path& folder, TreeLanguage language, int floors) {
  make_game_tree(folder, language);
  std::string exe = read_file(folder / "GAME.EXE");
  exe.resize(WORLD_GAME_EXE_BYTES, '\0');
  write_file(folder / "GAME.EXE", exe);
  const std::filesystem::path qv = folder / "QV";
  write_file(qv / "COM" / "COM.DAT", make_chunked_file(world_com_dat_chunks()));
  write_file(qv / "COM" / "STAT.DAT", world_stat_dat(language));
  write_file(qv / "COM" / "MIX.TIM", world_mix_tim(512, language == TreeLanguage::English ? 0x7FFF : 0x001F));
  write_cutscene_files(qv);
  // The pause screen the game shows for the pause button.
  write_file(folder / "E3.", world_mix_tim(768, 0x03E0));
  for (int floor = 0; floor < floors; ++floor) {
    const char f = static_cast<char>(floor < 6 ? '0' + floor : 'A' + (floor - 6));
    const std::filesystem::path dir = qv / (std::string("B") + f);
    write_file(dir / "MIX.TIM", world_mix_tim(640, static_cast<std::uint16_t>(0x0100 + floor)));
    write_file(dir / "MIXA.DAT", world_mixa_dat());
    write_file(dir / "MIXB.DAT", make_chunked_file(world_mixb_chunks()));
  }
  // Floor 5 is entered in map variants whose models come from their own files.
  if (floors > 5) {
    for (const char* name : {"CHR1.MIM", "CHR2.MIM", "CHR3.MIM"}) {
      write_file(qv / "B5" / name, world_mixb_chunks().back().payload);
    }
  }
}
}  // namespace qvtest
