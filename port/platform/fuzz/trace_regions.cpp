// port/platform/fuzz/trace_regions.cpp: the state traces' regions: each game record copied whole, its
// references overwritten by positions in their tables and its alignment gaps by zeros.
#include "port/platform/fuzz/trace_regions.h"

#include <cstring>
#include <type_traits>

#include "src/game/actors/actor_pool.h"
#include "src/game/actors/animation_cache.h"
#include "src/game/effects/effect_pool.h"
#include "src/game/items/equipment.h"
#include "src/game/items/item_stock.h"
#include "src/game/map/map_event_pool.h"
#include "src/game/map/map_grids.h"
#include "src/game/map/map_object_pool.h"
#include "src/game/player/player.h"
#include "src/lib/memory_arena.h"
#include "src/lib/random.h"

namespace qv {
namespace {
using Bytes = std::vector<std::uint8_t>;

// The alignment gaps zeroed below; a changed record layout must be looked at again.
static_assert(offsetof(QvPlayerProgressState, current_floor) - offsetof(QvPlayerProgressState, unknown_01) == 3);
// A distance of 3 is a one-byte field and two gap bytes, which append_player clears. A field put
// into the gap would be wiped from the trace, so the build stops here instead.
static_assert(offsetof(QvPlayerState, audio_effects_enabled) - offsetof(QvPlayerState, equipped_accessory_id) == 3);
static_assert(offsetof(QvPlayerState, camera_position) - offsetof(QvPlayerState, unknown_a3) == 3);
// The 8-byte SVECTOR leaves 4 gap bytes before the pointer.
static_assert(offsetof(QvActor, animation_record) - offsetof(QvActor, rotation) == 12);
// A two-byte id and 4 gap bytes.
static_assert(offsetof(QvActorState, player_magic_target) - offsetof(QvActorState, current_definition_id) == 6);
// One byte follows the saved world at the record's end; append_map_events clears it in both forms.
static_assert(sizeof(QvMapRuntimeState) - offsetof(QvMapRuntimeState, world_state) == sizeof(QvMapSavedWorld) + 1);
// Types that pass have no unnamed padding, so equal values have equal bytes and can be copied
// whole.
static_assert(std::has_unique_object_representations_v<QvActorDefinition>);
// Named padding members count as values here, so this passes although append_effects still has to
// clear them.
static_assert(std::has_unique_object_representations_v<QvEffectState>);
static_assert(std::has_unique_object_representations_v<QvMapEvent>);
static_assert(std::has_unique_object_representations_v<QvMapObjectState>);
static_assert(std::has_unique_object_representations_v<QvMapCopyRegion>);

// Appends the record's bytes and gives where they start.
template <typename Record>
std::size_t append_whole(Bytes& out, const Record& record) {
  // An offset and not a pointer, because later growth of the vector may move its storage.
  const std::size_t at = out.size();
  const auto* bytes = reinterpret_cast<const std::uint8_t*>(&record);
  out.insert(out.end(), bytes, bytes + sizeof record);
  return at;
}

// Overwrites eight bytes in place, so the field must be an eight-byte pointer that already lies in
// the output; the record keeps its length.
void put_position(Bytes& out, std::size_t at, std::int64_t position) {
  std::memcpy(out.data() + at, &position, sizeof position);
}

// Clears from up to but not including to; from must not exceed to, or the unsigned difference
// wraps to a huge size.
void zero(Bytes& out, std::size_t from, std::size_t to) {
  std::memset(out.data() + from, 0, to - from);
}

// Takes the element count and size from the array's own type, so a resized table needs no change
// here.
template <typename Element, std::size_t N>
std::int64_t position_in(const void* reference, const Element (&table)[N]) {
  return trace_position(reference, table, N, sizeof(Element));
}

// The floor form gives 0 even for a set reference, so records with and without an animation give
// the same bytes.
std::int64_t animation_position(const void* reference, bool floor) {
  return floor ? 0 : position_in(reference, animation_cache_records);
}

void append_random(Bytes& out) {
  const std::uint32_t state = random_peek();
  // Low byte first whatever the host's byte order: 0x12345678 goes out as 78 56 34 12.
  for (int shift = 0; shift < 32; shift += 8) out.push_back(static_cast<std::uint8_t>(state >> shift));
}

void append_player(Bytes& out, bool floor) {
  const QvPlayerState& p = player_state;
  // The raw copy holds addresses that can change from run to run. Each one is read from the live
  // record and its position written over the copy at the same offset.
  const std::size_t at = append_whole(out, p);
  put_position(out, at + offsetof(QvPlayerState, selected_magic_record),
               position_in(p.selected_magic_record, effect_state.magic.entries));
  put_position(out, at + offsetof(QvPlayerState, equipped_weapon_record),
               position_in(p.equipped_weapon_record, weapon_records.entries));
  // This buffer lies in the arena and not in a table of records, so its position is a byte offset.
  put_position(out, at + offsetof(QvPlayerState, weapon_model_buffer), trace_arena_position(p.weapon_model_buffer));
  put_position(out, at + offsetof(QvPlayerState, weapon_animation_cache),
               animation_position(p.weapon_animation_cache, floor));
  // The five armour references point into one table, so they are handled by field offset in a
  // loop.
  const std::size_t armour[] = {
      offsetof(QvPlayerState, equipped_head_armor_record), offsetof(QvPlayerState, equipped_body_armor_record),
      offsetof(QvPlayerState, equipped_shield_record), offsetof(QvPlayerState, equipped_arm_armor_record),
      offsetof(QvPlayerState, equipped_leg_armor_record)};
  for (const std::size_t field : armour) {
    QvArmorRecord* record = nullptr;
    // memcpy reads the pointer from its byte offset without an aliasing cast.
    std::memcpy(&record, reinterpret_cast<const std::uint8_t*>(&p) + field, sizeof record);
    put_position(out, at + field, position_in(record, armor_records.entries));
  }
  const std::size_t progress = at + offsetof(QvPlayerState, progress_state);
  // The + 1 keeps unknown_01 itself; only the two bytes between it and current_floor are cleared.
  zero(out, progress + offsetof(QvPlayerProgressState, unknown_01) + 1,
       progress + offsetof(QvPlayerProgressState, current_floor));
  zero(out, at + offsetof(QvPlayerState, equipped_accessory_id) + 1, at + offsetof(QvPlayerState, audio_effects_enabled));
  zero(out, at + offsetof(QvPlayerState, unknown_a3) + 1, at + offsetof(QvPlayerState, camera_position));
}

void append_actors(Bytes& out, bool floor) {
  const QvActorState& s = actor_state;
  const std::size_t at = append_whole(out, s);
  // Every slot is rewritten, in use or not, because the whole pool was copied.
  for (int i = 0; i < QV_ACTOR_POOL_SIZE; ++i) {
    const std::size_t actor = at + offsetof(QvActorState, actors) + i * sizeof(QvActor);
    put_position(out, actor + offsetof(QvActor, animation_record),
                 animation_position(s.actors[i].animation_record, floor));
    zero(out, actor + offsetof(QvActor, rotation) + sizeof(SVECTOR), actor + offsetof(QvActor, animation_record));
  }
  // Positions count from 1, so a reference to the first definition gives 1 and stays distinct from
  // null, which gives 0.
  put_position(out, at + offsetof(QvActorState, current_definition),
               position_in(s.current_definition, s.definitions.entries));
  put_position(out, at + offsetof(QvActorState, current_actor), position_in(s.current_actor, s.actors));
  put_position(out, at + offsetof(QvActorState, player_magic_target), position_in(s.player_magic_target, s.actors));
  // The id's two bytes stay and the four after them are cleared.
  zero(out, at + offsetof(QvActorState, current_definition_id) + 2, at + offsetof(QvActorState, player_magic_target));
}

// The effect records lie as their copies travel; their explicit padding and the vectors' fourth
// members hold no value.
void append_effects(Bytes& out) {
  const QvEffectState& s = effect_state;
  const std::size_t at = append_whole(out, s);
  for (int i = 0; i < QV_EFFECT_CAPACITY; ++i) {
    const std::size_t r = at + offsetof(QvEffectState, records) + i * sizeof(QvEffectRecord);
    // Takes an offset within this record and a size, where zero takes two offsets in the whole
    // output.
    const auto clear = [&](std::size_t offset, std::size_t size) { zero(out, r + offset, r + offset + size); };
    clear(offsetof(QvEffectRecord, padding_05), 3);
    clear(offsetof(QvEffectRecord, padding_12), 2);
    clear(offsetof(QvEffectRecord, padding_5e), 2);
    clear(offsetof(QvEffectRecord, padding_74), 4);
    // The padding sits in a nested struct, so both offsets are added to reach it.
    clear(offsetof(QvEffectRecord, floor_deformation) + offsetof(QvFloorDeformation, padding), 2);
    // The fourth member is four bytes in a VECTOR but two in an SVECTOR, hence the separate loop
    // below.
    clear(offsetof(QvEffectRecord, position) + offsetof(VECTOR, pad), 4);
    for (const std::size_t vector : {offsetof(QvEffectRecord, rotation), offsetof(QvEffectRecord, direction),
                                     offsetof(QvEffectRecord, orbit_center)})
      clear(vector + offsetof(SVECTOR, pad), 2);
  }
  put_position(out, at + offsetof(QvEffectState, current_magic), position_in(s.current_magic, s.magic.entries));
  put_position(out, at + offsetof(QvEffectState, current_record), position_in(s.current_record, s.records));
}

void append_map_events(Bytes& out, bool floor) {
  const QvMapRuntimeState& s = map_runtime_state;
  const std::size_t at = append_whole(out, s);
  for (int i = 0; i < QV_MAP_EVENT_COUNT; ++i) {
    // Event i is counted from the record's first byte, so events must stay the first member of
    // QvMapRuntimeState.
    put_position(out, at + i * sizeof(QvMapEvent) + offsetof(QvMapEvent, animation_record),
                 animation_position(s.events[i].animation_record, floor));
  }
  put_position(out, at + offsetof(QvMapRuntimeState, current_event), position_in(s.current_event, s.events));
  put_position(out, at + offsetof(QvMapRuntimeState, variant_model_buffer),
               trace_arena_position(s.variant_model_buffer));
  const std::size_t world = at + offsetof(QvMapRuntimeState, world_state);
  // The floor form clears the saved world and the byte after it; the full form clears only that
  // last byte.
  zero(out, floor ? world : world + sizeof(QvMapSavedWorld), at + sizeof s);
}

// Needs no clearing: the assertion on QvMapObjectState above rules out gaps.
void append_map_objects(Bytes& out) { append_whole(out, map_object_state); }

void append_grids(Bytes& out) {
  // The order of this list fixes the region's bytes; changing it makes traces of the same state
  // differ.
  for (const std::uint8_t* grid :
       {map_collision_grid.bytes(), map_collision_flag_grid.bytes(), map_floor_height_grid.bytes(),
        map_cell_attribute_grid.bytes(), map_cell_orientation_grid.bytes()})
    out.insert(out.end(), grid, grid + QV_MAP_GRID_CELLS);
  append_whole(out, map_copy_regions);
}

void append_items(Bytes& out) { append_whole(out, item_stock); }
}  // namespace

std::int64_t trace_position(const void* reference, const void* table, std::size_t count, std::size_t size) {
  if (reference == nullptr) return 0;
  const auto ref = reinterpret_cast<std::uintptr_t>(reference);
  const auto first = reinterpret_cast<std::uintptr_t>(table);
  // The first test keeps the subtraction from wrapping. With 4 elements of 16 bytes, offset 63 is
  // the last one inside and 64 gives -1.
  if (ref < first || ref - first >= count * size) return -1;
  // A reference into the middle of an element counts as that element: offset 20 with size 16 gives
  // 2.
  return static_cast<std::int64_t>((ref - first) / size) + 1;
}

std::int64_t trace_arena_position(const void* reference) {
  if (reference == nullptr) return 0;
  if (memory_arena.base == nullptr || memory_arena.block == nullptr) return -1;
  const auto ref = reinterpret_cast<std::uintptr_t>(reference);
  const auto base = reinterpret_cast<std::uintptr_t>(memory_arena.base);
  // The upper bound is measured from block, while the lower bound and the resulting offset are
  // measured from base.
  const auto end = reinterpret_cast<std::uintptr_t>(memory_arena.block) + QV_MEMORY_ARENA_BYTES;
  if (ref < base || ref >= end) return -1;
  // The arena's first byte gives 1, which keeps it apart from null.
  return static_cast<std::int64_t>(ref - base) + 1;
}

std::vector<quenlor::TraceRegion> trace_regions() {
  // The lambdas fix the floor flag, since a region's append function takes only the output.
  return {{"random", append_random},
          {"player", [](Bytes& out) { append_player(out, false); }},
          {"actors", [](Bytes& out) { append_actors(out, false); }},
          {"effects", append_effects},
          {"map_events", [](Bytes& out) { append_map_events(out, false); }},
          {"map_objects", append_map_objects},
          {"items", append_items}};
}

// Without what only this process's drawing sets (animation records) or keeps (the saved world), so
// that a floor handed to another process hashes alike there.
std::vector<quenlor::TraceRegion> floor_trace_regions() {
  // Differs from the full list by the true flags and by the added grids region.
  return {{"random", append_random},
          {"player", [](Bytes& out) { append_player(out, true); }},
          {"actors", [](Bytes& out) { append_actors(out, true); }},
          {"effects", append_effects},
          {"map_events", [](Bytes& out) { append_map_events(out, true); }},
          {"map_objects", append_map_objects},
          {"grids", append_grids},
          {"items", append_items}};
}
}  // namespace qv
