// src/cutscene/cutscene.cpp: the intro, ending and title cutscenes: the entry, the controller of one
// cutscene, the intro and title alternation, the shared input poll and the closing picture fade.
#include "src/cutscene/cutscene.h"

#include "port/platform/input/pad_word.h"
#include "src/cutscene/cutscene_audio.h"
#include "src/cutscene/cutscene_render.h"
#include "src/cutscene/cutscene_resources.h"
#include "src/cutscene/opening_scenes.h"
#include "src/game/render/display.h"
#include "src/game/resources/resource_file.h"
#include "src/game/render/tim_upload.h"
#include "src/lib/restore_initial_value.h"

// Runs one cutscene from start to finish. Playing one first returns the cutscene globals to their
// initial values and empties the arena, then the run sets up graphics, sound and entities, hands
// over to the scenes of the chosen cutscene, and ends each of them with the same picture fade. The
// input poll and the scene loop meet in one shared variable: the poll only ever sets it, so the
// loop must clear it between scenes and read it after each one.
QvOpeningInputAction opening_input_action;
QvMemoryArena cutscene_memory_arena;
// Six characters and the terminator fill the seven bytes, so a longer path needs a larger
// QV_OPENING_INITIAL_PATH_BYTES.
char opening_initial_tim_path[QV_OPENING_INITIAL_PATH_BYTES] = "B0/L0.";
QvScreenRect opening_fade_rect = {32, 0, 255, 240};
QvTextureRect opening_fade_uv = {0, 0, 255, 240};
CVECTOR opening_fade_color = {0, 0, 0, 0};

// Cutscene state lives in globals, so a second cutscene would otherwise begin with what the first
// one left behind. The arena is emptied before the run and again after it; the sound state is
// reset after the first emptying, which also drops its pointer to the music buffer taken from that
// arena.
void qv_game_cutscene_play(Cutscene cutscene) {
  qv::host_set_input_context(qv::InputContext::Opening);
  opening_helpers_reset_module_state();
  camera_path_reset_module_state();
  opening_scenes_reset_module_state();
  opening_fade_reset_module_state();
  opening_controller_reset_module_state();
  memory_destroy_arena(&cutscene_memory_arena);
  cutscene_resources_reset_module_state();
  render_init_reset_module_state();
  render_tmd_reset_module_state();
  render_map_reset_module_state();
  render_sprite_reset_module_state();
  cutscene_render_map_cells_reset_module_state();
  cutscene_entity_render_reset_module_state();
  opening_entity_pool_reset_module_state();
  cutscene_audio_reset_module_state();
  opening_run(cutscene);
  memory_destroy_arena(&cutscene_memory_arena);
}

void qv_game_opening_run(Cutscene cutscene) {
  open_graphics_runtime = cutscene_graphics_record();
  opening_entity_state = QvOpeningEntityState{};
  // Sound and display set-up allocate in this mode; what the scenes allocate later falls under the
  // resident mode set below.
  memory_set_allocation_mode(&cutscene_memory_arena, QV_MEMORY_ALLOCATION_MODE_FRESH);
  cutscene_audio_initialize();
  cutscene_display_initialize(cutscene);
  opening_entity_pool_reset();
  memory_set_allocation_mode(&cutscene_memory_arena, QV_MEMORY_ALLOCATION_MODE_RESIDENT);
  QvDisplayState& display = open_graphics_runtime.display_state;
  switch (cutscene) {
    case Intro: {
      // A true result from the loader means failure. The first picture is required, so its absence
      // goes to the failure handler, whereas missing music is tolerated.
      std::uint64_t size = 0;
      if (resource_file_load_into(display.asset_load_buffer, display.asset_load_capacity,
                                  opening_initial_tim_path, &size)) {
        resource_file_fail(opening_initial_tim_path);
      }
      tim_upload_images(display.asset_load_buffer, size);
      opening_fade_in();
      cutscene_upload_tim_file("B0/MIX0.");
      opening_title_loop(false);
      break;
    }
    case Title:
      cutscene_upload_tim_file("B0/MIX0.");
      opening_title_loop(true);
      break;
    case Ending:
      opening_ending_scene_run();
      opening_ending_scroll_run();
      break;
    default:
      break;
  }
  opening_fade_in();
  audio_close_vab(&cutscene_audio_state);
}

void opening_title_loop(bool from_title) {
  opening_input_action = QV_OPENING_INPUT_NONE;
  bool intro = !from_title;
  for (;;) {
    if (intro) {
      opening_scene0_run();
      if (opening_input_action == QV_OPENING_INPUT_QUICK_LOAD) break;
    }
    // The press that ended the intro is still recorded here; left in place it would count as a
    // choice on the title.
    opening_input_action = QV_OPENING_INPUT_NONE;
    opening_scene1_run();
    if (opening_input_action == QV_OPENING_INPUT_ADVANCE) {
      audio_stop_sequence(QV_AUDIO_STOP_FADE);
      // Cleared again so that the third scene does not start with the press that left the title.
      opening_input_action = QV_OPENING_INPUT_NONE;
      opening_scene3_run();
      audio_stop_sequence(QV_AUDIO_STOP_FADE);
      return;
    }
    if (opening_input_action != QV_OPENING_INPUT_NONE) break;  // another choice or a quick load
    intro = true;  // the title timed out: the intro again
  }
  // Reached by a quick load from either scene or by the title's other choice; starting a new game
  // has already returned above.
  memory_allocation_reset(&cutscene_memory_arena);
  cutscene_upload_tim_file("B0/MIX3.");
  audio_stop_sequence(QV_AUDIO_STOP_FADE);
}

// A quick load wins over a button held in the same poll. With neither, the earlier action stays,
// so a short press is not lost before the scene looks at it.
void qv_game_opening_poll_input() {
  const std::uint16_t buttons = qv::host_read_buttons();
  if (qv::host_opening_quick_load()) {
    opening_input_action = QV_OPENING_INPUT_QUICK_LOAD;
  } else if (buttons != 0) {
    opening_input_action = (buttons & qv::PAD_MENU) != 0 ? QV_OPENING_INPUT_SKIP : QV_OPENING_INPUT_ADVANCE;
  }
}

void qv_game_opening_fade_in() {
  // Works on a copy, so the global colour stays as it was and the next fade starts from the same
  // level.
  CVECTOR level = opening_fade_color;
  const qv::FaceMaterial material = render_material(576, 256, 0, 496, 0);
  QvDisplayState& display = open_graphics_runtime.display_state;
  for (int i = 0; i < 18; ++i) {
    display_begin_frame(&display);
    // Each channel becomes the old red plus 6, which keeps the picture grey: 0 gives 6 on the
    // first frame and 18 * 6 = 108 on the last.
    const auto step = [&](std::uint8_t value) {
      return static_cast<std::uint8_t>(value == 255 ? 255 : level.r + 6);
    };
    level = {step(level.r), step(level.g), step(level.b), level.cd};
    sprite_add_ft4(opening_fade_rect, opening_fade_uv, material, level, 4);
    display_present_frame(&display);
  }
}

void opening_helpers_reset_module_state() { qv::restore_initial_value(opening_input_action); }

void opening_fade_reset_module_state() {
  qv::restore_initial_value(opening_fade_rect);
  qv::restore_initial_value(opening_fade_uv);
  qv::restore_initial_value(opening_fade_color);
}

void opening_controller_reset_module_state() { qv::restore_initial_value(opening_initial_tim_path); }
