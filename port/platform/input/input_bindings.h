// port/platform/input/input_bindings.h: controls bound to the game's 21 input actions, and their state.
#pragma once
#include <cstdint>

namespace qv {
enum class Action : std::uint8_t {
  Forward,
  Backward,
  StrafeLeft,
  StrafeRight,
  TurnLeft,
  TurnRight,
  LookUp,
  LookDown,
  Attack,
  Magic,
  Interact,
  Inventory,
  Pause,
  PauseOrBack,
  Confirm,
  Back,
  Run,
  QuickSave,
  QuickLoad,
  CompareLanguage,
  FullMap,
};
constexpr int ACTION_COUNT = 21;

enum class InputDevice : std::uint8_t { Keyboard = 0, Mouse = 1, Gamepad = 2 };

// Keyboard: an SDL key code. Mouse: an SDL button number. Gamepad: an SDL gamepad button, or
// an axis direction GAMEPAD_AXIS_CODE + 2 * axis (+1 for the positive side).
struct Control {
  InputDevice device;
  std::uint32_t code;
};
constexpr std::uint32_t GAMEPAD_AXIS_CODE = 100;

constexpr int MAX_BINDINGS = 96;
constexpr double MAX_MOTION = 1'000'000.0;

struct Binding {
  Control control;
  Action action;
  bool held;
};

struct InputState {
  Binding bindings[MAX_BINDINGS];
  std::uint64_t count;
  std::uint32_t held;      // actions held by at least one held control
  std::uint32_t pressed;   // became held since the last take
  std::uint32_t released;  // stopped being held since the last take
  double motion[2];        // relative mouse motion not yet consumed, each within +-MAX_MOTION
};

struct InputFrame {
  std::uint32_t held, pressed, released;
  double motion[2];
};

enum class PadLayout : std::uint8_t { West = 0, Japanese = 1 };  // any other value is West

struct FaceButton {
  std::uint32_t button;  // SDL gamepad button
  Action action;
};
extern const FaceButton japanese_face_buttons[4];
extern const FaceButton west_face_buttons[4];

constexpr std::uint32_t action_bit(Action action) { return 1u << static_cast<int>(action); }
const char* action_name(Action action);                // null for a number above 20
bool action_from_name(const char* name, Action& out);  // the names the mods use

bool input_bind(InputState* state, Control control, Action action);  // false: full or bad action
void input_button(InputState* state, Control control, bool down);
void input_motion(InputState* state, double x, double y);      // non-finite values drop the call
void input_disconnect(InputState* state, InputDevice device);  // releases with edges
void input_clear(InputState* state);                           // releases without edges
InputFrame input_take(InputState* state);
bool input_pressed(const InputFrame* frame, Action action);

// The 47 default bindings in their fixed order, the face buttons from the layout's table.
void input_bind_defaults(InputState* state, PadLayout layout);
// The defaults into the host's input state, with the host's pad layout.
void input_set_default_bindings();
// Stores the layout in the host record and binds that layout's four face buttons.
void host_set_pad_layout(PadLayout layout);
}  // namespace qv
