// generated/trampolines_menu_play_panels.cpp: trampolines of the panels drawn over play.
#include "generated/hook_trampoline.h"
#include "src/game/menus/menu_play_panels.h"

// Covers the pickup and message panels shown during play. The message box input row takes the
// current input first and the previous one second; both are plain 32-bit values, so a swap would
// compile.
QV_TRAMPOLINE(void, menu_draw_pickup_feed, (), ())
QV_TRAMPOLINE(void, menu_draw_message_reading, (), ())
QV_TRAMPOLINE(void, menu_message_box_input, (std::uint32_t input, std::uint32_t previous), (input, previous))
QV_TRAMPOLINE(void, menu_draw_pickup_preview, (QvObjectId item), (item))
