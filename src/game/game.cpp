// src/game/game.cpp: the play session and its result.
#include "src/game/game.h"

#include "port/platform/clock.h"

// For now: waits frame after frame until the program is quit.
GameResult qv_game_game_play() {
  for (;;) qv::host_wait_frame();
}
