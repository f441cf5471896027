// src/game/items/magic.h: the magic table of the common file and the casting of the player's spells.
#pragma once
#include <cstddef>
#include <cstdint>

#include "src/game/session/audio.h"

constexpr int QV_MAGIC_RECORD_COUNT = 24;

enum QvMagicLearningState : std::uint8_t {
  QV_MAGIC_UNLEARNED = 0,
  QV_MAGIC_LEARNED = 1,
};

// What an effect is; the player's spells come first (a record's `kind`, `selected_magic_id`).
enum QvEffectKind : std::uint8_t {
  QV_MAGIC_HEALING = 0,
  QV_MAGIC_DISPOISON = 1,
  QV_MAGIC_RESIST_FIRE = 2,
  QV_MAGIC_BLESS = 3,
  QV_MAGIC_LIGHTNING_BOLT = 4,
  QV_MAGIC_FIRE_BALL = 5,
  QV_MAGIC_FIRE_WALL = 6,
  QV_MAGIC_WIND_CUTTER = 7,
  QV_MAGIC_LIGHT_NEEDLE = 8,
  QV_EFFECT_KIND_ACTOR_SPAWNER = 9,
  QV_EFFECT_KIND_SCATTER_PROJECTILE = 10,
  QV_EFFECT_KIND_DARKNESS_PROJECTILE = 11,
  QV_EFFECT_KIND_CURSE_PROJECTILE = 12,
  QV_EFFECT_KIND_EMERGING_PROJECTILE = 13,
  QV_EFFECT_KIND_MAP_EMITTER_PROJECTILE = 14,
  QV_EFFECT_KIND_SWINGING_HAZARD_SHORT = 15,
  QV_EFFECT_KIND_SWINGING_HAZARD_LONG = 16,
  QV_EFFECT_KIND_ORBITING_PROJECTILE = 17,
  QV_EFFECT_KIND_RADIAL_BLAST = 18,
  QV_EFFECT_KIND_GROUND_TRAIL = 19,
  QV_EFFECT_KIND_HOMING_PROJECTILE = 20,
  QV_EFFECT_KIND_WARP_SHIMMER = 21,
  QV_EFFECT_KIND_PHYSICAL_PROJECTILE = 22,
  QV_EFFECT_KIND_LIGHTNING_BOLT_ALTERNATE = 23,
  QV_EFFECT_KIND_HOMING_PROJECTILE_ALTERNATE = 24,
  QV_EFFECT_KIND_LIGHTNING_IMPACT = 32,
  QV_EFFECT_KIND_LIGHTNING_RADIAL_BLAST = 33,
  QV_EFFECT_KIND_GROUND_BRANCH_VISUAL = 34,
  QV_EFFECT_KIND_MOONLIGHT_PROJECTILE = 36,
  QV_EFFECT_KIND_LIGHTNING_IMPACT_ALTERNATE = 41,
  QV_EFFECT_KIND_LIGHTNING_RADIAL_BLAST_ALTERNATE = 42,
  QV_EFFECT_KIND_RADIAL_BLAST_ALTERNATE = 44,
  QV_EFFECT_KIND_MAP_SWITCH = 48,
  QV_EFFECT_KIND_FLOOR_DEFORMATION = 52,
  QV_MAGIC_NONE = 255,
};

// One spell or effect kind of the common file (20 bytes, little-endian).
struct QvMagicRecord {
  QvMagicLearningState learned;  // spells 0 to 8 only
  std::uint8_t charge_rate;
  SoundRef sounds[2];  // 0 launch, 1 hit
  std::uint16_t damage_components[4];
  std::uint16_t mp_cost;
  std::uint8_t unknown_12[2];
};
static_assert(sizeof(QvMagicRecord) == 20);
static_assert(offsetof(QvMagicRecord, sounds) == 2);
static_assert(offsetof(QvMagicRecord, damage_components) == 8);
static_assert(offsetof(QvMagicRecord, mp_cost) == 16);

// Entry n belongs to effect kind n; kinds 24 and above have none.
struct QvMagicTable {
  QvMagicRecord entries[QV_MAGIC_RECORD_COUNT];
};
static_assert(sizeof(QvMagicTable) == 480);

// Copies the common file's 480 bytes into `effect_state.magic`.
void magic_load_records(const QvMagicTable* table);
// Launches the player's selected spell (the cost is paid by the caller).
void magic_cast();  // trampoline
void qv_game_magic_cast();
