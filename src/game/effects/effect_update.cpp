// src/game/effects/effect_update.cpp: one step of the current effect record by its kind: projectiles fly
// and hit, fire spreads along the ground, blasts grow, the harp's floor rises and falls.
#include "src/game/effects/effect_update.h"

#include "port/ext/coop/coop.h"
#include "src/game/actors/actor_pool.h"
#include "src/game/map/collision.h"
#include "src/game/player/player.h"
#include "src/lib/fixed_math.h"
#include "src/lib/random.h"

namespace {
// Used when the dispatch finds no current magic. It has static lifetime, so the reference and the
// damage pointer in Step stay valid in that case too.
const QvMagicRecord no_magic{};

// What one update step works on. It owns nothing: the record and the magic are borrowed for a
// single dispatch, and c must point into the same magic as m.
struct Step {
  QvEffectRecord& r;
  const QvMagicRecord& m;
  const std::uint16_t* c;  // m's damage components
};

// A point offset from p. The sums wrap as in the console's 32-bit registers: a record may stand
// anywhere a mod or a call put it.
VECTOR offset_point(const VECTOR& p, int dx, int dy, int dz) {
  return {qv::wrap_add(p.vx, dx), qv::wrap_add(p.vy, dy), qv::wrap_add(p.vz, dz), 0};
}

// Direction is the movement per update, so its length is the speed. Homing projectiles keep angles
// in that field and must not be moved with this.
void move(QvEffectRecord& r) {
  r.position = offset_point(r.position, r.direction.vx, r.direction.vy, r.direction.vz);
}

// Freeing only marks the slot. The other fields stay readable, and several steps go on to turn the
// record or raise its phase after the call.
void free_record(QvEffectRecord& r) { r.type = QV_EFFECT_SLOT_FREE; }
// The mask keeps the angle in 0 to 4095, a full turn: 4000 + 200 gives 4200, which becomes 104.
void spin(QvEffectRecord& r, int s) {
  r.rotation.vz = static_cast<std::int16_t>((r.rotation.vz + s) & 4095);
}
void turn_yaw(QvEffectRecord& r, int s) {
  r.rotation.vy = static_cast<std::int16_t>((r.rotation.vy + s) & 4095);
}

// Runs through base, base + 1 and base + 2, then returns to base. A base of 14 shows 14, 15, 16,
// 14.
void cycle(QvEffectRecord& r) {
  const int next = r.render_id.value + 1;
  r.render_id.value =
      next < r.base_render_id.value + 3 ? static_cast<std::uint8_t>(next) : r.base_render_id.value;
}

// The value is cut to 16 unsigned bits, so a negative one turns into a huge scale: -304 is stored
// as 65232. A caller that shrinks to the end has to test its own int.
void set_scales(QvEffectRecord& r, int s) {
  r.scale_x = r.scale_y = r.scale_z = static_cast<std::uint16_t>(s);
}

void hit_sound(const QvEffectRecord& r, const QvMagicRecord& m) {
  audio_play_spatial_default_range(m.sounds[1], r.position, 127);
}

void creature_hit(const Step& s, std::uint16_t slot, std::uint16_t c1, std::uint16_t c2,
                  std::uint16_t c3, std::uint16_t c4, std::uint16_t c5) {
  actor_apply_damage(slot, effect_magic_power(&s.r), c1, c2, c3, c4, c5, 5000, s.r.type);
}

// The local player (collision kind 8) or another player of the list (kind 11, list index `index`).
void player_hit(const Step& s, std::uint16_t kind, std::uint16_t index, std::uint16_t cutting,
                std::uint16_t striking, std::uint16_t piercing, QvPlayerStatusFlags status,
                std::uint16_t magic, std::uint16_t fire) {
  if (kind == 8) {
    player_apply_damage(cutting, striking, piercing, status, magic, fire, 4096, s.r.id);
    return;
  }
  // Same hit as above, packed for a player other than the local one. The index is a place in the
  // list and must be turned into a player id first.
  const qv::CoopPlayerHitArgs hit{cutting, striking, piercing, status, magic, fire, 4096, s.r.id};
  qv::coop_hit_other_player(player_other_id(index), hit);
}

// Hurts both creatures and players around the centre, in two separate calls. Creatures get the
// effect's power and type, players get the record's id; the three physical parts are zero for
// both.
void area_hit(const Step& s, const VECTOR& centre, std::uint32_t radius, std::uint16_t c4,
              std::uint16_t c5) {
  actor_pool_apply_radial_damage(&centre, radius, 4096, effect_magic_power(&s.r), 0, 0, 0, c4, c5,
                                 5000, s.r.type);
  player_apply_radial_damage(&centre, radius, 4096, 0, 0, 0, c4, c5, 5000, s.r.id);
}

void scatter_step(QvEffectRecord& r) {
  --r.frames_remaining;
  if (r.frames_remaining == 0) {
    // The last generation simply ends. The scale code below still runs on the freed record, which
    // changes nothing but its scales.
    if (r.generations_remaining == 0) {
      free_record(r);
    } else {
      // Takes three quarters of the current pulsing scale, not of the base. With base 4096 the
      // step before had one frame left and scale 4096 + 1448 = 5544, so the new base is 4158.
      const int s = (r.scale_x * 3) >> 2;
      r.pulse_base_scale = static_cast<std::uint16_t>(s);
      set_scales(r, s);
      // Lowered before the sibling is spawned, so both halves carry the same remaining count and
      // the splitting comes to an end.
      --r.generations_remaining;
      SVECTOR sibling = r.direction;
      effect_scatter_triple(&sibling);
      // Five steps between splits, fifteen for the final generation. It is set before the spawn
      // because the sibling is given the same number.
      r.frames_remaining = r.generations_remaining == 0 ? 15 : 5;
      effect_spawn_scatter_projectile(r.id, r.type, r.position, sibling, r.generations_remaining,
                                      r.frames_remaining, r.scale_x);
      // The sibling got its own scattered copy; the original is now turned by fresh random
      // numbers, so the two part ways.
      effect_scatter_triple(&r.direction);
    }
  }
  // Read after any split, so a new generation pulses from its new count and base. 512 is an eighth
  // of a turn, giving a cycle of eight steps, and the shift by 13 limits the swing to half the
  // base. Height follows the cosine and so peaks at another time than width.
  const int n = r.frames_remaining, b = r.pulse_base_scale;
  r.scale_x = r.scale_z = static_cast<std::uint16_t>(b + ((qv::angle_sine(n * 512) * b) >> 13));
  r.scale_y = static_cast<std::uint16_t>(b + ((qv::angle_cosine(n * 512) * b) >> 13));
}

void projectile_after_hit(QvEffectRecord& r) {
  switch (r.kind) {
    case QV_MAGIC_WIND_CUTTER:
      // It passes through and hits again on every update while it overlaps.
      move(r);
      spin(r, 600);
      break;
    case QV_EFFECT_KIND_EMERGING_PROJECTILE:
      r.direction.vy = 0;
      // Phase 120 is the fall: vertical speed was just cleared and builds up again from zero.
      r.phase = 120;
      break;
    case QV_EFFECT_KIND_DARKNESS_PROJECTILE:
    case QV_EFFECT_KIND_CURSE_PROJECTILE:
      // Phase 121 shrinks the projectile until its scale drops below zero.
      r.phase = 121;
      break;
    default:
      // At phase 1 a fire ball plays its burst, while the other kinds are freed on their next
      // update.
      r.phase = 1;
      break;
  }
}

void projectile_flying(const Step& s, int radius) {
  QvEffectRecord& r = s.r;
  // The test is made where the previous update left the record, and the move follows only if
  // nothing was met.
  const QvCollisionResult c = effect_map_collision(&r.position, radius);
  if (!collision_met(c)) {
    move(r);
    switch (r.kind) {
      case QV_MAGIC_LIGHTNING_BOLT:
        spin(r, 200);
        // Running out of frames ends the bolt just as a collision does. The return matters,
        // because the phase has been changed and the flicker below no longer applies.
        if (--r.frames_remaining == 0) {
          effect_begin_lightning_impact(&r, &s.m);
          return;
        }
        // Flickers between two neighbouring images as the count goes from odd to even.
        r.render_id.value =
            static_cast<std::uint8_t>(r.base_render_id.value + (r.frames_remaining & 1));
        break;
      case QV_MAGIC_FIRE_BALL:
      case QV_EFFECT_KIND_DARKNESS_PROJECTILE:
        spin(r, 200);
        break;
      case QV_EFFECT_KIND_EMERGING_PROJECTILE:
        spin(r, 100);
        break;
      case QV_MAGIC_WIND_CUTTER:
      case QV_EFFECT_KIND_CURSE_PROJECTILE:
        spin(r, 600);
        break;
      case QV_EFFECT_KIND_SCATTER_PROJECTILE:
        scatter_step(r);
        break;
      case QV_EFFECT_KIND_MAP_EMITTER_PROJECTILE:
        // With a 15-bit random value this is a one in four chance per step. The result is stored,
        // so the roll is repeated only while the sound still counts as not played.
        if (qv::random_next() <= 8191 && r.sound_played == QV_AUDIO_NOT_PLAYED)
          r.sound_played = audio_play_spatial_range(s.m.sounds[0], r.position, 127, 4000, 12000);
        break;
      default:
        break;
    }
    return;
  }
  // Must come before the damage code: the bolt does no damage itself. Its impact spawns blasts
  // that do, and the impact call plays the hit sound.
  if (r.kind == QV_MAGIC_LIGHTNING_BOLT) {
    effect_begin_lightning_impact(&r, &s.m);
    return;
  }
  if (r.kind != QV_EFFECT_KIND_SCATTER_PROJECTILE) hit_sound(r, s.m);
  const auto kind = static_cast<std::uint16_t>(c.kind);
  const std::uint16_t detail = c.detail;
  const std::uint16_t* k = s.c;
  if (c.kind == QvCollisionKind::Actor) {
    switch (r.kind) {
      case QV_MAGIC_WIND_CUTTER:
      case QV_EFFECT_KIND_MAP_EMITTER_PROJECTILE:
      case QV_EFFECT_KIND_PHYSICAL_PROJECTILE:
        // Components 1 and 2 change places in this call, matching the cutting, striking, piercing
        // order used for players. The remaining kinds pass their two components in the last two
        // places instead.
        creature_hit(s, detail, k[0], k[2], k[1], 0, 0);
        break;
      case QV_EFFECT_KIND_EMERGING_PROJECTILE:
        // It rises through creatures harmlessly and falls away.
        r.direction.vy = 0;
        r.phase = 120;
        // Returns early because the fall has already been set up.
        return;
      default:
        creature_hit(s, detail, 0, 0, 0, k[0], k[1]);
        break;
    }
    projectile_after_hit(r);
    return;
  }
  // A map emitter projectile that meets kind 11 does no damage and falls through to the end, where
  // it is treated like a wall hit.
  if (kind == 8 || (kind == 11 && r.kind != QV_EFFECT_KIND_MAP_EMITTER_PROJECTILE)) {
    switch (r.kind) {
      case QV_EFFECT_KIND_EMERGING_PROJECTILE:
      case QV_EFFECT_KIND_MAP_EMITTER_PROJECTILE:
      case QV_EFFECT_KIND_PHYSICAL_PROJECTILE:
        player_hit(s, kind, detail, k[0], k[2], k[1], QV_PLAYER_STATUS_NONE, 0, 0);
        projectile_after_hit(r);
        break;
      case QV_EFFECT_KIND_SCATTER_PROJECTILE:
        // This shot, like the darkness and curse ones, carries only a status: all damage values to
        // players are zero. Creatures still take damage from the same kinds above.
        player_hit(s, kind, detail, 0, 0, 0, QV_PLAYER_STATUS_POISON, 0, 0);
        r.phase = 1;
        break;
      case QV_EFFECT_KIND_DARKNESS_PROJECTILE:
        player_hit(s, kind, detail, 0, 0, 0, QV_PLAYER_STATUS_DARKNESS, 0, 0);
        r.phase = 121;
        break;
      case QV_EFFECT_KIND_CURSE_PROJECTILE:
        player_hit(s, kind, detail, 0, 0, 0, QV_PLAYER_STATUS_CURSE, 0, 0);
        r.phase = 121;
        break;
      default:
        player_hit(s, kind, detail, 0, 0, 0, QV_PLAYER_STATUS_NONE, k[0], k[1]);
        projectile_after_hit(r);
        break;
    }
    return;
  }
  // Needs its own case, since projectile_after_hit would move the cutter on through the wall.
  if (r.kind == QV_MAGIC_WIND_CUTTER) {
    r.phase = 1;  // a wall stops it
    return;
  }
  projectile_after_hit(r);
}

// Phases after the flight, used as separate stretches: 1 to 9 end a hit, 10 to 59 shrink, 61 to
// 119 rise, 120 falls and 121 shrinks flat. A new starting phase must land in the right stretch.
void projectile_later(const Step& s) {
  QvEffectRecord& r = s.r;
  const int phase = r.phase;
  if (phase <= 4 && r.kind == QV_MAGIC_FIRE_BALL) {
    // Phases 1 to 4 show base + 1 to base + 4; at phase 5 the branch below frees the record.
    r.render_id.value = static_cast<std::uint8_t>(r.base_render_id.value + phase);  // the burst
    ++r.phase;
  } else if (phase <= 9 || phase == 60 || phase >= 122) {
    free_record(r);
    ++r.phase;
  } else if (phase <= 59) {
    // A lightning bolt enters at phase 50 and shrinks for ten steps, from 4096 to 96, before phase
    // 60 frees it.
    set_scales(r, r.scale_x - 400);
    ++r.phase;
  } else if (phase <= 119) {
    r.position.vy = qv::wrap_add(r.position.vy, -175);
    if (phase == 119) {
      audio_play_spatial_default_range(s.m.sounds[0], r.position, 127);
      r.phase = 0;  // the flight begins
    } else {
      ++r.phase;
    }
  } else if (phase == 120) {
    // Speed grows by 20 per step, so the first three steps fall 20, 40 and 60 units, 120 in all.
    // The phase is not raised, so this repeats until the floor test ends it.
    r.direction.vy = static_cast<std::int16_t>(r.direction.vy + 20);
    r.position.vy = qv::wrap_add(r.position.vy, r.direction.vy);
    // Y grows downward, so the record goes 3000 units below the floor before it is freed. The sum
    // is 64-bit so that a very large floor height cannot overflow.
    if (r.position.vy > std::int64_t{effect_floor_y(r.position)} + 3000) free_record(r);
  } else {
    // Width is left alone while height and depth lose 384 a step. From 4096 the tenth step leaves
    // 256 and the eleventh gives -128, which frees the record.
    const int shrunk = r.scale_y - 384;
    r.scale_y = r.scale_z = static_cast<std::uint16_t>(shrunk);
    if (shrunk < 0) free_record(r);
  }
}

void update_projectile(const Step& s, int radius) {
  if (s.r.phase == 0)
    projectile_flying(s, radius);
  else
    projectile_later(s);
}

void update_fire_wall(const Step& s) {
  QvEffectRecord& r = s.r;
  const int phase = r.phase;
  if (phase <= 15) {
    // 255 marks a wall that has already branched and stops the countdown. Without it the walls
    // would be spawned again while the phase is still 15 or less.
    if (r.frames_remaining != 255 && r.frames_remaining-- == 0) {
      switch (r.branch_role) {
        case QV_EFFECT_GROUND_BRANCH_ROOT:
          // The two calls point to opposite sides. Each branch repeats its own angle for its leaf
          // and all share one direction, so the five walls stand in a straight line, 1500 units
          // apart.
          effect_spawn_ground_branch(r.id, &r, 1024, QV_EFFECT_GROUND_BRANCH_QUARTER_TURN);
          effect_spawn_ground_branch(r.id, &r, 3072, QV_EFFECT_GROUND_BRANCH_THREE_QUARTER_TURN);
          break;
        case QV_EFFECT_GROUND_BRANCH_QUARTER_TURN:
          effect_spawn_ground_branch(r.id, &r, 1024, QV_EFFECT_GROUND_BRANCH_LEAF);
          break;
        case QV_EFFECT_GROUND_BRANCH_THREE_QUARTER_TURN:
          effect_spawn_ground_branch(r.id, &r, 3072, QV_EFFECT_GROUND_BRANCH_LEAF);
          break;
        default:
          break;
      }
      r.frames_remaining = 255;
    }
    r.scale_y = static_cast<std::uint16_t>(r.scale_y + 256);
    if (phase == 15) {
      switch (r.branch_role) {
        case QV_EFFECT_GROUND_BRANCH_ROOT:
          // The common increment below still follows, so burning covers phases 17 to 47 for the
          // root, 27 to 47 for its branches and 37 to 47 for the leaves. Outer walls burn for a
          // shorter time.
          r.phase = 16;
          break;
        case QV_EFFECT_GROUND_BRANCH_QUARTER_TURN:
        case QV_EFFECT_GROUND_BRANCH_THREE_QUARTER_TURN:
          r.phase = 26;
          break;
        default:
          r.phase = 36;
          break;
      }
    }
  } else if (phase <= 47) {
    // One hit in four steps: the root strikes seven times (phases 20 to 44), a direct branch five
    // times and a leaf twice.
    if (phase % 4 == 0) {
      const int a = qv::random_next() >> 3;
      // Random distance for the flame. A 15-bit value gives at most 1299, inside the 1500 radius
      // of the damage, which stays centred on the wall and not on the flame.
      const int k = (qv::random_next() * 325) >> 13;
      const VECTOR at = offset_point(r.position, (qv::angle_sine(a) * k) >> 12, 0,
                                     (qv::angle_cosine(a) * k) >> 12);
      effect_spawn_ground_branch_visual(r.id, r.type, at, r.rotation);
      area_hit(s, r.position, 1500, s.c[0], s.c[1]);
    }
  } else if (phase <= 63) {
    // Sixteen steps of 256 undo the growth exactly, back to height zero.
    r.scale_y = static_cast<std::uint16_t>(r.scale_y - 256);
  } else {
    free_record(r);
  }
  turn_yaw(r, 500);
  ++r.phase;
}

void update_actor_spawner(QvEffectRecord& r) {
  const int phase = r.phase;
  if (phase <= 16) {
    set_scales(r, r.scale_x + 220);
    ++r.phase;
  } else if (phase <= 40) {
    // Travels level: the vertical part of the direction is left out.
    const VECTOR p = offset_point(r.position, r.direction.vx, 0, r.direction.vz);
    const QvCollisionResult q = collision_query_world(p.vx, p.vy, p.vz, 1000, 0, 0x60);
    // A blocked path counts only at phase 40; in phases 17 to 39 the spawner moves on regardless.
    // An exhausted count ends the travel at any point. Both jump to 117, leaving a pause before
    // the actor appears at 132.
    if ((phase == 40 && q.kind != QvCollisionKind::None) || r.frames_remaining == 0) {
      r.phase = 117;
    } else {
      r.position = p;
      --r.frames_remaining;
    }
    if (phase != 40) ++r.phase;  // it travels at phase 40 until blocked or its count runs out
  } else if (phase <= 148) {
    if (phase == 132) {
      std::uint8_t definition = 0;
      // The second roll is made only if the first fails. With 15-bit values definition 2 comes up
      // about 9 percent of the time, definition 4 about 8, and 0 otherwise.
      if (qv::random_next() < 3000)
        definition = 2;
      else if (qv::random_next() < 3000)
        definition = 4;
      const VECTOR& eye = player_state.camera_position;
      const VECTOR at{r.position.vx, r.position.vy + 800, r.position.vz, 0};
      const SVECTOR facing{0,
                           static_cast<std::int16_t>(
                               vector_xz_to_angle(eye.vx - r.position.vx, eye.vz - r.position.vz)),
                           0, 0};
      actor_pool_spawn(definition, at, facing);
    }
    ++r.phase;
  } else if (phase <= 164) {
    set_scales(r, r.scale_x - 220);
    ++r.phase;
  } else {
    free_record(r);
  }
  // Three different speeds make it tumble; this runs in all phases.
  r.rotation.vx = static_cast<std::int16_t>((r.rotation.vx + 1400) & 4095);
  r.rotation.vy = static_cast<std::int16_t>((r.rotation.vy + 1700) & 4095);
  r.rotation.vz = static_cast<std::int16_t>((r.rotation.vz + 1900) & 4095);
}

void update_radial_blast(const Step& s) {
  QvEffectRecord& r = s.r;
  // The phase is raised first, so the record grows on twelve updates and is freed on the
  // thirteenth.
  const int old_phase = r.phase++;
  if (r.phase > 12) {
    free_record(r);
    return;
  }
  set_scales(r, r.scale_x + 1024);
  // Hits on every other step while the radius follows the older phase: 0, 666, 1332, 1998, 2664
  // and 3330.
  if (r.phase & 1)
    area_hit(s, r.position, static_cast<std::uint32_t>(old_phase * 333), s.c[0], s.c[1]);
}

void update_ground_trail(const Step& s) {
  QvEffectRecord& r = s.r;
  const QvCollisionResult c = effect_map_collision(&r.position, 100);
  // Only creatures are hurt here, and the trail does not stop for them; it is tested again on the
  // next update.
  if (c.kind == QvCollisionKind::Actor) creature_hit(s, c.detail, 0, 0, 0, s.c[0], s.c[1]);
  move(r);
  // Follows the floor after each move, so the height given at spawn does not last beyond the first
  // update.
  r.position.vy = effect_floor_y(r.position);
  // Phase 0 waits for the parent beam to reach phase 20, which it does on hitting something. Phase
  // 1 then takes 400 off the scale per step, so a full-size trail is gone after eleven.
  if (r.phase == 1) {
    const int shrunk = r.scale_x - 400;
    set_scales(r, shrunk);
    if (shrunk <= 0) free_record(r);
  } else if (r.phase == 0) {
    // The parent index comes with the record; one outside the pool names no beam.
    if (r.parent_effect_index < QV_EFFECT_CAPACITY &&
        effect_state.records[r.parent_effect_index].phase >= 20)
      r.phase = 1;
  }
  cycle(r);
}

// Changes only the goal angles. The rotation is brought toward them later in the same update.
void homing_wander_turn(QvEffectRecord& r) {
  r.direction.vx =
      static_cast<std::int16_t>((r.direction.vx + (qv::random_next() >> 6) - 128) & 4095);
  r.direction.vy =
      static_cast<std::int16_t>((r.direction.vy + (qv::random_next() >> 3) - 512) & 4095);
}

void homing_aim(QvEffectRecord& r) {
  const int x = r.position.vx, y = r.position.vy, z = r.position.vz;
  if (r.target_mode == QV_EFFECT_HOMING_PLAYER) {
    // Targets are kept per pool slot, so the record's index finds its player. A record outside the
    // pool falls back to player 0.
    const int index = effect_pool_index_of(&r);
    const VECTOR t = actor_player_eyes(index < 0 ? 0 : effect_target_players[index]);
    const int length = fixed_vector2_length(t.vx - x, t.vz - z);
    r.direction.vy = static_cast<std::int16_t>(vector_xz_to_angle(t.vx - x, z - t.vz));
    // The minus applies before the mask, which brings the angle back into one turn: an angle of
    // 100 becomes 3996.
    r.direction.vx = static_cast<std::int16_t>(-vector_xz_to_angle(y - t.vy - 800, -length) & 4095);
    r.phase = 20;
  } else if (r.target_mode == QV_EFFECT_HOMING_WANDER) {
    // With a 15-bit value about one update in ten picks a new heading. Otherwise the phase is put
    // back to 20, which keeps it at 5 or more so that aiming continues.
    if (qv::random_next() > 3275)
      r.phase = 20;
    else
      homing_wander_turn(r);
  } else {
    int distance = 0;
    const QvActor* target =
        actor_pool_find_target_in_cone(r.position, r.rotation.vy, 20000, 1365, &distance);
    if (target != nullptr) {
      // Aims at the middle of the body: with Y growing downward, half the height is taken off the
      // target's y. An id outside the definition table gives 0 instead of reading past its end.
      const int half_height =
          target->definition_id < QV_ACTOR_DEFINITION_COUNT
              ? actor_state.definitions.entries[target->definition_id].collision_height / 2
              : 0;
      r.direction.vy = static_cast<std::int16_t>(
          vector_xz_to_angle(target->position.vx - x, z - target->position.vz));
      r.direction.vx = static_cast<std::int16_t>(
          -vector_xz_to_angle(y - target->position.vy + half_height, -distance) & 4095);
    } else {
      // With no target it levels out and keeps its yaw goal.
      r.direction.vx = 0;
    }
    r.phase = 20;
  }
}

void update_homing_projectile(QvEffectRecord& r) {
  // A random heading is chosen at phase 0 and held through phase 4; aiming starts at phase 5, so
  // the shot spreads before it homes in.
  if (r.phase == 0)
    homing_wander_turn(r);
  else if (r.phase >= 5)
    homing_aim(r);
  r.rotation.vx = angle_approach(r.rotation.vx, r.direction.vx, 64);
  r.rotation.vy = angle_approach(r.rotation.vy, r.direction.vy, 64);
  MATRIX pitch{}, yaw{};
  matrix_set_rotation_x(r.rotation.vx, pitch);
  // Moves 650 units along the rotation, not along the direction. Pitch must be applied before yaw,
  // or the climb would depend on which way the projectile faces.
  const VECTOR raised = qv::matrix_apply_rotation(pitch, SVECTOR{0, 0, 650, 0});
  matrix_set_rotation_y(r.rotation.vy, yaw);
  const SVECTOR cut{static_cast<std::int16_t>(raised.vx), static_cast<std::int16_t>(raised.vy),
                    static_cast<std::int16_t>(raised.vz), 0};
  const VECTOR step = qv::matrix_apply_rotation(yaw, cut);
  r.position.vx = qv::wrap_add(r.position.vx, step.vx);
  r.position.vy = qv::wrap_add(r.position.vy, step.vy);
  r.position.vz = qv::wrap_add(r.position.vz, step.vz);
  ++r.phase;
  spin(r, 256);
  // Tested after the move, unlike the plain projectiles, so the blast appears at the new place.
  // The projectile does no damage itself; base id 16 marks the alternate variant.
  if (collision_met(effect_map_collision(&r.position, 100))) {
    effect_spawn_radial_blast(r.id, r.type, r.position, r.direction,
                              r.base_render_id.value == 16 ? Alternate : Normal,
                              QV_EFFECT_SOUND_PLAY);
    free_record(r);
  }
}

void update_lightning_impact(QvEffectRecord& r) {
  if (r.phase < 10) {
    cycle(r);
    // Three blasts, spaced two steps apart, from one impact. They do the damage, and a base id
    // other than 11 hands them the alternate look.
    if (r.phase == 3 || r.phase == 5 || r.phase == 7)
      effect_spawn_lightning_radial_blast(r.id, r.type, r.position, r.rotation,
                                          r.base_render_id.value != 11 ? Alternate : Normal);
    if (r.phase == 3)
      audio_play_spatial_default_range(
          effect_state.magic.entries[QV_MAGIC_LIGHTNING_BOLT].sounds[1], r.position, 127);
  } else {
    free_record(r);
  }
  ++r.phase;
}

void update_lightning_radial_blast(const Step& s) {
  QvEffectRecord& r = s.r;
  if (r.phase < 8) {
    // Eight steps take the scale from 4096 to 32760, just under the largest signed 16-bit value.
    set_scales(r, r.scale_x + 3583);
    turn_yaw(r, 1300);
    if (r.phase & 1) {
      // The centre carries QV_COLLISION_NO_HEIGHT in place of the record's own y.
      const VECTOR centre{r.position.vx, QV_COLLISION_NO_HEIGHT, r.position.vz, 0};
      const std::uint16_t* k =
          effect_state.magic.entries[QV_MAGIC_LIGHTNING_BOLT].damage_components;
      // Hits at phases 1, 3, 5 and 7 with radii 1000, 3000, 5000 and 7000, using the bolt's damage
      // components rather than those of the current magic.
      area_hit(s, centre, static_cast<std::uint32_t>(r.phase * 1000), k[0], k[1]);
    }
  } else {
    free_record(r);
  }
  ++r.phase;
}

void update_ground_branch_visual(QvEffectRecord& r) {
  if (r.phase <= 3) {
    r.scale_y = static_cast<std::uint16_t>(r.scale_y + 4000);
  } else if (r.phase <= 7) {
    // Four steps remove the 16000 added before, while the flame climbs 1800 each time, 7200 in
    // total.
    r.scale_y = static_cast<std::uint16_t>(r.scale_y - 4000);
    r.position.vy = qv::wrap_add(r.position.vy, -1800);
  } else {
    free_record(r);
  }
  turn_yaw(r, 500);
  ++r.phase;
}

void update_moonlight_projectile(QvEffectRecord& r) {
  if (r.phase <= 10) {
    if (collision_met(effect_map_collision(&r.position, 100))) {
      r.animation_clip = QV_ANIMATION_CLIP_NONE;
      r.base_render_id = r.render_id = QvEffectRenderId{255};
      // Phase 20 does two jobs: it tells the trails that the beam has ended, and it starts the
      // blasts. Returning without raising it lets the first blast fire on the next update.
      r.phase = 20;
      audio_play_spatial_default_range(
          effect_state.magic.entries[QV_EFFECT_KIND_RADIAL_BLAST].sounds[1], r.position, 127);
      return;
    }
    move(r);
    // Growth stops at 32767, reached on the 28th step from 4096, so the scale stays within signed
    // 16-bit range.
    r.scale_z = static_cast<std::uint16_t>(r.scale_z + 1024 < 32767 ? r.scale_z + 1024 : 32767);
    if (r.phase == 2) {
      // Phase 2 is passed once, so each beam gets one set of trails: a mirrored pair at 4000 and
      // another at 8000, turned almost half way round from the flight direction.
      effect_spawn_ground_trail(r.id, &r, 1774, 4000);
      effect_spawn_ground_trail(r.id, &r, -1774, 4000);
      effect_spawn_ground_trail(r.id, &r, 1824, 8000);
      effect_spawn_ground_trail(r.id, &r, -1824, 8000);
    }
    if (r.phase != 10) ++r.phase;  // the beam flies on at phase 10 until it hits
    return;
  }
  // Blasts at phases 20, 22 and 24, the last one just before the beam's record is freed.
  if ((r.phase & 1) == 0)
    effect_spawn_radial_blast(r.id, r.type, r.position, r.direction, Normal, QV_EFFECT_SOUND_PLAY);
  if (r.phase >= 24)
    free_record(r);
  else
    ++r.phase;
}

// All lines of the floor share one progress value; the sign of step tells the rise from the fall.
void deform_lines(const QvFloorDeformation& d, int step) {
  for (int i = 0; i < d.segment_count; ++i)
    effect_floor_deform_line(d.first_segment + i, d.progress, step);
}

void update_floor_deformation(QvEffectRecord& r) {
  QvFloorDeformation& d = r.floor_deformation;
  switch (r.phase) {
    case 0:  // rising
      // Tested before it is lowered, so a count of 3 gives three rising steps and the fourth
      // update only changes the phase.
      if (d.updates_remaining-- == 0) {
        r.phase = 1;
      } else {
        d.progress = static_cast<std::int16_t>(d.progress + d.progress_per_update);
        deform_lines(d, -d.cell_stagger);
      }
      break;
    case 1:  // holding
      if (d.hold_countdown-- == 0) {
        r.phase = 2;
        // Sets full height exactly, whatever the rising steps added up to, and reloads the count
        // that the rise has used up.
        d.progress = 4096;
        d.updates_remaining = d.sweep_updates;
      }
      break;
    case 2:  // lowering
      if (d.updates_remaining-- == 0) {
        free_record(r);
      } else {
        d.progress = static_cast<std::int16_t>(d.progress - d.progress_per_update);
        deform_lines(d, d.cell_stagger);
      }
      break;
    default:
      break;
  }
}
}  // namespace

// Works on the record and magic that the caller has put in effect_state; a null record means there
// is nothing to do.
void qv_game_effect_update_dispatch() {
  QvEffectRecord* record = effect_state.current_record;
  if (record == nullptr) return;
  const QvMagicRecord& m =
      effect_state.current_magic != nullptr ? *effect_state.current_magic : no_magic;
  const Step s{*record, m, m.damage_components};
  QvEffectRecord& r = *record;
  switch (r.kind) {
    case QV_MAGIC_LIGHTNING_BOLT:
    case QV_MAGIC_FIRE_BALL:
    case QV_MAGIC_WIND_CUTTER:
    case QV_MAGIC_LIGHT_NEEDLE:
    case QV_EFFECT_KIND_SCATTER_PROJECTILE:
    case QV_EFFECT_KIND_DARKNESS_PROJECTILE:
    case QV_EFFECT_KIND_CURSE_PROJECTILE:
    case QV_EFFECT_KIND_MAP_EMITTER_PROJECTILE:
    case QV_EFFECT_KIND_PHYSICAL_PROJECTILE:
      update_projectile(s, 100);
      break;
    case QV_EFFECT_KIND_EMERGING_PROJECTILE:
      update_projectile(s, 150);
      break;
    case QV_MAGIC_FIRE_WALL:
      update_fire_wall(s);
      break;
    case QV_EFFECT_KIND_ACTOR_SPAWNER:
      update_actor_spawner(r);
      break;
    case QV_EFFECT_KIND_SWINGING_HAZARD_SHORT:
      // The hazard and orbit steps are called without the record or magic, unlike the others here.
      effect_update_swinging_hazard(&effect_swing_probe_offsets[0], 40);
      break;
    case QV_EFFECT_KIND_SWINGING_HAZARD_LONG:
      effect_update_swinging_hazard(&effect_swing_probe_offsets[1], 60);
      break;
    case QV_EFFECT_KIND_ORBITING_PROJECTILE:
      effect_update_orbiting_projectile(6500, 40);
      break;
    case QV_EFFECT_KIND_RADIAL_BLAST:
      update_radial_blast(s);
      break;
    case QV_EFFECT_KIND_GROUND_TRAIL:
      update_ground_trail(s);
      break;
    case QV_EFFECT_KIND_HOMING_PROJECTILE:
      update_homing_projectile(r);
      break;
    case QV_EFFECT_KIND_LIGHTNING_IMPACT:
      update_lightning_impact(r);
      break;
    case QV_EFFECT_KIND_LIGHTNING_RADIAL_BLAST:
      update_lightning_radial_blast(s);
      break;
    case QV_EFFECT_KIND_GROUND_BRANCH_VISUAL:
      update_ground_branch_visual(r);
      break;
    case QV_EFFECT_KIND_MOONLIGHT_PROJECTILE:
      update_moonlight_projectile(r);
      break;
    case QV_EFFECT_KIND_FLOOR_DEFORMATION:
      update_floor_deformation(r);
      break;
    default:
      break;  // other kinds take no step
  }
}

// Starts the bolt's fade and leaves an impact on the floor below it. Phase 50 gives ten shrinking
// steps. A null magic only drops the sound.
void effect_begin_lightning_impact(QvEffectRecord* record, const QvMagicRecord* magic) {
  QvEffectRecord& r = *record;
  if (magic != nullptr) audio_play_spatial_default_range(magic->sounds[1], r.position, 127);
  r.phase = 50;
  const VECTOR at{r.position.vx, effect_floor_y(r.position), r.position.vz, 0};
  effect_spawn_lightning_impact(r.id, r.type, at, r.rotation,
                                r.base_render_id.value != 6 ? Alternate : Normal);
}

void qv_game_effect_spawn_ground_branch(std::uint8_t owner, QvEffectRecord* record, std::int16_t angle,
                                        std::uint16_t role) {
  const QvEffectRecord& r = *record;
  // The angle is relative to the parent's yaw and negated before use. With yaw 0, 1024 puts the
  // wall at x - 1500 and 3072 at x + 1500.
  const int a = static_cast<std::int16_t>(-(angle + r.direction.vy));
  VECTOR at = offset_point(r.position, (qv::angle_sine(a) * 1500) >> 12, 0,
                           (qv::angle_cosine(a) * 1500) >> 12);
  at.vy = effect_floor_y(at);
  // Passes the parent's direction on unturned, so a branch of a branch measures its angle from the
  // same line. If the pool is full, the branch is just left out.
  effect_spawn_fire_wall(owner, r.type, at, r.direction, role);
}

QvEffectRecord* effect_spawn_ground_trail(std::uint8_t owner, QvEffectRecord* parent,
                                          std::int16_t angle, int distance) {
  const QvEffectRecord& r = *parent;
  const int index = effect_pool_index_of(parent);
  // A parent outside the pool has no slot for the trail to watch, so no trail is made.
  if (index < 0) return nullptr;
  // Scales the direction to the wanted distance, which comes out right for a direction 800 long. A
  // distance of 4000 gives 20480, five times the direction.
  const int s = distance * 4096 / 800;
  const SVECTOR v{static_cast<std::int16_t>((r.direction.vx * s) >> 12), 0,
                  static_cast<std::int16_t>((r.direction.vz * s) >> 12), 0};
  MATRIX turn{};
  qv::matrix_set_rotation_xyz(SVECTOR{0, angle, 0, 0}, turn);
  const VECTOR w = qv::matrix_apply_rotation(turn, v);
  VECTOR at = offset_point(r.position, w.vx, 0, w.vz);
  // Replaces the parent's height; the trail's first update puts it on the floor.
  at.vy = w.vy;
  return effect_spawn_ground_trail(owner, r.type, at, r.direction,
                                   static_cast<std::uint8_t>(index));
}

// Shifts each axis separately, by -64 to 63 for 15-bit random values. The length is not restored,
// so the speed changes along with the heading.
void effect_scatter_triple(SVECTOR* v) {
  v->vx = static_cast<std::int16_t>(v->vx + (qv::random_next() >> 8) - 64);
  v->vy = static_cast<std::int16_t>(v->vy + (qv::random_next() >> 8) - 64);
  v->vz = static_cast<std::int16_t>(v->vz + (qv::random_next() >> 8) - 64);
}
