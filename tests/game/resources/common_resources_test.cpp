// tests/game/resources/common_resources_test.cpp: the common file and a floor's files loaded from a synthetic
// world, and every size, alignment and validity failure with its message.
#include "src/game/resources/common_resources.h"

#include <cstring>
#include <string>

#include <gtest/gtest.h>

#include "port/platform/host/frame_handover.h"
#include "port/renderer/texture_store.h"
#include "src/game/resources/asset_registry.h"
#include "src/game/resources/floor_resources.h"
#include "src/game/map/map_grids.h"
#include "src/game/player/player.h"
#include "src/game/render/render.h"
#include "src/lib/memory_arena.h"
#include "tests/support/asset_builder.h"
#include "tests/support/temp_dir.h"
#include "tests/support/tmd_builder.h"
#include "tests/support/world_builder.h"
#include "tests/support/world_floor.h"

namespace {
// Fixture that builds a complete synthetic game tree in a temporary folder and points the data
// root at it. Tests load it as it is, or overwrite single files first to provoke one failure at a
// time.
class Resources : public testing::Test {
 protected:
  void SetUp() override {
    qvtest::reset_resource_loaders();
    qvtest::make_world_tree(dir.path(), qvtest::TreeLanguage::English, 7);
    ASSERT_TRUE(qv::data_files_set_root(dir.path().c_str()));
  }
  void TearDown() override {
    asset_registry_clear_floor();
    memory_arena_reset_module_state();
  }
  // Replaces the good COM.DAT written by SetUp; the next common_resources_load reads the new one.
  void write_com(const std::vector<qvtest::Chunk>& chunks) {
    qvtest::write_file(dir / "QV/COM/COM.DAT", qvtest::make_chunked_file(chunks));
  }

  qvtest::TempDir dir;
};

TEST_F(Resources, CommonFileFillsItsTables) {
  common_resources_load();
  EXPECT_NE(game_graphics_runtime.asset_registry_tmds[QV_ASSET_SLOT_COMMON].data, nullptr);
  EXPECT_EQ(render_cell_windows[15].width, 13);
  // Cells are stored row by row, so this is row 6, column 6 of a window 13 cells wide.
  EXPECT_EQ(render_cell_windows[15].cells[6 * 13 + 6], QV_CELL_WINDOW_NEAR);
  EXPECT_EQ(qv::host_textures().pixels[512], 0x7FFF);  // COM/MIX.TIM went to video memory
  // The model stays in the arena; the rest of the file's room is free again.
  const std::uint8_t* model = game_graphics_runtime.asset_registry_tmds[QV_ASSET_SLOT_COMMON].data;
  EXPECT_GT(memory_arena.cursor, model);
  EXPECT_LT(memory_arena.cursor, model + 400);
}

TEST_F(Resources, CommonFileFailures) {
  // Each case takes one byte from a chunk whose size is checked on its own, which is the smallest
  // shortage that must be noticed.
  struct Case {
    int chunk;
    int shorten;  // bytes taken off the chunk
    bool odd;     // a one-byte chunk inserted before it moves it to an odd address
    const char* message;
  } cases[] = {
      {2, 1, false, "Truncated resource record: need 704 bytes, have 703."},
      {4, 1, false, "Truncated resource record: need 480 bytes, have 479."},
      {6, 1, false, "Truncated player level growth table"},
  };
  for (const Case& c : cases) {
    auto chunks = qvtest::world_com_dat_chunks();
    chunks[c.chunk].payload.resize(chunks[c.chunk].payload.size() - c.shorten);
    write_com(chunks);
    // A death test runs its statement in a child process, so the parent's arena and tables stay
    // untouched and the next case can start from the same state.
    EXPECT_DEATH(common_resources_load(), c.message);
  }
  // The armour and map-object tables are measured to the end of the file.
  auto tail = qvtest::world_com_dat_chunks();
  // Chunk 3 is far too short by itself, but the chunks after it count towards its table, so the
  // load still succeeds.
  tail[3].payload.resize(100);
  write_com(tail);
  // The explicit exit(0) turns a load that returns normally into an exit status the test can
  // check, and keeps the loaded state in the child process.
  EXPECT_EXIT({ common_resources_load(); std::exit(0); }, testing::ExitedWithCode(0), "");
  auto last = qvtest::world_com_dat_chunks();
  last[5].payload.resize(1279);
  last.pop_back();
  write_com(last);
  EXPECT_DEATH(common_resources_load(), "");  // chunk 6 is missing
  auto objects = qvtest::world_com_dat_chunks();
  // With chunk 5 now the last one, nothing follows to make up the missing byte: the table has 1279
  // of its 1280 bytes up to the end of the file.
  objects.resize(6);
  objects[5].payload.resize(1279);
  write_com(objects);
  EXPECT_DEATH(common_resources_load(), "Truncated COM/COM.DAT map-object table: need 1280 bytes, have 1279.");

  auto odd = qvtest::world_com_dat_chunks();
  // One extra byte in chunk 1 shifts all later chunks but leaves their sizes right, so it is the
  // alignment check that stops the load and not a size check.
  odd[1].payload += '\0';  // the weapon chunk's payload lands at an odd address
  write_com(odd);
  EXPECT_DEATH(common_resources_load(), "Unaligned resource record: requires 2-byte alignment.");
}

TEST_F(Resources, CellWindowChecks) {
  struct Case {
    // The valid row sits on the limits: 14 by 14 cells, origin at the last column and row, and
    // cell value 2. The others each break one rule: height 15, width 0, an origin equal to the
    // width or to the height, and cell value 3.
    std::uint16_t w, h, ox, oz;
    std::uint8_t cell;
    bool ok;
  } cases[] = {{14, 14, 13, 13, 2, true}, {14, 15, 0, 0, 0, false}, {0, 5, 0, 0, 0, false},
               {5, 5, 5, 0, 0, false},     {5, 5, 0, 5, 0, false},   {5, 5, 0, 0, 3, false}};
  for (const Case& c : cases) {
    std::string chunk;
    // A resource holds 16 records of 204 bytes: four 16-bit fields, then 196 cells, room for 14 by
    // 14. The value under test is the first cell.
    for (int i = 0; i < 16; ++i) {
      chunk += qvtest::le16(c.w) + qvtest::le16(c.h) + qvtest::le16(c.ox) + qvtest::le16(c.oz);
      chunk += std::string(1, static_cast<char>(c.cell)) + std::string(195, '\0');
    }
    const QvResourceChunk view{reinterpret_cast<const std::uint8_t*>(chunk.data()), chunk.size()};
    if (c.ok) {
      cell_windows_load(view);
      EXPECT_EQ(render_cell_windows[3].width, 14);
    } else {
      EXPECT_DEATH(cell_windows_load(view), "Invalid cell-window resource");
    }
  }
  // One byte less than 16 whole records is rejected, although the missing byte would only be the
  // last cell.
  const std::string short_chunk(16 * 204 - 1, '\0');
  EXPECT_DEATH(cell_windows_load({reinterpret_cast<const std::uint8_t*>(short_chunk.data()), short_chunk.size()}),
               "Invalid cell-window resource");
}

TEST_F(Resources, MapGridChecks) {
  std::string grids = qvtest::world_map_grids();
  map_grids_load({reinterpret_cast<const std::uint8_t*>(grids.data()), grids.size()});
  EXPECT_EQ(map_collision_grid[qvtest::WORLD_STEP_Z * 100 + qvtest::WORLD_STEP_X], QV_MAP_CELL_STEP);
  EXPECT_EQ(map_floor_height_grid[qvtest::WORLD_STEP_Z * 100 + qvtest::WORLD_STEP_X], 3);
  // This byte belongs to the orientation data, where 0 is not an accepted value.
  grids[20000 + 77] = 0;
  EXPECT_DEATH(map_grids_load({reinterpret_cast<const std::uint8_t*>(grids.data()), grids.size()}),
               "Invalid map cell orientation");
  // All 50000 bytes are required. The bad orientation is still in the buffer, yet the message is
  // about truncation, so the size is checked before the cells.
  EXPECT_DEATH(map_grids_load({reinterpret_cast<const std::uint8_t*>(grids.data()), 49999}), "Truncated map grids");
}

TEST_F(Resources, FloorFilesLoad) {
  common_resources_load();
  // The floor load starts in resident mode and itself switches the arena to heap mode before it
  // returns, which the null cursor below confirms.
  memory_set_allocation_mode(&memory_arena, QV_MEMORY_ALLOCATION_MODE_RESIDENT);
  map_resources_load(QvFloorId{6}, QvMapVariant{0});
  EXPECT_STREQ(map_resource_path, "BA/MIXB.DAT");
  EXPECT_EQ(map_collision_grid[0], 0);
  EXPECT_EQ(map_collision_grid[50 * 100 + 50], 1);
  EXPECT_NE(game_graphics_runtime.tmd_state.slots[0].data, nullptr);
  EXPECT_NE(game_graphics_runtime.asset_registry_tmds[10].data, nullptr);
  EXPECT_NE(game_graphics_runtime.asset_registry_tmds[1].data, nullptr);  // bank 0 holds two
  EXPECT_NE(game_graphics_runtime.asset_registry_tmds[47].data, nullptr);  // bank 30 holds 18
  // The common model was loaded before the floor and must survive the floor load.
  EXPECT_NE(game_graphics_runtime.asset_registry_tmds[QV_ASSET_SLOT_COMMON].data, nullptr);
  EXPECT_EQ(qv::host_textures().pixels[640], 0x0106);
  EXPECT_EQ(memory_arena.cursor, nullptr);  // heap mode for the rest of the floor

  // The second path character names the floor. Letters count from floor 6, so 6 gives 'A' and 21
  // gives 'A' + 15 = 'P'; floor 5 gives the digit '5'.
  map_resource_path_set_floor(QvFloorId{21});
  EXPECT_EQ(map_resource_path[1], 'P');
  map_resource_path_set_floor(QvFloorId{5});
  EXPECT_EQ(map_resource_path[1], '5');
}

TEST_F(Resources, VariantModelsComeFromTheirOwnFile) {
  // With a variant the fifth chunk of "MIXB.DAT" is never read.
  auto mixb = qvtest::world_mixb_chunks();
  // Dropping the fifth chunk makes the load depend on CHR2.MIM: any read of that chunk would find
  // it missing.
  mixb.pop_back();
  qvtest::write_file(dir / "QV/BA/MIXB.DAT", qvtest::make_chunked_file(mixb));
  qvtest::TmdObjectSpec object;
  object.vertices = {{0, 0, 0, 0}, {10, 0, 0, 0}, {0, 10, 0, 0}};
  qvtest::write_file(dir / "QV/BA/CHR2.MIM",
                     qvtest::make_model_archive({qvtest::make_asset(qvtest::make_tmd({object}), {}, {})}));
  common_resources_load();
  memory_set_allocation_mode(&memory_arena, QV_MEMORY_ALLOCATION_MODE_RESIDENT);
  // The variant is set in the player state as well as passed to the loader, and the test keeps the
  // two equal.
  player_state.map_variant = static_cast<QvMapVariant>(2);
  map_resources_load(QvFloorId{6}, QvMapVariant{2});
  EXPECT_STREQ(map_resource_path, "BA/CHR2.MIM");
  EXPECT_NE(map_variant_model_buffer, nullptr);
  // The registered pointer lies 24 bytes inside the variant buffer, so the model is used in place
  // and the buffer must live as long as the registry entry.
  EXPECT_EQ(game_graphics_runtime.asset_registry_tmds[0].data, map_variant_model_buffer + 4 + 20);
  player_state.map_variant = static_cast<QvMapVariant>(3);
  EXPECT_DEATH(map_resources_load(QvFloorId{6}, QvMapVariant{3}), "Cannot load required resource QV/BA/CHR3.MIM.");
  // player_state is global and TearDown does not reset the variant, so it is put back here for the
  // tests that follow.
  player_state.map_variant = static_cast<QvMapVariant>(0);
}
}  // namespace
