// src/game/render/display.cpp: game frames begun and presented, the display set-up and the system screens.
#include "src/game/render/display.h"

#include "port/platform/host/clock.h"
#include "port/platform/files/data_files.h"
#include "port/platform/host/frame_handover.h"
#include "port/platform/host/host.h"
#include "port/platform/input/pad_word.h"
#include "src/game/render/lighting.h"
#include "src/game/player/player.h"
#include "src/game/render/render_faces.h"
#include "src/game/resources/resource_file.h"
#include "src/game/render/tim_upload.h"
#include "src/lib/restore_initial_value.h"

// The picture's placement, file and starting colour are writable globals, read afresh by each
// transition. display_play_transition_reset_module_state puts their initial values back.
QvScreenRect fade_screen_rect = {32, 0, 255, 240};
QvTextureRect fade_screen_uv = {0, 0, 255, 240};
char fade_screen_path[8] = "B0/L0.";
CVECTOR fade_screen_color = {0, 0, 0, 0};

void display_begin_frame(QvDisplayState* display) {
  // Any value other than the first buffer's goes to the first, so an out-of-range index is
  // corrected by one flip.
  display->buffer_index =
      display->buffer_index == QV_DISPLAY_BUFFER_FIRST ? QV_DISPLAY_BUFFER_SECOND : QV_DISPLAY_BUFFER_FIRST;
  qv::host_begin_frame();
}

void display_present_frame(QvDisplayState* display) {
  qv::host_wait_frame();
  qv::host_present_frame(display->frame_style);
}

void display_set_frame_defaults(QvDisplayState* display, QvRenderState* render) {
  qv::FrameStyle& style = display->frame_style;
  // Resetting the whole style first means fields not named below return to their defaults instead
  // of keeping values from an earlier scene.
  style = qv::FrameStyle{};
  style.keep = 0;
  style.blend = 1;
  style.area_w = 320;
  style.area_h = 240;
  // The centre is half of the 320 by 240 area set above, so the two must change together.
  render->projection.center_x = 160;
  render->projection.center_y = 120;
  render->projection.distance = 200;
  render->projection.fog_near = 11000;
}

void qv_game_display_initialize() {
  QvGraphicsRuntimeGame& g = game_graphics_runtime;
  QvRenderState& rs = g.render_state;
  display_set_frame_defaults(&g.display_state, &rs);
  rs.lighting.back_r = rs.lighting.back_g = rs.lighting.back_b = 60;
  lighting_set_active_color_matrix(QV_GAME_COLOR_DEFAULT);
  rs.lighting.far_r = rs.lighting.far_g = rs.lighting.far_b = 0;
  // The fog distance is held in two places. display_set_frame_defaults fills only the projection's
  // copy, so this one has to be set here.
  rs.fog_near_distance = 11000;
  rs.projection.fog_near = 11000;
  render_initialize();
}

// Only the last digit picks the file, so 13 loads the same picture as 3. The pause test below
// compares the whole value, so 13 does not get the extra wait for release.
void qv_game_display_show_system_screen(QvSystemScreen screen) {
  QvDisplayState& display = game_graphics_runtime.display_state;
  // Mods may pass any number; only one decimal digit names a screen file.
  const char name[4] = {'E', static_cast<char>('0' + (static_cast<std::uint32_t>(screen) % 10)), '.', '\0'};
  std::uint64_t size = 0;
  if (display.asset_load_buffer == nullptr ||
      qv::data_file_read_into(name, display.asset_load_buffer, display.asset_load_capacity, &size) !=
          qv::FileResult::Ok) {
    qv::host_fail("Cannot load system screen.");
  }
  tim_upload_images(display.asset_load_buffer, size);
  // The previous input context is kept so that the screen can be shown from any context and hand
  // it back at the end.
  const qv::InputContext previous = qv::host_set_input_context(qv::InputContext::Menu);
  display_present_system_screen(96);
  // The button that opened the pause may still be held. Without this wait it could count as the
  // press that closes the screen.
  if (screen == QV_SYSTEM_SCREEN_PAUSE) qv::host_wait_buttons_released(0xFFFFFFFFu);
  qv::host_wait_button_press();
  // Waits out the closing press too, so that it is not still held when the previous context
  // returns.
  qv::host_wait_buttons_released(0xFFFFFFFFu);
  qv::host_set_input_context(previous);
}

void qv_game_display_present_system_screen(std::int32_t brightness) {
  qv::DrawFace face{};
  // The factor is 1/128, so 128 gives 1.0 and the 96 used by the system screens gives 0.75.
  // Nothing here clamps larger values.
  const float b = static_cast<float>(brightness) * 0.0078125f;
  // Corners run top left, top right, bottom left, bottom right, and UV must keep the same order.
  // The quad is 256 by 128, with 32 units free on either side and its lower edge at 240.
  static constexpr float SCREEN[4][2] = {{32, 112}, {288, 112}, {32, 240}, {288, 240}};
  static constexpr float UV[4][2] = {{0, 0}, {0.99609375f, 0}, {0, 0.5f}, {0.99609375f, 0.5f}};
  for (int i = 0; i < 4; ++i) {
    qv::FaceVertex& v = face.vertices[i];
    v.screen_x = SCREEN[i][0];
    v.screen_y = SCREEN[i][1];
    v.u = UV[i][0];
    v.v = UV[i][1];
    v.color[0] = v.color[1] = v.color[2] = b;
    v.color[3] = 1.0f;
  }
  face.vertex_count = 4;
  face.enhanced = 1;
  face.material = render_material(960, 256, 0, 501, 1);
  qv::FaceList list{};
  // The span points at the local face and does not copy it, so face must stay alive until the list
  // has been presented.
  list.faces = std::span<const qv::DrawFace>(&face, 1);
  list.style.keep = 1;
  list.style.blend = 1;
  list.style.area_w = 320;
  list.style.area_h = 240;
  qv::host_present_faces(&list);
}

void qv_game_player_restore_vitals_with_color_cycle() {
  // A copy by value, because the flash both starts from these colours and returns to them. Each
  // transition begins with the matrix the previous one ended on, so the chain has no jumps.
  const MATRIX kept = game_graphics_runtime.render_state.lighting.color;
  MATRIX green{}, cyan{}, white{};
  color_matrix_set_rgb(0, 4095, 0, &green);
  color_matrix_set_rgb(0, 4095, 4095, &cyan);
  color_matrix_set_rgb(4095, 4095, 4095, &white);
  lighting_transition_color_matrix(kept, green);
  lighting_transition_color_matrix(green, cyan);
  lighting_transition_color_matrix(cyan, white);
  lighting_transition_color_matrix(white, kept);
  QvPlayerVitals& v = player_state.vitals;
  v.current_hp = v.maximum_hp;
  v.current_mp = v.maximum_mp;
  // Clears just these four bits; any other status flags stay set.
  player_state.status_effect_flags &= ~(QV_PLAYER_STATUS_CURSE | QV_PLAYER_STATUS_DARKNESS | QV_PLAYER_STATUS_POISON | QV_PLAYER_STATUS_SLOWED);
}

// Makes the same switch as display_begin_frame but does not begin a host frame.
void qv_game_display_flip_buffer_index() {
  QvDisplayState& display = game_graphics_runtime.display_state;
  display.buffer_index =
      display.buffer_index == QV_DISPLAY_BUFFER_FIRST ? QV_DISPLAY_BUFFER_SECOND : QV_DISPLAY_BUFFER_FIRST;
}

void qv_game_display_play_transition() {
  QvDisplayState& display = game_graphics_runtime.display_state;
  // Presents one frame without faces, in the current style, before the picture is loaded.
  qv::FaceList empty{};
  empty.style = display.frame_style;
  qv::host_present_faces(&empty);
  std::uint64_t size = 0;
  // A missing buffer or a nonzero load result skips the fade quietly, whereas a system screen
  // reports failure. The return comes before the input context changes, so there is nothing to
  // restore.
  if (display.asset_load_buffer == nullptr ||
      resource_file_load_into(display.asset_load_buffer, display.asset_load_capacity, fade_screen_path, &size)) {
    return;
  }
  tim_upload_images(display.asset_load_buffer, size);
  const qv::InputContext previous = qv::host_set_input_context(qv::InputContext::Scripted);
  // Each transition starts from the table's colour, whatever level the last one reached.
  CVECTOR level = fade_screen_color;
  const qv::FaceMaterial material = render_material(576, 256, 0, 496, 0);
  // At one frame per 60 Hz tick, 18 frames last about 0.3 seconds.
  for (int frame = 0; frame < 18; ++frame) {
    display_begin_frame(&display);
    // Red alone drives the level, and green and blue are set to match. The step comes before
    // drawing, so from a start of 0 the first frame shows 6 and the last 18 * 6 = 108.
    if (level.r != 255) {
      const auto next = static_cast<std::uint8_t>(level.r + 6);
      level.r = level.g = level.b = next;
    }
    sprite_add_ft4(fade_screen_rect, fade_screen_uv, material, level, 4);
    display_present_frame(&display);
  }
  qv::host_set_input_context(previous);
}

void display_play_transition_reset_module_state() {
  qv::restore_initial_value(fade_screen_rect);
  qv::restore_initial_value(fade_screen_uv);
  qv::restore_initial_value(fade_screen_path);
  qv::restore_initial_value(fade_screen_color);
}
