// src/game/map/map_object_actions.cpp: the map objects' operations once per world update (doors,
// copy regions, fountains, reveals, emitters, hazards, switches, falling loot), their links and
// the interaction search.
#include "src/game/map/map_object_actions.h"

#include "src/game/effects/effect_pool.h"
#include "src/game/map/map_event_pool.h"
#include "src/game/player/player.h"
#include "src/lib/fixed_math.h"
#include "src/lib/random.h"
#include "src/lib/restore_initial_value.h"

// The order is a contract: GameplaySound below indexes this table by position, and the header
// names other users of it, so an entry that is moved or inserted changes which sound they play.
SoundRef gameplay_sound_refs[QV_GAMEPLAY_SOUND_REF_COUNT] = {
    {9, 0, 72},    // lift door moving
    {10, 0, 77},   // hinged door of id 119 moving
    {11, 0, 60},
    {9, 0, 80},    // switch turning
    {21, 0, 48},
    {12, 0, 83},   // floor-1 reveal
    {19, 4, 103},
    {9, 0, 67},    // other hinged doors moving; floor-3 reveal completed
    {20, 0, 48},
    {8, 0, 47},
    {60, 0, 44},
    {27, 0, 65},   // floor-3 piece revealed
    {15, 0, 71},
};

namespace {
constexpr QvEffectType EMITTER_EFFECT_TYPE = static_cast<QvEffectType>(35);
constexpr int EMITTER_RANGE = 30000;
constexpr int LEVER_FULL = 4095;
constexpr int REVEAL_PIECES = 4;

// Values are positions in gameplay_sound_refs. Two names share entry 7, so changing that entry
// alters both the ordinary hinged doors and the completed floor-3 reveal.
enum GameplaySound : int {
  SOUND_LIFT_DOOR = 0,
  SOUND_HINGED_DOOR_119 = 1,
  SOUND_SWITCH = 3,
  SOUND_FLOOR1_REVEAL = 5,
  SOUND_HINGED_DOOR = 7,
  SOUND_FLOOR3_REVEAL_COMPLETE = 7,
  SOUND_FLOOR3_PIECE = 11,
};

void play_at(const QvMapObject& object, int sound) {
  audio_play_spatial_default_range(gameplay_sound_refs[sound], object.position, 127);
}

// The floor's y at the object's cell; a cell off the map (a record that mods or saves wrote) has 0.
int object_floor(const QvMapObject& object) {
  if (object.cell_x >= QV_MAP_GRID_SIZE || object.cell_z >= QV_MAP_GRID_SIZE) return 0;
  // Cells are stored row by row along z. Heights count upward while y grows downward, hence the
  // negative factor: a height of 12 gives y -1200. The falling operations land when their y
  // reaches or passes this value.
  return map_floor_height_grid[object.cell_z * QV_MAP_GRID_SIZE + object.cell_x] * -100;
}

// The effect record an object's link names, or null for an index past the pool.
QvEffectRecord* linked_effect(const QvMapObject& object) {
  if (object.link.action_parameter >= QV_EFFECT_CAPACITY) return nullptr;
  return &effect_state.records[object.link.action_parameter];
}

// Angles use 4096 units for a full turn, so 1024 is a quarter. The sum is narrowed to 16 bits but
// not masked to 0..4095.
std::int16_t turn(std::int16_t yaw, int by) { return static_cast<std::int16_t>(yaw + by); }

bool door_way_blocked(const QvMapObject& object, unsigned short yaw) {
  return map_object_probe_door_closing(&object, yaw).kind != QvCollisionKind::None;
}

// The timer is the door's whole state: 0 to 31 opens, 250 to 299 holds it open, 300 tests the way,
// 300 to 331 closes and 332 goes idle. It is advanced first, so the later assignments of 250 and
// 300 override the increment.
void update_hinged_door(QvMapObject& o) {
  // The action parameter holds the pool slot of the other leaf, which is turned the opposite way
  // from here. An index past the pool means the door moves alone.
  QvMapObject* partner = o.link.action_parameter < QV_MAP_OBJECT_POOL_SIZE
                             ? &map_object_state.objects[o.link.action_parameter]
                             : nullptr;
  const int t = o.action_timer;
  o.action_timer = static_cast<std::uint16_t>(t + 1);
  // The quarter turn is taken off because both uses happen with the door fully open; the result is
  // the yaw of the closed door, whose edge is the one to mark or probe.
  const auto edge_yaw = [&o] { return static_cast<unsigned short>(o.rotation.vy - 1024); };
  // 32 updates of 32 units add up to 1024, a quarter turn.
  if (t <= 31) {
    o.rotation.vy = turn(o.rotation.vy, 32);
    if (partner != nullptr) partner->rotation.vy = turn(partner->rotation.vy, -32);
    if (t == 0) play_at(o, o.object_id == QV_MAP_OBJECT_HINGED_DOOR ? SOUND_HINGED_DOOR_119 : SOUND_HINGED_DOOR);
    if (t == 31) {
      // The edge becomes passable only once the leaf is fully open. The jump to 250 then leaves 50
      // updates, 250 to 299, in which nothing moves.
      map_object_mark_collision_edge(&o, QV_MAP_CELL_FLOOR, edge_yaw());
      o.action_timer = 250;
    }
    return;
  }
  if (t == 300) {
    if (door_way_blocked(o, edge_yaw())) {
      o.action_timer = 300;  // waits until the way is clear
      return;
    }
    // Blocked before the first closing step, while the yaw is still the open one; after a step
    // edge_yaw would no longer name the closed edge. The probe above has to pass first, so the
    // edge is not closed on something standing in it.
    map_object_mark_collision_edge(&o, QV_MAP_CELL_BLOCKED, edge_yaw());
    play_at(o, o.object_id == QV_MAP_OBJECT_HINGED_DOOR ? SOUND_HINGED_DOOR_119 : SOUND_HINGED_DOOR);
  }
  if (t >= 300 && t <= 331) {
    o.rotation.vy = turn(o.rotation.vy, -32);
    if (partner != nullptr) partner->rotation.vy = turn(partner->rotation.vy, 32);
  } else if (t >= 332) {
    o.action = QV_MAP_OBJECT_OP_NONE;
  }
}

// Follows the hinged door's timetable but moves vertically: 41 updates (0 to 40) of -60 raise it
// by 2460, and 300 to 340 bring it down by the same amount. The yaw does not change, so it names
// the edge without a correction.
void update_lift_door(QvMapObject& o) {
  const int t = o.action_timer;
  o.action_timer = static_cast<std::uint16_t>(t + 1);
  const auto yaw = static_cast<unsigned short>(o.rotation.vy);
  if (t <= 40) {
    o.position.vy = qv::wrap_add(o.position.vy, -60);
    if (t == 0) play_at(o, SOUND_LIFT_DOOR);
    if (t == 40) {
      map_object_mark_collision_edge(&o, QV_MAP_CELL_FLOOR, yaw);
      o.action_timer = 250;
    }
    return;
  }
  if (t == 300) {
    if (door_way_blocked(o, yaw)) {
      o.action_timer = 300;
      return;
    }
    map_object_mark_collision_edge(&o, QV_MAP_CELL_BLOCKED, yaw);
    play_at(o, SOUND_LIFT_DOOR);
  }
  if (t >= 300 && t <= 340) {
    o.position.vy = qv::wrap_add(o.position.vy, 60);
  } else if (t >= 341) {
    o.action = QV_MAP_OBJECT_OP_NONE;
  }
}

void update_reveal(QvMapObject& o) {
  // Nothing happens until the link has been cleared to 255.
  if (o.link.link_id != QV_MAP_OBJECT_LINK_NONE) return;
  const int t = o.action_timer;
  // The piece jumps up 10200 in one update, then settles by 40 in each of the next five, ending
  // 10000 above where it began.
  if (t == 0) {
    o.position.vy = qv::wrap_add(o.position.vy, -10200);
    o.action_timer = 1;
  } else if (t <= 5) {
    o.position.vy = qv::wrap_add(o.position.vy, 40);
    o.action_timer = static_cast<std::uint16_t>(t + 1);
  } else if (t == 6) {
    QvMapSavedWorld& world = map_runtime_state.world_state;
    if (player_state.progress_state.current_floor == 3) {
      play_at(o, SOUND_FLOOR3_PIECE);
      std::uint8_t& pieces = world.floor3.revealed_piece_count;
      // A full count is left alone, so the regions are not copied again. Going from 3 to 4
      // completes the set: both regions are applied and the completion sound is played as well as
      // the piece's own.
      if (pieces != REVEAL_PIECES) {
        ++pieces;
        if (pieces >= REVEAL_PIECES) {
          map_apply_copy_region(QV_MAP_COPY_FLOOR3_REVEAL_FIRST);
          map_apply_copy_region(QV_MAP_COPY_FLOOR3_REVEAL_SECOND);
          sound_ref_play(audio_playback(), gameplay_sound_refs[SOUND_FLOOR3_REVEAL_COMPLETE], 127);
          pieces = REVEAL_PIECES;
        }
      }
    } else if (player_state.progress_state.current_floor == 1 &&
               world.floor1.revival_enabled == QV_MAP_SCRIPT_UNSET) {
      play_at(o, SOUND_FLOOR1_REVEAL);
      world.floor1.revival_enabled = QV_MAP_SCRIPT_SET;
    }
    // No branch handles 7, so the piece rests here. Its action stays set, which also keeps
    // map_object_start_action_if_idle from running the reveal a second time.
    o.action_timer = 7;
  }
}

// Horizontal only. The product is shifted down before it is narrowed to 16 bits, so scale and
// shift act as a fraction: 175 with shift 10 is about 0.17 of the sine or cosine, and 25 with
// shift 7 about 0.2.
SVECTOR emitter_velocity(int yaw, int scale, int shift) {
  return SVECTOR{static_cast<std::int16_t>(qv::angle_sine(yaw) * scale >> shift), 0,
                 static_cast<std::int16_t>(-qv::angle_cosine(yaw) * scale >> shift), 0};
}

void update_emitter(QvMapObject& o) {
  // For an emitter, a cleared link means it has been released, and it stops firing;
  // map_object_pool_trigger_link does this.
  if (o.link.link_id == QV_MAP_OBJECT_LINK_NONE) return;
  // The timer counts down the pause between shots. With the player out of range it stays at 0, so
  // the emitter can fire on the first update that finds the player in range.
  if (o.action_timer != 0) {
    --o.action_timer;
    return;
  }
  if (player_distance_to_point(o.position.vx, 65535, o.position.vz, EMITTER_RANGE, 0) == -1) return;
  const auto owner = static_cast<std::uint8_t>(o.link.spawn_sequence & 0xFF);
  const int yaw = o.rotation.vy;
  const VECTOR& p = o.position;
  switch (o.object_id) {
    case QV_MAP_OBJECT_BOSS_PROJECTILE_EMITTER: {
      if (map_runtime_state.world_state.floor5.boss_encounter_started == QV_MAP_SCRIPT_UNSET)
        return;
      // Launch points exist only at yaws 0 and 2048; any other yaw launches from the centre.
      VECTOR from{p.vx, p.vy - 1000, p.vz, 0};
      if ((yaw & 4095) == 0) from = VECTOR{p.vx + 1100, p.vy - 1000, p.vz + 1000, 0};
      if ((yaw & 4095) == 2048) from = VECTOR{p.vx - 1100, p.vy - 1000, p.vz - 1000, 0};
      const int sound = qv::random_next() < 4096 ? QV_EFFECT_SOUND_PLAY : QV_EFFECT_SOUND_SILENT;
      // The quarter turn added to the yaw sends the shot at a right angle to the direction the
      // emitter faces.
      effect_spawn_wind_cutter(owner, EMITTER_EFFECT_TYPE, from, emitter_velocity(yaw + 1024, 225, 10), sound);
      o.action_timer = static_cast<std::uint16_t>((qv::random_next() >> 12) + 20);
      return;
    }
    case QV_MAP_OBJECT_FIRE_BALL_EMITTER:
      effect_spawn_fire_ball(owner, EMITTER_EFFECT_TYPE, VECTOR{p.vx, p.vy - 1400, p.vz, 0},
                             emitter_velocity(yaw, 25, 7));
      break;
    case QV_MAP_OBJECT_WIND_CUTTER_EMITTER:
      effect_spawn_wind_cutter(owner, EMITTER_EFFECT_TYPE, VECTOR{p.vx, p.vy + 600, p.vz, 0},
                               emitter_velocity(yaw, 175, 10), QV_EFFECT_SOUND_PLAY);
      break;
    case QV_MAP_OBJECT_PROJECTILE_EMITTER:
      effect_spawn_map_emitter_projectile(owner, EMITTER_EFFECT_TYPE, p, emitter_velocity(yaw, 175, 10),
                                          o.rotation);
      break;
    default:
      return;
  }
  // The random part varies the pause so that shots do not keep a fixed rhythm. A random value of
  // 8192 gives 2 + 10 = 12: twelve updates count down and the thirteenth may fire.
  o.action_timer = static_cast<std::uint16_t>((qv::random_next() >> 12) + 10);
}

void update_release(QvMapObject& o) {
  // Timer 1 marks the release as done, so the hazard's phase is written once and not forced back
  // to 1 on later updates. The timer is set even when the link names no effect record.
  if (o.link.link_id != QV_MAP_OBJECT_LINK_NONE || o.action_timer != 0) return;
  if (QvEffectRecord* hazard = linked_effect(o)) hazard->phase = 1;
  o.action_timer = 1;
}

// The lever's position lives in the linked effect record, not in the object. Timer 1 turns it on,
// 3 turns it back, and 0 and 2 leave it at rest.
void update_switch(QvMapObject& o) {
  QvEffectRecord* lever = linked_effect(o);
  if (lever == nullptr) return;
  // With its link gone the switch is spent, and its lever is held at the end position on each
  // update.
  if (o.link.link_id == QV_MAP_OBJECT_LINK_NONE) {
    lever->animation_phase = LEVER_FULL;
    o.action_timer = 2;
    return;
  }
  if (o.action_timer == 1) {
    if (lever->animation_phase == 0) play_at(o, SOUND_SWITCH);
    const int phase = lever->animation_phase + 128;
    lever->animation_phase = static_cast<std::uint16_t>(phase);
    // From 0, steps of 128 reach 4096 on the 32nd update; the phase is then pulled back to 4095
    // and the link fires.
    if (phase < 4096) return;
    lever->animation_phase = LEVER_FULL;
    map_object_pool_trigger_link(o.link.link_id);
    // A repeatable link sends the lever back so the switch can be used again. Otherwise the link
    // is dropped, and the next update takes the spent branch above.
    if ((o.link.link_id & QV_MAP_OBJECT_LINK_REPEATS) != 0) {
      o.action_timer = 3;
    } else {
      o.link.link_id = QV_MAP_OBJECT_LINK_NONE;
    }
  } else if (o.action_timer == 3) {
    if (lever->animation_phase == LEVER_FULL) play_at(o, SOUND_SWITCH);
    lever->animation_phase = static_cast<std::uint16_t>(lever->animation_phase - 128);
    // The phase is unsigned, so passing below 0 shows up as a large value: 4095 falls to 127 after
    // 31 steps, and the next gives 65535.
    if (lever->animation_phase > 4096) {  // it went below 0
      lever->animation_phase = 0;
      o.action_timer = 0;
    }
  }
}

// link.vertical_velocity serves twice: as falling speed while the timer is 0, then as tipping
// speed once the object has landed.
void update_fall_and_tip(QvMapObject& o) {
  if (o.action_timer == 0) {
    o.position.vy = qv::wrap_add(o.position.vy, o.link.vertical_velocity);
    o.link.vertical_velocity = static_cast<std::int16_t>(o.link.vertical_velocity + 20);
    const int floor = object_floor(o);
    if (o.position.vy >= floor) {
      o.position.vy = floor;
      o.link.vertical_velocity = 16;
      o.action_timer = 1;
    }
    return;
  }
  // The tipping speeds up by 16 per update. From an upright 0 the angle runs 16, 48, 96 and so on
  // to 1056 on the eleventh update, where it is cut to 1024, lying flat.
  o.rotation.vx = turn(o.rotation.vx, o.link.vertical_velocity);
  o.link.vertical_velocity = static_cast<std::int16_t>(o.link.vertical_velocity + 16);
  if (o.rotation.vx >= 1024) {
    o.rotation.vx = 1024;
    o.action = QV_MAP_OBJECT_OP_NONE;
  }
}

// Falls at a constant 20 per update, without acceleration, and makes one full turn every 16
// updates.
void update_fall_and_spin(QvMapObject& o) {
  o.position.vy = qv::wrap_add(o.position.vy, 20);
  o.rotation.vy = static_cast<std::int16_t>((o.rotation.vy + 256) & 4095);
  const int floor = object_floor(o);
  if (o.position.vy >= floor) {
    o.position.vy = floor;
    o.action_timer = 1;
    o.action = QV_MAP_OBJECT_OP_NONE;
  }
}

void update_bounce(QvMapObject& o) {
  o.position.vy = qv::wrap_add(o.position.vy, o.link.vertical_velocity);
  // The timer is not a clock here: 0 and 1 choose the direction of the tumble, which flips at each
  // bounce.
  o.rotation.vx = static_cast<std::int16_t>((o.rotation.vx + (o.action_timer == 0 ? 160 : -160)) & 4095);
  o.link.vertical_velocity = static_cast<std::int16_t>(o.link.vertical_velocity + 30);
  const int floor = object_floor(o);
  if (o.position.vy < floor) return;
  o.position.vy = floor;
  // The speed is tested after gravity has been added. Landing with 120 rebounds at -60; the next
  // moves of -60, -30, 0, 30 and 60 cancel out, so on level ground it lands again with 90 and
  // comes to rest.
  if (o.link.vertical_velocity > 119) {
    o.link.vertical_velocity = static_cast<std::int16_t>(-(o.link.vertical_velocity / 2));
    o.action_timer = o.action_timer == 0 ? 1 : 0;
  } else {
    o.rotation.vx = 0;
    o.action = QV_MAP_OBJECT_OP_NONE;
  }
}
}  // namespace

void qv_game_map_object_start_action_if_idle(QvMapObject* object, QvMapObjectOperation action) {
  // A busy object keeps its operation and timer, so triggering a door that is already moving does
  // not restart it.
  if (object == nullptr || object->action != QV_MAP_OBJECT_OP_NONE) return;
  object->action = action;
  object->action_timer = 0;
}

void qv_game_map_object_pool_trigger_link(unsigned char link_id) {
  for (QvMapObject& o : map_object_state.objects) {
    // These four are recognised by the action they are running; the doors and others below are
    // recognised by their definition's behaviour, because they are idle until started. The
    // continue leaves the loop pass, so a released object is not also started.
    switch (o.action) {
      case QV_MAP_OBJECT_OP_PROJECTILE_EMITTER:
      case QV_MAP_OBJECT_OP_RELEASE_ORBIT_OR_SHORT_SWING:
      case QV_MAP_OBJECT_OP_RELEASE_LONG_SWING:
      case QV_MAP_OBJECT_OP_RESTORE_POINT:
        // For these, 255 means released.
        if (o.link.link_id == link_id) o.link.link_id = QV_MAP_OBJECT_LINK_NONE;
        continue;
      default:
        break;
    }
    if (o.object_id == QV_MAP_OBJECT_FREE) continue;
    const std::uint8_t behavior = map_object_definition(o).behavior_type;
    if (behavior >= QV_MAP_OBJECT_OP_LINK_TRIGGER_END) continue;
    // A link without the repeat bit starts nothing here, though it can still release the four
    // operations above.
    if ((o.link.link_id & QV_MAP_OBJECT_LINK_REPEATS) == 0 || o.link.link_id != link_id) continue;
    map_object_start_action_if_idle(&o, static_cast<QvMapObjectOperation>(behavior));
  }
}

void qv_game_map_object_pool_clear_link(unsigned char link_id) {
  for (QvMapObject& o : map_object_state.objects) {
    if (o.object_id == QV_MAP_OBJECT_FREE) continue;
    // Goes by the definition, not the current action, so idle objects lose the link too. For a
    // running copy region or reveal, 255 is the value it waits for.
    if (map_object_definition(o).behavior_type > QV_MAP_OBJECT_OP_LINK_CLEAR_LAST) continue;
    if (o.link.link_id == link_id) o.link.link_id = QV_MAP_OBJECT_LINK_NONE;
  }
}

// Returns the first match in slot order, not the nearest. A caller can pass the returned slot plus
// one to look for further matches; past the last slot that gives -1.
int qv_game_map_object_pool_find_interaction_from(int start_index, int point_x, int point_z, int radius_padding) {
  if (start_index < 0 || start_index >= QV_MAP_OBJECT_POOL_SIZE) return -1;
  for (int slot = start_index; slot < QV_MAP_OBJECT_POOL_SIZE; ++slot) {
    const QvMapObject& o = map_object_state.objects[slot];
    if (o.object_id == QV_MAP_OBJECT_FREE) continue;
    const QvMapObjectDefinition& definition = map_object_definition(o);
    int x = point_x;
    int z = point_z;
    if (definition.behavior_type == QV_MAP_OBJECT_OP_HINGED_DOOR ||
        definition.behavior_type == QV_MAP_OBJECT_OP_HINGED_DOOR_PARTNER) {
      // Measured from in front of the door's free edge.
      const SVECTOR offset{static_cast<std::int16_t>(definition.behavior_type == QV_MAP_OBJECT_OP_HINGED_DOOR ? -2000 : 2000),
                           0, 550, 0};
      MATRIX rotation{};
      // Uses the door's current yaw, so the offset turns with the leaf as it opens. The searched
      // point is shifted instead of the door, and the two leaves shift it to opposite sides.
      matrix_set_rotation_y(o.rotation.vy, rotation);
      const VECTOR moved = qv::matrix_apply_rotation(rotation, offset);
      x += moved.vx;
      z += moved.vz;
    }
    if (map_object_distance_to_point(&o, x, z, radius_padding + definition.interaction_radius) != -1) return slot;
  }
  return -1;
}

void qv_game_map_object_pool_update() {
  // Slot order matters: a switch that fires its link affects objects in later slots during this
  // same update, while those in earlier slots respond on the next one.
  for (QvMapObject& o : map_object_state.objects) {
    if (o.action == QV_MAP_OBJECT_OP_NONE || o.object_id == QV_MAP_OBJECT_FREE) continue;
    switch (o.action) {
      case QV_MAP_OBJECT_OP_HINGED_DOOR: update_hinged_door(o); break;
      case QV_MAP_OBJECT_OP_LIFT_DOOR: update_lift_door(o); break;
      case QV_MAP_OBJECT_OP_COPY_REGION:
        // Timer 1 makes the copy happen once, although the action stays set afterwards. A link
        // naming no region is marked done in the same way.
        if (o.link.link_id == QV_MAP_OBJECT_LINK_NONE && o.action_timer == 0) {
          if (o.link.action_parameter != QV_MAP_COPY_REGION_NONE)
            map_apply_copy_region(static_cast<QvMapCopyRegionId>(o.link.action_parameter));
          o.action_timer = 1;
        }
        break;
      case QV_MAP_OBJECT_OP_RESTORE_POINT:
        if (o.link.link_id == QV_MAP_OBJECT_LINK_NONE) {
          // Changing the id also changes which definition later lookups find. The action stays
          // set, so the fountain keeps turning by 8 per update, a full turn in 512.
          o.object_id = QV_MAP_OBJECT_FILLED_FOUNTAIN;
          o.rotation.vy = static_cast<std::int16_t>((o.rotation.vy + 8) & 4095);
        }
        break;
      case QV_MAP_OBJECT_OP_REVEAL_MAP_PIECE: update_reveal(o); break;
      case QV_MAP_OBJECT_OP_PROJECTILE_EMITTER: update_emitter(o); break;
      case QV_MAP_OBJECT_OP_RELEASE_ORBIT_OR_SHORT_SWING:
      case QV_MAP_OBJECT_OP_RELEASE_LONG_SWING: update_release(o); break;
      case QV_MAP_OBJECT_OP_EFFECT_SWITCH: update_switch(o); break;
      case QV_MAP_OBJECT_OP_FALL_AND_TIP: update_fall_and_tip(o); break;
      case QV_MAP_OBJECT_OP_FALL_AND_SPIN: update_fall_and_spin(o); break;
      case QV_MAP_OBJECT_OP_BOUNCE: update_bounce(o); break;
      default: break;
    }
  }
}

// The sound table is the only changeable global defined here. The objects' timers, actions and
// links belong to map_object_state and are not touched by this reset.
void map_object_reset_module_state() { qv::restore_initial_value(gameplay_sound_refs); }
