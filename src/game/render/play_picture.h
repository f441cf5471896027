// src/game/render/play_picture.h: full-screen pictures shown from play until a press, the dialogue pages
// of the talking characters, and the short sounds of the game's menus.
#pragma once
#include <cstdint>

#include "src/game/map/map_event_pool.h"

constexpr int QV_TALK_IMAGE_PATH_BYTES = 20;

// "TALK/C" + character + "/T" + floor + stage + character + page + ".TIM"; digits stay as last written.
extern char talk_image_path_template[QV_TALK_IMAGE_PATH_BYTES];

enum QvMenuSoundCue : std::int32_t {
  MENU_SOUND_CURSOR = 0,
  MENU_SOUND_CONFIRM = 1,
  MENU_SOUND_CANCEL_OR_ERROR = 2,  // also any other value
};

// Shows the picture file (relative to the game's data) until a button press: faded in, the other
// language's version while the compare control is held, and every button up once before a press
// counts. A file that cannot be loaded is skipped.
void screen_show_image_until_input(const char* path);
void talk_show_dialogue_page(std::int32_t floor, std::uint8_t stage, QvCharacterId character_id,
                             std::uint8_t page);  // trampoline
void qv_game_talk_show_dialogue_page(std::int32_t floor, std::uint8_t stage, QvCharacterId character_id,
                                     std::uint8_t page);
// Plays the cue's note from the floor's bank for one frame.
void menu_play_input_sound(QvMenuSoundCue cue);  // trampoline
void qv_game_menu_play_input_sound(QvMenuSoundCue cue);
void play_picture_reset_module_state();
