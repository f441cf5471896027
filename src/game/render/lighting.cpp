// src/game/render/lighting.cpp: the game's colour presets and the colour matrix of the render state.
#include "src/game/render/lighting.h"

#include "port/platform/input/pad_word.h"
#include "src/game/render/render_frame.h"

// Sets the colour matrix that the render state lights with, either by copying a preset from this
// table or by blending between two matrices. The weapon effects and the tint blend from the
// current matrix towards a preset, so each further call moves it closer unless the matrix is set
// anew in between. The transition runs the same blend over several frames and renders each one
// itself.
MATRIX color_matrix_table[QV_GAME_COLOR_COUNT] = {
    {{{2000, 700, 4000}, {2000, 700, 4000}, {2000, 700, 4000}}, {0, 0, 0}},
    {{{3000, 1000, 4000}, {200, 70, 400}, {200, 70, 400}}, {0, 0, 0}},
    {{{1000, 350, 2000}, {1000, 350, 2000}, {3000, 1000, 4000}}, {0, 0, 0}},
    {{{4095, 4095, 4095}, {4095, 4095, 4095}, {4095, 4095, 4095}}, {0, 0, 0}},
    {{{0, 0, 0}, {0, 0, 0}, {0, 0, 0}}, {0, 0, 0}},
    {{{0, 0, 0}, {4095, 4095, 4095}, {0, 0, 0}}, {0, 0, 0}},
    {{{0, 0, 0}, {0, 0, 0}, {4095, 4095, 4095}}, {0, 0, 0}},
};

void qv_game_lighting_set_active_color_matrix(QvGameColorPreset preset) {
  // Mods may pass any number; an unknown preset changes nothing.
  if (preset >= QV_GAME_COLOR_COUNT) return;
  MATRIX& color = game_graphics_runtime.render_state.lighting.color;
  // Only the nine colour elements are copied; the render state's translation stays as it was.
  for (int r = 0; r < 3; ++r)
    for (int c = 0; c < 3; ++c) color.m[r][c] = color_matrix_table[preset].m[r][c];
}

void lighting_set_color_matrix(QvRenderState* state, const MATRIX& a, const MATRIX& b, int t) {
  for (int r = 0; r < 3; ++r) {
    for (int c = 0; c < 3; ++c) {
      const int from = a.m[r][c], to = b.m[r][c];
      // The console's 32-bit product, wrapped explicitly: a weight from a mod or a save may be large.
      const auto product = static_cast<std::int32_t>(
          static_cast<std::uint32_t>(static_cast<std::int64_t>(to - from) * static_cast<std::int64_t>(t)));
      // The shift rounds down, also below zero: from 2000 to 0 at t 2500 the product is -5000000,
      // the step -1221 and the result 779. A t of 0 gives a exactly and 4096 gives b.
      state->lighting.color.m[r][c] = static_cast<std::int16_t>(from + (product >> 12));
    }
  }
}

void qv_game_lighting_apply_shadow_blade_environment() {
  QvRenderState& r = game_graphics_runtime.render_state;
  const MATRIX current = r.lighting.color;
  lighting_set_color_matrix(&r, current, color_matrix_table[QV_GAME_COLOR_BLACK], 2500);
  // Starts from the stored distance, not the projection's, so repeated calls do not halve it
  // again; 1001 gives 501.
  r.projection.fog_near = r.fog_near_distance - (r.fog_near_distance >> 1);
}

void qv_game_lighting_apply_illusion_staff_effect() {
  QvRenderState& r = game_graphics_runtime.render_state;
  const MATRIX current = r.lighting.color;
  // 3072 is three quarters of the way: from 2000, a red element falls to 500 and a green one rises
  // to 3571.
  lighting_set_color_matrix(&r, current, color_matrix_table[QV_GAME_COLOR_GREEN], 3072);
}

void qv_game_lighting_apply_blue_tint() {
  QvRenderState& r = game_graphics_runtime.render_state;
  const MATRIX current = r.lighting.color;
  lighting_set_color_matrix(&r, current, color_matrix_table[QV_GAME_COLOR_BLUE], 3072);
}

void lighting_transition_color_matrix(const MATRIX& from, const MATRIX& to) {
  // Copies: either argument may be the render state's own matrix.
  const MATRIX a = from, b = to;
  const qv::InputContext previous = qv::host_set_input_context(qv::InputContext::Scripted);
  // The last step is 4096, so the render state is left holding exactly the target matrix.
  for (int t = 0; t <= 4096; t += 1024) {
    lighting_set_color_matrix(&game_graphics_runtime.render_state, a, b, t);
    render_frame(nullptr, nullptr);
  }
  qv::host_set_input_context(previous);
}

void color_matrix_set_rgb(std::int16_t red, std::int16_t green, std::int16_t blue, MATRIX* matrix) {
  const std::int16_t rows[3] = {red, green, blue};
  for (int r = 0; r < 3; ++r)
    for (int c = 0; c < 3; ++c) matrix->m[r][c] = rows[r];
}

