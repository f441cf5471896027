// port/ext/settings_services.h: the host services that the settings push values into and that
// the host does not offer yet: analog options, enemy turn speed, the language tasks and the
// co-op room's tick rate.
#pragma once
#include <cstdint>
#include <optional>
#include <string>

#include "port/platform/language_tasks.h"

namespace qv {
// The analog stick options, in the order the settings keep them.
struct AnalogOptions {
  bool enabled = true;
  std::uint8_t sticks = 0;  // 0 twin stick, 1 tank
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
  float factor = 1.0f;
  float stick_reach = 1.0f;
};

void host_set_analog_options(const AnalogOptions& options);  // takes a clamped copy
const AnalogOptions& host_analog_options();
float stick_turn_reach(const AnalogOptions& options);
void host_set_enemy_turn(const EnemyTurnOptions& options);

}  // namespace qv

namespace qv::ext {
// The co-op host's tick rate while this program is a guest that has the host's room rules.
std::optional<int> coop_room_tick_rate();
}  // namespace qv::ext
