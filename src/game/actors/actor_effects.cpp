// src/game/actors/actor_effects.cpp: the current creature's effect actions: the timeline that launches
// its projectiles and spells from an attachment point, aimed at its target player.
#include "src/game/actors/actor_behaviour.h"
#include "src/game/effects/effect_pool.h"
#include "src/lib/fixed_math.h"

namespace {
// Runs an effect action from its first update to its end: the clip starts, the phase advances, and
// crossing the definition's launch phase spawns the effect coded for that slot. The code is split
// into a kind and a pair flag, then each shot gets its own launch point, aim and spawn call. The
// current actor and definition are read throughout, and the target position comes from
// actor_state, so all three must be set beforehand. Angles count 4096 to a full turn.
constexpr std::uint8_t UNINTERRUPTIBLE = 240;
constexpr QvEffectType ACTOR_EFFECT_TYPE = static_cast<QvEffectType>(
    QV_EFFECT_CLASS_20 | QV_EFFECT_COLLISION_TARGET_ACTORS_AND_PLAYER);
constexpr int AIM_LIMIT = 50000;
constexpr int AIM_TOLERANCE = 341;
constexpr int PAIR_OFFSET = 1500;
constexpr int VARIANT_ALTERNATE = 1;

QvActor& actor() { return *actor_state.current_actor; }
const QvActorDefinition& definition() { return *actor_state.current_definition; }

// Gates the kinds before any aiming is done. It must list the same kinds as the switch in launch:
// one added only there would never get that far.
bool launches(int kind) {
  switch (kind) {
    case 5:
    case 7:
    case 8:
    case 9:
    case 10:
    case 11:
    case 12:
    case 13:
    case 22:
    case 23:
    case 24:
      return true;
    default:
      return false;
  }
}

// What aim_at_target hands to launch. The speed becomes the length of the velocity; the count is
// passed on for kinds 9, 10 and 23 only, and stays -1 for the others.
struct Aim {
  std::int16_t pitch;
  std::int16_t yaw;
  int count;
  int speed;
};

// The launch point: the attachment point turned with the body (yaw negated) and added to the feet.
VECTOR launch_point(const QvVec3s& attachment, int model_x_offset) {
  const QvActor& a = actor();
  MATRIX turn{};
  matrix_set_rotation_yxz(
      SVECTOR{a.rotation.vx, static_cast<std::int16_t>(-a.rotation.vy & 4095), a.rotation.vz, 0},
      turn);
  // The sideways offset is added before the turn, so a pair spreads across the body whichever way
  // it faces, not along the world's x axis.
  const SVECTOR point{static_cast<std::int16_t>(attachment.x + model_x_offset), attachment.y,
                      attachment.z, 0};
  VECTOR p = qv::matrix_apply_rotation(turn, point);
  p.vx = qv::wrap_add(p.vx, a.position.vx);
  p.vy = qv::wrap_add(p.vy, a.position.vy);
  p.vz = qv::wrap_add(p.vz, a.position.vz);
  return p;
}

// Aims from the launch point, not the feet. The shot is aimed only if the target is within range
// and within 341 units, about 30 degrees, of the body's facing; otherwise it flies straight ahead
// with fixed values.
Aim aim_at_target(int kind, const VECTOR& p) {
  const int yaw = actor().rotation.vy;
  const VECTOR& target = actor_state.player_position;
  const int dx = target.vx - p.vx;
  const int dz = target.vz - p.vz;
  // The limit on each axis comes first, then the one on the length. Offsets of 40000 on both axes
  // pass here, but their length of about 56568 is then refused, as is a length of -1.
  bool aimed = dx >= -AIM_LIMIT && dx <= AIM_LIMIT && dz >= -AIM_LIMIT && dz <= AIM_LIMIT;
  const int length = aimed ? fixed_vector2_length(dx, dz) : -1;
  if (aimed && (length > AIM_LIMIT || length == -1)) aimed = false;
  if (aimed && !angle_within_tolerance(vector_xz_to_angle(dx, p.vz - target.vz), 2048 - yaw,
                                       AIM_TOLERANCE)) {
    aimed = false;
  }
  if (!aimed) {
    // Effect yaw runs opposite to body yaw and half a turn apart: a body yaw of 0 becomes 2048,
    // and 512 becomes 1536.
    Aim aim{0, static_cast<std::int16_t>((2048 - yaw) & 4095), -1, 600};
    if (kind == 9 || kind == 10) {
      aim.count = 20;
      aim.speed = 250;
    } else if (kind == 23) {
      aim.pitch = -32;
      aim.count = 20;
      aim.speed = 800;
    }
    return aim;
  }
  Aim aim{};
  aim.yaw = static_cast<std::int16_t>(vector_xz_to_angle(dx, p.vz - target.vz));
  aim.pitch = static_cast<std::int16_t>(
      vector_xz_to_angle(p.vy - target.vy + (kind == 23 ? 1000 : 0), -length));
  aim.count = -1;
  aim.speed = kind == 7 ? 800 : 600;
  if (kind == 23) {
    aim.speed = 800;
    aim.count = length / 800;
  } else if (kind == 10 || kind == 9) {
    aim.speed = 250;
    // The count times the speed falls short of the target on purpose of the subtraction: at length
    // 12000, kind 10 gets (12000 - 4500) / 250 = 30 and kind 9 gets 40. Close targets would give
    // zero or less, hence the minimum of 1.
    aim.count = (length - (kind == 10 ? 4500 : 2000)) / 250;
    if (aim.count < 1) aim.count = 1;
  }
  return aim;
}

void launch(int kind, const VECTOR& p, const Aim& aim) {
  const QvActor& a = actor();
  const auto owner = static_cast<std::uint8_t>(definition().effect_owner_id & 0xFF);
  SVECTOR velocity{};
  pitch_yaw_to_forward_vector(SVECTOR{aim.pitch, aim.yaw, 0, 0}, velocity);
  vector3s_scale_shift12(static_cast<std::int16_t>(aim.speed), velocity);
  const SVECTOR angles{aim.pitch, aim.yaw, 0, 0};
  switch (kind) {
    case 5:
      effect_spawn_fire_ball(owner, ACTOR_EFFECT_TYPE, p, velocity);
      break;
    case 7:
      effect_spawn_wind_cutter(owner, ACTOR_EFFECT_TYPE, p, velocity, QV_EFFECT_SOUND_PLAY);
      break;
    case 8:
      effect_spawn_light_needle(owner, ACTOR_EFFECT_TYPE, p, velocity, angles,
                                QV_EFFECT_SOUND_PLAY);
      break;
    case 9:
      effect_spawn_actor_spawner(owner, ACTOR_EFFECT_TYPE, p, velocity, aim.count);
      break;
    case 10:
      effect_spawn_scatter_projectile(owner, ACTOR_EFFECT_TYPE, p, velocity, 3, aim.count, 3000);
      break;
    case 11:
      effect_spawn_darkness_projectile(owner, ACTOR_EFFECT_TYPE, p, velocity);
      break;
    case 12:
      effect_spawn_curse_projectile(owner, ACTOR_EFFECT_TYPE, p, velocity);
      break;
    case 13:
      effect_spawn_emerging_projectile(owner, ACTOR_EFFECT_TYPE, p, velocity);
      break;
    case 22:
      effect_spawn_physical_projectile(owner, ACTOR_EFFECT_TYPE, p, velocity, angles,
                                       QV_EFFECT_SOUND_PLAY);
      break;
    case 23:
      effect_spawn_lightning_bolt(owner, ACTOR_EFFECT_TYPE, p, velocity, VARIANT_ALTERNATE,
                                  aim.count, QV_EFFECT_SOUND_PLAY);
      break;
    case 24: {
      // The homing angles start from the body's facing, while the velocity still follows the aim.
      const SVECTOR homing{a.rotation.vx, static_cast<std::int16_t>((2048 - a.rotation.vy) & 4095),
                           a.rotation.vz, 0};
      QvEffectRecord* record =
          effect_spawn_homing_projectile(owner, ACTOR_EFFECT_TYPE, p, velocity, VARIANT_ALTERNATE,
                                         homing, QV_EFFECT_HOMING_PLAYER, QV_EFFECT_SOUND_PLAY);
      const int index = effect_pool_index_of(record);
      // The new effect takes over the creature's target player. A negative index means there is no
      // pool entry to write to.
      if (index >= 0 && actor_state.current_index < QV_ACTOR_POOL_SIZE) {
        effect_target_players[index] = actor_target_players[actor_state.current_index];
      }
      break;
    }
    default:
      break;
  }
}
}  // namespace

// Each shot of a pair starts 1500 to one side and is aimed by itself, so both converge on the
// target, or one may be aimed while the other flies straight.
void actor_spawn_action_effect(std::uint8_t code, std::uint8_t slot) {
  const int kind = code & QV_ACTOR_EFFECT_KIND_MASK;
  if (!launches(kind)) return;
  const QvActorDefinition& d = definition();
  const QvVec3s& attachment =
      slot == QV_ACTOR_EFFECT_SLOT_THIRD ? d.third_attachment : d.attachment_offsets[slot & 1];
  const bool paired = (code & QV_ACTOR_EFFECT_PAIRED) != 0;
  for (int i = 0; i < (paired ? 2 : 1); ++i) {
    const VECTOR p = launch_point(attachment, paired ? (i == 0 ? PAIR_OFFSET : -PAIR_OFFSET) : 0);
    launch(kind, p, aim_at_target(kind, p));
  }
}

void qv_game_actor_update_effect_action(QvActorEffectSlot slot) {
  QvActor& a = actor();
  const QvActorDefinition& d = definition();
  // The unsigned cast sends negative slots to 2 along with those that are too large, so the
  // per-slot lookups below stay in range.
  const int s = static_cast<std::uint32_t>(slot) > 2 ? 2 : slot;
  const int k = QV_ACTOR_ANIM_EFFECT0 + s;
  // Progress 0 marks the first update. Any nonzero value keeps the clip from restarting on the
  // next one.
  if (a.action_progress == 0) {
    a.action_progress = UNINTERRUPTIBLE;
    a.animation_clip = d.action_animations[k];
    a.animation_phase = 0;
  }
  actor_advance_animation_clamped(&a, static_cast<std::int16_t>(d.action_animation_steps[k]));
  // The crossing is tested after the advance and before the action can end, so a launch phase
  // reached on the last step still fires.
  if (actor_animation_crossed_phase(&a, d.action_animation_phases[k])) {
    actor_spawn_action_effect(d.action_parameters.effect_codes[s], static_cast<std::uint8_t>(s));
  }
  if (a.animation_phase > 4094) actor_end_action();
}
