// src/cutscene/opening_ending.cpp: the two ending scenes: the flight out of the cylinder with the
// sky turning grey, and the scroll of panels over the starfield that never ends.
#include <algorithm>

#include "src/audio/sound_engine.h"
#include "src/cutscene/cutscene_audio.h"
#include "src/cutscene/cutscene_render.h"
#include "src/cutscene/opening_scenes.h"
#include "src/game/render/display.h"
#include "src/lib/fixed_math.h"

namespace {
// Runs the two ending scenes frame by frame on the shared graphics record and entity pool. The
// first follows a camera path to its end between a fade in and a fade out. The second is a loop
// without an exit, in which separate counters drive the light colours, the music change, the sky
// and the panels. Both load their entities first and then hold references into the pool, so a load
// that refills the pool must not come between.
QvGraphicsRuntimeOpen& record() { return open_graphics_runtime; }

// The back colour, the far colour and the picture's clear colour all take one grey.
void set_grey(int grey) {
  QvGraphicsRuntimeOpen& g = record();
  qv::LightingEnvironment& l = g.render_state.lighting;
  l.back_r = l.back_g = l.back_b = grey;
  l.far_r = l.far_g = l.far_b = grey;
  // The lighting takes the number as it is, while the clear colour is a fraction: 255 becomes 1.0
  // and 0 stays 0.
  const float clear = static_cast<float>(grey & 255) / 255.0f;
  g.display_state.frame_style.clear_r = g.display_state.frame_style.clear_g = g.display_state.frame_style.clear_b = clear;
}

void turn(QvOpeningEntity& entity, int step) {
  entity.rotation.vy = static_cast<std::int16_t>(entity.rotation.vy + step);
}

void draw_scroll_panel(int k) {
  sprite_add_ft4(opening_ending_scroll_panels[k], opening_ending_scroll_panel_uv,
                 render_material(static_cast<std::uint16_t>(448 + 64 * k), 256, 0, static_cast<std::uint16_t>(493 + k), 0),
                 opening_ending_scroll_panel_color, 4);
}

// y is the panel's top edge: 239 is the last line of a 240-line picture, and at -255 a panel 256
// high still shows one row.
bool on_screen(const QvScreenRect& panel) { return panel.y >= -255 && panel.y <= 239; }
}  // namespace

void qv_game_opening_ending_scene_run() {
  opening_resources_load_ending();
  QvOpeningEntity& a = opening_scene_entity(QV_OPENING_SCENE3_INCREASING_YAW_MODEL);
  QvOpeningEntity& b = opening_scene_entity(QV_OPENING_SCENE3_DECREASING_YAW_MODEL);
  a.rotation.vy = 0;
  b.rotation.vy = 0;
  opening_camera_path_begin(opening_ending_camera_path);
  const VECTOR& camera = opening_camera_path_state.position;
  // A copy of the camera's place at the start, so the cylinder stays put when the camera moves on.
  const VECTOR cylinder{camera.vx, -10000, camera.vz, 0};
  opening_cylinder_transition(QV_OPENING_CYLINDER_TRANSITION_CREATE, cylinder);
  // Both ends are included, so 17 steps run and the last one, at 4096, reaches the default colours
  // in full.
  for (int t = 0; t <= 4096; t += 256) {
    opening_color_fade(QV_OPEN_COLOR_BLACK, QV_OPEN_COLOR_DEFAULT, t);
    opening_camera_frame();
  }
  opening_cylinder_transition(QV_OPENING_CYLINDER_TRANSITION_SHRINK, cylinder);
  int phase = 0, grey = 0;
  opening_camera_path_step(qv::angle_sine(phase) >> 7);
  while (!opening_camera_path_ended()) {
    if (opening_camera_path_state.point_index < 4) {
      // The sine of the phase sets the speed: 0 on the first step, 4 at phase 100, about 32 at the
      // peak. From path point 4 on the phase rests and the speed stays as it is.
      phase = (phase + 100) & 4095;
      opening_camera_frame();
    } else if (a.rotation.vy <= 1023) {
      turn(a, 16);
      turn(b, -16);
      audio_set_listener_transform(&cutscene_audio_state, &opening_camera_path_state.position,
                                   &opening_camera_path_state.rotation);
      opening_camera_frame();
      set_grey(grey);
      grey = grey < 255 ? grey + 4 : 255;
      opening_camera_frame();
    } else {
      opening_camera_frame();
    }
    opening_camera_path_step(qv::angle_sine(phase) >> 7);
  }
  for (int step = 0, t = 0; t <= 4096; ++step, t += 256) {
    // Step 16 gives 255 - 256 = -1. Without the limit, the mask in set_grey would turn that into
    // 255 and flash the picture white.
    set_grey(std::max(255 - 16 * step, 0));
    opening_color_fade(QV_OPEN_COLOR_DEFAULT, QV_OPEN_COLOR_BLACK, t);
    opening_camera_frame();
  }
}

void qv_game_opening_ending_scroll_run() {
  QvGraphicsRuntimeOpen& g = record();
  QvRenderState& rs = g.render_state;
  rs.light_matrix = MATRIX{{{0, 0, -4095}, {4095, 0, -2048}, {-4095, 0, -2048}}, {0, 0, 0}};
  opening_resources_load_ending_entities();
  QvOpeningEntity& disk = opening_scene_entity(QV_OPENING_ENDING_ORANGE_DISK);
  disk.position.vy -= 1500;
  QvOpeningEntity& stars = opening_scene_entity(QV_OPENING_ENDING_STARFIELD);
  // The id is cleared only after the lookup, which could not find a free slot. The reference stays
  // good, and the id is put back when the disk has sunk.
  stars.object_id = QV_OPENING_ENTITY_FREE;
  opening_camera_path_begin(opening_ending_scroll_camera_path);
  rs.projection.fog_near = 11000;
  rs.lighting.back_r = rs.lighting.back_g = rs.lighting.back_b = 0;
  rs.lighting.far_r = rs.lighting.far_g = rs.lighting.far_b = 0;
  g.tmd_projection_shift = 2;
  QvSpriteMaterial& starfield_grey = g.floor_item_state.material;
  starfield_grey.color.r = starfield_grey.color.g = starfield_grey.color.b = 0;
  int colour_phase = 0, colour_level = 0;
  int music = 0, countdown = 0, fade = 0;
  bool started = false;
  int sky = 0, divider = 0;
  for (;;) {
    if (colour_phase == 0) {
      if (colour_level > 4096) {
        colour_phase = 1;
        colour_level = 0;
      } else {
        opening_color_fade(QV_OPEN_COLOR_BLACK, QV_OPEN_COLOR_ENDING_MIDPOINT, colour_level);
        colour_level += 64;
      }
    } else if (colour_phase == 1) {
      if (colour_level > 4096) {
        colour_phase = 2;
        colour_level = 0;
      } else {
        opening_color_fade(QV_OPEN_COLOR_ENDING_MIDPOINT, QV_OPEN_COLOR_ENDING_GREEN, colour_level);
        // In steps of 3 the level ends at 4095, after 1366 frames; the first blend, in steps of
        // 64, takes 65.
        colour_level += 3;
      }
    }
    // music goes from 0, waiting, to 1, a short countdown, 2, the fade, and 3, done; each step is
    // taken once.
    if (music == 1) {
      if (countdown == 0) {
        music = 2;
        countdown = -1;
        // Divided by 3 this starts from 127, so the volume drops one level every three frames, and
        // the new bank is loaded only once it is 0.
        fade = 381;
      } else {
        --countdown;
      }
    } else if (music == 2) {
      --fade;
      qv::sound_master_volume(static_cast<short>(fade / 3), static_cast<short>(fade / 3));
      if (fade == 0) {
        opening_resources_load_ending_sequence();
        music = 3;
      }
    }
    if (!opening_camera_path_ended()) opening_camera_path_step(0);
    if (disk.position.vy <= -8001) {
      disk.position.vy += 3;
    } else if (!started) {
      disk.object_id = QV_OPENING_ENTITY_FREE;
      stars.object_id = QV_OPENING_ENDING_STARFIELD;
      started = true;
    }
    render_set_view_transform(&rs, &opening_camera_path_state.position, &opening_camera_path_state.rotation);
    display_begin_frame(&g.display_state);
    opening_render_entities();
    // The limit matters on the last step: 4095 + 3 would pass 4096, the full end colour.
    sky = std::min(sky + 3, 4096);
    CVECTOR top{}, bottom{};
    color_lerp_cvector(opening_ending_scroll_top_start, opening_ending_scroll_top_end, top, sky);
    color_lerp_cvector(opening_ending_scroll_bottom_start, opening_ending_scroll_bottom_end, bottom, sky);
    sprite_add_g4(&opening_ending_scroll_backgrounds[0], &top, &top, &bottom, &bottom);
    sprite_add_f4(opening_ending_scroll_backgrounds[1], opening_ending_scroll_background_color, 12133);
    // divider stays 0 until the panels start, so the stars turn every frame before that and every
    // fourth frame afterwards.
    if (divider == 0) {
      stars.rotation.vz = static_cast<std::int16_t>((stars.rotation.vz - 1) & 4095);
      // The three channels rise together, so testing red is enough to stop all of them at 255.
      if (stars.object_id == QV_OPENING_ENDING_STARFIELD && starfield_grey.color.r != 255) {
        ++starfield_grey.color.r;
        ++starfield_grey.color.g;
        ++starfield_grey.color.b;
      }
    }
    if (started) {
      QvScreenRect* panels = opening_ending_scroll_panels;
      // The panels move one line every second frame until the last one reaches y = 50. That stop
      // also starts the music change, which the test for music == 0 keeps to a single time.
      const bool moving = (divider == 0 || divider == 2) &&
                          panels[QV_OPENING_ENDING_SCROLL_PANEL_COUNT - 1].y > 50;
      if ((divider == 0 || divider == 2) && !moving && music == 0) {
        music = 1;
        countdown = 20;
      }
      for (int k = 0; k < QV_OPENING_ENDING_SCROLL_PANEL_COUNT; ++k) {
        // Positions are changed in the shared array itself, so a panel keeps its place from frame
        // to frame, even while it is off the screen.
        if (moving) panels[k].y = static_cast<std::int16_t>(panels[k].y - 1);
        if (on_screen(panels[k])) draw_scroll_panel(k);
      }
      // Counts 0, 3, 2, 1 and round again, giving the panels two of every four frames and the
      // stars one.
      divider = divider == 0 ? 3 : divider - 1;
    }
    display_present_frame(&g.display_state);
  }
}
