// src/game/game.cpp: the play session and its result.
#include "src/game/game.h"

#include "src/game/display.h"
#include "src/game/frame_pacer.h"
#include "src/game/geometry_render.h"
#include "src/game/render.h"
#include "src/game/render_frame.h"

// For now: a session without a world: the display is set up and a frame of play is drawn from the
// floor's start each world update until the program is quit.
GameResult qv_game_game_play() {
  render_reset_module_state();
  render_frame_reset_module_state();
  geometry_render_reset_module_state();
  frame_pacer_reset_module_state();
  display_initialize();
  const VECTOR camera{3000, -1000, 3000, 0};
  const SVECTOR rotation{0, 0, 0, 0};
  for (;;) render_frame(&camera, &rotation);
}
