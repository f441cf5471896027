// src/game/items/equipment.cpp: the weapon and armour tables and the floor's items.
#include "src/game/items/equipment.h"

#include <cstring>

#include "port/ext/mods/mod_content.h"
#include "port/platform/host/host.h"
#include "src/game/render/render.h"
#include "src/game/render/render_enqueuers.h"
#include "src/lib/fixed_math.h"
#include "src/lib/random.h"
#include "src/lib/restore_initial_value.h"

// Keeps the weapon and armour tables and turns a floor's packed placement list into items that are
// drawn as animated sprites. Loading checks each entry against the sprite range and the 100 by 100
// grid, then stores a world position and a starting frame. Drawing reads those back and advances
// the frame itself, so an item animates once per draw call.
QvWeaponTable weapon_records;
QvArmorTable armor_records;

void equipment_reset_module_state() {
  qv::restore_initial_value(weapon_records);
  qv::restore_initial_value(armor_records);
}

// The sign flip applies to the freshly copied bytes, so each call must start from unmirrored data.
void weapon_records_load_and_mirror_angles(const std::uint8_t* data) {
  std::memcpy(&weapon_records, data, sizeof weapon_records);
  for (QvWeaponRecord& r : weapon_records.entries)
    r.render_rotation.vy = static_cast<std::int16_t>(-r.render_rotation.vy);
  qv::mods_rules_reapply(3);
}

void armor_records_load(const std::uint8_t* data) {
  std::memcpy(&armor_records, data, sizeof armor_records);
  qv::mods_rules_reapply(4);
}

QvWeaponRecord* equipment_weapon_record(std::uint8_t id) {
  return id < QV_WEAPON_RECORD_COUNT ? &weapon_records.entries[id] : nullptr;
}

QvArmorRecord* equipment_armor_record(std::uint8_t item) {
  // The first test is needed because ids below the first armour item would give a negative index.
  if (item < QV_ITEM_IRON_MASK || item - QV_ITEM_IRON_MASK >= QV_ARMOR_RECORD_COUNT) return nullptr;
  return &armor_records.entries[item - QV_ITEM_IRON_MASK];
}

int qv_game_fixed6_ratio_step(int a, int b) { return a * 64 / (b + 1) + 1; }

void item_load_floor_placements(QvFloorItemStorage storage, const std::uint8_t* heights, const std::uint8_t* data,
                                std::uint64_t size) {
  *storage.count = 0;
  std::uint64_t at = 0;
  // Cannot wrap: at grows only after a whole entry was found to fit in size.
  while (size - at >= 2) {
    const std::uint8_t* entry = data + at;
    const std::uint16_t base = static_cast<std::uint16_t>(entry[0] | entry[1] << 8);
    // Tested before the size and capacity checks, so the two-byte end mark may close the data and
    // may follow a completely full list.
    if (base == 0xFFFF) return;
    if (size - at < QV_FLOOR_ITEM_PLACEMENT_BYTES || *storage.count >= QV_FLOOR_ITEM_CAPACITY)
      qv::host_fail("Truncated or oversized floor-item placement list");
    const int frames = entry[2] & 0x0F;
    const int row = entry[4];
    const int column = entry[5];
    // The whole run of frames must end by the last floor sprite, so a base equal to that sprite
    // allows one frame at most.
    if (base > QV_FLOOR_ITEM_SPRITE_6 || frames > QV_FLOOR_ITEM_SPRITE_6 + 1 - base || row > 99 || column > 99)
      qv::host_fail("Invalid floor-item sprite range or position");
    const auto word = [&](int offset) { return static_cast<std::int16_t>(entry[offset] | entry[offset + 1] << 8); };
    QvFloorItem& item = storage.items[(*storage.count)++];
    item.base_sprite_index = static_cast<QvFloorItemSpriteId>(base);
    item.facing = static_cast<QvFloorItemFacing>(entry[2] & 0xF0);
    item.frame_count = static_cast<std::uint8_t>(frames);
    item.position_x = column * 2000 + word(8);
    item.position_z = row * 2000 + word(6);
    // Up is negative y: a height byte of 12 with offset 0 gives -1200.
    item.position_y = word(10) - heights[row * 100 + column] * 100;
    // Scales a 15-bit draw to a frame below the count, so equal items start out of step: 4 frames
    // and a draw of 20000 give 80000 >> 15 = 2.
    item.animation_frame = static_cast<std::uint8_t>((frames * qv::random_next()) >> 15);
    at += QV_FLOOR_ITEM_PLACEMENT_BYTES;
  }
  qv::host_fail("Floor-item placement list has no terminator");
}

void render_floor_item(const QvRenderState& state, const QvSpriteQuad* quads, QvSpriteCallback callback,
                       QvFloorItem& item, const MATRIX* matrix) {
  const SVECTOR offset{static_cast<std::int16_t>(item.position_x - state.view_position.vx),
                       static_cast<std::int16_t>(item.position_y - state.view_position.vy),
                       static_cast<std::int16_t>(item.position_z - state.view_position.vz), 0};
  MATRIX model{};
  qv::render_place_model(model, state.view_matrix, offset);
  std::int16_t size = 200;
  if (item.facing != QV_FLOOR_ITEM_FACING_BILLBOARD) {
    // Facing holds only the high nibble, so 0x10 gives angle 0, and each further 0x10 adds 1024.
    matrix_set_rotation_y(static_cast<std::int16_t>(item.facing * 64 - 1024), model);
    qv::matrix_multiply_rotation(state.view_matrix, model, model);
    size = 150;
  } else {
    // A billboard takes its rotation from the pitch matrix alone, ignoring the view matrix's
    // rotation.
    for (int r = 0; r < 3; ++r)
      for (int c = 0; c < 3; ++c) model.m[r][c] = state.pitch_matrix.m[r][c];
  }
  callback(&quads[item.base_sprite_index + item.animation_frame], size, QV_SPRITE_DEPTH_CUE_STRONG, matrix, &model,
           &state.projection);
  // Wraps to 0 after the last frame; a count of 0 or 1 stays on frame 0.
  item.animation_frame = static_cast<std::uint8_t>(item.animation_frame + 1 >= item.frame_count ? 0
                                                                                               : item.animation_frame + 1);
}
