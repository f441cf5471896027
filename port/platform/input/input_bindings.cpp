// port/platform/input/input_bindings.cpp: controls bound to the game's 21 input actions, and their state.
#include "port/platform/input/input_bindings.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include <SDL3/SDL.h>

#include "port/platform/host/host.h"

namespace qv {
// Maps physical controls to game actions and keeps the state of those actions. Device events
// arrive through input_button, input_motion and input_disconnect, which mark bindings as held or
// add up mouse movement. recompute_held then folds the bindings into one bit per action and
// collects press and release edges, which pile up until input_take hands them out and clears them.
// input_bind keeps one entry per control, while an action may have several controls.
const FaceButton japanese_face_buttons[4] = {
    {SDL_GAMEPAD_BUTTON_NORTH, Action::Attack},
    {SDL_GAMEPAD_BUTTON_WEST, Action::Magic},
    {SDL_GAMEPAD_BUTTON_EAST, Action::Interact},
    {SDL_GAMEPAD_BUTTON_SOUTH, Action::Back},
};
const FaceButton west_face_buttons[4] = {
    {SDL_GAMEPAD_BUTTON_WEST, Action::Attack},
    {SDL_GAMEPAD_BUTTON_NORTH, Action::Magic},
    {SDL_GAMEPAD_BUTTON_SOUTH, Action::Interact},
    {SDL_GAMEPAD_BUTTON_EAST, Action::Back},
};

namespace {
// An action's number is its index here, so the order has to follow the Action enum; action_name
// and action_from_name both depend on it.
const char* const s_action_names[ACTION_COUNT] = {
    "forward",    "backward",         "strafe_left", "strafe_right", "turn_left", "turn_right",
    "look_up",    "look_down",        "attack",      "magic",        "interact",  "inventory",
    "pause",      "pause_or_back",    "confirm",     "back",         "run",       "quick_save",
    "quick_load", "compare_language", "full_map",
};

bool same_control(Control a, Control b) { return a.device == b.device && a.code == b.code; }

// An action is held while at least one of its controls is. With W and Up both on Forward, letting
// go of W while Up is down leaves the bit set and records no release. The edges are OR-ed in, so a
// tap that starts and ends between two takes leaves both its pressed and its released bit set,
// although held is back to 0.
void recompute_held(InputState* state) {
  std::uint32_t now = 0;
  for (std::uint64_t i = 0; i < state->count; ++i) {
    if (state->bindings[i].held) now |= action_bit(state->bindings[i].action);
  }
  // Both edges need the old mask, so held is overwritten last.
  const std::uint32_t before = state->held;
  state->pressed |= now & ~before;
  state->released |= before & ~now;
  state->held = now;
}

const FaceButton* face_buttons(PadLayout layout) {
  return layout == PadLayout::Japanese ? japanese_face_buttons : west_face_buttons;
}

Control key(SDL_Keycode code) { return {InputDevice::Keyboard, code}; }
Control mouse(std::uint32_t button) { return {InputDevice::Mouse, button}; }
Control pad(std::uint32_t code) { return {InputDevice::Gamepad, code}; }
// SDL's left Y is axis 1, so its negative side gets 100 + 2 * 1 = 102 and its positive side 103.
// Up is the negative side, which is why the defaults bind that one to Forward.
Control axis(int axis_number, bool positive) {
  return pad(GAMEPAD_AXIS_CODE + 2 * static_cast<std::uint32_t>(axis_number) + (positive ? 1 : 0));
}
}  // namespace

const char* action_name(Action action) {
  return static_cast<int>(action) < ACTION_COUNT ? s_action_names[static_cast<int>(action)]
                                                 : nullptr;
}

// Matches the whole name, case included; `out` keeps its value when nothing matches.
bool action_from_name(const char* name, Action& out) {
  for (int i = 0; i < ACTION_COUNT; ++i) {
    if (std::strcmp(name, s_action_names[i]) == 0) {
      out = static_cast<Action>(i);
      return true;
    }
  }
  return false;
}

// A control that is already bound changes its action in place, even when the table is full. If it
// is down at that moment, recompute_held moves the hold: the new action gets a press edge, and the
// old one a release unless another control still holds it. A new entry starts out not held, so it
// needs no recompute.
bool input_bind(InputState* state, Control control, Action action) {
  if (static_cast<int>(action) >= ACTION_COUNT) return false;
  for (std::uint64_t i = 0; i < state->count; ++i) {
    if (same_control(state->bindings[i].control, control)) {
      state->bindings[i].action = action;
      recompute_held(state);
      return true;
    }
  }
  if (state->count >= MAX_BINDINGS) return false;
  state->bindings[state->count++] = {control, action, false};
  return true;
}

// A repeated down event sets the flag again but makes no second press edge, because the action's
// bit was already in held. An unbound control changes nothing.
void input_button(InputState* state, Control control, bool down) {
  for (std::uint64_t i = 0; i < state->count; ++i) {
    if (same_control(state->bindings[i].control, control)) state->bindings[i].held = down;
  }
  recompute_held(state);
}

void input_motion(InputState* state, double x, double y) {
  // Both values are tested before either is added. A NaN would otherwise pass through the clamp
  // and stay in the sum until the motion is cleared.
  if (!std::isfinite(x) || !std::isfinite(y)) return;
  state->motion[0] = std::clamp(state->motion[0] + x, -MAX_MOTION, MAX_MOTION);
  state->motion[1] = std::clamp(state->motion[1] + y, -MAX_MOTION, MAX_MOTION);
}

// The held bits are recomputed once, after the loop, so an action that a control of another device
// also holds stays held without an edge.
void input_disconnect(InputState* state, InputDevice device) {
  for (std::uint64_t i = 0; i < state->count; ++i) {
    if (state->bindings[i].control.device == device) state->bindings[i].held = false;
  }
  recompute_held(state);
}

void input_clear(InputState* state) {
  for (std::uint64_t i = 0; i < state->count; ++i) state->bindings[i].held = false;
  // The masks are zeroed directly because recompute_held would record each dropped action as a
  // release.
  state->held = state->pressed = state->released = 0;
  state->motion[0] = state->motion[1] = 0.0;
}

// Edges and motion are reported once and then start from zero; held stays, since it describes
// controls that are still down.
InputFrame input_take(InputState* state) {
  const InputFrame frame = {
      state->held, state->pressed, state->released, {state->motion[0], state->motion[1]}};
  state->pressed = state->released = 0;
  state->motion[0] = state->motion[1] = 0.0;
  return frame;
}

bool input_pressed(const InputFrame* frame, Action action) {
  // The range test comes first because action_bit must not shift a 32-bit value by 32 or more.
  return static_cast<int>(action) < ACTION_COUNT && (frame->pressed & action_bit(action)) != 0;
}

// The table is split around the face buttons to keep the fixed order: 37 entries, 4 faces, then 6
// axis directions. Controls the state already knows are reassigned, and its other bindings stay.
void input_bind_defaults(InputState* state, PadLayout layout) {
  const struct {
    Control control;
    Action action;
  } defaults_before_faces[] = {
      {key(SDLK_W), Action::Forward},
      {key(SDLK_UP), Action::Forward},
      {key(SDLK_S), Action::Backward},
      {key(SDLK_DOWN), Action::Backward},
      {key(SDLK_A), Action::StrafeLeft},
      {key(SDLK_D), Action::StrafeRight},
      {key(SDLK_LEFT), Action::TurnLeft},
      {key(SDLK_RIGHT), Action::TurnRight},
      {key(SDLK_PAGEUP), Action::LookUp},
      {key(SDLK_PAGEDOWN), Action::LookDown},
      {key(SDLK_F), Action::Interact},
      {key(SDLK_RETURN), Action::Confirm},
      {key(SDLK_SPACE), Action::Attack},
      {key(SDLK_Q), Action::Magic},
      {key(SDLK_TAB), Action::Inventory},
      {key(SDLK_BACKSPACE), Action::Back},
      {key(SDLK_ESCAPE), Action::PauseOrBack},
      {key(SDLK_P), Action::Pause},
      {key(SDLK_LSHIFT), Action::Run},
      {key(SDLK_RSHIFT), Action::Run},
      {key(SDLK_F2), Action::QuickSave},
      {key(SDLK_F4), Action::QuickLoad},
      {key(SDLK_R), Action::CompareLanguage},
      {key(SDLK_AC_BACK), Action::PauseOrBack},
      {key(SDLK_M), Action::FullMap},
      {mouse(SDL_BUTTON_LEFT), Action::Attack},
      {mouse(SDL_BUTTON_RIGHT), Action::Magic},
      {pad(SDL_GAMEPAD_BUTTON_DPAD_UP), Action::Forward},
      {pad(SDL_GAMEPAD_BUTTON_DPAD_DOWN), Action::Backward},
      {pad(SDL_GAMEPAD_BUTTON_DPAD_LEFT), Action::TurnLeft},
      {pad(SDL_GAMEPAD_BUTTON_DPAD_RIGHT), Action::TurnRight},
      {pad(SDL_GAMEPAD_BUTTON_START), Action::Inventory},
      {pad(SDL_GAMEPAD_BUTTON_BACK), Action::Pause},
      {pad(SDL_GAMEPAD_BUTTON_LEFT_SHOULDER), Action::StrafeLeft},
      {pad(SDL_GAMEPAD_BUTTON_RIGHT_SHOULDER), Action::StrafeRight},
      {pad(SDL_GAMEPAD_BUTTON_LEFT_STICK), Action::Run},
      {pad(SDL_GAMEPAD_BUTTON_RIGHT_STICK), Action::CompareLanguage},
  };
  const struct {
    Control control;
    Action action;
  } defaults_after_faces[] = {
      {axis(SDL_GAMEPAD_AXIS_LEFTX, false), Action::TurnLeft},
      {axis(SDL_GAMEPAD_AXIS_LEFTX, true), Action::TurnRight},
      {axis(SDL_GAMEPAD_AXIS_LEFTY, false), Action::Forward},
      {axis(SDL_GAMEPAD_AXIS_LEFTY, true), Action::Backward},
      {axis(SDL_GAMEPAD_AXIS_LEFT_TRIGGER, true), Action::LookUp},
      {axis(SDL_GAMEPAD_AXIS_RIGHT_TRIGGER, true), Action::LookDown},
  };
  for (const auto& entry : defaults_before_faces) input_bind(state, entry.control, entry.action);
  for (int i = 0; i < 4; ++i) {
    const FaceButton& face = face_buttons(layout)[i];
    input_bind(state, pad(face.button), face.action);
  }
  for (const auto& entry : defaults_after_faces) input_bind(state, entry.control, entry.action);
}

void input_set_default_bindings() {
  input_bind_defaults(&host.input, static_cast<PadLayout>(host.pad_layout));
}

// Both layouts use the same four buttons, so when those are bound this only swaps their actions
// and adds no entries. It replaces whatever action they had before.
void host_set_pad_layout(PadLayout layout) {
  host.pad_layout = layout;
  for (int i = 0; i < 4; ++i) {
    const FaceButton& face = face_buttons(layout)[i];
    input_bind(&host.input, pad(face.button), face.action);
  }
}
}  // namespace qv
