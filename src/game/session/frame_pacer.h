// src/game/session/frame_pacer.h: paces play to one world update every few host ticks.
#pragma once
#include <cstdint>

// The host tick of the last pacer mark.
extern std::uint64_t frame_pacer_mark;

// Waits until the last mark plus the ticks of one world update, then marks the current tick.
void frame_pacer_wait();  // trampoline
void qv_game_frame_pacer_wait();
void frame_pacer_reset_module_state();
