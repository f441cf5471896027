// src/game/map/map_object_drops.cpp: loot and gold dropped onto the floor, and the reuse of drop slots.
#include "src/game/map/map_object_drops.h"

#include "port/ext/mods/mod_content.h"
#include "src/game/map/map_object_actions.h"
#include "src/game/map/pool_grid.h"
#include "src/lib/fixed_math.h"
#include "src/lib/random.h"

namespace {
// Puts loot and gold on the floor by reusing pool slots. Each spawn acquires a slot from its
// source's range, stamps it with that source's running number, places the object idle, then starts
// whatever falling action applies. The acquire step reads those stamps back to choose a slot when
// the range is full, so stamping and counting must go together. Placing resets the action, so it
// has to come before the action is started.
constexpr int DROP_TIP_MODEL_END = 43;     // models below fall and tip over
constexpr int DROP_SPIN_MODEL_END = 48;    // then fall spinning
constexpr int DROP_BOUNCE_MODEL_END = 65;  // then bounce; models from here stay where they are put

// The slot number comes from the object's address, so o must be an element of the pool array. The
// link is left alone, which lets callers fill it beforehand.
void place(QvMapObject& o, std::uint8_t object_id, std::int32_t x, std::int32_t y, std::int32_t z) {
  const int slot = static_cast<int>(&o - map_object_state.objects);
  o.object_id = static_cast<QvObjectId>(object_id);
  map_object_pool_mark_used(slot);
  o.position.vx = x;
  o.position.vy = y;
  o.position.vz = z;
  o.cell_x = static_cast<std::uint16_t>(x / 2000);
  o.cell_z = static_cast<std::uint16_t>(z / 2000);
  map_object_pool_grid_refile(slot);
  o.rotation.vx = 0;
  o.rotation.vz = 0;
  o.rotation.vy = static_cast<std::int16_t>(qv::random_next() >> 3);
  // A reused slot may still carry its last object's action, which would keep the callers'
  // start-if-idle call from taking effect.
  o.action = QV_MAP_OBJECT_OP_NONE;
}
}  // namespace

QvMapObject* qv_game_map_object_effect_pool_acquire(unsigned short first_index, unsigned short count,
                                                    unsigned short sequence) {
  // Mods may pass any range; only slots inside the pool are considered.
  const int end = first_index + count < QV_MAP_OBJECT_POOL_SIZE ? first_index + count : QV_MAP_OBJECT_POOL_SIZE;
  if (first_index >= end) return nullptr;
  QvMapObject* oldest = &map_object_state.objects[first_index];
  int oldest_age = -1;
  for (int slot = first_index; slot < end; ++slot) {
    QvMapObject& o = map_object_state.objects[slot];
    if (o.object_id == QV_MAP_OBJECT_FREE) return &o;
    // The 16-bit cast keeps ages right after the counter wraps: sequence 3 against a stamp of
    // 65534 gives 5.
    const int age = static_cast<std::uint16_t>(sequence - o.link.spawn_sequence);
    if (age > oldest_age) {
      oldest_age = age;
      oldest = &o;
    }
  }
  return oldest;
}

void map_object_spawn_drop(QvMapObjectDropSource source, std::uint8_t object_id, const VECTOR& position,
                           std::int32_t height_offset) {
  const bool from_definition = source == QV_MAP_OBJECT_DROP_FROM_DEFINITION;
  std::uint16_t& sequence =
      from_definition ? map_object_state.definition_drop_sequence : map_object_state.placement_drop_sequence;
  QvMapObject* o = map_object_effect_pool_acquire(
      static_cast<unsigned short>(from_definition ? QV_MAP_OBJECT_DEFINITION_DROP_FIRST : QV_MAP_OBJECT_PLACEMENT_DROP_FIRST),
      QV_MAP_OBJECT_DROP_SLOT_COUNT, sequence);
  if (o == nullptr) return;
  o->link.spawn_sequence = sequence;
  ++sequence;
  const int model = qv::extra_item_model(object_id);
  place(*o, object_id, position.vx, position.vy + height_offset, position.vz);
  // Chosen by model, not by object id: 42 tips, 43 spins, 48 bounces and 65 starts nothing.
  if (model < DROP_TIP_MODEL_END) {
    map_object_start_action_if_idle(o, QV_MAP_OBJECT_OP_FALL_AND_TIP);
  } else if (model < DROP_SPIN_MODEL_END) {
    map_object_start_action_if_idle(o, QV_MAP_OBJECT_OP_FALL_AND_SPIN);
  } else if (model < DROP_BOUNCE_MODEL_END) {
    map_object_start_action_if_idle(o, QV_MAP_OBJECT_OP_BOUNCE);
  }
  o->link.vertical_velocity = 0;
}

QvMapObject* map_object_spawn_gold_drop(std::uint16_t amount, const VECTOR& position, std::int32_t height_offset) {
  std::uint16_t& sequence = map_object_state.gold_drop_sequence;
  QvMapObject* o = map_object_effect_pool_acquire(QV_MAP_OBJECT_GOLD_DROP_FIRST, QV_MAP_OBJECT_DROP_SLOT_COUNT,
                                                  sequence);
  if (o == nullptr) return nullptr;
  o->link.spawn_sequence = sequence;
  ++sequence;
  // The amount is split over two link bytes: 300 becomes 44 here and 1 in action_parameter.
  o->link.link_id = static_cast<std::uint8_t>(amount & 0xFF);
  o->link.action_parameter = static_cast<std::uint8_t>(amount >> 8);
  const int angle = qv::random_next() >> 3;
  // Sine and cosine are scaled by 4096, so a sine of 2048 moves the coin 300 units.
  place(*o, QV_MAP_OBJECT_GOLD_DROP_ID, position.vx + (qv::angle_sine(angle) * 600 >> 12),
        position.vy + height_offset, position.vz + (qv::angle_cosine(angle) * 600 >> 12));
  map_object_start_action_if_idle(o, QV_MAP_OBJECT_OP_BOUNCE);
  // Y grows downward, so a negative speed throws the coin up.
  o->link.vertical_velocity = -120;
  return o;
}
