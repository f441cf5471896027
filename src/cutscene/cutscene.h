// src/cutscene/cutscene.h: the intro, ending and title cutscenes: the entry, the controller of one
// cutscene, the intro and title alternation, the shared input poll and the closing picture fade.
#pragma once
#include <cstdint>

#include "src/game/render/render_faces.h"
#include "src/lib/console_types.h"
#include "src/lib/memory_arena.h"

enum Cutscene : std::int32_t { Intro = 0, Ending = 1, Title = 2 };

enum QvOpeningInputAction : std::uint32_t {
  QV_OPENING_INPUT_NONE = 0,
  QV_OPENING_INPUT_ADVANCE = 1,     // start a new game, or leave the intro
  QV_OPENING_INPUT_SKIP = 2,        // leave the title for the title menu's other choice
  QV_OPENING_INPUT_QUICK_LOAD = 3,  // the host granted a quick load
};

constexpr int QV_OPENING_PATH_BYTES = 12;

extern QvOpeningInputAction opening_input_action;
// Used only by the cutscenes; emptied before and after every cutscene.
extern QvMemoryArena cutscene_memory_arena;
constexpr int QV_OPENING_INITIAL_PATH_BYTES = 7;
extern char opening_initial_tim_path[QV_OPENING_INITIAL_PATH_BYTES];  // "B0/L0."
extern QvScreenRect opening_fade_rect;
extern QvTextureRect opening_fade_uv;
extern CVECTOR opening_fade_color;

// Hookable: callers use these names; the trampolines own them.
void cutscene_play(Cutscene cutscene);  // never returns for the ending
void qv_game_cutscene_play(Cutscene cutscene);
void opening_run(Cutscene cutscene);
void qv_game_opening_run(Cutscene cutscene);
// Records a pressed button or a granted quick load in opening_input_action; never clears it.
void opening_poll_input();
void qv_game_opening_poll_input();
// 18 frames of the full-screen picture, grey 6 to 108.
void opening_fade_in();
void qv_game_opening_fade_in();

// Alternates the intro scene and the title scene until a choice or a quick load ends it.
void opening_title_loop(bool from_title);

void opening_helpers_reset_module_state();
void opening_fade_reset_module_state();
void opening_controller_reset_module_state();
