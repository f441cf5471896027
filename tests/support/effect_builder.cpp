// tests/support/effect_builder.cpp: an open floor with an empty effect pool for the effect tests.
#include "tests/support/effect_builder.h"

#include <cstring>
#include <string>

#include "src/game/actors/actor_pool.h"
#include "src/game/effects/effect_update.h"
#include "src/game/map/map_grids.h"
#include "src/game/player/player.h"
#include "src/lib/random.h"
#include "tests/support/actor_builder.h"

namespace qvtest {
void reset_effect_world() {
  player_core_reset_module_state();
  reset_open_floor();
  // Must follow reset_open_floor(), so that this value is the one left in every byte of the
  // attribute grid.
  std::memset(map_cell_attribute_grid.bytes(), QV_MAP_ATTRIBUTE_NONE,
              sizeof map_cell_attribute_grid);
  effect_pool_reset_module_state();
  effect_map_collision_reset_module_state();
  effect_update_reset_module_state();
  effect_dispatch_reset_module_state();
  effect_pool_reset();
  for (int n = 0; n < QV_MAGIC_RECORD_COUNT; ++n) {
    QvMagicRecord& m = effect_state.magic.entries[n];
    // Entry 3, for example, deals 13, 23 and 33, so a test can tell from a damage value which
    // entry and component it came from.
    m.damage_components[0] = static_cast<std::uint16_t>(10 + n);
    m.damage_components[1] = static_cast<std::uint16_t>(20 + n);
    m.damage_components[2] = static_cast<std::uint16_t>(30 + n);
  }
  player_state.vitals.maximum_hp = player_state.vitals.current_hp = EFFECT_PLAYER_HP;
  player_state.magic = 50;
  place_effect_player(190000, -1500, 190000);
  // A fixed seed makes the random draws the same in every test that starts from this reset.
  qv::random_seed(99);
}

QvActor* spawn_test_creature(int x, int y, int z) {
  const std::string d = actor_definitions_chunk({});
  actor_definitions_load(reinterpret_cast<const std::uint8_t*>(d.data()), d.size());
  // Looked up before the spawn because the spawn's own result is not used; the pointer is right as
  // long as actor_pool_spawn() takes this same free slot.
  QvActor* slot = actor_pool_find_free();
  actor_pool_spawn(0, VECTOR{x, y, z, 0}, SVECTOR{});
  return slot;
}

void place_effect_player(int x, int eye_y, int z) {
  player_state.camera_position = VECTOR{x, eye_y, z, 0};
  // y grows downwards, so an eye at -1500 puts the feet at 0, on the floor.
  player_state.foot_height = eye_y + 1500;
}

void run_effect_updates(int count) {
  for (int i = 0; i < count; ++i) effect_pool_update();
}

int count_effect_kind(std::uint8_t kind) {
  int n = 0;
  // A free slot is left out whatever kind it still holds.
  for (const QvEffectRecord& r : effect_state.records)
    n += r.type != QV_EFFECT_SLOT_FREE && r.kind == kind;
  return n;
}

// Points into the live pool, so later updates may change or free the record.
QvEffectRecord* find_effect_kind(std::uint8_t kind) {
  for (QvEffectRecord& r : effect_state.records)
    if (r.type != QV_EFFECT_SLOT_FREE && r.kind == kind) return &r;
  return nullptr;
}
}  // namespace qvtest
