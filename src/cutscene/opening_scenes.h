// src/cutscene/opening_scenes.h: the cutscene scenes (the intro flight, the title, the new game's
// flight and the two ending scenes), the cylinder transition that links them, the scene frame
// builders and the scene tables.
#pragma once
#include <cstdint>

#include "src/cutscene/cutscene_resources.h"
#include "src/game/session/audio.h"
#include "src/game/render/camera_path.h"
#include "src/game/render/render_faces.h"
#include "src/lib/console_types.h"

constexpr int QV_OPENING_SCENE0_PATH_POINTS = 17;
constexpr int QV_OPENING_SCENE3_PATH_POINTS = 3;
constexpr int QV_OPENING_ENDING_PATH_POINTS = 9;
constexpr int QV_OPENING_ENDING_SCROLL_PATH_POINTS = 3;
constexpr int QV_OPENING_SCENE3_PANEL_COUNT = 2;
constexpr int QV_OPENING_ENDING_SCROLL_PANEL_COUNT = 9;
constexpr int QV_OPENING_CYLINDER_FIRST_SLOT = 24;  // slots 24 to 27
constexpr int QV_OPENING_UPDATES_PER_SECOND = 22;
constexpr std::uint16_t QV_TITLE_MENU_DONE = 0x100;

enum QvOpeningCylinderTransitionMode : std::int16_t {
  QV_OPENING_CYLINDER_TRANSITION_GROW = 0,
  QV_OPENING_CYLINDER_TRANSITION_REMOVE = 1,
  QV_OPENING_CYLINDER_TRANSITION_SHRINK = 2,
  QV_OPENING_CYLINDER_TRANSITION_CREATE = 3,
};

extern QvCameraPathPoint opening_scene0_camera_path[QV_OPENING_SCENE0_PATH_POINTS];
extern QvCameraPathPoint opening_scene3_camera_path[QV_OPENING_SCENE3_PATH_POINTS];
extern QvCameraPathPoint opening_ending_camera_path[QV_OPENING_ENDING_PATH_POINTS];
extern QvCameraPathPoint opening_ending_scroll_camera_path[QV_OPENING_ENDING_SCROLL_PATH_POINTS];
extern SoundRef opening_scene0_sound;
extern QvScreenRect opening_scene3_panels[QV_OPENING_SCENE3_PANEL_COUNT];
extern std::uint8_t opening_scene3_panel_uv[QV_TEXTURE_RECT_BYTES];  // a QvTextureRect's bytes
extern CVECTOR opening_scene3_panel_color;
extern QvScreenRect opening_ending_scroll_panels[QV_OPENING_ENDING_SCROLL_PANEL_COUNT];
extern QvTextureRect opening_ending_scroll_panel_uv;
extern CVECTOR opening_ending_scroll_panel_color;
extern QvScreenRect opening_ending_scroll_backgrounds[2];
extern CVECTOR opening_ending_scroll_top_start, opening_ending_scroll_top_end;
extern CVECTOR opening_ending_scroll_bottom_start, opening_ending_scroll_bottom_end;
extern CVECTOR opening_ending_scroll_background_color;

// Hookable: callers use these names; the trampolines own them.
void opening_scene0_run();
void qv_game_opening_scene0_run();
void opening_scene1_run();
void qv_game_opening_scene1_run();
void opening_scene3_run();
void qv_game_opening_scene3_run();
void opening_ending_scene_run();
void qv_game_opening_ending_scene_run();
void opening_ending_scroll_run();  // never returns
void qv_game_opening_ending_scroll_run();
// One frame of the title picture at a brightness (128 = full).
void opening_scene1_draw_fade(std::uint8_t brightness);
void qv_game_opening_scene1_draw_fade(std::uint8_t brightness);

void opening_scene1_submit_logo(std::uint8_t brightness, std::int32_t depth);
void opening_cylinder_transition(QvOpeningCylinderTransitionMode mode, const VECTOR& position);
// Either pointer may be null: that part of the view stays.
void opening_render_frame(const VECTOR* position, const SVECTOR* rotation);
void opening_scene0_render_frame(const VECTOR* position, const SVECTOR* rotation);
// One untextured screen quad with a colour per corner (top left, top right, bottom left, bottom right).
void sprite_add_g4(const QvScreenRect* rect, const CVECTOR* c0, const CVECTOR* c1, const CVECTOR* c2,
                   const CVECTOR* c3);

// The cutscene colour matrix from preset a to preset b at level t (0 gives a, 4096 b).
void opening_color_fade(QvOpenColorPreset a, QvOpenColorPreset b, int t);
// The entity of a model the scene animates; a scene whose placements lack it stops the program.
QvOpeningEntity& opening_scene_entity(QvOpeningModelId id);
// A frame with the cutscene camera.
void opening_camera_frame();
void opening_scenes_reset_module_state();
