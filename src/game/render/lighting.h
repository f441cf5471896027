// src/game/render/lighting.h: the game's colour presets and the colour matrix of the render state.
#pragma once
#include <cstdint>

#include "src/game/render/render.h"
#include "src/lib/console_types.h"

enum QvGameColorPreset : std::int32_t {
  QV_GAME_COLOR_DEFAULT = 0,
  QV_GAME_COLOR_DAMAGE = 1,
  QV_GAME_COLOR_DEFENSE_EFFECT = 2,
  QV_GAME_COLOR_WHITE = 3,
  QV_GAME_COLOR_BLACK = 4,
  QV_GAME_COLOR_GREEN = 5,
  QV_GAME_COLOR_BLUE = 6,
  QV_GAME_COLOR_COUNT = 7,
};

// Rows are the red, green and blue outputs, columns the three lights; translations zero.
extern MATRIX color_matrix_table[QV_GAME_COLOR_COUNT];

void lighting_set_active_color_matrix(QvGameColorPreset preset);  // trampoline
void qv_game_lighting_set_active_color_matrix(QvGameColorPreset preset);
// The render state's colour matrix := a + ((b - a) * t >> 12), element by element.
void lighting_set_color_matrix(QvRenderState* state, const MATRIX& a, const MATRIX& b, int t);
// The Shadow Blade's dark picture and near fog, and the Illusion Staff's green, for one frame.
void lighting_apply_shadow_blade_environment();  // trampoline
void qv_game_lighting_apply_shadow_blade_environment();
void lighting_apply_illusion_staff_effect();  // trampoline
void qv_game_lighting_apply_illusion_staff_effect();
// No game code tints the picture blue; mods may.
void lighting_apply_blue_tint();  // trampoline
void qv_game_lighting_apply_blue_tint();
// Blends the render state's colour matrix from one matrix to the other over five rendered frames
// (levels 0, 1024, 2048, 3072, 4096), the view held and the input scripted meanwhile.
void lighting_transition_color_matrix(const MATRIX& from, const MATRIX& to);
// Row 1 := red three times, row 2 := green, row 3 := blue.
void color_matrix_set_rgb(std::int16_t red, std::int16_t green, std::int16_t blue, MATRIX* matrix);
