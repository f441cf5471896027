// port/ext/options/option_rows.cpp: builders of option rows over settings fields and combined choices, and
// the modifiers that add conditions to rows and sections.
#include "port/ext/options/option_rows.h"

#include <cmath>

namespace qv::ext {
namespace {
using quenlor::OptionKind;
using quenlor::OptionRow;
using quenlor::OptionState;
using quenlor::OptionValue;

// Fills what all kinds of row share. The builders below then add `get` and `set`, only `get`, or
// only `run`, according to the kind.
OptionRow base(std::string id, OptionKind kind, std::string label, std::string help) {
  OptionRow row;
  row.id = std::move(id);
  row.kind = kind;
  row.label = std::move(label);
  row.help = std::move(help);
  return row;
}

// Wraps a row's setter step: write, apply, then schedule the save.
template <class Write>
std::function<void(const OptionValue&)> setter(Write write, ApplyHook apply) {
  // The order matters: the hook takes no value, so it can only see the new one if the field is
  // written first. Both callables are captured by value because the row outlives the builder's
  // call. Rows with nothing to apply pass store_only.
  return [write, apply](const OptionValue& value) {
    write(value);
    apply();
    settings_mark_dirty();
  };
}

// The limits are only handed on to the row; the number setters below store the value they get
// without consulting them.
OptionRow ranged(OptionRow row, const Range& range) {
  row.min = range.min;
  row.max = range.max;
  row.step = range.step;
  row.format = range.format;
  return row;
}
}  // namespace

// The row keeps a reference to `field`, not a copy, so the field must outlive the row. In return,
// `get` shows changes made elsewhere at once. The setter expects a value holding a bool; another
// type makes std::get throw.
OptionRow toggle(std::string id, std::string label, std::string help, bool& field,
                 ApplyHook apply) {
  OptionRow row = base(std::move(id), OptionKind::toggle, std::move(label), std::move(help));
  row.get = [&field] { return OptionValue(field); };
  row.set = setter([&field](const OptionValue& value) { field = std::get<bool>(value); }, apply);
  return row;
}

// For a choice that is not one plain field: the two functions translate between the settings and a
// single bool. settings() is asked anew at each call, so no reference is kept in the row.
OptionRow combined_toggle(std::string id, std::string label, std::string help,
                          bool (*get)(const Settings&), void (*set)(Settings&, bool),
                          ApplyHook apply) {
  OptionRow row = base(std::move(id), OptionKind::toggle, std::move(label), std::move(help));
  row.get = [get] { return OptionValue(get(settings())); };
  row.set = setter([set](const OptionValue& value) { set(settings(), std::get<bool>(value)); },
                   apply);
  return row;
}

OptionRow choice(std::string id, std::string label, std::string help, std::int32_t& field,
                 std::vector<std::pair<int, std::string>> choices, ApplyHook apply) {
  OptionRow row = base(std::move(id), OptionKind::choice, std::move(label), std::move(help));
  // Whole numbers travel as double in an OptionValue. A double holds each 32-bit integer exactly,
  // so a choice of 144 becomes 144.0 and returns as 144.
  for (auto& [value, text] : choices) row.choices.push_back({double(value), std::move(text)});
  row.get = [&field] { return OptionValue(double(field)); };
  row.set = setter(
      [&field](const OptionValue& value) {
        // A plain cast is enough here because the offered values are whole numbers, unlike in
        // `number`, which has to round.
        field = static_cast<std::int32_t>(std::get<double>(value));
      },
      apply);
  return row;
}

// The same row for a string field: the stored string itself is the choice's value, so no
// conversion is needed either way.
OptionRow choice(std::string id, std::string label, std::string help, std::string& field,
                 std::vector<std::pair<std::string, std::string>> choices, ApplyHook apply) {
  OptionRow row = base(std::move(id), OptionKind::choice, std::move(label), std::move(help));
  for (auto& [value, text] : choices) row.choices.push_back({value, std::move(text)});
  row.get = [&field] { return OptionValue(field); };
  row.set = setter([&field](const OptionValue& value) { field = std::get<std::string>(value); },
                   apply);
  return row;
}

OptionRow number(std::string id, std::string label, std::string help, std::int32_t& field,
                 Range range, ApplyHook apply) {
  OptionRow row = base(std::move(id), OptionKind::number, std::move(label), std::move(help));
  row = ranged(std::move(row), range);
  row.get = [&field] { return OptionValue(double(field)); };
  row.set = setter(
      [&field](const OptionValue& value) {
        // Rounds to the nearest integer because stepping in doubles can land just beside one:
        // 2.9999999 is stored as 3, where a cast alone would give 2.
        field = static_cast<std::int32_t>(std::lround(std::get<double>(value)));
      },
      apply);
  return row;
}

OptionRow number(std::string id, std::string label, std::string help, float& field, Range range,
                 ApplyHook apply) {
  OptionRow row = base(std::move(id), OptionKind::number, std::move(label), std::move(help));
  row = ranged(std::move(row), range);
  // Six decimals: a stored 0.1f reads back as 0.1, not 0.10000000149011612.
  row.get = [&field] { return OptionValue(std::round(double(field) * 1000000.0) / 1000000.0); };
  // Narrowing to float may shift the value slightly, and the rounding in `get` hides that. It also
  // means that differences under a millionth do not show: 0.0000004 reads back as 0.
  row.set = setter(
      [&field](const OptionValue& value) { field = static_cast<float>(std::get<double>(value)); },
      apply);
  return row;
}

OptionRow status(std::string id, std::string label, std::function<std::string()> text) {
  OptionRow row = base(std::move(id), OptionKind::status, std::move(label), "");
  // The text function runs at each read, so the row follows the current state. There is no `set`,
  // which makes the row read-only.
  row.get = [text = std::move(text)] { return OptionValue(text()); };
  return row;
}

OptionRow note(std::string id, std::string text) {
  // Uses the status kind with an empty label, so a fixed text needs no row kind of its own.
  OptionRow row = base(std::move(id), OptionKind::status, "", "");
  row.get = [text = std::move(text)] { return OptionValue(text); };
  return row;
}

OptionRow action(std::string id, std::string label, std::string help, std::function<void()> run) {
  OptionRow row = base(std::move(id), OptionKind::action, std::move(label), std::move(help));
  // `run` is stored as it is, without the setter's steps: an action that changes settings must
  // apply them and mark them for saving itself.
  row.run = std::move(run);
  return row;
}

OptionRow classic_note(const std::string& page_id) {
  // The id is built from the page's, so "display" gives "display.classic_note" and the notes of
  // different pages stay distinct. The condition is tested at each state query, so the note comes
  // and goes with the mode.
  return shown_if(note(page_id + ".classic_note",
                       "Classic mode is on: these follow the original game."),
                  [] { return settings().classic_mode; });
}

OptionRow shown_if(OptionRow row, std::function<bool()> condition) {
  // The earlier state function moves into the new one and runs first, so modifiers can be stacked.
  // A row without one starts from the default state. The condition is asked only while the row is
  // still shown, so conditions combine as "and", and a later one cannot bring back a hidden row.
  row.state = [before = std::move(row.state), condition = std::move(condition)] {
    OptionState state = before ? before() : OptionState{};
    if (state.shown) state.shown = condition();
    return state;
  };
  return row;
}

OptionRow enabled_if(OptionRow row, std::function<bool()> condition) {
  // Chains like shown_if but touches only `enabled`; whether the row is shown passes through
  // unchanged.
  row.state = [before = std::move(row.state), condition = std::move(condition)] {
    OptionState state = before ? before() : OptionState{};
    if (state.enabled) state.enabled = condition();
    return state;
  };
  return row;
}

quenlor::OptionSection classic_locked(quenlor::OptionSection section) {
  // Adds to each row's own conditions without replacing them. Only rows already in the section are
  // locked, so call this once the section is complete.
  for (OptionRow& row : section.rows) row = enabled_if(std::move(row), not_classic);
  return section;
}

quenlor::OptionSection gamepad_section(quenlor::OptionSection section) {
  section = classic_locked(std::move(section));
  // Sets one more bit and keeps the needs a row already has: 0x1 becomes 0x9.
  for (OptionRow& row : section.rows) row.needs |= 0x8;
  return section;
}

// The hook for settings that need no further step; the setter still writes the field and schedules
// the save.
void store_only() {}
bool not_classic() { return !settings().classic_mode; }
bool analog_on() { return settings().analog.enabled; }
// Any `sticks` value other than 1 counts as twin sticks, but with analog off the answer is false
// whatever is stored there.
bool twin_stick() { return settings().analog.enabled && settings().analog.sticks != 1; }
}  // namespace qv::ext
