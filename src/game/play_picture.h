// src/game/play_picture.h: full-screen pictures shown from play until a press, and the dialogue
// pages of the talking characters.
#pragma once
#include <cstdint>

constexpr int QV_TALK_IMAGE_PATH_BYTES = 20;

// "TALK/C" + character + "/T" + floor + stage + character + page + ".TIM"; digits stay as last written.
extern char talk_image_path_template[QV_TALK_IMAGE_PATH_BYTES];

// Shows the picture file (relative to the game's data) until a button press.
void screen_show_image_until_input(const char* path);
void talk_show_dialogue_page(std::int32_t floor, std::int32_t stage, std::int32_t character_id,
                             std::int32_t page);  // trampoline
void qv_game_talk_show_dialogue_page(std::int32_t floor, std::int32_t stage, std::int32_t character_id,
                                     std::int32_t page);
void play_picture_reset_module_state();
