// tests/support/actor_builder.cpp: creature placements and definitions of a synthetic floor.
#include "tests/support/actor_builder.h"

#include <cstring>

#include "src/game/map/collision.h"
#include "src/game/effects/effect_pool.h"
#include "src/game/map/map_event_pool.h"
#include "src/game/map/map_grids.h"
#include "src/game/map/map_object_pool.h"
#include "src/game/player/player.h"
#include "tests/support/chunk_builder.h"

namespace qvtest {
// Builds the creature data of a test floor as bytes and prepares the game's global state for it.
// Placements are packed field by field into fixed records, while definitions are copied as they
// lie in memory, with walking_actor_definition() filling the places a test leaves open. The floor
// functions work on shared module state: empty_open_floor() builds on reset_open_floor(), and
// leave_open_floor() resets the modules when a test is done.
std::string actor_placements_chunk(const std::vector<ActorPlacement>& placements) {
  std::string out;
  for (const ActorPlacement& p : placements) {
    // Bytes 7 to 9, 14 and 15 are not set below and stay zero.
    std::string record(16, '\0');
    record[0] = static_cast<char>(p.slot_state);
    record[1] = static_cast<char>((p.definition_id & 31) | (p.culling_mode << 5));
    // The definition takes the low five bits and the culling mode the upper three: definition 3
    // with mode 2 gives 3 | 64 = 67. A definition of 32 or more wraps, 33 becoming 1.
    record[2] = static_cast<char>(p.heading_quadrant);
    record[3] = static_cast<char>(p.tile_z);
    record[4] = static_cast<char>(p.tile_x);
    record[5] = static_cast<char>(p.spawn_chance);
    record[6] = static_cast<char>(p.death_drop_object_id);
    record.replace(10, 2, le16(static_cast<std::uint16_t>(p.local_z)));
    record.replace(12, 2, le16(static_cast<std::uint16_t>(p.local_x)));
    out += record;
  }
  return out + std::string(4, '\xFF');
}

QvActorDefinition walking_actor_definition() {
  QvActorDefinition d{};
  // Has to come before the clips are assigned below: an action without a line of its own keeps "no
  // clip", which the zeroed struct would not say by itself.
  std::memset(d.action_animations, QV_ANIMATION_CLIP_NONE, sizeof d.action_animations);
  std::memset(d.action_parameters.effect_codes, 0, sizeof d.action_parameters.effect_codes);
  d.pursuit_distance_scale = 40;  // 10240 units
  d.melee_attack_chance = 200;
  d.move_speed = 100;
  d.turn_rate = 64;
  d.action_animations[QV_ACTOR_ANIM_IDLE] = QV_ANIMATION_CLIP_FIRST;
  d.action_animations[QV_ACTOR_ANIM_WALK] = QV_ANIMATION_CLIP_SECOND;
  d.action_animations[QV_ACTOR_ANIM_MELEE] = QV_ANIMATION_CLIP_THIRD;
  d.action_animations[QV_ACTOR_ANIM_HIT] = QV_ANIMATION_CLIP_FOURTH;
  d.action_animations[QV_ACTOR_ANIM_DYING] = QV_ANIMATION_CLIP_FOURTH;
  for (int k = 0; k < QV_ACTOR_ANIMATION_COUNT; ++k) {
    d.action_animation_steps[k] = 256;
    d.action_animation_phases[k] = 1024;
  }
  d.collision_radius = 400;
  d.collision_height = 1500;
  d.awareness_distance = 1500;
  d.initial_health = 40;
  d.experience_reward = 12;
  d.attack_components[1] = 10;
  d.defenses[0] = 5;
  d.defenses[1] = 5;
  d.defenses[2] = 5;
  d.defenses[3] = 5;
  d.defenses[4] = 5;
  d.gold_drop_limit = 20;
  return d;
}

std::string actor_definitions_chunk(const std::vector<QvActorDefinition>& definitions, int count) {
  std::string out;
  for (int i = 0; i < count; ++i) {
    // With two definitions and a count of 12, ten walking ones follow; definitions beyond the
    // count are dropped.
    const QvActorDefinition d = static_cast<std::size_t>(i) < definitions.size()
                                    ? definitions[i]
                                    : walking_actor_definition();
    // The struct's memory layout serves as the file layout, so a change to its fields changes the
    // chunk too.
    out.append(reinterpret_cast<const char*>(&d), sizeof d);
  }
  return out;
}

void leave_open_floor() {
  actor_reset_module_state();
  collision_reset_module_state();
  effect_pool_reset_module_state();
  map_events_reset_module_state();
  map_object_pool_reset_module_state();
  player_core_reset_module_state();
}

void empty_open_floor(int floor) {
  // Goes first because it sets the current floor to 1, which the last line here replaces.
  reset_open_floor();
  map_runtime_state.world_state = {};
  for (QvActor& a : actor_state.actors) a.slot_state = QV_ACTOR_SLOT_FREE;
  for (QvEffectRecord& e : effect_state.records) e.type = QV_EFFECT_SLOT_FREE;
  for (QvMapEvent& e : map_runtime_state.events) e.state = QV_MAP_EVENT_FREE;
  for (QvMapObject& o : map_object_state.objects) {
    // Clearing comes before the two assignments, or it would wipe the free marker again.
    o = {};
    o.object_id = QV_MAP_OBJECT_FREE;
    o.action = static_cast<QvMapObjectOperation>(255);
  }
  player_state.progress_state.current_floor = static_cast<QvFloorId>(floor);
}

void reset_open_floor() {
  collision_reset_module_state();
  actor_reset_module_state();
  // sizeof measures the whole grid object, so these fills rely on a grid being nothing but the
  // storage that bytes() points to. Every cell gets the same value, the map's edge included, so no
  // wall closes the floor in.
  std::memset(map_collision_grid.bytes(), QV_MAP_CELL_FLOOR, sizeof map_collision_grid);
  std::memset(map_floor_height_grid.bytes(), 0, sizeof map_floor_height_grid);
  std::memset(map_cell_orientation_grid.bytes(), 1, sizeof map_cell_orientation_grid);
  std::memset(map_collision_flag_grid.bytes(), 0, sizeof map_collision_flag_grid);
  std::memset(map_cell_attribute_grid.bytes(), 1, sizeof map_cell_attribute_grid);
  player_state.progress_state.current_floor = static_cast<QvFloorId>(1);
}
}  // namespace qvtest
