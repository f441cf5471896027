// port/platform/input/pad_word.h: the console's pad word from the held actions, per input context.
#pragma once
#include <cstdint>

#include "port/platform/host/host.h"
#include "port/platform/input/input_context.h"

namespace qv {
// The console's pad bits.
constexpr std::uint16_t PAD_LOOK_UP = 0x0001;
constexpr std::uint16_t PAD_LOOK_DOWN = 0x0002;
constexpr std::uint16_t PAD_STRAFE_LEFT = 0x0004;
constexpr std::uint16_t PAD_STRAFE_RIGHT = 0x0008;
constexpr std::uint16_t PAD_ATTACK = 0x0010;
constexpr std::uint16_t PAD_CONFIRM = 0x0020;
constexpr std::uint16_t PAD_BACK = 0x0040;
constexpr std::uint16_t PAD_MAGIC = 0x0080;
constexpr std::uint16_t PAD_MENU = 0x0100;
constexpr std::uint16_t PAD_PAUSE = 0x0800;
constexpr std::uint16_t PAD_FORWARD = 0x1000;
constexpr std::uint16_t PAD_TURN_RIGHT = 0x2000;
constexpr std::uint16_t PAD_BACKWARD = 0x4000;
constexpr std::uint16_t PAD_TURN_LEFT = 0x8000;

// The menu item a menu row previews; kind -1 is none.
struct MenuPreview {
  std::int32_t kind;
  std::int32_t value;
};
extern MenuPreview menu_preview_building;
extern MenuPreview menu_preview_shown;
extern GameScreen game_screen;

// The pad word of held actions in a context (no pointer, automation or co-op bits).
std::uint16_t pad_bits_for_actions(std::uint32_t held, InputContext context);

std::uint16_t host_read_buttons();     // pumps events first
std::uint32_t host_actions_held();     // without the mods' overrides
bool host_action_held(Action action);  // pumps events first; with the overrides
void host_set_action_overrides(ActionOverrides overrides);
std::uint32_t host_action_overrides_blocked();
void host_press_actions(std::uint32_t actions);  // held and newly pressed at the next read only
void host_set_look_lead(bool on);
InputContext host_set_input_context(InputContext context);  // returns the previous one
InputContext host_input_context();
QuickRequest host_take_quick_request();
bool host_opening_quick_load();
void host_between_updates();
bool host_allows_power_off();
std::uint32_t host_wait_buttons_released(std::uint32_t buttons);  // returns the last word read
std::uint32_t host_wait_button_press();
GameScreen host_set_screen(GameScreen screen);  // returns the previous one
GameScreen host_screen();
void host_menu_preview_item(std::uint8_t kind, std::int32_t value);
MenuPreview host_menu_preview();

// Makes the next read take its scripted test switches from the environment again.
void pad_word_reset_switches();
}  // namespace qv
