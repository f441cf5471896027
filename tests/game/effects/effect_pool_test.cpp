// tests/game/effects/effect_pool_test.cpp: the fields every spawner writes, a full pool, the floor
// deformation record and the order of the pool pass.
#include "src/game/effects/effect_pool.h"

#include <cstring>
#include <functional>
#include <string>

#include <gtest/gtest.h>

#include "src/game/session/game.h"
#include "src/game/player/player.h"
#include "tests/support/effect_builder.h"

namespace {
// The components differ from each other, so a spawner that swaps two axes fails. The large x and z
// also matter in the orbiting row, where they are shifted right by 8.
const VECTOR P{50000, -3000, 60000, 0};
const SVECTOR D{11, -12, 13, 0};
const SVECTOR R{100, 200, 300, 0};
constexpr std::uint8_t OWNER = 7;
constexpr QvEffectType TYPE = QvEffectType{35};

// One spawner with the values its record must hold afterwards. Spawners that take no variant
// ignore the argument, and their rows give the same number for render and alternate_render, so
// both passes of the main test expect the same record.
struct Row {
  const char* name;
  std::function<QvEffectRecord*(int variant)> spawn;
  std::uint8_t kind, render, alternate_render, clip;
  SVECTOR rotation;
  std::uint16_t sx, sy, sz;
  std::function<void(const QvEffectRecord&)> other;
};

// Rows with nothing more to check need a real function, because the test calls other
// unconditionally and calling an empty std::function throws.
void no_other(const QvEffectRecord&) {}

std::vector<Row> rows() {
  const SVECTOR none{};
  // This is R with its first angle negated, 100 becoming -100, as the light needle, physical,
  // moonlight and homing projectiles store it. The swinging hazards instead replace that angle
  // with 512 and keep the other two.
  const SVECTOR needle{-100, 200, 300, 0};
  return {
      {"fire_ball", [](int) { return effect_spawn_fire_ball(OWNER, TYPE, P, D); }, 5, 0, 0, 255,
       none, 4096, 4096, 4096, no_other},
      {"wind_cutter",
       [](int) { return effect_spawn_wind_cutter(OWNER, TYPE, P, D, QV_EFFECT_SOUND_PLAY); },
       7,
       5,
       5,
       255,
       {850, 0, 0, 0},
       4096,
       4096,
       4096,
       no_other},
      {"lightning_bolt",
       [](int v) { return effect_spawn_lightning_bolt(OWNER, TYPE, P, D, v, 9, 1); }, 4, 6, 17, 255,
       none, 4096, 4096, 4096, [](const QvEffectRecord& r) { EXPECT_EQ(r.frames_remaining, 9); }},
      {"lightning_impact",
       [](int v) { return effect_spawn_lightning_impact(OWNER, TYPE, P, D, v); }, 32, 11, 19, 255,
       none, 4096, 4096, 4096, no_other},
      {"lightning_radial_blast",
       [](int v) { return effect_spawn_lightning_radial_blast(OWNER, TYPE, P, D, v); }, 33, 0, 15,
       0, none, 4096, 4096, 4096, no_other},
      {"fire_wall",
       [](int) {
         return effect_spawn_fire_wall(OWNER, TYPE, P, D, QV_EFFECT_GROUND_BRANCH_QUARTER_TURN);
       },
       6, 1, 1, 0, none, 4096, 0, 4096,
       [](const QvEffectRecord& r) {
         EXPECT_EQ(r.frames_remaining, 6);
         EXPECT_EQ(r.branch_role, QV_EFFECT_GROUND_BRANCH_QUARTER_TURN);
       }},
      {"ground_branch_visual",
       [](int) { return effect_spawn_ground_branch_visual(OWNER, TYPE, P, D); }, 34, 2, 2, 0, none,
       4096, 0, 4096, no_other},
      {"actor_spawner", [](int) { return effect_spawn_actor_spawner(OWNER, TYPE, P, D, 30); }, 9, 3,
       3, 0, none, 0, 0, 0, [](const QvEffectRecord& r) { EXPECT_EQ(r.frames_remaining, 30); }},
      {"scatter_projectile",
       [](int) { return effect_spawn_scatter_projectile(OWNER, TYPE, P, D, 3, 8, 3000); }, 10, 9, 9,
       255, none, 3000, 3000, 3000,
       [](const QvEffectRecord& r) {
         // The trailing arguments 3, 8 and 3000 arrive here. The last one goes into
         // pulse_base_scale as well as the three axis scales.
         EXPECT_EQ(r.generations_remaining, 3);
         EXPECT_EQ(r.frames_remaining, 8);
         EXPECT_EQ(r.pulse_base_scale, 3000);
       }},
      {"darkness_projectile",
       [](int) { return effect_spawn_darkness_projectile(OWNER, TYPE, P, D); }, 11, 8, 8, 255, none,
       4096, 4096, 4096, no_other},
      {"curse_projectile", [](int) { return effect_spawn_curse_projectile(OWNER, TYPE, P, D); }, 12,
       10, 10, 255, none, 4096, 4096, 4096, no_other},
      {"emerging_projectile",
       [](int) { return effect_spawn_emerging_projectile(OWNER, TYPE, P, D); }, 13, 9, 9, 0, none,
       1500, 1500, 1500, no_other},
      {"map_emitter_projectile",
       [](int) { return effect_spawn_map_emitter_projectile(OWNER, TYPE, P, D, R); }, 14, 4, 4, 0,
       R, 4096, 4096, 4096, no_other},
      {"map_switch", [](int) { return effect_spawn_map_switch(OWNER, TYPE, P, D, R); }, 48, 5, 5, 0,
       R, 4096, 4096, 4096, no_other},
      {"light_needle", [](int) { return effect_spawn_light_needle(OWNER, TYPE, P, D, R, 1); }, 8, 6,
       6, 0, needle, 4096, 4096, 4096, no_other},
      {"physical_projectile",
       [](int) { return effect_spawn_physical_projectile(OWNER, TYPE, P, D, R, 1); }, 22, 14, 14, 0,
       needle, 4096, 4096, 4096, no_other},
      {"swinging_hazard_short",
       [](int) { return effect_spawn_swinging_hazard_short(OWNER, TYPE, P, D, R); },
       15,
       7,
       7,
       0,
       {512, 200, 300, 0},
       2600,
       2600,
       2600,
       [](const QvEffectRecord& r) { EXPECT_EQ(r.pitch_velocity, 0); }},
      {"swinging_hazard_long",
       [](int) { return effect_spawn_swinging_hazard_long(OWNER, TYPE, P, D, R); },
       16,
       7,
       7,
       0,
       {512, 200, 300, 0},
       4096,
       4096,
       4096,
       [](const QvEffectRecord& r) { EXPECT_EQ(r.pitch_velocity, 0); }},
      {"orbiting_projectile",
       [](int) { return effect_spawn_orbiting_projectile(OWNER, TYPE, P, D); }, 17, 9, 9, 0, none,
       2800, 2800, 2800,
       [](const QvEffectRecord& r) {
         EXPECT_EQ(r.orbit_angle, 0);
         EXPECT_EQ(r.orbit_center.vx, 195);  // 50000 >> 8
         // Only x and z of the centre are shifted: 60000 >> 8 is 234, while y is stored whole. The
         // record's position keeps full units, so the two fields cannot be compared directly.
         EXPECT_EQ(r.orbit_center.vy, -3000);
         EXPECT_EQ(r.orbit_center.vz, 234);
       }},
      {"moonlight_projectile",
       [](int) { return effect_spawn_moonlight_projectile(OWNER, TYPE, P, D, R); }, 36, 10, 10, 0,
       needle, 4096, 4096, 4096, no_other},
      {"ground_trail", [](int) { return effect_spawn_ground_trail(OWNER, TYPE, P, D, 41); }, 19, 14,
       14, 255, none, 4096, 4096, 4096,
       [](const QvEffectRecord& r) { EXPECT_EQ(r.parent_effect_index, 41); }},
      {"radial_blast",
       [](int v) { return effect_spawn_radial_blast(OWNER, TYPE, P, D, v, 1); },
       18,
       11,
       17,
       0,
       {0x5A5A, 0x5A5A, 0x5A5A, 0x5A5A},
       4096,
       4096,
       4096,
       no_other},  // the rotation is kept
      {"homing_projectile",
       [](int v) {
         return effect_spawn_homing_projectile(OWNER, TYPE, P, D, v, R, QV_EFFECT_HOMING_PLAYER, 1);
       },
       20, 12, 16, 0, needle, 2048, 2048, 4096,
       [](const QvEffectRecord& r) { EXPECT_EQ(r.target_mode, QV_EFFECT_HOMING_PLAYER); }},
      {"warp_shimmer",
       [](int) { return effect_spawn_warp_shimmer(OWNER, TYPE, P, D); },
       21,
       13,
       13,
       0,
       {0, 1234, 0, 0},
       6144,
       0,
       6144,
       no_other},
  };
}

class EffectPool : public testing::Test {
 protected:
  void SetUp() override {
    qvtest::reset_effect_world();
    // The warp shimmer takes its rotation about y from the camera; its row expects this 1234.
    player_state.camera_rotation.vy = 1234;
    effect_spawn_source = QvEffectSource::Other;
  }
};

TEST_F(EffectPool, EverySpawnerFillsItsRecord) {
  for (const Row& row : rows()) {
    // Each spawner runs once per variant on a pool that was just reset, so its record lands at
    // index 0, the one filled beforehand.
    for (int variant : {Normal, Alternate}) {
      SCOPED_TRACE(testing::Message() << row.name << " variant " << variant);
      effect_pool_reset();
      // The fill makes skipped fields visible: a 16-bit field left alone reads 0x5A5A, which the
      // radial blast row expects for its rotation. The type must be freed after the fill, since
      // the fill overwrites the free mark left by the reset.
      std::memset(&effect_state.records[0], 0x5A,
                  sizeof(QvEffectRecord));  // what the record held before
      effect_state.records[0].type = QV_EFFECT_SLOT_FREE;
      QvEffectRecord* r = row.spawn(variant);
      ASSERT_EQ(r, &effect_state.records[0]);
      EXPECT_EQ(r->type, TYPE);
      EXPECT_EQ(r->kind, row.kind);
      const std::uint8_t render = variant == Alternate ? row.alternate_render : row.render;
      EXPECT_EQ(r->base_render_id.value, render);
      EXPECT_EQ(r->render_id.value, render);
      EXPECT_EQ(r->animation_clip, row.clip);
      EXPECT_EQ(r->id, OWNER);
      EXPECT_EQ(r->animation_phase, 0);
      EXPECT_EQ(r->sound_played, QV_AUDIO_NOT_PLAYED);
      // An emerging projectile starts 3500 units lower, as y grows downward: -3000 becomes 500.
      // Its phase starts at 100, where the other kinds start at 0.
      const bool emerging = row.kind == QV_EFFECT_KIND_EMERGING_PROJECTILE;
      EXPECT_EQ(r->phase, emerging ? 100 : 0);
      EXPECT_EQ(r->position.vx, P.vx);
      EXPECT_EQ(r->position.vy, emerging ? P.vy + 3500 : P.vy);
      EXPECT_EQ(r->position.vz, P.vz);
      EXPECT_EQ(r->rotation.vx, row.rotation.vx);
      EXPECT_EQ(r->rotation.vy, row.rotation.vy);
      EXPECT_EQ(r->rotation.vz, row.rotation.vz);
      // A homing projectile's direction equals its stored rotation, {-100, 200, 300}; the D passed
      // to it is not what ends up there.
      const SVECTOR direction = row.kind == QV_EFFECT_KIND_HOMING_PROJECTILE ? row.rotation : D;
      EXPECT_EQ(r->direction.vx, direction.vx);
      EXPECT_EQ(r->direction.vy, direction.vy);
      EXPECT_EQ(r->direction.vz, direction.vz);
      EXPECT_EQ(r->scale_x, row.sx);
      EXPECT_EQ(r->scale_y, row.sy);
      EXPECT_EQ(r->scale_z, row.sz);
      row.other(*r);
    }
  }
}

TEST_F(EffectPool, AFullPoolRefusesEverySpawnAndTheLowestFreeRecordIsTaken) {
  effect_spawn_source = QvEffectSource::Player;
  for (int i = 0; i < QV_EFFECT_CAPACITY; ++i)
    ASSERT_EQ(effect_spawn_fire_ball(1, QvEffectType{17}, P, D), &effect_state.records[i]);
  std::uint8_t sources[QV_EFFECT_CAPACITY];
  // The copy is taken while the sources are all Player. The spawn source then becomes Actor, so a
  // refused spawn that still wrote its source would change a byte and fail the comparison.
  std::memcpy(sources, effect_sources, sizeof sources);
  effect_spawn_source = QvEffectSource::Actor;
  const QvEffectRecord before = effect_state.records[47];
  for (const Row& row : rows()) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(row.spawn(Normal), nullptr);
  }
  // No result is looked at here, so the refusal shows only in the comparisons below: the same
  // sources, the same record 47 and a pool still full of fire balls.
  effect_pool_spawn_floor_deformation(0, 1, 150, 800, 10, 10);
  EXPECT_EQ(std::memcmp(sources, effect_sources, sizeof sources), 0);
  EXPECT_EQ(std::memcmp(&before, &effect_state.records[47], sizeof before), 0);
  EXPECT_EQ(qvtest::count_effect_kind(QV_MAGIC_FIRE_BALL), QV_EFFECT_CAPACITY);

  // Index 30 is freed before 5, so taking the lowest index cannot be mistaken for taking the one
  // freed first. Record 30 keeps its old Player source, because freeing changes only the type and
  // a source is written at the next spawn.
  effect_state.records[30].type = QV_EFFECT_SLOT_FREE;
  effect_state.records[5].type = QV_EFFECT_SLOT_FREE;
  EXPECT_EQ(effect_spawn_curse_projectile(1, QvEffectType{35}, P, D), &effect_state.records[5]);
  EXPECT_EQ(effect_sources[5], QvEffectSource::Actor);
  EXPECT_EQ(effect_sources[30], QvEffectSource::Player);
}

TEST_F(EffectPool, FloorDeformationTakesItsArgumentsAndLeavesTheRest) {
  std::memset(&effect_state.records[0], 0x33, sizeof(QvEffectRecord));
  effect_state.records[0].type = QV_EFFECT_SLOT_FREE;
  // The arguments are first segment, segment count, progress per update, cell stagger, sweep
  // updates and hold. The 88 is stored twice, in updates_remaining and sweep_updates, so the two
  // start out equal, and progress starts at 0.
  effect_pool_spawn_floor_deformation(4, 1, 150, 800, 88, 270);
  const QvEffectRecord& r = effect_state.records[0];
  EXPECT_EQ(r.type, QV_EFFECT_FLOOR_DEFORM_TYPE);
  EXPECT_EQ(r.kind, QV_EFFECT_KIND_FLOOR_DEFORMATION);
  EXPECT_EQ(r.base_render_id.value, 255);
  EXPECT_EQ(r.render_id.value, 255);
  EXPECT_EQ(r.phase, 0);
  const QvFloorDeformation& d = r.floor_deformation;
  EXPECT_EQ(d.first_segment, 4);
  EXPECT_EQ(d.segment_count, 1);
  EXPECT_EQ(d.progress_per_update, 150);
  EXPECT_EQ(d.cell_stagger, 800);
  EXPECT_EQ(d.progress, 0);
  EXPECT_EQ(d.updates_remaining, 88);
  EXPECT_EQ(d.sweep_updates, 88);
  EXPECT_EQ(d.hold_countdown, 270);
  EXPECT_EQ(r.position.vx, 0x33333333);  // untouched
}

TEST_F(EffectPool, SetCurrentNamesTheMagicRecordOfLowKindsOnly) {
  QvEffectRecord r{};
  // Kind 23 still has an entry in the magic table and 24 does not. The second call must write
  // null, or current_magic would keep pointing at entry 23 from the call before.
  r.kind = static_cast<QvEffectKind>(23);
  effect_pool_set_current(&r);
  EXPECT_EQ(effect_state.current_record, &r);
  EXPECT_EQ(effect_state.current_magic, &effect_state.magic.entries[23]);
  r.kind = static_cast<QvEffectKind>(24);
  effect_pool_set_current(&r);
  EXPECT_EQ(effect_state.current_magic, nullptr);
}

TEST_F(EffectPool, SpawnsDuringThePassInheritTheSourceAndStepByTheirIndex) {
  // Switches (no step) fill 0 to 4 and 6; a bolt at 5 strikes on its first update and spawns its
  // impact.
  for (int i = 0; i < 7; ++i) effect_spawn_map_switch(0, QvEffectType{3}, P, D, R);
  // Freeing index 5 gives the bolt that place, as spawns take the lowest free record. Index 2 is
  // freed only once the bolt is in, or the bolt would land there itself; it is then the gap that
  // the impact falls into.
  effect_state.records[5].type = QV_EFFECT_SLOT_FREE;
  ASSERT_EQ(effect_spawn_lightning_bolt(10, QvEffectType{17}, P, SVECTOR{0, 0, 100, 0}, Normal, 1, 0),
            &effect_state.records[5]);
  effect_state.records[2].type = QV_EFFECT_SLOT_FREE;
  // The bolt's source and the global one differ on purpose. The impact must end up as Actor, so
  // the pass takes the source from the record being stepped and not from the Player value set
  // here. Afterwards it leaves Other.
  effect_sources[5] = QvEffectSource::Actor;
  effect_spawn_source = QvEffectSource::Player;
  effect_pool_update();
  EXPECT_EQ(effect_spawn_source, QvEffectSource::Other);
  const QvEffectRecord& below = effect_state.records[2];
  EXPECT_EQ(below.kind, QV_EFFECT_KIND_LIGHTNING_IMPACT);
  EXPECT_EQ(below.phase, 0);  // below the bolt: its first step comes next update
  EXPECT_EQ(effect_sources[2], QvEffectSource::Actor);

  // With no free record below, the impact lands above the bolt and steps in the same pass.
  effect_pool_reset();
  for (int i = 0; i < 5; ++i) effect_spawn_map_switch(0, QvEffectType{3}, P, D, R);
  // The switches hold 0 to 4, so the bolt lands at 5 and the next free record is 6. The pass goes
  // upward and reaches 6 after 5, so the impact has already stepped once: phase 1, against 0 in
  // the first half.
  ASSERT_EQ(effect_spawn_lightning_bolt(10, QvEffectType{17}, P, SVECTOR{0, 0, 100, 0}, Normal, 1, 0),
            &effect_state.records[5]);
  effect_pool_update();
  EXPECT_EQ(effect_state.records[6].kind, QV_EFFECT_KIND_LIGHTNING_IMPACT);
  EXPECT_EQ(effect_state.records[6].phase, 1);
}

TEST_F(EffectPool, ResetFreesEveryRecordAndModuleResetFreesTheShownRecords) {
  effect_spawn_fire_ball(1, QvEffectType{17}, P, D);
  // The shown records sit in arrays apart from the pool, so one entry in each is marked in use by
  // hand. The module reset must free both; nothing is checked about them between the two resets.
  effect_shown_records[3].type = static_cast<QvEffectType>(17);
  effect_player_shown_records[2][47].type = static_cast<QvEffectType>(17);
  effect_pool_reset();
  EXPECT_EQ(effect_state.records[0].type, QV_EFFECT_SLOT_FREE);
  EXPECT_EQ(effect_state.records[0].kind, QV_MAGIC_FIRE_BALL);  // nothing else is cleared
  effect_pool_reset_module_state();
  EXPECT_EQ(effect_shown_records[3].type, QV_EFFECT_SLOT_FREE);
  EXPECT_EQ(effect_player_shown_records[2][47].type, QV_EFFECT_SLOT_FREE);
}
}  // namespace
