// generated/call_inline.cpp: the small record and table functions the call layer offers.
#include "generated/call_inline.h"

#include <cstring>

#include "src/game/map/collision.h"
#include "src/game/render/render.h"
#include "src/lib/fixed_math.h"

namespace qv_call_inline {
// Small helpers over the game's records, tables and fixed-point numbers, keeping no state of their
// own. The map lookups take cell coordinates and index row by row, 100 cells to a row, with no
// bounds test, so callers pass cells inside the grid. Readers of a map object's link go through
// map_object_link_bytes where a field's meaning depends on the kind of object. Only
// floor_item_advance_frame writes to what it is given. Angles count 4096 to a turn, and 4096 also
// stands for 1.0 in scales.
QvEffectKind actor_effect_kind_from_payload(QvActorEffectCode payload) { return static_cast<QvEffectKind>(payload); }

bool effect_has_visual(const QvEffectRecord& effect) { return effect.render_id.value != 255; }

QvEffectSoundRequest effect_sound_request(bool requested) {
  return requested ? QV_EFFECT_SOUND_PLAY : QV_EFFECT_SOUND_SILENT;
}

// Floors 0 to 5 give '0' to '5'; from 6 on letters follow, so 6 gives 'A' and 21 gives 'P'.
char qv_floor_folder_char(QvFloorId floor) {
  return static_cast<char>(floor <= 5 ? '0' + floor : 'A' + (floor - 6));
}

bool qv_floor_is_mod(std::int32_t floor) { return floor >= 6 && floor <= 21; }

// Both ranges include their ends: 80 to 159 and 255 are refused.
bool qv_item_id_valid(std::int32_t id) { return (id >= 0 && id <= 79) || (id >= 160 && id <= 254); }

// Attribute 0 has no table entry, so attribute 1 reads entry 0.
std::int16_t map_attack_height(QvMapAttribute attribute) {
  return attribute == 0 ? 0 : map_cell_attribute_height_table[attribute - 1];
}

QvMapAttribute map_attribute_at_cell(std::int32_t x, std::int32_t z) {
  return static_cast<QvMapAttribute>(map_cell_attribute_grid[z * 100 + x]);
}

// The grid holds steps of 100 with the sign turned: a stored 5 gives -500.
std::int32_t map_base_floor_height(std::int32_t x, std::int32_t z) { return map_floor_height_grid[z * 100 + x] * -100; }

bool map_cell_has_full_floor(QvMapCellKind kind) { return kind == QV_MAP_CELL_FLOOR || kind == QV_MAP_CELL_STEP; }

bool map_cells_equal(QvMapCellCoordinates left, QvMapCellCoordinates right) {
  return left.x == right.x && left.z == right.z;
}

// A hinged container's items start one byte later, so its slot 0 reads byte 1.
QvObjectId map_container_item(const QvMapObjectLink& link, QvMapObjectOperation container, std::uint32_t slot) {
  const std::uint32_t first = container == QV_MAP_OBJECT_OP_HINGED_CONTAINER ? 1 : 0;
  return static_cast<QvObjectId>(map_object_link_bytes(link)[slot + first]);
}

std::uint8_t map_object_effect_id(const QvMapObjectLink& link) { return map_object_link_bytes(link)[2]; }

// The shift binds before the or: link_id 44 with action_parameter 1 gives 44 + 256 = 300.
std::uint16_t map_object_gold_amount(const QvMapObjectLink& link) {
  return static_cast<std::uint16_t>(link.link_id | link.action_parameter << 8);
}

std::array<unsigned char, 8> map_object_link_bytes(const QvMapObjectLink& link) {
  std::array<unsigned char, 8> bytes;
  std::memcpy(bytes.data(), &link, bytes.size());
  return bytes;
}

// In 64 bits, so that no reach or yaw overflows.
QvVecXZ vector_yaw_probe_xz(const VECTOR& position, std::int16_t yaw, std::int32_t reach) {
  // The shift drops the 12 fraction bits and rounds down: reach 1000 with sine 2048 gives 500, and
  // -1 with sine 1 gives -1, not 0.
  const std::int64_t across = static_cast<std::int64_t>(reach) * qv::angle_sine(yaw) >> 12;
  const std::int64_t along = static_cast<std::int64_t>(reach) * qv::angle_cosine(yaw) >> 12;
  // Going through unsigned makes a result beyond 32 bits wrap around.
  return QvVecXZ{static_cast<std::int32_t>(static_cast<std::uint32_t>(position.vx - across)),
                 static_cast<std::int32_t>(static_cast<std::uint32_t>(position.vz + along))};
}

std::int16_t angle_error_magnitude(std::int16_t difference) {
  // The mask brings negative differences into one turn: -100 becomes 3996, which folds to 100.
  const int a = static_cast<std::uint16_t>(difference) & 4095;
  return static_cast<std::int16_t>(a <= 2048 ? a : 4096 - a);
}

void floor_item_advance_frame(QvFloorItem* item) {
  // Held as int, so frame 255 steps to 256 before the comparison instead of wrapping. A
  // frame_count of 0 keeps the item at frame 0.
  const int next = item->animation_frame + 1;
  item->animation_frame = static_cast<std::uint8_t>(next < item->frame_count ? next : 0);
}

std::int32_t map_placement_axis_position(std::uint8_t tile, std::int16_t local) { return tile * 2000 + local; }

std::uint32_t radial_damage_attenuated_scale(std::int32_t distance, std::uint32_t radius, std::uint16_t falloff,
                                             std::uint16_t scale) {
  // The radius must not be 0. Distance 500 in radius 1000 gives ratio 2048; falloff 1024 then
  // loses 1536 and keeps 2560 of 4096. At the full radius exactly the falloff is kept.
  const std::uint32_t ratio = ((static_cast<std::uint32_t>(distance) << 12) / radius) & 0xFFFFu;
  const std::uint32_t loss = ((4096u - falloff) * ratio) >> 12;
  const std::uint32_t kept = (4096u - loss) & 0xFFFFu;
  return (kept * scale) >> 12;
}
}  // namespace qv_call_inline
