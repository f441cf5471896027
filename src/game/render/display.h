// src/game/render/display.h: game frames begun and presented, the display set-up and the system screens.
#pragma once
#include <cstdint>

#include "src/game/render/render.h"
#include "src/game/render/render_faces.h"

enum QvSystemScreen : std::int32_t {
  QV_SYSTEM_SCREEN_CD_SEARCH_FAILED = 0,
  QV_SYSTEM_SCREEN_CD_READ_FAILED = 1,
  QV_SYSTEM_SCREEN_NO_MEMORY_CARD = 2,
  QV_SYSTEM_SCREEN_PAUSE = 3,
};

// Flips the buffer index, then begins a host frame.
void display_begin_frame(QvDisplayState* display);
// Waits for the next 60 Hz tick, then presents the collected faces with the display's style.
void display_present_frame(QvDisplayState* display);

// The frame both play and the cutscenes start from: 320 by 240 cleared to black with blend 1, the
// projection centred at distance 200 with depth cue from 11000.
void display_set_frame_defaults(QvDisplayState* display, QvRenderState* render);
void display_initialize();  // trampoline
void qv_game_display_initialize();
void display_show_system_screen(QvSystemScreen screen);  // trampoline
void qv_game_display_show_system_screen(QvSystemScreen screen);
void display_present_system_screen(std::int32_t brightness);  // trampoline; 128 = full
void qv_game_display_present_system_screen(std::int32_t brightness);
// Switches the frame builder's buffer index between 0 and 1.
void display_flip_buffer_index();  // trampoline
void qv_game_display_flip_buffer_index();
// The picture that follows a completed game, faded in.
extern QvScreenRect fade_screen_rect;
extern QvTextureRect fade_screen_uv;
extern char fade_screen_path[8];
extern CVECTOR fade_screen_color;  // the level the fade starts from
void display_play_transition();  // trampoline
void qv_game_display_play_transition();
void display_play_transition_reset_module_state();
// Plays the colour flash, then restores the player's hit and magic points and clears curse,
// darkness, poison and slowness.
void player_restore_vitals_with_color_cycle();  // trampoline
void qv_game_player_restore_vitals_with_color_cycle();
