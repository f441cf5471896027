// port/ext/options/option_rows.h: builders of option rows over settings fields and combined choices, and
// the modifiers that add conditions to rows and sections.
#pragma once
#include <cstdint>
#include <functional>
#include <string>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

#include "libquenlor/src/options/option_table.h"
#include "port/ext/settings/settings.h"

namespace qv::ext {
using ApplyHook = void (*)();

struct Range {
  double min;
  double max;
  double step;
  const char* format;  // printf format for one double; may be empty, never null
};

// Every setter writes the value, calls its apply hook, then schedules the save.
quenlor::OptionRow toggle(std::string id, std::string label, std::string help, bool& field,
                          ApplyHook apply);
quenlor::OptionRow combined_toggle(std::string id, std::string label, std::string help,
                                   bool (*get)(const Settings&), void (*set)(Settings&, bool),
                                   ApplyHook apply);
quenlor::OptionRow choice(std::string id, std::string label, std::string help,
                          std::int32_t& field, std::vector<std::pair<int, std::string>> choices,
                          ApplyHook apply);
quenlor::OptionRow choice(std::string id, std::string label, std::string help, std::string& field,
                          std::vector<std::pair<std::string, std::string>> choices,
                          ApplyHook apply);
quenlor::OptionRow number(std::string id, std::string label, std::string help,
                          std::int32_t& field, Range range, ApplyHook apply);
quenlor::OptionRow number(std::string id, std::string label, std::string help, float& field,
                          Range range, ApplyHook apply);
quenlor::OptionRow status(std::string id, std::string label, std::function<std::string()> text);
quenlor::OptionRow note(std::string id, std::string text);
quenlor::OptionRow action(std::string id, std::string label, std::string help,
                          std::function<void()> run);
// "Classic mode is on: these follow the original game.", shown only in classic mode.
quenlor::OptionRow classic_note(const std::string& page_id);

// A choice row over a combined choice; an int or enumeration travels as its value in a double.
template <class T>
quenlor::OptionRow combined(std::string id, std::string label, std::string help,
                            std::vector<std::pair<T, std::string>> choices,
                            T (*get)(const Settings&), void (*set)(Settings&, T),
                            ApplyHook apply) {
  quenlor::OptionRow row;
  row.id = std::move(id);
  row.kind = quenlor::OptionKind::choice;
  row.label = std::move(label);
  row.help = std::move(help);
  for (auto& [value, text] : choices) {
    row.choices.push_back({static_cast<double>(value), std::move(text)});
  }
  row.get = [get] { return quenlor::OptionValue(static_cast<double>(get(settings()))); };
  row.set = [set, apply](const quenlor::OptionValue& value) {
    const double number = std::get<double>(value);
    if constexpr (std::is_same_v<T, double>) {
      set(settings(), number);
    } else {
      set(settings(), static_cast<T>(static_cast<int>(number)));
    }
    apply();
    settings_mark_dirty();
  };
  return row;
}

quenlor::OptionRow shown_if(quenlor::OptionRow row, std::function<bool()> condition);
quenlor::OptionRow enabled_if(quenlor::OptionRow row, std::function<bool()> condition);
quenlor::OptionSection classic_locked(quenlor::OptionSection section);  // greyed in classic mode
quenlor::OptionSection gamepad_section(quenlor::OptionSection section);  // and only with a gamepad

void store_only();  // an apply hook for a change that is only stored
bool not_classic();
bool analog_on();
bool twin_stick();
}  // namespace qv::ext
