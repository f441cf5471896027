// tests/port/fuzz/trace_regions_test.cpp: the state traces' regions: their order and sizes, references
// turned into positions, alignment gaps that never reach a hash, and the floor trace's differences.
#include "port/platform/fuzz/trace_regions.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "src/game/actors/actor_pool.h"
#include "src/game/actors/animation_cache.h"
#include "src/game/effects/effect_pool.h"
#include "src/game/items/equipment.h"
#include "src/game/map/map_event_pool.h"
#include "src/game/player/player.h"
#include "src/lib/memory_arena.h"

namespace {
using Bytes = std::vector<std::uint8_t>;

// Runs the append of the first region with this name into an empty vector, so the result holds
// that region's bytes alone. A missing name is recorded with ADD_FAILURE, which lets a function
// with a return value go on; the test continues with an empty vector.
Bytes region_bytes(const std::vector<quenlor::TraceRegion>& regions, const std::string& name) {
  for (const quenlor::TraceRegion& region : regions) {
    if (region.name != name) continue;
    Bytes bytes;
    region.append(bytes);
    return bytes;
  }
  ADD_FAILURE() << "no region " << name;
  return {};
}

// Reads the eight bytes that stand where the game's struct has a pointer. memcpy is used because
// the bytes in the vector are no std::int64_t object and need not be aligned for one. The caller
// must pass an offset with eight bytes left behind it.
std::int64_t position_at(const Bytes& bytes, std::size_t offset) {
  std::int64_t position = 0;
  std::memcpy(&position, bytes.data() + offset, sizeof position);
  return position;
}

// The regions read the game's global state, which outlives a test. Resetting it before each test
// keeps a pointer or a byte set by one test out of the next. The memory arena is not among these
// resets, so the test that uses it resets and destroys it itself.
class TraceRegions : public testing::Test {
 protected:
  void SetUp() override {
    player_core_reset_module_state();
    actor_pool_reset_module_state();
    effect_pool_reset_module_state();
    map_events_reset_module_state();
  }
};

TEST_F(TraceRegions, ComeInOrderWithTheRecordsSizes) {
  // Names and byte sizes in trace order. A change to a struct's layout or to a region's contents
  // shows up here as a different size.
  const struct {
    const char* name;
    std::size_t size;
  } expected[] = {{"random", 4},        {"player", 296},       {"actors", 15160}, {"effects", 6256},
                  {"map_events", 9120}, {"map_objects", 10416}, {"grids", 50030}, {"items", 765}};
  const std::vector<quenlor::TraceRegion> floor = qv::floor_trace_regions();
  // Must stop the test on a mismatch: the loop below indexes expected with floor's index and would
  // run past the array if floor were longer.
  ASSERT_EQ(floor.size(), std::size(expected));
  std::vector<std::string> trace_names;
  for (const quenlor::TraceRegion& region : qv::trace_regions()) trace_names.push_back(region.name);
  // This trace keeps the floor trace's order but has no grids, so it has seven names against
  // eight.
  EXPECT_EQ(trace_names, (std::vector<std::string>{"random", "player", "actors", "effects", "map_events",
                                                   "map_objects", "items"}));
  for (std::size_t i = 0; i < floor.size(); ++i) {
    EXPECT_EQ(floor[i].name, expected[i].name);
    EXPECT_EQ(region_bytes(floor, expected[i].name).size(), expected[i].size) << expected[i].name;
  }
}

TEST_F(TraceRegions, ReferencesBecomePositionsInTheirTables) {
  // Positions count from 1 so that 0 can stand for a null reference. A pointer into the middle of
  // an entry gives that entry: byte 12 + 2 = 14, divided by 4 is index 3, position 4. Addresses
  // just before the table or at its end, byte 16, give -1.
  const int table[4] = {};
  EXPECT_EQ(qv::trace_position(nullptr, table, 4, sizeof(int)), 0);
  EXPECT_EQ(qv::trace_position(&table[0], table, 4, sizeof(int)), 1);
  EXPECT_EQ(qv::trace_position(reinterpret_cast<const char*>(&table[3]) + 2, table, 4, sizeof(int)), 4);
  EXPECT_EQ(qv::trace_position(&table[3] + 1, table, 4, sizeof(int)), -1);
  EXPECT_EQ(qv::trace_position(&table[0] - 1, table, 4, sizeof(int)), -1);

  // Each reference gets its own index, and several are the first or last entry of interest, so a
  // wrong table, a wrong entry size or a missing + 1 changes an expected number below.
  player_state.equipped_weapon_record = nullptr;
  player_state.equipped_shield_record = &armor_records.entries[2];
  player_state.weapon_animation_cache = &animation_cache_records[11];
  actor_state.current_actor = &actor_state.actors[127];
  actor_state.actors[5].animation_record = &animation_cache_records[0];
  effect_state.current_record = &effect_state.records[47];
  map_runtime_state.current_event = &map_runtime_state.events[7];
  const std::vector<quenlor::TraceRegion> regions = qv::trace_regions();
  const Bytes player = region_bytes(regions, "player");
  // Offsets in the game's struct serve as offsets in the bytes: a region keeps the struct's layout
  // and puts a 64-bit position where the pointer was. Null gives 0, shield entry 2 gives 3 and
  // cache entry 11 gives 12.
  EXPECT_EQ(position_at(player, offsetof(QvPlayerState, equipped_weapon_record)), 0);
  EXPECT_EQ(position_at(player, offsetof(QvPlayerState, equipped_shield_record)), 3);
  EXPECT_EQ(position_at(player, offsetof(QvPlayerState, weapon_animation_cache)), 12);
  const Bytes actors = region_bytes(regions, "actors");
  EXPECT_EQ(position_at(actors, offsetof(QvActorState, current_actor)), 128);
  // The offset is built up in three steps: the start of the array, five whole actors, then the
  // member. Cache entry 0 must give 1, or it would look like null.
  EXPECT_EQ(position_at(actors, offsetof(QvActorState, actors) + 5 * sizeof(QvActor) +
                                    offsetof(QvActor, animation_record)),
            1);
  EXPECT_EQ(position_at(region_bytes(regions, "effects"), offsetof(QvEffectState, current_record)), 48);
  EXPECT_EQ(position_at(region_bytes(regions, "map_events"), offsetof(QvMapRuntimeState, current_event)), 8);

  // The floor trace leaves out what only this process's drawing sets.
  const std::vector<quenlor::TraceRegion> floor = qv::floor_trace_regions();
  // The same pointer gave 12 in the other trace. Here it is written as 0, the value of a null
  // reference, and its place in the bytes stays.
  EXPECT_EQ(position_at(region_bytes(floor, "player"), offsetof(QvPlayerState, weapon_animation_cache)), 0);
  EXPECT_EQ(position_at(region_bytes(floor, "actors"), offsetof(QvActorState, actors) + 5 * sizeof(QvActor) +
                                                           offsetof(QvActor, animation_record)),
            0);
}

TEST_F(TraceRegions, ArenaReferencesCountFromItsBase) {
  // After the reset there is no base to count from, so even a valid address gives -1 while null
  // still gives 0.
  memory_arena_reset_module_state();
  int elsewhere = 0;
  EXPECT_EQ(qv::trace_arena_position(nullptr), 0);
  EXPECT_EQ(qv::trace_arena_position(&elsewhere), -1);  // no arena yet
  memory_set_allocation_mode(&memory_arena, QV_MEMORY_ALLOCATION_MODE_FRESH);
  // The arena is counted in bytes, again from 1: base + 32 gives 33. The first address behind the
  // block is already outside and gives -1.
  EXPECT_EQ(qv::trace_arena_position(memory_arena.base + 32), 33);
  EXPECT_EQ(qv::trace_arena_position(memory_arena.block + QV_MEMORY_ARENA_BYTES), -1);
  EXPECT_EQ(qv::trace_arena_position(&elsewhere), -1);
  // The fixture does not touch the arena, so the test has to release the one it made.
  memory_destroy_arena(&memory_arena);
}

// Bytes that hold no value differ between runs without changing any region.
TEST_F(TraceRegions, GapsAndSpareMembersNeverReachTheBytes) {
  // One list serves for the reads before and after the changes, since append reads the live state
  // at each call. The comparisons below depend on that.
  const std::vector<quenlor::TraceRegion> regions = qv::trace_regions();
  const Bytes player = region_bytes(regions, "player"), actors = region_bytes(regions, "actors");
  const Bytes effects = region_bytes(regions, "effects"), events = region_bytes(regions, "map_events");
  // Alignment gaps have no member name, so they are written through a byte pointer, at an offset
  // counted from the start of a nearby member.
  auto* p = reinterpret_cast<std::uint8_t*>(&player_state);
  p[offsetof(QvPlayerState, progress_state) + 2] = 0xEE;
  p[offsetof(QvPlayerState, equipped_accessory_id) + 1] = 0xEE;
  p[offsetof(QvPlayerState, unknown_a3) + 1] = 0xEE;
  reinterpret_cast<std::uint8_t*>(&actor_state.actors[9])[offsetof(QvActor, rotation) + 8] = 0xEE;
  reinterpret_cast<std::uint8_t*>(&actor_state)[offsetof(QvActorState, current_definition_id) + 2] = 0xEE;
  effect_state.records[3].padding_05[1] = 0xEE;
  effect_state.records[3].position.pad = 7;
  effect_state.records[3].orbit_center.pad = 7;
  effect_state.records[3].floor_deformation.padding[0] = 0xEE;
  reinterpret_cast<std::uint8_t*>(&map_runtime_state)[sizeof map_runtime_state - 1] = 0xEE;
  EXPECT_EQ(region_bytes(regions, "player"), player);
  EXPECT_EQ(region_bytes(regions, "actors"), actors);
  EXPECT_EQ(region_bytes(regions, "effects"), effects);
  EXPECT_EQ(region_bytes(regions, "map_events"), events);

  // A value that is kept does reach them; the floor trace leaves the saved world out.
  QvMapAreaTriggerStage& stage = map_runtime_state.world_state.floor1.object_removal_stage;
  // Flipping the lowest bit gives a different value whatever the stage held, so the comparison
  // below cannot pass or fail by chance.
  stage = static_cast<QvMapAreaTriggerStage>(stage ^ 1);
  EXPECT_NE(region_bytes(regions, "map_events"), events);
  const Bytes floor_events = region_bytes(qv::floor_trace_regions(), "map_events");
  // Left out means written as zero at the same offset, so the members behind it do not move.
  EXPECT_EQ(floor_events[offsetof(QvMapRuntimeState, world_state)], 0);
}
}  // namespace
