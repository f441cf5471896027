// src/game/session/game.h: the play session, its main loop and its result.
#pragma once
#include <cstdint>

enum GameResult : std::int32_t {
  Running = 0,
  ReturnToIntro = 1,
  Completed = 2,
  ReturnToTitle = 3,
};

// Who spawned an effect.
enum class QvEffectSource : std::uint8_t {
  Other = 0,
  Actor = 1,
  Player = 2,
};

extern GameResult game_result;  // 0 during play
extern bool world_in_play;      // true while a session's main loop runs
extern QvEffectSource effect_spawn_source;

void game_reset_module_state();
GameResult game_play();  // trampoline
GameResult qv_game_game_play();
void game_main_loop();  // trampoline
void qv_game_game_main_loop();
void game_shutdown();  // trampoline
void qv_game_game_shutdown();
// Lets go of what a session cut short inside its loop still holds, as game_play does after the loop,
// so that the next game_play starts as after a finished session.
void game_session_abandon();
