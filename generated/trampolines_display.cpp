// generated/trampolines_display.cpp: trampolines of the display module's hookable functions.
#include "generated/hook_trampoline.h"
#include "src/game/render/display.h"

// Covers display setup, system screens, buffer flipping and transitions. The player's vitals
// restore is listed here too, since its colour cycle belongs with the display functions, and most
// rows take no arguments and so act on shared state.
QV_TRAMPOLINE(void, display_initialize, (), ())
QV_TRAMPOLINE(void, display_show_system_screen, (QvSystemScreen screen), (screen))
QV_TRAMPOLINE(void, display_present_system_screen, (std::int32_t brightness), (brightness))
QV_TRAMPOLINE(void, player_restore_vitals_with_color_cycle, (), ())
QV_TRAMPOLINE(void, display_flip_buffer_index, (), ())
QV_TRAMPOLINE(void, display_play_transition, (), ())
