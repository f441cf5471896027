// port/platform/input/analog_look.cpp: analog sticks, mouse look and the enemies' turn speed.
#include "port/platform/input/analog_look.h"

#include <SDL3/SDL.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "port/ext/settings/settings_globals.h"
#include "port/platform/host/frame_handover.h"
#include "port/platform/host/host.h"
#include "port/platform/input/pad_word.h"
#include "port/platform/input/touch.h"
#include "port/renderer/render_switches.h"
#include "src/game/actors/actor_behaviour.h"

namespace qv {
namespace {
// Turns stick positions and mouse motion into velocities and look steps, and sets the enemies'
// turn scale by the input the player turns with. host_gamepad_sticks gathers raw positions,
// read_axes shapes them into four signed values, and host_analog_velocity makes one of these a
// velocity. Mouse motion gathers in the host until host_take_look takes its whole steps. Both ways
// of turning report to host_turned_with, and host_enemy_turn_between_updates puts the kept report
// in force. Turn has to be asked for before Pitch, which reads the acceleration factor that the
// Turn call has set.
constexpr int AXIS_COUNT = 4;
constexpr float TANK_DEADZONE = 0.3f;
constexpr float TANK_TURN_CURVE = 2.0f;
constexpr float ACCELERATION_THRESHOLD = 0.8f;
constexpr double LOOK_UNITS_PER_TURN = 3000.0;

struct AxisState {
  quenlor::StepCarry carry;
  bool active = false;
};

// Until the settings hand over their options the stick acts through its button bindings.
AnalogOptions unset_options() {
  AnalogOptions options;
  options.enabled = false;
  return options;
}

struct Analog {
  AnalogOptions options = unset_options();
  AxisState axes[AXIS_COUNT];
  quenlor::LookAcceleration acceleration;
  float factor = 1.0f;  // the last acceleration factor, used by the pitch axis
};

struct EnemyTurnState {
  EnemyTurnOptions options{true, 1.5f, 1.0f};
  TurnInput last = TurnInput::Buttons;
  TurnInput pending = TurnInput::Buttons;
  bool has_pending = false;
};

struct TestSwitches {
  bool read = false;
  bool stick_given = false;
  float stick[4] = {};
  double spin = 0.0;
  double tilt = 0.0;
};

Analog s_analog;
EnemyTurnState s_enemy;
TestSwitches s_switches;

const TestSwitches& switches() {
  if (!s_switches.read) {
    s_switches.read = true;
    if (const char* text = std::getenv("QV_TEST_STICK")) {
      float v[4];
      if (std::sscanf(text, "%f,%f,%f,%f", &v[0], &v[1], &v[2], &v[3]) == 4) {
        s_switches.stick_given = true;
        std::copy(v, v + 4, s_switches.stick);
      }
    }
    if (const char* text = std::getenv("QV_TEST_SPIN")) s_switches.spin = std::atof(text);
    if (const char* text = std::getenv("QV_TEST_TILT")) s_switches.tilt = std::atof(text);
  }
  return s_switches;
}

bool blocked(Action action) { return (host_action_overrides_blocked() & action_bit(action)) != 0; }

// The stick values of the four axes for this update, before the rates.
struct AxisValues {
  float value[AXIS_COUNT] = {};
  float look_magnitude = 0.0f;
};

AxisValues read_axes() {
  AxisValues out;
  const AnalogOptions& o = s_analog.options;
  if (!o.enabled) return out;
  float sticks[4];
  host_gamepad_sticks(sticks);
  float walk = 0, strafe = 0, turn = 0, pitch = 0;
  if (o.sticks == 1) {
    // SDL's vertical axis grows downward and its horizontal one to the right, so both are negated:
    // up walks forward and left gives a positive turn.
    walk = -quenlor::shape_axis(sticks[1], {TANK_DEADZONE, o.move_curve});
    turn = -quenlor::shape_axis(sticks[0], {TANK_DEADZONE, TANK_TURN_CURVE});
  } else {
    const quenlor::StickAxes left = quenlor::shape_stick({sticks[0], sticks[1]}, {o.move_deadzone, o.move_curve});
    walk = -left.y;
    strafe = left.x;
    if (o.sticks == 0) {
      const quenlor::StickAxes right =
          quenlor::shape_stick({sticks[2], sticks[3]}, {o.look_deadzone, o.look_curve});
      turn = -right.x;
      pitch = right.y;
      // Measured before inversion and blocking: 0.6 across and 0.8 down give 1.0. The layouts that
      // do not look with the right stick leave it at 0.
      out.look_magnitude = std::sqrt(right.x * right.x + right.y * right.y);
    }
  }
  if (o.invert_forward) walk = -walk;
  if (o.invert_strafe) strafe = -strafe;
  if (o.invert_turn) turn = -turn;
  if (o.invert_pitch) pitch = -pitch;
  // Tested after the inversions, so a block stops the direction the player would really move in
  // and leaves the opposite one free.
  if ((walk > 0 && blocked(Action::Forward)) || (walk < 0 && blocked(Action::Backward))) walk = 0;
  if ((strafe > 0 && blocked(Action::StrafeRight)) || (strafe < 0 && blocked(Action::StrafeLeft))) strafe = 0;
  if ((turn > 0 && blocked(Action::TurnLeft)) || (turn < 0 && blocked(Action::TurnRight))) turn = 0;
  if ((pitch > 0 && blocked(Action::LookDown)) || (pitch < 0 && blocked(Action::LookUp))) pitch = 0;
  // The order has to match AnalogAxis, whose value host_analog_velocity uses as the index.
  out.value[0] = walk;
  out.value[1] = strafe;
  out.value[2] = turn;
  out.value[3] = pitch;
  return out;
}

float sensitivity_of(AnalogAxis axis) {
  const AnalogOptions& o = s_analog.options;
  switch (axis) {
    case AnalogAxis::Turn: return o.turn_sensitivity;
    case AnalogAxis::Pitch: return o.pitch_sensitivity;
    default: return o.move_sensitivity;
  }
}

// The look's whole steps and what stays behind, from the motion and the carry.
struct LookSplit {
  double yaw, pitch;  // before truncation
};

// Sums the motion not yet taken and the fraction left by the last take, in steps of 4096 to a
// turn: 300 units of motion add 409.6. It uses nothing up.
LookSplit look_now() {
  const TestSwitches& t = switches();
  double yaw = (host.input.motion[0] + t.spin) * 4096.0 / LOOK_UNITS_PER_TURN + host.look_carry[0];
  double pitch = (host.input.motion[1] + t.tilt) * 4096.0 / LOOK_UNITS_PER_TURN + host.look_carry[1];
  // A blocked direction gives 0 for the carry as well, so host_take_look drops that motion instead
  // of playing it back once the block ends.
  if ((yaw > 0 && blocked(Action::TurnRight)) || (yaw < 0 && blocked(Action::TurnLeft))) yaw = 0;
  if ((pitch > 0 && blocked(Action::LookDown)) || (pitch < 0 && blocked(Action::LookUp))) pitch = 0;
  return {yaw, pitch};
}

// Truncates toward zero, so 409.6 gives 409 and -2.7 gives -2. Casting a NaN or a value outside
// the integer's range would be undefined, hence the 0 and the bounds.
std::int32_t whole(double v) {
  if (!std::isfinite(v)) return 0;
  return static_cast<std::int32_t>(std::clamp(std::trunc(v), -1.0e9, 1.0e9));
}

void recompute_enemy_turn() {
  const EnemyTurn turn = enemy_turn_for(s_enemy.options, s_enemy.last);
  if (turn.factor == enemy_turn_scale && turn.tracking == enemy_tracks_player) return;
  enemy_turn_scale = turn.factor;
  enemy_tracks_player = turn.tracking;
  if (s_enemy.options.automatic) {
    std::printf("[enemy turn] x%.2f%s (%s)\n", static_cast<double>(turn.factor), turn.tracking ? ", tracking" : "",
                turn_input_name(s_enemy.last));
  }
}
}  // namespace

const char* turn_input_name(TurnInput input) {
  switch (input) {
    case TurnInput::Stick: return "stick";
    case TurnInput::Pointer: return "pointer";
    default: return "buttons";
  }
}

void host_set_analog_options(const AnalogOptions& options) {
  AnalogOptions taken = options;
  for (float* sensitivity : {&taken.turn_sensitivity, &taken.pitch_sensitivity, &taken.move_sensitivity}) {
    *sensitivity = std::clamp(*sensitivity, 0.1f, 3.0f);
  }
  taken.look_deadzone = std::clamp(taken.look_deadzone, 0.0f, 0.9f);
  taken.move_deadzone = std::clamp(taken.move_deadzone, 0.0f, 0.9f);
  taken.look_curve = std::clamp(taken.look_curve, 0.25f, 4.0f);
  taken.move_curve = std::clamp(taken.move_curve, 0.25f, 4.0f);
  taken.acceleration_max = std::clamp(taken.acceleration_max, 1.0f, 4.0f);
  taken.acceleration_time_s = std::clamp(taken.acceleration_time_s, 0.0f, 3.0f);
  s_analog.options = taken;
}

const AnalogOptions& host_analog_options() { return s_analog.options; }

bool host_analog_owns_left_stick() { return s_analog.options.enabled; }

void host_gamepad_sticks(float out[4]) {
  std::fill(out, out + 4, 0.0f);
  if (host.overlay_seen_open) return;
  const TestSwitches& t = switches();
  // Test values skip the focus check and so work in a background window, but an open overlay still
  // holds the sticks at 0.
  if (t.stick_given) {
    std::copy(t.stick, t.stick + 4, out);
    return;
  }
  if (!host.focused) return;
  const float* touch = host_touch_sticks();
  static constexpr SDL_GamepadAxis AXES[4] = {SDL_GAMEPAD_AXIS_LEFTX, SDL_GAMEPAD_AXIS_LEFTY, SDL_GAMEPAD_AXIS_RIGHTX,
                                              SDL_GAMEPAD_AXIS_RIGHTY};
  for (int i = 0; i < 4; ++i) {
    const float pad = host.gamepad != nullptr ? SDL_GetGamepadAxis(host.gamepad, AXES[i]) / 32767.0f : 0.0f;
    // SDL reports -32768 to 32767, so full left comes out just below -1; the clamp evens that out
    // and bounds the sum of both sources, 0.7 and 0.6 giving 1.
    out[i] = std::clamp((touch != nullptr ? touch[i] : 0.0f) + pad, -1.0f, 1.0f);
  }
}

std::optional<std::int32_t> host_analog_velocity(AnalogAxis axis, std::int32_t current, AnalogRates rates) {
  const AnalogOptions& o = s_analog.options;
  const AxisValues values = read_axes();
  const int index = static_cast<int>(axis) & 3;
  const bool tank = o.sticks == 1;
  if (axis == AnalogAxis::Turn) {
    if (o.look_acceleration) {
      // Advanced on the Turn call alone, so asking for Pitch too does not count the time twice.
      // Vblanks become seconds: 2 of them are about 0.033.
      s_analog.factor = s_analog.acceleration.update(values.look_magnitude, world_update_vblanks / 60.0f,
                                                     {o.acceleration_max, o.acceleration_time_s, ACCELERATION_THRESHOLD});
    } else {
      s_analog.acceleration.reset();
      s_analog.factor = 1.0f;
    }
  }
  AxisState& state = s_analog.axes[index];
  const float value = values.value[index];
  const bool look_axis = axis == AnalogAxis::Turn || axis == AnalogAxis::Pitch;
  if (value == 0.0f) {
    state.carry.reset();
    const bool was_active = state.active;
    state.active = false;
    // The first call after release returns 0 to stop the look at once; the next finds `active`
    // false and returns nothing. With easing on and instant stop off, or in the tank layout, even
    // the first returns nothing.
    if (look_axis && was_active && !tank) {
      if (o.instant_stop || !o.ease) return 0;
    }
    return std::nullopt;
  }
  state.active = true;
  if (axis == AnalogAxis::Turn) host_turned_with(TurnInput::Stick);
  const float speed = value * static_cast<float>(rates.rate) * sensitivity_of(axis);
  if (!look_axis) return state.carry.take(speed, rates.rate);
  std::int32_t result = state.carry.take(speed * s_analog.factor, 4 * rates.rate);
  const bool direct = !o.ease && !tank;
  // Eased turning moves by at most the limit a call: from 10 with a limit of 4, a wanted 30 gives
  // 14. The tank layout is always eased, whatever the option says.
  if (!direct) result = std::clamp(result, current - rates.limit, current + rates.limit);
  return result;
}

// Uses the motion up in whole steps and keeps the rest: 409.6 hands out 409 and carries 0.6. A
// value that is not finite leaves no carry, or it would spoil later sums. Yaw changes sign because
// motion to the right is positive while a positive turn goes left.
LookSteps host_take_look() {
  const LookSplit look = look_now();
  const std::int32_t yaw = whole(look.yaw);
  const std::int32_t pitch = whole(look.pitch);
  host.look_carry[0] = std::isfinite(look.yaw) ? look.yaw - yaw : 0.0;
  host.look_carry[1] = std::isfinite(look.pitch) ? look.pitch - pitch : 0.0;
  host.input.motion[0] = host.input.motion[1] = 0.0;
  host.look_taken[0] = -yaw;
  host.look_taken[1] = pitch;
  if (yaw != 0) host_turned_with(TurnInput::Pointer);
  return {host.look_taken[0], host.look_taken[1]};
}

// Previews, as a rotation offset, the steps last taken together with the whole steps still
// waiting; the next host_take_look still finds all of the motion.
SVECTOR pending_look() {
  if (host.context != InputContext::Gameplay || !host.look_lead) return SVECTOR{};
  const LookSplit look = look_now();
  std::int32_t pitch = whole(look.pitch) + host.look_taken[1];
  if (frontend_output.last_camera.set) {
    const std::int32_t base = frontend_output.last_camera.rotation.vx;
    // Bounds the camera's pitch with the offset added, not the offset itself: at 1000 with a limit
    // of 1024, a pending 50 gives 24.
    pitch = std::clamp(base + pitch, -player_pitch_limit, player_pitch_limit) - base;
  }
  SVECTOR out{};
  out.vx = static_cast<std::int16_t>(pitch);
  out.vy = static_cast<std::int16_t>(host.look_taken[0] - whole(look.yaw));
  return out;
}

// In automatic mode the pointer gives 3, buttons 1 and a stick its reach held between 1 and 3; a
// fixed factor may go up to 4. Tracking needs a factor above 1, so a reach of 0.5 gives 1 without
// it.
EnemyTurn enemy_turn_for(const EnemyTurnOptions& options, TurnInput input) {
  float factor = 0;
  if (options.automatic) {
    factor = input == TurnInput::Pointer ? 3.0f : input == TurnInput::Stick ? options.stick_reach : 1.0f;
    factor = std::clamp(factor, 1.0f, 3.0f);
  } else {
    factor = std::clamp(options.factor, 1.0f, 4.0f);
  }
  if (!(factor >= 1.0f)) factor = 1.0f;  // a NaN from the settings counts as the pad's rate
  return {factor, factor > 1.0f};
}

float stick_turn_reach(const AnalogOptions& options) {
  return options.turn_sensitivity * (options.look_acceleration ? options.acceleration_max : 1.0f);
}

// Keeps one report until the next between-updates call. In automatic mode the largest factor wins,
// so a pointer at 3 beats a stick at 1.5 in either order; on a tie, or with a fixed factor, the
// first stays.
void host_turned_with(TurnInput input) {
  if (s_enemy.has_pending) {
    if (!s_enemy.options.automatic) return;
    if (enemy_turn_for(s_enemy.options, input).factor <= enemy_turn_for(s_enemy.options, s_enemy.pending).factor)
      return;
  }
  s_enemy.pending = input;
  s_enemy.has_pending = true;
}

void host_set_enemy_turn(const EnemyTurnOptions& options) {
  s_enemy.options = options;
  recompute_enemy_turn();
}

// A changed input waits for this call, so the scale holds still while reports come in. With no
// report the last input stays in force: standing still does not fall back to buttons.
void host_enemy_turn_between_updates() {
  if (!s_enemy.has_pending) return;
  s_enemy.has_pending = false;
  if (s_enemy.pending == s_enemy.last) return;
  s_enemy.last = s_enemy.pending;
  recompute_enemy_turn();
}

// The next use reads the test variables from the environment again, and the analog stick stays off
// until options are set anew.
void analog_reset() {
  s_analog = Analog{};
  s_enemy = EnemyTurnState{};
  s_switches = TestSwitches{};
}
}  // namespace qv
