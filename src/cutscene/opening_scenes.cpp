// src/cutscene/opening_scenes.cpp: the intro flight, the title and the new game's flight, the
// cylinder transition that links the scenes, the scene frame builders and the scene tables.
#include "src/cutscene/opening_scenes.h"

#include <cstdio>

#include "port/ext/title/title.h"
#include "port/platform/host/clock.h"
#include "port/platform/host/frame_handover.h"
#include "port/platform/host/host.h"
#include "port/platform/input/pad_word.h"
#include "src/cutscene/cutscene_audio.h"
#include "src/cutscene/cutscene_render.h"
#include "src/game/render/display.h"
#include "src/game/session/game_language.h"
#include "src/game/render/lighting.h"
#include "src/game/menus/menu_title.h"
#include "src/lib/fixed_math.h"
#include "src/lib/restore_initial_value.h"

namespace {
// Last row of every camera path table. The path-length constants count it, so a path with 16 real
// points is declared with 17.
constexpr QvCameraPathPoint END_POINT = {{-1, -1, -1, 0}, {-1, -1, -1, 0}, -1, 0};

constexpr QvCameraPathPoint point(std::int32_t x, std::int32_t y, std::int32_t z, std::int16_t rx,
                                  std::int16_t ry, std::int16_t rz, std::int16_t speed) {
  return {{x, y, z, 0}, {rx, ry, rz, 0}, speed, 0};
}

// Only z and speed vary here, so the ending flight is a straight line along z with no turning.
constexpr QvCameraPathPoint ending_point(std::int32_t z, std::int16_t speed) {
  return point(101000, -11500, z, 0, 0, 0, speed);
}

QvGraphicsRuntimeOpen& record() { return open_graphics_runtime; }

// Narrows to 16 bits without wrapping to one turn. A caller that keeps turning a model must mask
// the angle to 0 to 4095 itself, as the cylinder transition does.
void set_yaw(QvOpeningEntity& entity, int yaw) { entity.rotation.vy = static_cast<std::int16_t>(yaw); }

void listener_to_camera() {
  audio_set_listener_transform(&cutscene_audio_state, &opening_camera_path_state.position,
                               &opening_camera_path_state.rotation);
}

void wait_update(qv::UpdatePacer& pacer) { qv::host_wait_update(pacer); }

// The stored y of a panel moves up one pixel; true when it was on screen before the move.
bool scroll_panel(QvScreenRect& panel) {
  // The test uses the position before the move, while the caller draws at the new one. A panel
  // starting at y 256 returns false for 16 calls. The 17th call sees 240, returns true and leaves
  // the panel at 239, the last line of a 240 line screen. The lower limit of -254 is the panel
  // height, so the panel is dropped once it has left at the top.
  const int before = panel.y;
  panel.y = static_cast<std::int16_t>(panel.y - 1);
  return before >= -254 && before <= 240;
}
}  // namespace

// qv_game_opening_scene0_run compares point_index with 8 and 15. Row 8 is the point at x 127000
// and row 15 is the last real point, so adding or removing rows means changing those two numbers
// as well.
QvCameraPathPoint opening_scene0_camera_path[QV_OPENING_SCENE0_PATH_POINTS] = {
    point(101000, -13000, 101000, 256, 0, 200, 0),     point(101000, -12000, 117000, 0, 128, -200, 400),
    point(101000, -11700, 127000, 0, 1024, 100, 400),  point(95000, -11500, 127000, 0, 0, 300, 400),
    point(95000, -11200, 151000, -256, 0, 0, 400),     point(95000, -11800, 165000, 0, -800, 0, 400),
    point(97000, -12200, 167000, 0, -1024, -200, 400), point(113000, -11900, 167000, 0, -1024, -100, 400),
    point(127000, -11800, 167000, 0, -1024, 0, 400),   point(131000, -12200, 167000, 100, -800, -100, 400),
    point(139000, -12000, 171000, 100, -512, -100, 400), point(149000, -11900, 181000, 100, -750, -100, 400),
    point(161000, -11900, 189000, 100, -1024, -100, 400), point(163000, -11900, 187000, 100, -1536, -100, 300),
    point(163000, -11900, 163000, 100, -512, -100, 200), point(163000, -12100, 161000, 100, -256, -100, 100),
    END_POINT,
};
// The yaw of 2048 is half of a 4096 unit turn and stays the same along the path, while z falls
// from 115200 to 101000.
QvCameraPathPoint opening_scene3_camera_path[QV_OPENING_SCENE3_PATH_POINTS] = {
    point(101000, -11500, 115200, 0, 2048, 0, 0), point(101000, -11500, 101000, 0, 2048, 0, 16), END_POINT};
// The speeds drop from 35 to 1 around z 109050 and then climb to 100, so the flight almost halts
// there before it moves on.
QvCameraPathPoint opening_ending_camera_path[QV_OPENING_ENDING_PATH_POINTS] = {
    ending_point(101000, 0),  ending_point(108600, 35), ending_point(108800, 20),
    ending_point(109000, 10), ending_point(109050, 1),  ending_point(109400, 30),
    ending_point(109800, 60), ending_point(117000, 100), END_POINT};
QvCameraPathPoint opening_ending_scroll_camera_path[QV_OPENING_ENDING_SCROLL_PATH_POINTS] = {
    point(101000, -8500, 89000, 0, 0, 0, 0), point(101000, -12000, 89000, 0, 0, 0, 2), END_POINT};
SoundRef opening_scene0_sound = {9, 0, 67};
// Both panels start below the 240 line screen, 256 lines apart. scroll_panel changes these y
// values in place, so the table does not hold its starting layout after the scene has run.
QvScreenRect opening_scene3_panels[QV_OPENING_SCENE3_PANEL_COUNT] = {{32, 256, 255, 254}, {32, 512, 255, 254}};
std::uint8_t opening_scene3_panel_uv[QV_TEXTURE_RECT_BYTES] = {0, 0, 0, 0, 255, 0, 254, 0};
CVECTOR opening_scene3_panel_color = {200, 200, 200, 0};
// The spacing is not uniform: most panels are 256 lines apart, but the fifth follows after 237 and
// the sixth after 229.
QvScreenRect opening_ending_scroll_panels[QV_OPENING_ENDING_SCROLL_PANEL_COUNT] = {
    {32, 256, 255, 254},  {32, 512, 255, 254},  {32, 768, 255, 254},
    {32, 1024, 255, 254}, {32, 1261, 255, 254}, {32, 1490, 255, 254},
    {32, 1746, 255, 254}, {32, 2002, 255, 254}, {32, 2258, 255, 254}};
QvTextureRect opening_ending_scroll_panel_uv = {0, 1, 255, 254};
CVECTOR opening_ending_scroll_panel_color = {200, 200, 200, 0};
// The two rectangles meet at y 160, where the first one's y plus h equals the second one's y, so
// no line is left uncovered between them.
QvScreenRect opening_ending_scroll_backgrounds[2] = {{0, 0, 320, 160}, {0, 160, 320, 160}};
CVECTOR opening_ending_scroll_top_start = {32, 0, 32, 0};
CVECTOR opening_ending_scroll_top_end = {0, 0, 32, 0};
CVECTOR opening_ending_scroll_bottom_start = {255, 0, 0, 0};
CVECTOR opening_ending_scroll_bottom_end = {0, 0, 32, 0};
CVECTOR opening_ending_scroll_background_color = {0, 0, 0, 0};

void opening_color_fade(QvOpenColorPreset a, QvOpenColorPreset b, int t) {
  lighting_set_color_matrix(&record().render_state, cutscene_color_matrix_table[a], cutscene_color_matrix_table[b], t);
}

QvOpeningEntity& opening_scene_entity(QvOpeningModelId id) {
  QvOpeningEntity* entity = opening_entity_find_by_object_id(opening_entity_state.entities, id);
  // The dereference below relies on this call not returning when the entity is missing.
  if (entity == nullptr) qv::host_fail("A cutscene model is missing from its scene's placements");
  return *entity;
}

// The view is set before the frame begins, and faces are added only between begin and present. Map
// cells and items are not drawn here; scene 0 has its own builder for those.
void opening_render_frame(const VECTOR* position, const SVECTOR* rotation) {
  render_set_view_transform(&record().render_state, position, rotation);
  display_begin_frame(&record().display_state);
  opening_render_entities();
  display_present_frame(&record().display_state);
}

void opening_scene0_render_frame(const VECTOR* position, const SVECTOR* rotation) {
  render_set_view_transform(&record().render_state, position, rotation);
  display_begin_frame(&record().display_state);
  opening_render_map_cells();
  opening_render_entities_and_items();
  display_present_frame(&record().display_state);
}

// Reads the path state without stepping it, so calling this repeatedly holds the camera still. The
// fades and the cylinder transition depend on that.
void opening_camera_frame() {
  opening_render_frame(&opening_camera_path_state.position, &opening_camera_path_state.rotation);
}

void sprite_add_g4(const QvScreenRect* rect, const CVECTOR* c0, const CVECTOR* c1, const CVECTOR* c2,
                   const CVECTOR* c3) {
  qv::DrawFace face{};
  face.vertex_count = 4;
  face.enhanced = 1;
  // The right and bottom edges are x plus w and y plus h, so a rectangle at y 0 with height 160
  // ends exactly where one at y 160 begins.
  const auto x1 = static_cast<std::int16_t>(rect->x + rect->w);
  const auto y1 = static_cast<std::int16_t>(rect->y + rect->h);
  const auto x0 = static_cast<std::int16_t>(rect->x), y0 = static_cast<std::int16_t>(rect->y);
  const std::int16_t corners[4][2] = {{x0, y0}, {x1, y0}, {x0, y1}, {x1, y1}};
  const CVECTOR* colors[4] = {c0, c1, c2, c3};
  for (int i = 0; i < 4; ++i) {
    qv::FaceVertex& v = face.vertices[i];
    v.screen_x = corners[i][0];
    v.screen_y = corners[i][1];
    // Here 255 is full intensity, unlike the logo, where full brightness is 128.
    v.color[0] = colors[i]->r / 255.0f;
    v.color[1] = colors[i]->g / 255.0f;
    v.color[2] = colors[i]->b / 255.0f;
    v.color[3] = 1.0f;
  }
  face.order_depth = 16367;
  face.shaded = 1;
  qv::host_enqueue_face(face);
}

// Works on four entity slots that share one position and differ only in when their vertical scale
// starts to change. GROW and SHRINK block for 48 frames and draw them themselves; CREATE and
// REMOVE only edit the slots and return at once.
void opening_cylinder_transition(QvOpeningCylinderTransitionMode mode, const VECTOR& position) {
  QvOpeningEntity* pieces = &opening_entity_state.entities[QV_OPENING_CYLINDER_FIRST_SLOT];
  if (mode == QV_OPENING_CYLINDER_TRANSITION_REMOVE) {
    for (int k = 0; k < 4; ++k) pieces[k].object_id = QV_OPENING_ENTITY_FREE;
    return;
  }
  // GROW starts flat at scale 0. SHRINK and CREATE start at the full 8192.
  const std::int16_t start = mode == QV_OPENING_CYLINDER_TRANSITION_GROW ? 0 : 8192;
  for (int k = 0; k < 4; ++k) {
    pieces[k].object_id = QV_OPENING_TRANSITION_CYLINDER;
    pieces[k].position = position;
    pieces[k].rotation = SVECTOR{};
    pieces[k].scale = {4096, start, 4096, 0};
  }
  const int step = mode == QV_OPENING_CYLINDER_TRANSITION_GROW     ? 256
                   : mode == QV_OPENING_CYLINDER_TRANSITION_SHRINK ? -256
                                                                   : 0;
  // CREATE leaves the four pieces standing at full height with yaw 0, for the caller's own frames
  // to draw.
  if (mode == QV_OPENING_CYLINDER_TRANSITION_CREATE) return;
  for (int k = 0; k < 4; ++k) set_yaw(pieces[k], 512);
  opening_camera_frame();
  qv::host_wait_frame();
  // Piece k waits until frame 1 + 8k, so the pieces start at frames 1, 9, 17 and 25. When growing,
  // the first takes 33 steps and stops at 8448, while the last has only 23 frames left and ends at
  // 5888.
  for (int i = 1; i <= 47; ++i) {
    for (int k = 0; k < 4; ++k) {
      QvOpeningEntity& piece = pieces[k];
      // The unsigned cast lets one test stop both directions. A shrinking scale goes from 0 to
      // -256, which reads as 65280 and fails the limit, so it does not step again.
      if (i >= 1 + 8 * k && static_cast<std::uint16_t>(piece.scale.vy) <= 8192) {
        piece.scale.vy = static_cast<std::int16_t>(piece.scale.vy + step);
      }
      // An eighth of a turn per frame. The mask keeps the yaw within 0 to 4095 so that it cannot
      // overflow 16 bits.
      set_yaw(piece, (piece.rotation.vy + 512) & 4095);
    }
    opening_camera_frame();
    qv::host_wait_frame();
  }
  // After GROW the pieces stay in their slots so that the following fade still shows them. The
  // caller must then use REMOVE to free them.
  if (mode != QV_OPENING_CYLINDER_TRANSITION_GROW) {
    for (int k = 0; k < 4; ++k) pieces[k].object_id = QV_OPENING_ENTITY_FREE;
  }
}

void qv_game_opening_scene0_run() {
  opening_resources_load_scene0();
  QvOpeningEntity& a = opening_scene_entity(QV_OPENING_SCENE0_DECREASING_YAW_MODEL);
  QvOpeningEntity& b = opening_scene_entity(QV_OPENING_SCENE0_INCREASING_YAW_MODEL);
  set_yaw(a, 3072);
  set_yaw(b, 3072);
  opening_camera_path_begin(opening_scene0_camera_path);
  qv::UpdatePacer pacer = qv::host_begin_update_pacer(QV_OPENING_UPDATES_PER_SECOND);
  // Fade level from 0 (black) to 4096 (default colours). One variable serves both directions, so
  // input during the fade-in darkens from the level reached, without a jump.
  std::int16_t level = 0;
  for (;;) {
    opening_poll_input();
    opening_camera_path_step(0);
    bool done = false;
    if (opening_camera_path_state.point_index >= 8) {
      // The yaw doubles as the play-once flag. It is 3072 only on the first update past point 8,
      // because the next line makes it 3032.
      if (a.rotation.vy == 3072) sound_ref_play(cutscene_audio_playback(), opening_scene0_sound, 100);
      set_yaw(a, a.rotation.vy - 40);
      set_yaw(b, b.rotation.vy + 40);
      done = opening_camera_path_state.point_index >= 15;
    }
    if (done || opening_input_action != QV_OPENING_INPUT_NONE) {
      // From 4096, sixteen steps bring the level to 0 and a seventeenth to -256. The update after
      // that leaves the loop, so the scene keeps moving throughout the fade.
      if (level < 0) break;
      level = static_cast<std::int16_t>(level - 256);
      opening_color_fade(QV_OPEN_COLOR_BLACK, QV_OPEN_COLOR_DEFAULT, level);
    } else if (level <= 4095) {
      level = static_cast<std::int16_t>(level + 256);
      opening_color_fade(QV_OPEN_COLOR_BLACK, QV_OPEN_COLOR_DEFAULT, level);
    }
    // Done after the path step and before drawing, so sound and picture use the same camera
    // position.
    listener_to_camera();
    opening_scene0_render_frame(&opening_camera_path_state.position, &opening_camera_path_state.rotation);
    wait_update(pacer);
  }
  audio_stop_sequence(QV_AUDIO_STOP_FADE);
}

void opening_scene1_submit_logo(std::uint8_t brightness, std::int32_t depth) {
  const float level = brightness / 128.0f;
  const std::uint16_t pages[2] = {320, 448};
  // Each quad is 192 wide, so the first covers x 0 to 192 and the second 128 to 320. Together they
  // fill a 320 by 240 screen.
  const float lefts[2] = {0, 128};
  for (int f = 0; f < 2; ++f) {
    qv::DrawFace face{};
    face.vertex_count = 4;
    face.material.textured = 1;
    face.material.source = {pages[f], 256, 0, 0, 2};
    face.material.blend = 1;
    face.enhanced = 1;
    face.order_depth = depth;
    for (int i = 0; i < 4; ++i) {
      qv::FaceVertex& v = face.vertices[i];
      // Bit 0 of i selects the right edge and bit 1 the bottom edge, giving the corner order top
      // left, top right, bottom left, bottom right. The texture limits 0.75 and 0.9375 are 192 and
      // 240 out of 256, one texel per pixel.
      v.screen_x = lefts[f] + ((i & 1) != 0 ? 192.0f : 0.0f);
      v.screen_y = (i & 2) != 0 ? 240.0f : 0.0f;
      v.u = (i & 1) != 0 ? 0.75f : 0.0f;
      v.v = (i & 2) != 0 ? 0.9375f : 0.0f;
      v.color[0] = v.color[1] = v.color[2] = level;
      v.color[3] = 1.0f;
    }
    qv::host_enqueue_face(face);
  }
}

void qv_game_opening_scene1_draw_fade(std::uint8_t brightness) {
  display_begin_frame(&record().display_state);
  opening_scene1_submit_logo(brightness, 0);
  display_present_frame(&record().display_state);
}

namespace {
// The title menu until a choice, a quick load or the idle time-out.
QvOpeningInputAction run_title_menu() {
  qv::title_open();
  // Every way out of the loop is a break, so the earlier context is always put back below.
  const qv::InputContext previous = qv::host_set_input_context(qv::InputContext::Menu);
  // A button still held from the fade-in must not count as a choice in the menu.
  qv::host_wait_buttons_released(0xFFFFFFFFu);
  QvOpeningInputAction result = QV_OPENING_INPUT_NONE;
  // Counts frames without a new press; a button that is merely held down does not reset it. The
  // sequence stops at 600, and at 1000 the top menu gives up and returns no action.
  int idle = 0;
  std::uint32_t held = 0;
  for (;;) {
    if (idle == 600) audio_stop_sequence(QV_AUDIO_STOP_IMMEDIATE);
    const std::uint32_t buttons = qv::host_read_buttons();
    // Tested before the menu is updated, so a quick load wins over a choice made in the same
    // frame.
    if (qv::host_opening_quick_load()) {
      result = QV_OPENING_INPUT_QUICK_LOAD;
      break;
    }
    // Keeps only buttons that were up in the previous frame, so holding one acts once. The menu
    // receives just the low 16 bits, but any new bit resets the idle count.
    const std::uint32_t pressed = buttons & ~held;
    const std::uint32_t r = qv::title_update(static_cast<std::uint16_t>(pressed));
    if ((r & QV_TITLE_MENU_DONE) != 0) {
      // The done flag is 0x100 and the low byte carries the choice: 0x100 alone gives ADVANCE,
      // while 0x101 gives SKIP.
      result = (r & 0xFF) != 0 ? QV_OPENING_INPUT_SKIP : QV_OPENING_INPUT_ADVANCE;
      break;
    }
    display_begin_frame(&record().display_state);
    const bool top = menu_title_draw();
    // Below the top menu the picture is dimmed to 42 of 128, about a third.
    opening_scene1_submit_logo(top ? 128 : 42, 3000);
    display_present_frame(&record().display_state);
    idle = pressed != 0 ? 0 : idle + 1;
    // Only the top menu times out; a deeper page stays open however long it is idle.
    if (top && idle >= 1000) break;
    held = buttons;
  }
  qv::host_set_input_context(previous);
  // Waits for release so that the press that made the choice does not carry over into whatever
  // runs next.
  qv::host_wait_buttons_released(0xFFFFFFFFu);
  return result;
}
}  // namespace

void qv_game_opening_scene1_run() {
  opening_resources_load_scene1();
  // 33 frames from brightness 0 to 128 in steps of 4. Input is polled but does not shorten the
  // fade.
  for (int i = 0; i <= 32; ++i) {
    opening_scene1_draw_fade(static_cast<std::uint8_t>(4 * i));
    opening_poll_input();
  }
  // A quick load during the fade-in bypasses the menu and keeps its action. Any other input from
  // the fade-in is overwritten by the menu's result below.
  if (opening_input_action != QV_OPENING_INPUT_QUICK_LOAD) {
    QvOpeningInputAction result = QV_OPENING_INPUT_ADVANCE;
    if (menu_title_prepare()) {
      result = run_title_menu();
    } else {
      std::printf("The title menu's font could not be loaded; any button starts a new game.\n");
      // Flushed so that the message appears at once even when stdout is buffered.
      std::fflush(stdout);
    }
    opening_input_action = result;
  }
  audio_stop_sequence(QV_AUDIO_STOP_FADE);
  for (int b = 128; b >= 4; b -= 4) opening_scene1_draw_fade(static_cast<std::uint8_t>(b));
  opening_scene1_draw_fade(0);
}

void qv_game_opening_scene3_run() {
  opening_resources_load_scene3();
  QvOpeningEntity& a = opening_scene_entity(QV_OPENING_SCENE3_INCREASING_YAW_MODEL);
  QvOpeningEntity& b = opening_scene_entity(QV_OPENING_SCENE3_DECREASING_YAW_MODEL);
  set_yaw(a, 0);
  set_yaw(b, 0);
  opening_camera_path_begin(opening_scene3_camera_path);
  qv::UpdatePacer pacer = qv::host_begin_update_pacer(QV_OPENING_UPDATES_PER_SECOND);
  // 17 updates from black to full colour. A press is noted here but has no effect until the loops
  // below test it.
  for (int t = 0; t <= 4096; t += 256) {
    opening_color_fade(QV_OPEN_COLOR_BLACK, QV_OPEN_COLOR_DEFAULT, t);
    opening_camera_frame();
    opening_poll_input();
    wait_update(pacer);
  }
  // The two models turn a quarter turn in opposite directions, 1024 / 16 = 64 updates, before the
  // camera starts to move. A press ends this after the current update.
  while (a.rotation.vy <= 1023) {
    set_yaw(a, a.rotation.vy + 16);
    set_yaw(b, b.rotation.vy - 16);
    listener_to_camera();
    opening_camera_frame();
    opening_poll_input();
    wait_update(pacer);
    if (opening_input_action != QV_OPENING_INPUT_NONE) break;
  }
  QvGraphicsRuntimeOpen& g = record();
  int phase = 0;
  for (;;) {
    // Passes a value that swings with a sine, where scene 0 passes 0. The phase grows by 100 of
    // 4096 per update, so one swing takes about 41 updates.
    opening_camera_path_step(qv::angle_sine(phase) >> 7);
    if (opening_camera_path_ended()) {
      if (opening_input_action == QV_OPENING_INPUT_NONE) {
        const VECTOR& camera = opening_camera_path_state.position;
        // Uses the camera's own x and z, so the cylinder rises around the viewer. This happens
        // only when the path has run to its end without input.
        opening_cylinder_transition(QV_OPENING_CYLINDER_TRANSITION_GROW, {camera.vx, -10000, camera.vz, 0});
      }
      break;
    }
    // The frame is built by hand instead of through opening_camera_frame, because the panels must
    // be added between the entities and the present call.
    render_set_view_transform(&g.render_state, &opening_camera_path_state.position,
                              &opening_camera_path_state.rotation);
    display_begin_frame(&g.display_state);
    opening_render_entities();
    for (int k = 0; k < QV_OPENING_SCENE3_PANEL_COUNT; ++k) {
      // Called for each panel on every update, so panels keep moving while off screen; only the
      // drawing is skipped.
      if (!scroll_panel(opening_scene3_panels[k])) continue;
      sprite_add_ft4(opening_scene3_panels[k], texture_rect_from_bytes(opening_scene3_panel_uv),
                     render_material(static_cast<std::uint16_t>(448 + 64 * k), 256, 0,
                                     static_cast<std::uint16_t>(493 + k), 0),
                     opening_scene3_panel_color, 4);
    }
    display_present_frame(&g.display_state);
    opening_poll_input();
    wait_update(pacer);
    phase = (phase + 100) & 4095;
    if (opening_input_action != QV_OPENING_INPUT_NONE) break;
  }
  for (int t = 0; t <= 4096; t += 256) {
    opening_color_fade(QV_OPEN_COLOR_DEFAULT, QV_OPEN_COLOR_BLACK, t);
    opening_camera_frame();
  }
  // Input is not polled after the flight loop, so this test matches the one made before GROW: the
  // pieces are removed exactly when they were created.
  if (opening_input_action == QV_OPENING_INPUT_NONE) {
    opening_cylinder_transition(QV_OPENING_CYLINDER_TRANSITION_REMOVE, VECTOR{});
  }
}

// Undoes what a run changes in place, above all the panel positions, which scroll_panel only ever
// lowers. A new table that a scene modifies belongs in this list too.
void opening_scenes_reset_module_state() {
  qv::restore_initial_value(opening_scene0_camera_path);
  qv::restore_initial_value(opening_scene3_camera_path);
  qv::restore_initial_value(opening_ending_camera_path);
  qv::restore_initial_value(opening_ending_scroll_camera_path);
  qv::restore_initial_value(opening_scene0_sound);
  qv::restore_initial_value(opening_scene3_panels);
  qv::restore_initial_value(opening_scene3_panel_uv);
  qv::restore_initial_value(opening_scene3_panel_color);
  qv::restore_initial_value(opening_ending_scroll_panels);
  qv::restore_initial_value(opening_ending_scroll_panel_uv);
  qv::restore_initial_value(opening_ending_scroll_panel_color);
  qv::restore_initial_value(opening_ending_scroll_backgrounds);
  qv::restore_initial_value(opening_ending_scroll_top_start);
  qv::restore_initial_value(opening_ending_scroll_top_end);
  qv::restore_initial_value(opening_ending_scroll_bottom_start);
  qv::restore_initial_value(opening_ending_scroll_bottom_end);
  qv::restore_initial_value(opening_ending_scroll_background_color);
}
