// src/game/map/map_script_floors.cpp: each floor's ambient script (every eleventh world update) and
// action script (after every interaction), their scenes, and the small searches they use.
#include "port/platform/input/input_context.h"
#include "port/platform/input/pad_word.h"
#include "src/game/actors/actor_pool.h"
#include "src/game/session/audio.h"
#include "src/game/render/camera_path.h"
#include "src/game/map/collision.h"
#include "src/game/render/display.h"
#include "src/game/effects/effect_pool.h"
#include "src/game/items/item_stock.h"
#include "src/game/render/lighting.h"
#include "src/game/map/map_event_pool.h"
#include "src/game/map/map_grids.h"
#include "src/game/map/map_object_actions.h"
#include "src/game/map/map_object_drops.h"
#include "src/game/map/map_object_pool.h"
#include "src/game/map/map_script.h"
#include "src/game/session/notify.h"
#include "src/game/render/play_picture.h"
#include "src/game/player/player.h"
#include "src/game/map/pool_grid.h"
#include "src/game/render/render.h"
#include "src/game/render/render_frame.h"
#include "src/game/items/weapon.h"
#include "src/lib/fixed_math.h"
#include "src/lib/random.h"
#include "src/lib/restore_initial_value.h"

// Runs the scripted events of the five floors, triggered by the player's cell, carried items and
// dialogue progress. Ambient scripts poll these between presses and action scripts run at the end
// of an interaction; flags, stages and event states keep a finished scene from repeating. The two
// long scenes block: they render their own frames under the scripted input context and then put
// the previous context back.
VECTOR map_floor1_sound_position = {65000, -10000, 25000, 0};
MATRIX map_transfer_light_matrix = {{{0, -4096, 0}, {0, -4096, 0}, {0, -4096, 0}}, {0, 0, 0}};
// One waypoint, then an entry of -1 values as the end mark; run_weapon_camera_path loops until
// frames_remaining reads -1.
QvCameraPathPoint map_floor5_camera_path[QV_MAP_FLOOR5_CAMERA_PATH_POINTS] = {
    {{173000, -11500, 85000, 0}, {0, 2048, 0, 0}, 100, 0},
    {{-1, -1, -1, -1}, {-1, -1, -1, -1}, -1, -1},
};
// A template that map_show_screen_image overwrites in place: index 5 takes the floor digit, 8 the
// group, 9 and 10 the number. A longer directory or prefix would move those indices.
char map_screen_image_path[QV_MAP_SCREEN_IMAGE_PATH_BYTES] = "KAN/B0/K000.TIM";

namespace {
constexpr int SOUND_FLOOR1_REVIVAL = 5;
constexpr int SOUND_PASSAGE = 7;
constexpr int SOUND_FLOOR2_CHARACTER = 8;
constexpr QvObjectId OBJECT_BROKEN_CROSS = QV_MAP_OBJECT_BROKEN_STONE_CROSS;
// Must equal the constant of the same name in map_script_interaction.cpp: ordinary_talk stores it
// and just_began_stage compares against it exactly.
constexpr std::uint8_t PAGE_DELAY_AFTER_TALK = 40;

QvMapFloor1Script& floor1() { return map_runtime_state.world_state.floor1; }
QvMapFloor5Script& floor5() { return map_runtime_state.world_state.floor5; }

int player_column() { return player_state.motion_state.map_cell.x; }
int player_row() { return player_state.motion_state.map_cell.z; }

bool player_within(int column_first, int column_last, int row_first, int row_last) {
  const int x = player_column();
  const int z = player_row();
  return x >= column_first && x <= column_last && z >= row_first && z <= row_last;
}

bool carries(int item) { return item_stock[QV_ITEM_STOCK_PLAYER][item] != 0; }

QvMagicLearningState& learned(int spell) { return effect_state.magic.entries[spell].learned; }

void learn(int spell) {
  learned(spell) = QV_MAGIC_LEARNED;
  notify_enqueue(QV_NOTIFICATION_MAGIC_LEARNED, 0);
}

// Whether this press showed the first page of `stage` of the event in `slot`.
bool just_began_stage(int slot, int stage) {
  // ordinary_talk writes 40 only when the delay was zero, so the exact value means the count has
  // not yet begun to run down. A quick second press can still pass, which is why each caller also
  // checks a state or flag of its own.
  const QvDialogueState& d = map_runtime_state.events[slot].dialogue;
  return d.stage == stage && d.page == 1 && d.page_delay == PAGE_DELAY_AFTER_TALK;
}

// Occupancy is counted per cell, so the -1 must be made while map_cell still holds the old cell
// and the +1 once it holds the new one.
void adjust_player_cell(int delta) {
  collision_adjust_cell_occupancy(player_column(), player_row(), delta);
}

// Plays the camera path and leaves the player where it ends. The first step comes before the loop
// so that the pose is set before a frame is drawn.
void run_weapon_camera_path() {
  adjust_player_cell(-1);
  QvCameraPathState path{};
  camera_path_begin(&path, std::span<const QvCameraPathPoint>(map_floor5_camera_path));
  camera_path_step(&path, 0);
  while (path.frames_remaining != -1) {
    render_frame(&path.position, &path.rotation);
    camera_path_step(&path, 0);
  }
  player_state.camera_position = path.position;
  player_state.camera_rotation = path.rotation;
  player_state.motion_state.map_cell.x = static_cast<std::uint8_t>(path.position.vx / 2000);
  player_state.motion_state.map_cell.z = static_cast<std::uint8_t>(path.position.vz / 2000);
  adjust_player_cell(+1);
}

QvMapObject* drop_sword() {
  QvMapObject* sword = map_object_effect_pool_acquire(QV_MAP_OBJECT_PLACEMENT_DROP_FIRST, QV_MAP_OBJECT_DROP_SLOT_COUNT,
                                                      map_object_state.placement_drop_sequence);
  if (sword == nullptr) return nullptr;
  const int slot = static_cast<int>(sword - map_object_state.objects);
  sword->object_id = QV_ITEM_DRAGON_SWORD;
  map_object_pool_mark_used(slot);
  sword->cell_x = 85;
  sword->cell_z = 40;
  // Smaller y is higher: each unit in the floor grid raises the sword by 100, and it hangs 1300
  // above that. A grid value of 10 gives -1000 - 1300 = -2300.
  const int height = map_floor_height_grid[85 + 40 * QV_MAP_GRID_SIZE] * -100 - 1300;
  sword->position = VECTOR{171000, height, 81000, 0};
  map_object_pool_grid_refile(slot);
  sword->rotation = SVECTOR{0, 2048, 0, 0};
  sword->action = QV_MAP_OBJECT_OP_NONE;
  return sword;
}

// Speed rises by 1 a frame to 240, holds, then falls by 1 a frame to 0, and yaw grows by the
// current speed. That is 240 frames up, 19 until the sword changes, 18 more at full speed and 240
// down, 517 in all. The loop tests at its end because speed starts at 0.
void spin_sword(QvMapObject& sword) {
  int speed = 0;
  int countdown = -1;  // starts at full speed
  bool slowing = false;
  do {
    // A wrap at 16 bits keeps the facing, as 65536 is sixteen whole turns of 4096.
    sword.rotation.vy = static_cast<std::int16_t>(sword.rotation.vy + speed);
    if (slowing) {
      --speed;
    } else if (countdown < 0) {
      if (++speed == 240) countdown = 40;
    } else {
      --countdown;
      if (countdown == 21) {
        const VECTOR above{sword.position.vx, sword.position.vy - 600, sword.position.vz, 0};
        effect_spawn_radial_blast(0, static_cast<QvEffectType>(19), above, sword.rotation, 0, 1);
        sword.object_id = QV_ITEM_MOONLIGHT_SWORD;
        map_object_pool_mark_used(static_cast<int>(&sword - map_object_state.objects));
        countdown = 20;
      }
      if (countdown == 2) slowing = true;
    }
    effect_pool_update();
    render_frame(nullptr, nullptr);
  } while (speed != 0);
}
}  // namespace

int qv_game_actor_pool_find_at_tile(std::uint8_t column, std::uint8_t row) {
  for (int i = 0; i < QV_ACTOR_POOL_SIZE; ++i) {
    const QvActor& a = actor_state.actors[i];
    if (a.slot_state != QV_ACTOR_SLOT_FREE && a.tile_x == column && a.tile_z == row) return i;
  }
  return -1;
}

int qv_game_map_floor1_cross_index() { return map_object_pool_find_near_point(21000, 67000, 3000); }

void qv_game_map_ambient_script_floor1() {
  if (floor1().revival_enabled != QV_MAP_SCRIPT_UNSET)
    audio_play_spatial_default_range(gameplay_sound_refs[SOUND_FLOOR1_REVIVAL], map_floor1_sound_position, 115);
  // Moves one way from entry to exit to complete, at most one step per call. The exit box (columns
  // 2 to 13, rows 25 to 45) surrounds the entry box, so the change waits until the player has gone
  // well away.
  QvMapAreaTriggerStage& actors = floor1().actor_activation_stage;
  if (actors == QV_MAP_TRIGGER_AWAIT_ENTRY) {
    if (player_within(7, 11, 31, 40)) actors = QV_MAP_TRIGGER_AWAIT_EXIT;
  } else if (actors == QV_MAP_TRIGGER_AWAIT_EXIT && !player_within(2, 13, 25, 45)) {
    // Completed before the searches, so the trigger is spent even when no actor or cross is found.
    actors = QV_MAP_TRIGGER_COMPLETE;
    const int slot = actor_pool_find_at_tile(7, 40);
    if (slot >= 0 && slot < QV_ACTOR_POOL_SIZE) {
      actor_state.actors[slot].lifecycle = QV_ACTOR_LIFECYCLE_DORMANT;
      actor_initialize_slot(static_cast<std::uint16_t>(slot));
    }
    const int cross = map_floor1_cross_index();
    if (cross >= 0 && cross < QV_MAP_OBJECT_POOL_SIZE) {
      map_object_state.objects[cross].object_id = OBJECT_BROKEN_CROSS;
      map_object_pool_mark_used(cross);
    }
  }
  // Same form as the trigger above, but independent of it. The point 9000, 57000 lies in cell 4,
  // 28, inside the entry box, so the object goes only after the player has left the area around
  // it.
  QvMapAreaTriggerStage& objects = floor1().object_removal_stage;
  if (objects == QV_MAP_TRIGGER_AWAIT_ENTRY) {
    if (player_within(2, 4, 27, 29)) objects = QV_MAP_TRIGGER_AWAIT_EXIT;
  } else if (objects == QV_MAP_TRIGGER_AWAIT_EXIT && !player_within(2, 27, 11, 40)) {
    objects = QV_MAP_TRIGGER_COMPLETE;
    const int slot = map_object_pool_find_near_point(9000, 57000, 3000);
    if (slot >= 0 && slot < QV_MAP_OBJECT_POOL_SIZE) map_object_state.objects[slot].object_id = QV_MAP_OBJECT_FREE;
  }
}

void qv_game_map_ambient_script_floor2() {
  const QvMapEvent& e = map_runtime_state.events[1];
  // The random draw comes last, so the generator advances here only while the dialogue condition
  // holds; draws above 3999 stay silent.
  if (e.dialogue.stage == 2 && e.dialogue.page <= 2 && qv::random_next() <= 3999)
    audio_play_spatial_default_range(gameplay_sound_refs[SOUND_FLOOR2_CHARACTER], e.reference_position, 127);
}

void qv_game_map_ambient_script_floor3() {
  if (player_row() != 64 || player_column() < 15 || player_column() > 17) return;
  player_restore_vitals_with_color_cycle();
  // Restoring repeats on each call while the player stands here; teaching does not. Both spells
  // are set directly rather than through learn, so that one notice covers the pair.
  if (learned(QV_MAGIC_RESIST_FIRE) == QV_MAGIC_LEARNED && learned(QV_MAGIC_BLESS) == QV_MAGIC_LEARNED) return;
  learned(QV_MAGIC_RESIST_FIRE) = QV_MAGIC_LEARNED;
  learned(QV_MAGIC_BLESS) = QV_MAGIC_LEARNED;
  notify_enqueue(QV_NOTIFICATION_MAGIC_LEARNED, 0);
}

void qv_game_map_ambient_script_floor4() {}

void qv_game_map_ambient_script_floor5() {
  QvMapScriptFlag& started = floor5().boss_encounter_started;
  if (started != QV_MAP_SCRIPT_UNSET) return;
  // Read as unsigned, so a negative yaw becomes a large value and fails the window of 1808 to
  // 2288, which is 2048 plus or minus 240 (about 21 degrees).
  const std::uint16_t yaw = static_cast<std::uint16_t>(player_state.camera_rotation.vy);
  if (player_row() != 7 || player_column() < 38 || player_column() > 40 || yaw < 1808 || yaw > 2288) return;
  started = QV_MAP_SCRIPT_SET;
  screen_show_image_until_input("TALK/C17/T55171.TIM");
  render_frame(nullptr, nullptr);
  render_frame(nullptr, nullptr);
  screen_show_image_until_input("TALK/C17/T55172.TIM");
  QvAnimationClip* clips = actor_state.definitions.entries[QV_BOSS_DEFINITION].action_animations;
  clips[2] = QV_ANIMATION_CLIP_THIRD;
  clips[8] = QV_ANIMATION_CLIP_FOURTH;
  clips[9] = QV_ANIMATION_CLIP_FOURTH;
  clips[10] = QV_ANIMATION_CLIP_FOURTH;
  clips[11] = QV_ANIMATION_CLIP_SECOND;
  map_apply_copy_region(QV_MAP_COPY_FLOOR5_BOSS_ENCOUNTER);
}

void qv_game_map_action_script_floor1() {
  QvMapScriptFlag& opened = floor1().passage_opened;
  if (!carries(QV_ITEM_DRAGON_CHALICE) || opened != QV_MAP_SCRIPT_UNSET) return;
  opened = QV_MAP_SCRIPT_SET;
  map_apply_copy_region(QV_MAP_COPY_FLOOR1_PASSAGE);
  sound_ref_play(audio_playback(), gameplay_sound_refs[SOUND_PASSAGE], 100);
}

void qv_game_map_action_script_floor2() {
  // The scene disables event 3, so the state test keeps a second press from replaying it.
  if (map_runtime_state.events[3].state == QV_MAP_EVENT_ACTIVE && just_began_stage(3, 2))
    map_floor2_event_transfer_fade();
}

void qv_game_map_action_script_floor3() {
  if (carries(QV_ITEM_WIND_BLADE_BRACELET) && learned(QV_MAGIC_WIND_CUTTER) != QV_MAGIC_LEARNED)
    learn(QV_MAGIC_WIND_CUTTER);
  if (just_began_stage(1, 3) && learned(QV_MAGIC_FIRE_BALL) != QV_MAGIC_LEARNED) learn(QV_MAGIC_FIRE_BALL);
}

void qv_game_map_action_script_floor4() {}

void qv_game_map_action_script_floor5() {
  QvMapScriptFlag& transformed = floor5().weapon_transformed;
  // The page's delay outlasts the scene; without this a second press would run it again and
  // hand over another sword.
  if (transformed != QV_MAP_SCRIPT_UNSET || !just_began_stage(1, 5)) return;
  map_floor5_weapon_transform_cutscene();
  transformed = QV_MAP_SCRIPT_SET;
}

// Has to run after the talk, because just_began_stage depends on what the talk has just written.
void map_run_action_script() {
  switch (player_state.progress_state.current_floor) {
    case 1: map_action_script_floor1(); break;
    case 2: map_action_script_floor2(); break;
    case 3: map_action_script_floor3(); break;
    case 4: map_action_script_floor4(); break;
    case 5: map_action_script_floor5(); break;
    default: break;
  }
}

// Whitens the picture while event 3 changes its light, rises and turns, removes the event at the
// peak, then fades back and restores the saved event light.
void map_floor2_event_transfer_fade() {
  const qv::InputContext previous = qv::host_set_input_context(qv::InputContext::Scripted);
  QvGraphicsRuntimeGame& g = game_graphics_runtime;
  const MATRIX saved = g.map_event_light_matrix;
  QvMapEvent& e = map_runtime_state.events[3];
  int t = 0;
  for (int level = 0; level <= 3968; level += 128) {
    lighting_set_color_matrix(&g.render_state, color_matrix_table[QV_GAME_COLOR_DEFAULT],
                              color_matrix_table[QV_GAME_COLOR_WHITE], level);
    // Nine frames (levels 0 to 1024) carry t from 0 to 4096, a complete blend. The other 23 lift
    // the event by 23 * 130 = 2990 units and turn it by 23 * 128 = 2944, almost three quarters of
    // a turn.
    if (level <= 1024) {
      matrix_interpolate(saved, map_transfer_light_matrix, g.map_event_light_matrix, t);
    } else {
      e.reference_position.vy = qv::wrap_add(e.reference_position.vy, -130);
      e.rotation.vy = static_cast<std::int16_t>(e.rotation.vy + 128);
    }
    render_frame(nullptr, nullptr);
    t += 512;
  }
  // Disabled between the two fades, so that the first frame without the event is drawn at level
  // 4096, where the picture is whitest.
  e.state = QV_MAP_EVENT_DISABLED;
  floor5().character_arrived = QV_MAP_SCRIPT_SET;
  for (int level = 4096; level >= 0; level -= 256) {
    lighting_set_color_matrix(&g.render_state, color_matrix_table[QV_GAME_COLOR_DEFAULT],
                              color_matrix_table[QV_GAME_COLOR_WHITE], level);
    render_frame(nullptr, nullptr);
  }
  lighting_set_active_color_matrix(QV_GAME_COLOR_DEFAULT);
  g.map_event_light_matrix = saved;
  qv::host_set_input_context(previous);
}

void map_floor5_weapon_transform_cutscene() {
  const qv::InputContext previous = qv::host_set_input_context(qv::InputContext::Scripted);
  // Unequipped before its count goes to 0, so that the player does not wield a sword that is no
  // longer in stock.
  if (player_state.equipped_weapon_id == QV_ITEM_DRAGON_SWORD) player_equip_weapon(QV_OBJECT_NONE);
  item_stock[QV_ITEM_STOCK_PLAYER][QV_ITEM_DRAGON_SWORD] = 0;
  run_weapon_camera_path();
  // A hooked slot search may find no slot; the scene then ends without the sword.
  if (QvMapObject* sword = drop_sword()) {
    spin_sword(*sword);
    map_object_start_action_if_idle(sword, QV_MAP_OBJECT_OP_FALL_AND_TIP);
    sword->link.vertical_velocity = 0;
  }
  qv::host_set_input_context(previous);
}

// Undoes the digits written into the image path and any change to the other three variables.
void map_scripts_reset_module_state() {
  qv::restore_initial_value(map_floor1_sound_position);
  qv::restore_initial_value(map_transfer_light_matrix);
  qv::restore_initial_value(map_floor5_camera_path);
  qv::restore_initial_value(map_screen_image_path);
}
