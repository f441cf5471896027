// src/game/play_picture.cpp: full-screen pictures shown from play until a press, and the dialogue
// pages of the talking characters.
#include "src/game/play_picture.h"

#include "src/lib/restore_initial_value.h"

char talk_image_path_template[QV_TALK_IMAGE_PATH_BYTES] = "TALK/C00/T00000.TIM";

// For now: no picture is loaded or shown; the call returns at once, as for a missing file.
void screen_show_image_until_input(const char*) {}

// For now: names the page and shows it; the mods are not told of it yet.
void qv_game_talk_show_dialogue_page(std::int32_t floor, std::int32_t stage, std::int32_t character_id,
                                     std::int32_t page) {
  // A floor without a single digit (a mod floor) has no dialogue pages.
  if (floor < 0 || floor > 9) return;
  char* p = talk_image_path_template;
  p[6] = static_cast<char>('0' + character_id / 10);
  p[7] = static_cast<char>('0' + character_id % 10);
  p[10] = static_cast<char>('0' + floor);
  p[11] = static_cast<char>('0' + stage);
  p[12] = p[6];
  p[13] = p[7];
  p[14] = static_cast<char>('0' + page);
  screen_show_image_until_input(talk_image_path_template);
}

void play_picture_reset_module_state() { qv::restore_initial_value(talk_image_path_template); }
