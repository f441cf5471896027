// src/game/game.h: the play session and its result.
#pragma once
#include <cstdint>

enum GameResult : std::int32_t {
  Running = 0,
  ReturnToIntro = 1,
  Completed = 2,
  ReturnToTitle = 3,
};

GameResult game_play();  // trampoline
GameResult qv_game_game_play();
