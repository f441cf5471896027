// port/ext/options/options_controls.cpp: the "Controls" option page: the look limit, the gamepad's
// button layout, touch feedback, the analog sticks with their fine tuning and the fixed keys.
#include <cstdio>
#include <string>
#include <utility>

#include "port/ext/options/option_pages.h"
#include "port/ext/options/option_rows.h"
#include "port/ext/settings/settings_apply.h"
#include "port/ext/settings/settings_choices.h"

namespace qv::ext {
namespace {
using quenlor::OptionRow;
using quenlor::OptionSection;

// Assembles the Controls page from sections that differ in what limits them: the look limit is
// locked by classic mode, the stick and tuning sections also need a gamepad, and the touch and
// keyboard rows name platform features in needs. Below the style selector, stick rows carry a
// further condition on the current control style, so choosing a style decides which of them can be
// used. Changes are pushed out through apply_control_settings. The key list is display text
// private to this code and read by nothing but its status rows, so a changed key binding has to be
// edited here too.
struct KeyBinding {
  const char* action;
  const char* keys;
};
// The action text doubles as the end of the row's id, as in "controls.keys.Quick save". Keep the
// actions distinct, and expect a reworded one to change its id.
constexpr KeyBinding bindings[] = {
    {"Move / strafe", "W A S D"},
    {"Turn", "Left / Right arrows"},
    {"Look", "Mouse, Page Up / Page Down"},
    {"Attack", "Space, left mouse"},
    {"Magic", "Q, right mouse"},
    {"Interact", "F, Enter"},
    {"Menu", "Tab (opens and backs out)"},
    {"Back", "Backspace, Tab, right mouse in menus"},
    {"Quick save", "F2"},
    {"Quick load", "F4 (also on the title screen)"},
    {"Pause", "P, Escape"},
    {"Overlay", "F1"},
    {"Fullscreen", "F11, Alt+Enter"},
};

// The two acceleration rows apply only to "2D with acceleration".
bool accelerating() { return control_style(settings()) == ControlStyle::TwinStickAccelerated; }

// The finished order is the classic note, the look limit, then the button layout.
OptionSection first_section(Settings& s) {
  OptionSection locked{
      "",
      {number("controls.look_limit", "Look up/down limit",
              "How far the camera can tilt up or down. The original game allows about 17 "
              "degrees.",
              s.look_limit, {17, 85, 1, "%.0f deg"}, apply_control_settings)}};
  // Locked while the look limit is the only row. The note and the button layout are added
  // afterwards, so the layout can still be changed in classic mode, which leaves the controls
  // themselves alone.
  locked = classic_locked(std::move(locked));
  OptionRow layout =
      choice("controls.pad_layout", "Gamepad buttons",
             "West: the left face button attacks, the bottom one examines and confirms, the "
             "right one opens the menu and backs out, the top one uses the item or spell. "
             "Japanese: the top face button attacks, the right one examines and confirms, the "
             "bottom one opens the menu and backs out, the left one uses the item or spell.",
             s.pad_layout, {{"west", "West layout"}, {"jp", "Japanese (this disc's)"}},
             apply_control_settings);
  layout.needs = 0x8;
  locked.rows.insert(locked.rows.begin(), classic_note("controls"));
  locked.rows.push_back(std::move(layout));
  return locked;
}

OptionSection sticks_section(Settings& s) {
  std::vector<std::pair<double, std::string>> stops;
  // Values and labels come from the same list, so they cannot drift apart; a stop of 1.5 would
  // read "1.50x". Two stops closer than 0.01 could end up with the same label.
  for (const double stop : stick_sens_stops) {
    char label[16];
    std::snprintf(label, sizeof label, "%.2fx", stop);
    stops.emplace_back(stop, label);
  }
  // The conditions add up: gamepad_section covers the whole section, and the inner enabled_if
  // calls narrow single rows. Sensitivity waits for analog_on because in the D-pad style the stick
  // only stands in for the D-pad, while inverting the camera needs the twin-stick look. The style
  // row itself has no inner condition, so a player can always get from D-pad to another style
  // while the section is open to them.
  return gamepad_section(
      {"Sticks",
       {combined<ControlStyle>(
            "analog.style", "Controls",
            "D-pad: as the console had; the left stick works as the D-pad. 3D: tank controls, the "
            "left stick walks and turns; the shoulder buttons strafe. 2D: twin stick, the left "
            "stick walks and strafes, the right turns and looks. 2D accel: holding the right "
            "stick near the edge turns faster over time, and enemies turn to match.",
            {{ControlStyle::DPad, "D-pad"},
             {ControlStyle::Tank, "3D (tank)"},
             {ControlStyle::TwinStick, "2D (twin stick)"},
             {ControlStyle::TwinStickAccelerated, "2D with acceleration"}},
            control_style, set_control_style, apply_control_settings),
        enabled_if(
            combined<double>("analog.stick_sens", "Stick sensitivity",
                             "Turn and look speed together; Fine tuning sets them apart. "
                             "1x at full deflection is the D-pad's rate.",
                             std::move(stops), stick_sens, set_stick_sens, apply_control_settings),
            analog_on),
        enabled_if(toggle("analog.invert_pitch", "Invert camera",
                          "Push up to look down, as a flight stick.", s.analog.invert_pitch,
                          apply_control_settings),
                   twin_stick)}});
}

// Binds field by reference through number(), so it must outlive the row; the callers pass members
// of the shared settings. The rule is handed over as a function, not as its result, so it is asked
// again after the style changes.
OptionRow analog_number(std::string id, std::string label, std::string help, float& field,
                        Range range, bool (*rule)()) {
  return enabled_if(number(std::move(id), std::move(label), std::move(help), field, range,
                           apply_control_settings),
                    rule);
}

// For the inversions that matter in any analog style; one that needs a narrower rule, like the
// camera's, is built with enabled_if directly.
OptionRow analog_toggle(std::string id, std::string label, bool& field) {
  return enabled_if(toggle(std::move(id), std::move(label), "", field, apply_control_settings),
                    analog_on);
}

// Each format shows as many decimals as its step needs: 0.05 goes with two and 0.1 with one. With
// "%.1f" a step of 0.05 would give neighbouring stops the same text. Walk speed ends at 1x where
// turning goes to 3x, so this slider can slow the D-pad's pace but not raise it.
OptionSection tuning_section(Settings& s) {
  // Must stay a reference. The rows keep hold of these fields after this function returns, so a
  // local copy would leave them writing to a dead object.
  AnalogOptions& a = s.analog;
  return gamepad_section(
      {"Fine tuning",
       {analog_number("analog.turn_sensitivity", "Turn speed", "", a.turn_sensitivity,
                      {0.1, 3, 0.05, "%.2fx"}, analog_on),
        analog_number("analog.pitch_sensitivity", "Look up/down speed", "", a.pitch_sensitivity,
                      {0.1, 3, 0.05, "%.2fx"}, analog_on),
        analog_number("analog.move_sensitivity", "Walk speed",
                      "1x at full deflection is the D-pad's speed.", a.move_sensitivity,
                      {0.1, 1, 0.05, "%.2fx"}, analog_on),
        enabled_if(combined<LookResponse>(
                       "analog.look_response", "Look response",
                       "Eased: the view speeds up and slows down by the game's own step, as with "
                       "the D-pad. Stops dead: eases in, stops on release. Direct: follows the "
                       "stick.",
                       {{LookResponse::Eased, "Eased (original)"},
                        {LookResponse::StopsDead, "Stops dead"},
                        {LookResponse::Direct, "Direct"}},
                       look_response, set_look_response, apply_control_settings),
                   twin_stick),
        analog_number("analog.look_deadzone", "Look deadzone", "", a.look_deadzone,
                      {0, 0.5, 0.01, "%.2f"}, analog_on),
        analog_number("analog.move_deadzone", "Move deadzone", "", a.move_deadzone,
                      {0, 0.5, 0.01, "%.2f"}, analog_on),
        analog_number("analog.look_curve", "Look curve",
                      "Above 1: finer control near the centre, the full speed still at the edge.",
                      a.look_curve, {0.5, 3, 0.05, "%.2f"}, analog_on),
        analog_number("analog.move_curve", "Move curve", "", a.move_curve, {0.5, 3, 0.05, "%.2f"},
                      analog_on),
        analog_number("analog.acceleration_max", "Acceleration up to", "", a.acceleration_max,
                      {1, 4, 0.1, "%.1fx"}, accelerating),
        analog_number("analog.acceleration_time_s", "Acceleration time", "", a.acceleration_time_s,
                      {0.1, 2, 0.05, "%.2f s"}, accelerating),
        analog_toggle("analog.invert_turn", "Invert turn", a.invert_turn),
        analog_toggle("analog.invert_strafe", "Invert strafe", a.invert_strafe),
        analog_toggle("analog.invert_forward", "Invert walk", a.invert_forward)}});
}

OptionSection keys_section() {
  OptionSection section{"Keyboard (rebinding is planned)", {}};
  for (const KeyBinding& binding : bindings) {
    // Captures the pointer by value. It points at a string literal, which lives as long as the
    // program, so the callback stays valid after the loop and for the life of the table.
    OptionRow row = status(std::string("controls.keys.") + binding.action, binding.action,
                           [keys = binding.keys] { return std::string(keys); });
    row.needs = 0x2;
    section.rows.push_back(std::move(row));
  }
  return section;
}
}  // namespace

quenlor::OptionPage controls_page() {
  Settings& s = settings();
  OptionRow haptics = toggle("controls.touch_haptics", "Vibrate on button press",
                             "A short click under your finger as an on-screen button goes down. "
                             "Follows the phone's own touch feedback setting.",
                             s.touch_haptics, apply_control_settings);
  // The feature mask in options.cpp is 0x6F, and 0x6F & 0x10 is 0, so that mask does not meet this
  // row's need.
  haptics.needs = 0x10;
  return {"Controls",
          {first_section(s),
           {"Touch screen", {std::move(haptics)}},
           sticks_section(s),
           tuning_section(s),
           keys_section()}};
}
}  // namespace qv::ext
