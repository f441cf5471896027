// src/game/saves/save_codec.cpp: a saved game to bytes and back, in the card record and the compact
// layout.
#include "src/game/saves/save_codec.h"

#include <cstring>
#include <initializer_list>

#include "src/game/effects/effect_pool.h"
#include "src/game/items/equipment.h"
#include "src/game/map/map_event_pool.h"

// Moves a saved game between its fields and bytes through one cursor. The same ordered list of
// calls writes or reads according to the codec's direction, so both ways share one format, and the
// card layout adds gaps and table addresses that the compact one leaves out. save_state_fields
// runs through player, world, stock and learned magic in that order. Running out of room drops ok,
// after which later calls move nothing, so a caller can test it once at the end.
// save_state_from_game and save_state_apply copy the same SavedGameState out of and into the
// running game.
SaveCodec save_codec_make(std::uint8_t* buffer, std::uint64_t start, std::uint64_t end,
                          QvSaveDirection direction, QvSaveLayout layout) {
  return SaveCodec{buffer, end, start, direction, true, layout};
}

// Room for `count` more bytes; clears `ok` when there is none.
static bool save_room(SaveCodec& codec, std::uint64_t count) {
  // position is compared with end before the subtraction, because the unsigned difference would
  // otherwise wrap to a huge number and look like plenty of room. With position 98 and end 100, a
  // count of 4 fails and the cursor stays at 98.
  if (!codec.ok || codec.position > codec.end || codec.end - codec.position < count) {
    codec.ok = false;
    return false;
  }
  return true;
}

static void save_bytes(SaveCodec& codec, void* value, int count) {
  // Without room neither the buffer nor value changes, so a field that a failed read did not reach
  // keeps what it held before.
  if (!save_room(codec, count)) return;
  std::uint8_t* at = codec.buffer + codec.position;
  if (codec.direction == QV_SAVE_DIRECTION_WRITE) {
    std::memcpy(at, value, count);  // every host this runs on is little-endian
  } else {
    std::memcpy(value, at, count);
  }
  codec.position += count;
}

void save_byte(SaveCodec& codec, std::uint8_t& value) { save_bytes(codec, &value, 1); }
void save_u16(SaveCodec& codec, std::uint16_t& value) { save_bytes(codec, &value, 2); }
void save_s16(SaveCodec& codec, std::int16_t& value) { save_bytes(codec, &value, 2); }
void save_u32(SaveCodec& codec, std::uint32_t& value) { save_bytes(codec, &value, 4); }
void save_s32(SaveCodec& codec, std::int32_t& value) { save_bytes(codec, &value, 4); }

// Carries the low byte, so values from 0 to 255 survive the trip, while -1 is written as 255 and
// comes back as 255. Writing, or a read that fails, leaves the caller's value alone.
void save_enum_byte(SaveCodec& codec, std::int32_t& value) {
  std::uint8_t byte = static_cast<std::uint8_t>(value);
  save_byte(codec, byte);
  if (codec.ok && codec.direction == QV_SAVE_DIRECTION_READ) value = byte;
}

// On reading, the bytes are stepped over unseen, so non-zero ones there do not fail a load.
void save_zeros(SaveCodec& codec, int count) {
  if (!save_room(codec, count)) return;
  if (codec.direction == QV_SAVE_DIRECTION_WRITE)
    std::memset(codec.buffer + codec.position, 0, count);
  codec.position += count;
}

void save_gap(SaveCodec& codec, int count) {
  if (codec.layout == QV_SAVE_LAYOUT_CARD) save_zeros(codec, count);
}

// Reading steps over the stored address without using it: the record pointers are rebuilt from the
// ids in save_state_apply. The compact layout spends no bytes here.
void save_card_pointer(SaveCodec& codec, std::uint32_t value) {
  if (codec.layout != QV_SAVE_LAYOUT_CARD) return;
  if (codec.direction == QV_SAVE_DIRECTION_WRITE) {
    save_u32(codec, value);
  } else if (save_room(codec, 4)) {
    codec.position += 4;
  }
}

// The two layouts store the coordinates in opposite order, z first on the card and x first in the
// compact form, so a cell must not be written as a raw pair.
void save_cell(SaveCodec& codec, QvMapCellCoordinates& cell) {
  if (codec.layout == QV_SAVE_LAYOUT_CARD) {
    save_byte(codec, cell.z);
    save_byte(codec, cell.x);
  } else {
    save_byte(codec, cell.x);
    save_byte(codec, cell.z);
  }
}

// Id 255 gives a null address and other ids index a table: weapon 3 gives 0x8009FF10 + 44 * 3 =
// 0x8009FF94.
static std::uint32_t save_table_pointer(std::uint8_t id, std::uint32_t base, std::uint32_t stride) {
  return id == 255 ? 0 : base + stride * id;
}

// Goes byte by byte, so a read that runs out of room midway has already replaced the earlier bytes
// of the array.
static void save_byte_array(SaveCodec& codec, std::uint8_t* bytes, int count) {
  for (int i = 0; i < count; ++i) save_byte(codec, bytes[i]);
}

// The order of these calls is the file format; moving, adding or removing one breaks existing
// saves. The compact form takes 180 bytes, and the card adds nine 4-byte pointers and 8 bytes of
// gaps for 224. On the card, the hex suffix of an unknown_ field directly in p is its offset from
// the player's start: unknown_3a sits at byte 58.
void save_player_fields(SaveCodec& codec, QvPlayerState& p) {
  save_s32(codec, p.experience);
  save_s32(codec, p.next_level_experience);
  save_byte(codec, p.progress_state.level);
  save_byte(codec, p.progress_state.unknown_01);
  save_enum_byte(codec, p.progress_state.current_floor);
  save_enum_byte(codec, p.progress_state.highest_floor);
  save_byte(codec, p.map_variant);
  save_byte(codec, p.allow_near_actor_spawn);
  save_byte(codec, p.weapon_charge_delay);
  save_byte(codec, p.unknown_0f);
  save_u16(codec, p.vitals.maximum_hp);
  save_u16(codec, p.vitals.current_hp);
  save_u16(codec, p.vitals.maximum_mp);
  save_u16(codec, p.vitals.current_mp);
  save_u16(codec, p.attack_charge_state.current);
  save_u16(codec, p.attack_charge_state.committed);
  // The order within this list is the byte order of the format, as it is in the lists below.
  for (std::uint16_t* value :
       {&p.magic_charge, &p.physical_power_training, &p.magic_training, &p.base_physical_power,
        &p.base_magic, &p.physical_power, &p.magic}) {
    save_u16(codec, *value);
  }
  // The flags are copied as two raw bytes, so a change of the type's size must stop the build
  // rather than shift the fields after it.
  static_assert(sizeof(p.status_effect_flags) == 2);
  save_bytes(codec, &p.status_effect_flags, 2);
  save_u32(codec, p.gold);
  for (std::uint16_t* value : {&p.cutting_attack, &p.striking_attack, &p.piercing_attack,
                               &p.holy_attack, &p.fire_attack}) {
    save_u16(codec, *value);
  }
  save_byte_array(codec, p.unknown_3a, 2);
  for (std::uint16_t* value : {&p.cutting_defense, &p.striking_defense, &p.piercing_defense,
                               &p.poison_resistance, &p.magic_defense, &p.fire_defense}) {
    save_u16(codec, *value);
  }
  for (std::int16_t* value : {&p.curse_timer, &p.darkness_timer, &p.poison_timer, &p.slowed_timer,
                              &p.fire_defense_timer, &p.illusion_staff_timer}) {
    save_s16(codec, *value);
  }
  save_byte_array(codec, p.unknown_54, 4);
  save_u32(codec, p.equipment_effect_ticks);
  save_byte(codec, p.selected_magic_id);
  save_byte_array(codec, p.unknown_5d, 3);
  save_card_pointer(codec, save_table_pointer(p.selected_magic_id, 0x8009CE60u, 20));
  save_byte(codec, p.equipped_weapon_id);
  save_byte_array(codec, p.unknown_65, 3);
  save_card_pointer(codec, save_table_pointer(p.equipped_weapon_id, 0x8009FF10u, 44));
  save_card_pointer(codec, 0);  // the weapon's model buffer lives only while the game runs
  save_s16(codec, p.weapon_attack_phase);
  save_byte_array(codec, p.unknown_72, 2);
  save_card_pointer(codec, 0);  // the weapon's animation cache, likewise
  save_byte(codec, p.weapon_magic_shots_remaining);
  save_byte(codec, p.weapon_magic_delay);
  save_byte(codec, p.weapon_attack_fully_charged);
  save_byte_array(codec, p.unknown_7b, 1);
  QvObjectId* armour[] = {&p.equipped_head_armor_id, &p.equipped_body_armor_id,
                          &p.equipped_shield_id, &p.equipped_arm_armor_id,
                          &p.equipped_leg_armor_id};
  // The five addresses come first and the five ids after them, both in the order of armour, so the
  // two loops cannot be merged.
  for (QvObjectId* id : armour) save_card_pointer(codec, save_table_pointer(*id, 0x800A00DCu, 28));
  for (QvObjectId* id : armour) save_byte(codec, *id);
  save_byte(codec, p.equipped_accessory_id);
  save_enum_byte(codec, p.audio_effects_enabled);
  save_enum_byte(codec, p.audio_music_enabled);
  save_enum_byte(codec, p.hud_gauges_enabled);
  save_enum_byte(codec, p.compass_enabled);
  save_s16(codec, p.view_rotation_offset.vx);
  save_s16(codec, p.view_rotation_offset.vy);
  save_s16(codec, p.view_rotation_offset.vz);
  // The gaps hold the card offsets in place: this one takes bytes 160 and 161, so update_state
  // lands on 162.
  save_gap(codec, 2);
  save_byte(codec, p.update_state);
  save_byte(codec, p.unknown_a3);
  save_s32(codec, p.camera_position.vx);
  save_s32(codec, p.camera_position.vy);
  save_s32(codec, p.camera_position.vz);
  save_gap(codec, 4);
  save_s32(codec, p.foot_height);
  save_s16(codec, p.camera_rotation.vx);
  save_s16(codec, p.camera_rotation.vy);
  save_s16(codec, p.camera_rotation.vz);
  save_gap(codec, 2);
  save_s16(codec, p.motion_state.strafe_velocity);
  save_s16(codec, p.motion_state.forward_velocity);
  save_u16(codec, p.motion_state.movement_speed);
  save_s16(codec, p.motion_state.yaw_step);
  save_s16(codec, p.motion_state.pitch_step);
  save_cell(codec, p.motion_state.map_cell);
  save_cell(codec, p.previous_map_cell);
  save_byte_array(codec, p.unknown_ce, 6);
  save_s16(codec, p.view_bob_offset);
  save_u16(codec, p.view_bob_phase);
  save_u16(codec, p.death_camera_pitch_step);
  save_s16(codec, p.death_visual_blend);
  save_s16(codec, p.vertical_velocity);
  save_byte(codec, p.vertical_state);
  save_byte_array(codec, p.unknown_df, 1);
}

void save_world_fields(SaveCodec& codec, QvMapSavedWorld& world) {
  // Each floor opens with a 10-byte head followed by its records. The indexes count from 0, so
  // index 2 carries floor3's data.
  for (int floor = 0; floor < QV_MAP_SAVED_FLOOR_COUNT; ++floor) {
    int carried = 0;
    if (floor == 0) {
      save_byte_array(codec, reinterpret_cast<std::uint8_t*>(&world.floor1), 4);
      carried = 4;
    } else if (floor == 2) {
      save_byte_array(codec, &world.floor3.revealed_piece_count, 1);
      carried = 1;
    } else if (floor == 4) {
      save_byte_array(codec, reinterpret_cast<std::uint8_t*>(&world.floor5), 4);
      carried = 4;
    }
    // Fills the head up to 10 bytes: 6 zeros after the 4 bytes of floor 0 or 4, 9 after the single
    // byte of floor 2, and 10 where nothing is carried.
    save_zeros(codec, 10 - carried);
    save_byte_array(codec, world.floors[floor].records, QV_MAP_SAVED_FLOOR_BYTES);
  }
}

void save_state_fields(SaveCodec& codec, SavedGameState& state) {
  // Lengths are measured from here rather than from 0, because a record may start anywhere in the
  // buffer, such as at byte 640 of a card image.
  const std::uint64_t start = codec.position;
  save_player_fields(codec, state.player);
  if (codec.layout == QV_SAVE_LAYOUT_CARD) {
    // A player part of the wrong length would shift everything behind it, so the codec fails here
    // instead of going on misaligned.
    if (codec.ok && codec.position - start != QV_SAVE_CARD_PLAYER_BYTES) codec.ok = false;
    // 224 + 556 puts the world at byte 780 of the card record.
    save_gap(codec, 556);
  }
  save_world_fields(codec, state.world);
  // The first 80 entries of each bank are carried. A read leaves the later ones as they were in
  // state, so the caller decides what they hold by zeroing or filling it beforehand.
  for (auto& bank : state.stock) save_byte_array(codec, bank, QV_SAVE_STOCK_CARRIED);
  save_byte_array(codec, state.learned_magic, QV_SAVE_LEARNED_MAGIC);
  if (codec.layout == QV_SAVE_LAYOUT_CARD) {
    const std::uint64_t used = codec.position - start;
    // The unsigned subtraction below would wrap if the fields had outgrown the record. As things
    // stand they end at 9544, and the gap is 56 bytes.
    if (codec.ok && used < QV_SAVE_CARD_RECORD_BYTES) {
      save_gap(codec, static_cast<int>(QV_SAVE_CARD_RECORD_BYTES - used));
    }
    // Catches a record that came out too long, which the padding above cannot mend. The compact
    // layout has no such test, so its callers compare the final position themselves.
    if (codec.position - start != QV_SAVE_CARD_RECORD_BYTES) codec.ok = false;
  }
}

// The learned flags are indexed by magic record number, so both counts must stay equal or the
// loops below would miss entries or run past them.
static_assert(QV_SAVE_LEARNED_MAGIC == QV_MAGIC_RECORD_COUNT);

void save_state_from_game(SavedGameState& state) {
  // This also copies the live pointers inside the player record. They never reach the bytes, since
  // save_player_fields writes table addresses or 0 in their place.
  state.player = player_state;
  state.world = map_runtime_state.world_state;
  std::memcpy(state.stock, item_stock, sizeof state.stock);
  for (int magic = 0; magic < QV_SAVE_LEARNED_MAGIC; ++magic) {
    state.learned_magic[magic] = effect_state.magic.entries[magic].learned;
  }
}

void save_state_apply(const SavedGameState& state) {
  // These two buffers belong to the running game and a decoded state has no usable pointers to
  // them, so they are kept across the assignment that overwrites the whole player.
  std::uint8_t* const model_buffer = player_state.weapon_model_buffer;
  QvAnimationCacheRecord* const animation_cache = player_state.weapon_animation_cache;
  player_state = state.player;
  player_state.weapon_model_buffer = model_buffer;
  player_state.weapon_animation_cache = animation_cache;
  // The id is tested before indexing, so one of 24 or more, 255 included, leaves no magic record
  // selected.
  player_state.selected_magic_record =
      player_state.selected_magic_id < QV_MAGIC_RECORD_COUNT
          ? &effect_state.magic.entries[player_state.selected_magic_id]
          : nullptr;
  player_state.equipped_weapon_record = equipment_weapon_record(player_state.equipped_weapon_id);
  player_state.equipped_head_armor_record =
      equipment_armor_record(player_state.equipped_head_armor_id);
  player_state.equipped_body_armor_record =
      equipment_armor_record(player_state.equipped_body_armor_id);
  player_state.equipped_shield_record = equipment_armor_record(player_state.equipped_shield_id);
  player_state.equipped_arm_armor_record =
      equipment_armor_record(player_state.equipped_arm_armor_id);
  player_state.equipped_leg_armor_record =
      equipment_armor_record(player_state.equipped_leg_armor_id);
  map_runtime_state.world_state = state.world;
  // Replaces whole banks, including entries past the 80 a save carries: those become zero after a
  // load into a zeroed state.
  std::memcpy(item_stock, state.stock, sizeof item_stock);
  for (int magic = 0; magic < QV_SAVE_LEARNED_MAGIC; ++magic) {
    // The byte is cast without a range test, so state must have been checked before it gets here.
    effect_state.magic.entries[magic].learned =
        static_cast<QvMagicLearningState>(state.learned_magic[magic]);
  }
}
