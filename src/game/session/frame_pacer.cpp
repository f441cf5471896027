// src/game/session/frame_pacer.cpp: paces play to one world update every few host ticks.
#include "src/game/session/frame_pacer.h"

#include "port/ext/extensions.h"
#include "port/platform/host/clock.h"
#include "src/lib/restore_initial_value.h"

std::uint64_t frame_pacer_mark = 0;

void qv_game_frame_pacer_wait() {
  qv::host_wait_until_tick(frame_pacer_mark + qv::world_update_vblanks);
  frame_pacer_mark = qv::host_clock_tick();
}

void frame_pacer_reset_module_state() { qv::restore_initial_value(frame_pacer_mark); }
