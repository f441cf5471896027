// port/ext/settings/settings_choices.cpp: the combined choices through which one option row reads and writes
// a group of settings fields. Setters only write the record.
#include "port/ext/settings/settings_choices.h"

#include <cmath>

namespace qv::ext {
// Folds groups of stored fields into one value per option row, and unfolds a chosen value back
// into the fields. Where a group has a main switch, the getter tests it first, so a leftover
// subordinate field cannot show while the switch is off. The setters for control style, dynamic
// light and ambient occlusion leave subordinate fields alone on the off choice, so the earlier
// detail returns when the group is switched on again.
ControlStyle control_style(const Settings& s) {
  if (!s.analog.enabled) return ControlStyle::DPad;
  if (s.analog.sticks == 1) return ControlStyle::Tank;
  return s.analog.look_acceleration ? ControlStyle::TwinStickAccelerated : ControlStyle::TwinStick;
}

void set_control_style(Settings& s, ControlStyle style) {
  s.analog.enabled = style != ControlStyle::DPad;
  if (style == ControlStyle::DPad) return;  // keeps the layout for the next time sticks are on
  s.analog.sticks = style == ControlStyle::Tank ? 1 : 0;
  s.analog.look_acceleration = style == ControlStyle::TwinStickAccelerated;
}

LookResponse look_response(const Settings& s) {
  if (!s.analog.ease) return LookResponse::Direct;
  return s.analog.instant_stop ? LookResponse::StopsDead : LookResponse::Eased;
}

void set_look_response(Settings& s, LookResponse response) {
  s.analog.ease = response != LookResponse::Direct;
  // Direct clears instant_stop too, so switching ease back on elsewhere gives Eased.
  s.analog.instant_stop = response == LookResponse::StopsDead;
}

DynamicLight dynamic_light(const Settings& s) {
  if (!s.dynamic_lights) return DynamicLight::Off;
  return s.shadows ? DynamicLight::WithShadows : DynamicLight::On;
}

void set_dynamic_light(Settings& s, DynamicLight light) {
  s.dynamic_lights = light != DynamicLight::Off;
  if (light != DynamicLight::Off) s.shadows = light == DynamicLight::WithShadows;
}

AoChoice ao_choice(const Settings& s) {
  if (!s.ambient_occlusion) return AoChoice::Off;
  // The quality is stored from 0, the choices count from Off: quality 1 gives 2, Medium. The cast
  // does not clamp.
  return static_cast<AoChoice>(s.ao_quality + 1);
}

void set_ao_choice(Settings& s, AoChoice choice) {
  s.ambient_occlusion = choice != AoChoice::Off;
  if (choice != AoChoice::Off) s.ao_quality = static_cast<int>(choice) - 1;
}

int aniso_choice(const Settings& s) {
  if (!s.mipmaps) return 0;
  return s.anisotropy < 2 ? 1 : s.anisotropy;
}

void set_aniso_choice(Settings& s, int choice) {
  s.mipmaps = choice > 0;
  // Off also stores 1, so the earlier anisotropy level is not kept.
  s.anisotropy = choice < 2 ? 1 : choice;
}

double enemy_turn_choice(const Settings& s) { return s.enemy_turn_auto ? 0.0 : s.enemy_turn; }

void set_enemy_turn_choice(Settings& s, double choice) {
  s.enemy_turn_auto = choice == 0;
  // Automatic leaves the stored factor in place.
  if (choice != 0) s.enemy_turn = static_cast<float>(choice);
}

double stick_sens(const Settings& s) {
  const double turn = s.analog.turn_sensitivity;
  // The fields are floats, so they are compared with a tolerance instead of exactly.
  if (std::fabs(turn - s.analog.pitch_sensitivity) >= 1e-4) return -1;
  for (double stop : stick_sens_stops) {
    if (std::fabs(stop - turn) < 1e-4) return stop;
  }
  return -1;
}

void set_stick_sens(Settings& s, double value) {
  s.analog.turn_sensitivity = s.analog.pitch_sensitivity = static_cast<float>(value);
}

// Both corrections must be off; with just one on this reads false, while the setter writes both
// alike.
bool wiggle(const Settings& s) { return !s.subpixel && !s.perspective; }
void set_wiggle(Settings& s, bool on) { s.subpixel = s.perspective = !on; }
}  // namespace qv::ext
