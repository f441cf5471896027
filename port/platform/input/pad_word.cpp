// port/platform/input/pad_word.cpp: the console's pad word from the held actions, per input context.
#include "port/platform/input/pad_word.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <SDL3/SDL.h>

#include "port/ext/coop/coop.h"
#include "port/ext/extensions.h"
#include "port/ext/mods/mods.h"
#include "port/ext/title/title.h"
#include "port/platform/agent/agent.h"
#include "port/platform/input/analog_look.h"
#include "port/platform/host/clock.h"
#include "port/platform/host/event_pump.h"
#include "port/platform/files/language.h"
#include "port/platform/languages/languages.h"
#include "port/platform/input/menu_pointer.h"
#include "port/platform/saves/save_storage.h"
#include "port/platform/input/touch.h"
#include "src/game/session/world_update.h"

namespace qv {
// Builds the 16-bit pad word the game reads. host_read_buttons polls the host, merges devices,
// touch, overrides and the test script into action bits, and has pad_bits_for_actions translate
// them for the current input context. Quick save and load have no pad bit; they are noted in the
// host record until host_take_quick_request or host_opening_quick_load picks them up.
// host_set_input_context changes the context and settles mouse capture, left stick and leftover
// look movement. The two wait functions keep reading the word, one tick at a time, until it meets
// their condition.
MenuPreview menu_preview_building = {-1, 0};
MenuPreview menu_preview_shown = {-1, 0};
GameScreen game_screen = GameScreen::World;

namespace {
struct TestStep {
  std::int32_t start, count;
  Action action;
};

// The scripted test switches, read at the first use.
struct Switches {
  bool read = false;
  std::vector<TestStep> steps;  // QV_TEST_INPUT
  // Stays -1 until QV_TEST_INPUT has been parsed, then counts the polls that the steps' start
  // numbers refer to.
  std::int32_t polls = -1;
  std::string quick;        // QV_TEST_QUICK, "s@N" or "l@N"
  std::string language;     // QV_TEST_LANGUAGE, "en@N"
  bool title_load = false;  // QV_TEST_TITLE_LOAD pending
  std::uint64_t quick_calls = 0, language_calls = 0;
};
Switches s_switches;
std::uint8_t s_quick_card[SAVE_CARD_BYTES];

const struct {
  const char* name;
  Action action;
} s_test_names[] = {
    {"up", Action::Forward},          {"down", Action::Backward},   {"left", Action::TurnLeft},
    {"right", Action::TurnRight},     {"confirm", Action::Confirm}, {"back", Action::Back},
    {"inventory", Action::Inventory}, {"run", Action::Run},         {"map", Action::FullMap},
};

// An unset variable becomes an empty text, because a std::string must not be built from null.
std::string env_text(const char* name) {
  const char* value = std::getenv(name);
  return value != nullptr ? value : "";
}

// Entries have the form start:name:count, separated by commas. Malformed entries and unknown names
// are skipped. The scan width of 15 leaves room for the terminator in `name`.
void parse_test_input(const std::string& text, std::vector<TestStep>& steps) {
  std::size_t begin = 0;
  while (begin <= text.size()) {
    std::size_t end = text.find(',', begin);
    if (end == std::string::npos) end = text.size();
    const std::string entry = text.substr(begin, end - begin);
    int start = 0, count = 0;
    char name[16] = {};
    if (std::sscanf(entry.c_str(), "%d:%15[a-z]:%d", &start, name, &count) == 3) {
      for (const auto& known : s_test_names) {
        if (std::strcmp(name, known.name) == 0) steps.push_back({start, count, known.action});
      }
    }
    begin = end + 1;
  }
}

// Reads the environment once, at first use; QV_TEST_INPUT is left to scripted_test_input, which
// keeps its own mark in `polls`.
Switches& switches() {
  if (!s_switches.read) {
    s_switches.read = true;
    s_switches.quick = env_text("QV_TEST_QUICK");
    s_switches.language = env_text("QV_TEST_LANGUAGE");
    s_switches.title_load = std::getenv("QV_TEST_TITLE_LOAD") != nullptr;
  }
  return s_switches;
}

// True when this call is the one numbered after the at sign of a "...@N" switch.
bool counted_call_due(const std::string& value, std::uint64_t& calls) {
  const std::size_t at = value.find('@');
  if (at == std::string::npos) return false;
  // Calls are counted only when the switch has an at sign. "s@3" is due on the third call and not
  // on the fourth, as the count moves on. Without digits the number is 0, which the count has
  // already passed.
  ++calls;
  return calls == std::strtoull(value.c_str() + at + 1, nullptr, 10);
}

void scripted_test_input() {
  Switches& state = switches();
  if (state.polls < 0) {
    state.polls = 0;
    parse_test_input(env_text("QV_TEST_INPUT"), state.steps);
  }
  std::uint32_t held = 0;
  for (const TestStep& step : state.steps) {
    // "10:up:3" holds Forward on polls 10, 11 and 12, where the difference is 0, 1 and 2.
    // Comparing the difference avoids forming start + count, which a huge count could overflow.
    if (step.start <= state.polls && state.polls - step.start < step.count) {
      held |= action_bit(step.action);
    }
  }
  host.test_held = held;
  ++state.polls;
}

// The left stick's directions under the new context: released when the stick module owns it.
void release_left_stick_by_context() {
  if (host.gamepad == nullptr || !host.focused) return;
  for (std::uint8_t axis = SDL_GAMEPAD_AXIS_LEFTX; axis <= SDL_GAMEPAD_AXIS_LEFTY; ++axis) {
    // A direction that does not count reads as 0, which lies inside the threshold, so both of its
    // sides are let go through input_button and get normal release edges.
    const std::int16_t value =
        stick_direction_counts(axis)
            ? SDL_GetGamepadAxis(host.gamepad, static_cast<SDL_GamepadAxis>(axis))
            : 0;
    const std::uint32_t negative = GAMEPAD_AXIS_CODE + 2u * axis;
    input_button(&host.input, {InputDevice::Gamepad, negative}, value < -STICK_THRESHOLD);
    input_button(&host.input, {InputDevice::Gamepad, negative + 1}, value > STICK_THRESHOLD);
  }
}
}  // namespace

// Several actions may share a bit, as Interact and Confirm do. In a menu, Inventory and
// PauseOrBack turn into PAD_BACK, so the keys that open a menu also back out of it. Run,
// QuickSave, QuickLoad, CompareLanguage and FullMap have no entry and add nothing.
std::uint16_t pad_bits_for_actions(std::uint32_t held, InputContext context) {
  const bool menu = context == InputContext::Menu;
  const struct {
    Action action;
    std::uint16_t bit;
  } table[] = {
      {Action::Forward, PAD_FORWARD},
      {Action::Backward, PAD_BACKWARD},
      {Action::TurnLeft, PAD_TURN_LEFT},
      {Action::TurnRight, PAD_TURN_RIGHT},
      {Action::StrafeLeft, PAD_STRAFE_LEFT},
      {Action::StrafeRight, PAD_STRAFE_RIGHT},
      {Action::LookUp, PAD_LOOK_UP},
      {Action::LookDown, PAD_LOOK_DOWN},
      {Action::Attack, PAD_ATTACK},
      {Action::Magic, PAD_MAGIC},
      {Action::Interact, PAD_CONFIRM},
      {Action::Confirm, PAD_CONFIRM},
      {Action::Back, PAD_BACK},
      {Action::Pause, PAD_PAUSE},
      {Action::Inventory, menu ? PAD_BACK : PAD_MENU},
      {Action::PauseOrBack, menu ? PAD_BACK : PAD_PAUSE},
  };
  std::uint16_t word = 0;
  for (const auto& entry : table) {
    if ((held & action_bit(entry.action)) != 0) word |= entry.bit;
  }
  return word;
}

// Each call uses up the presses gathered since the last one, so a second call right after it does
// not see them again. host_poll has to come before the touch and input state are read, or new
// events would wait for the next read.
std::uint16_t host_read_buttons() {
  fuzz_frame_reached();
  host_poll();
  const TouchActions touch = host_touch_take_actions();
  scripted_test_input();

  const std::uint32_t force = host.overrides.force;
  const std::uint32_t block = host.overrides.block;
  // A forced action counts as pressed only on the read where its bit first appears: forced for
  // three reads, it is held on all three but pressed on the first. `block` filters the devices and
  // touch, not forced or one-time presses.
  const std::uint32_t pressed = ((touch.pressed | host.input.pressed) & ~block) |
                                (force & ~host.previous_force) | host.pressed_once;
  // A key or button pressed and let go again since the last read is held for this read, so a tap
  // shorter than the time between two reads still counts, once (the touch controls' taps alike).
  const std::uint32_t input_held = host.input.held | host.input.pressed;
  // Force and the one-time presses are added after the block mask, so they win when an action is
  // both blocked and forced.
  const std::uint32_t held =
      ((touch.held | input_held | host.test_held) & ~block) | force | host.pressed_once;
  host.previous_force = force;
  host.pressed_once = 0;
  // Cleared only now, since input_held above needs the presses. input_take is not used here
  // because it would also throw away the mouse motion.
  host.input.pressed = host.input.released = 0;

  const std::uint32_t quick_bits = action_bit(Action::QuickSave) | action_bit(Action::QuickLoad);
  // Added to the pending requests, so a press survives until host_take_quick_request runs.
  if (host.context == InputContext::Gameplay) host.quick_requests |= pressed & quick_bits;
  if ((host.context == InputContext::Opening || title_is_open()) &&
      (pressed & action_bit(Action::QuickLoad)) != 0) {
    host.title_quick_load = true;
  }

  std::uint32_t word = pad_bits_for_actions(held, host.context);
  if (host.context == InputContext::Menu) word |= host_menu_pointer_buttons();
  word |= agent_buttons();
  word |= fuzz_buttons();
  word &= 0xFFFF;
  // Checked on the finished word, so turn bits from the agent or the fuzzer count as button turns
  // as well.
  if (host.context == InputContext::Gameplay && (word & (PAD_TURN_LEFT | PAD_TURN_RIGHT)) != 0) {
    host_turned_with(TurnInput::Buttons);
  }
  if (host.context == InputContext::Menu && coop_backs_out_of_menu()) {
    // Replaces the whole word with PAD_BACK on every second read and 0 in between, so the game
    // sees separate presses and not one long hold.
    host.back_toggle = !host.back_toggle;
    word = host.back_toggle ? PAD_BACK : 0;
  }
  return static_cast<std::uint16_t>(word);
}

// Neither polls nor applies the overrides; host_action_held does both.
std::uint32_t host_actions_held() {
  return host.input.held | host_touch_held_actions() | host.test_held;
}

bool host_action_held(Action action) {
  host_poll();
  const std::uint32_t held =
      ((host.input.held | host_touch_held_actions() | host.test_held) & ~host.overrides.block) |
      host.overrides.force;
  return (held & action_bit(action)) != 0;
}

void host_set_action_overrides(ActionOverrides overrides) { host.overrides = overrides; }
std::uint32_t host_action_overrides_blocked() { return host.overrides.block; }
// Kept until the next host_read_buttons, which treats these actions as pressed and held for that
// one read.
void host_press_actions(std::uint32_t actions) { host.pressed_once |= actions; }
void host_set_look_lead(bool on) { host.look_lead = on; }

InputContext host_set_input_context(InputContext context) {
  mouse_capture_check();
  const InputContext previous = host.context;
  // Remembers whether the mouse was captured, before the code below may release it, so the next
  // return to Gameplay can take it back.
  if (previous == InputContext::Gameplay && context != InputContext::Gameplay) {
    host.restore_capture = host.mouse_captured;
  }
  // Passing through Opening forgets that, so play started from there does not capture the mouse by
  // itself.
  if (context == InputContext::Opening) host.restore_capture = false;
  // Has to be stored before release_left_stick_by_context, which judges the stick under the new
  // context.
  host.context = context;
  if (previous == InputContext::Menu && context != InputContext::Menu) host_menu_pointer_gone();
  release_left_stick_by_context();
  // Movement made in the old context must not turn the view in the new one.
  host.input.motion[0] = host.input.motion[1] = 0.0;
  host.look_carry[0] = host.look_carry[1] = 0.0;
  // Scripted is left out on purpose of the result: a captured mouse stays captured through such a
  // scene.
  if (context == InputContext::Opening || context == InputContext::Menu) {
    host_set_relative_mouse(false);
  }
  if (context == InputContext::Gameplay && previous != InputContext::Gameplay) {
    // The tests run left to right, so capture is requested only with focus, when it was
    // remembered, and when the mouse is not already relative, as it can be after a Scripted scene.
    if (host.focused && host.restore_capture && !host_relative_mouse() &&
        !host_set_relative_mouse(true)) {
      std::fprintf(stderr, "Cannot restore mouse capture: %s\n", SDL_GetError());
    }
    host.restore_capture = false;
  }
  mouse_capture_check();
  return previous;
}

InputContext host_input_context() { return host.context; }

// The fuzzer comes first, then QV_TEST_QUICK, then real presses. An early return leaves the
// pending presses for a later call. A due language switch returns nothing itself and lets the call
// go on.
QuickRequest host_take_quick_request() {
  const std::uint8_t fuzz = fuzz_quick_request();
  if (fuzz == 1) return QuickRequest::Save;
  if (fuzz == 2) return QuickRequest::Load;
  Switches& state = switches();
  if (counted_call_due(state.quick, state.quick_calls)) {
    return state.quick[0] == 's' ? QuickRequest::Save : QuickRequest::Load;
  }
  if (counted_call_due(state.language, state.language_calls)) {
    char code[3] = {};
    Language language;
    if (std::sscanf(state.language.c_str(), "%2[a-z]", code) == 1 &&
        language_parse(code, language)) {
      language_request(language);
    }
  }
  const std::uint32_t requests = host.quick_requests;
  host.quick_requests = 0;
  // When both are pending Load wins, and the save is dropped because the mask is already cleared.
  if ((requests & action_bit(Action::QuickLoad)) != 0) return QuickRequest::Load;
  if ((requests & action_bit(Action::QuickSave)) != 0) return QuickRequest::Save;
  return QuickRequest::None;
}

bool host_opening_quick_load() {
  Switches& state = switches();
  const bool test_request = state.title_load;
  state.title_load = false;
  // In classic mode the request is dropped, not kept for later, since the flag is overwritten with
  // the result.
  const bool request = (host.title_quick_load || test_request) && !classic_mode;
  host.title_quick_load = request;
  if (!request) return false;
  host.title_quick_load = false;
  const int result = save_card_read(SaveCard::Quick, s_quick_card);
  if (result == SAVE_DONE) {
    // Assigned, not OR-ed, so Load is the only request left pending. The card read above only
    // decides whether to ask for the load; the loading itself follows from this request.
    host.quick_requests = action_bit(Action::QuickLoad);
    return true;
  }
  host_show_message(result == SAVE_MISSING || result == SAVE_NOT_OPEN ? "No quick save to load"
                    : result == SAVE_REFUSED ? "The quick save is damaged and cannot be loaded"
                                             : "The quick save cannot be read");
  return false;
}

void host_between_updates() {
  host_enemy_turn_between_updates();
  title_between_updates();
  coop_between_updates();
  agent_between_updates();
  ext::mods_between_updates();
  fuzz_between_updates();
}

bool host_allows_power_off() { return fuzz_allows_power_off(); }

// Returns the last word read, in which none of `buttons` is set, though others may be. The world
// update and the one-tick wait keep the game going between reads.
std::uint32_t host_wait_buttons_released(std::uint32_t buttons) {
  std::uint32_t word = host_read_buttons();
  while ((word & buttons) != 0) {
    game_world_update_while_held();
    host_wait_until_tick(host_clock_tick() + 1);
    word = host_read_buttons();
  }
  return word;
}

// Any bit ends the wait, so a button that is already down returns at once; to get a fresh press,
// wait for the release first.
std::uint32_t host_wait_button_press() {
  std::uint32_t word = host_read_buttons();
  while (word == 0) {
    game_world_update_while_held();
    host_wait_until_tick(host_clock_tick() + 1);
    word = host_read_buttons();
  }
  return word;
}

GameScreen host_set_screen(GameScreen screen) {
  const GameScreen previous = game_screen;
  game_screen = screen;
  return previous;
}
GameScreen host_screen() { return game_screen; }

// Writes the copy being built while host_menu_preview reads the shown one, so the value is not
// returned at once.
void host_menu_preview_item(std::uint8_t kind, std::int32_t value) {
  menu_preview_building = {kind, value};
}
MenuPreview host_menu_preview() { return menu_preview_shown; }

// The next use reads the environment again, and the poll and call counts start over.
void pad_word_reset_switches() { s_switches = Switches{}; }

const char* input_context_name(InputContext context) {
  switch (context) {
    case InputContext::Opening:
      return "opening";
    case InputContext::Gameplay:
      return "gameplay";
    case InputContext::Menu:
      return "menu";
    case InputContext::Scripted:
      return "scripted";
  }
  // A value outside the enum is named like Opening.
  return "opening";
}
}  // namespace qv
