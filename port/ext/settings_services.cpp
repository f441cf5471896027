// port/ext/settings_services.cpp: the host services that the settings push values into and that
// the host does not offer yet: analog options, enemy turn speed, the language tasks and the
// co-op room's tick rate.
#include "port/ext/settings_services.h"

#include <algorithm>


namespace qv {
namespace {
AnalogOptions s_analog;
EnemyTurnOptions s_enemy_turn;
}  // namespace

// For now: keeps the clamped copy; nothing reads the sticks yet.
void host_set_analog_options(const AnalogOptions& options) {
  AnalogOptions taken = options;
  for (float* sensitivity :
       {&taken.turn_sensitivity, &taken.pitch_sensitivity, &taken.move_sensitivity}) {
    *sensitivity = std::clamp(*sensitivity, 0.1f, 3.0f);
  }
  taken.look_deadzone = std::clamp(taken.look_deadzone, 0.0f, 0.9f);
  taken.move_deadzone = std::clamp(taken.move_deadzone, 0.0f, 0.9f);
  taken.look_curve = std::clamp(taken.look_curve, 0.25f, 4.0f);
  taken.move_curve = std::clamp(taken.move_curve, 0.25f, 4.0f);
  taken.acceleration_max = std::clamp(taken.acceleration_max, 1.0f, 4.0f);
  taken.acceleration_time_s = std::clamp(taken.acceleration_time_s, 0.0f, 3.0f);
  s_analog = taken;
}

const AnalogOptions& host_analog_options() { return s_analog; }

float stick_turn_reach(const AnalogOptions& options) {
  return options.turn_sensitivity * (options.look_acceleration ? options.acceleration_max : 1.0f);
}

// For now: keeps the options; the enemies' turn speed does not follow them yet.
void host_set_enemy_turn(const EnemyTurnOptions& options) { s_enemy_turn = options; }

}  // namespace qv

namespace qv::ext {
// For now: never a guest in a co-op room.
std::optional<int> coop_room_tick_rate() { return std::nullopt; }
}  // namespace qv::ext
