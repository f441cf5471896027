// port/ext/settings/settings_choices.h: the combined choices through which one option row reads and writes
// a group of settings fields. Setters only write the record.
#pragma once
#include <array>

#include "port/ext/settings/settings.h"

namespace qv::ext {
enum class ControlStyle : int { DPad = 0, Tank = 1, TwinStick = 2, TwinStickAccelerated = 3 };
enum class LookResponse : int { Eased = 0, StopsDead = 1, Direct = 2 };
enum class DynamicLight : int { Off = 0, On = 1, WithShadows = 2 };
enum class AoChoice : int { Off = 0, Low = 1, Medium = 2, High = 3 };

inline constexpr std::array<double, 9> stick_sens_stops = {0.5, 0.75, 1, 1.25, 1.5,
                                                           1.75, 2, 2.5, 3};

ControlStyle control_style(const Settings& s);
void set_control_style(Settings& s, ControlStyle style);
LookResponse look_response(const Settings& s);
void set_look_response(Settings& s, LookResponse response);
DynamicLight dynamic_light(const Settings& s);
void set_dynamic_light(Settings& s, DynamicLight light);
AoChoice ao_choice(const Settings& s);
void set_ao_choice(Settings& s, AoChoice choice);
int aniso_choice(const Settings& s);  // 0 off, 1 mipmaps only, 2, 4, 8, 16
void set_aniso_choice(Settings& s, int choice);
double enemy_turn_choice(const Settings& s);  // 0 automatic, else the factor
void set_enemy_turn_choice(Settings& s, double choice);
double stick_sens(const Settings& s);  // a stop, or -1 when none fits both sensitivities
void set_stick_sens(Settings& s, double value);
bool wiggle(const Settings& s);  // the console's wobbling vertices and warped textures
void set_wiggle(Settings& s, bool on);
}  // namespace qv::ext
