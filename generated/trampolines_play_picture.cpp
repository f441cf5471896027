// generated/trampolines_play_picture.cpp: trampolines of the play pictures' hookable functions.
#include "generated/hook_trampoline.h"
#include "src/game/render/play_picture.h"

QV_TRAMPOLINE(void, talk_show_dialogue_page,
              (std::int32_t floor, std::uint8_t stage, QvCharacterId character_id, std::uint8_t page),
              (floor, stage, character_id, page))
QV_TRAMPOLINE(void, menu_play_input_sound, (QvMenuSoundCue cue), (cue))
