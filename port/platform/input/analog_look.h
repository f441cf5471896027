// port/platform/input/analog_look.h: analog sticks, mouse look and the enemies' turn speed.
#pragma once
#include <cstdint>
#include <optional>

#include "libquenlor/src/input/stick.h"
#include "src/lib/console_types.h"

namespace qv {
enum class TurnInput : std::uint8_t { Buttons = 0, Stick = 1, Pointer = 2 };
const char* turn_input_name(TurnInput input);  // "buttons", "stick", "pointer"

// The analog stick options, in the order the settings keep them.
struct AnalogOptions {
  bool enabled = true;
  std::uint8_t sticks = 0;  // 0 twin stick, 1 tank, other: walk and strafe only
  float turn_sensitivity = 1.0f;
  float pitch_sensitivity = 1.0f;
  float move_sensitivity = 1.0f;
  float look_deadzone = 0.15f;
  float move_deadzone = 0.15f;
  float look_curve = 1.35f;
  float move_curve = 1.0f;
  bool invert_turn = false;
  bool invert_pitch = false;
  bool invert_strafe = false;
  bool invert_forward = false;
  bool ease = true;
  bool instant_stop = false;
  bool look_acceleration = false;
  float acceleration_max = 2.2f;
  float acceleration_time_s = 0.5f;
};

struct EnemyTurnOptions {
  bool automatic = false;
  float factor = 1.0f;       // the factor when not automatic
  float stick_reach = 1.0f;  // the stick's turn reach
};

// 0 walk (forward positive), 1 strafe (right positive), 2 turn (left positive), 3 pitch (down
// positive).
enum class AnalogAxis : std::uint8_t { Walk = 0, Strafe = 1, Turn = 2, Pitch = 3 };

struct AnalogRates {
  std::int32_t rate;   // the axis's step per update at full deflection and sensitivity 1
  std::int32_t limit;  // the largest change from the current value in one update (turn, pitch)
};

struct LookSteps {
  std::int32_t yaw;
  std::int32_t pitch;
};

struct EnemyTurn {
  float factor;
  bool tracking;
};

void host_set_analog_options(const AnalogOptions& options);  // takes a clamped copy
const AnalogOptions& host_analog_options();
bool host_analog_owns_left_stick();  // the stick module reads the left stick in gameplay
// Left x, left y, right x, right y, each -1 to 1.
void host_gamepad_sticks(float out[4]);
// This update's value for the axis, or none when the game should use its own pad logic.
std::optional<std::int32_t> host_analog_velocity(AnalogAxis axis, std::int32_t current, AnalogRates rates);
LookSteps host_take_look();  // whole yaw and pitch steps of the mouse and touch look
SVECTOR pending_look();      // look not yet taken by the game: x pitch, y yaw

void host_turned_with(TurnInput input);
void host_set_enemy_turn(const EnemyTurnOptions& options);
void host_enemy_turn_between_updates();
EnemyTurn enemy_turn_for(const EnemyTurnOptions& options, TurnInput input);
float stick_turn_reach(const AnalogOptions& options);

// Puts the carries, the acceleration, the enemy turn and the test switches back to their start.
void analog_reset();
}  // namespace qv
