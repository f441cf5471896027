// port/ext/mods/mod_menu.cpp: the menu rows that mods declare, as options of the PC option table: their
// ids, labels and value texts, and the table rebuilt when the rows change.
#include "port/ext/mods/mod_menu.h"

#include <cstdio>
#include <vector>

#include "libquenlor/src/title/menu_settings.h"
#include "port/ext/coop/coop.h"
#include "port/ext/mods/mods.h"
#include "port/ext/settings/options_table.h"

namespace qv::ext {
namespace {
// Puts the menu rows that mods declare into the PC option table and serves the same rows to the
// game's own menu as text. The page is built from mods_list(), one option per row; its getter
// reads the mod's stored config through value_now and its setter writes that config. A text made
// from the listed rows tells whether the table needs rebuilding. Stepping a row finds its option
// by the id that was used to build it, so the ids must agree on both sides. Rows are out of use
// while a co-op world is in play.
quenlor::OptionKind kind_of(quenlor::ModMenuType type) {
  switch (type) {
    case quenlor::ModMenuType::toggle: return quenlor::OptionKind::toggle;
    case quenlor::ModMenuType::number: return quenlor::OptionKind::number;
    case quenlor::ModMenuType::choice: return quenlor::OptionKind::choice;
  }
  return quenlor::OptionKind::toggle;
}

// The stored value when it has the default's type; otherwise the default.
quenlor::ModMenuValue value_now(std::string_view mod_id, const quenlor::ModMenuRow& row) {
  // A stored value of another type, such as a string left under the key of a toggle, is passed
  // over here but not erased from the config.
  const std::optional<quenlor::ModMenuValue> stored = mods_config_value(mod_id, row.key);
  if (stored && stored->index() == row.default_value.index()) return *stored;
  return row.default_value;
}

// The option keeps this function, not its result, so entering or leaving co-op shows without a
// rebuild.
quenlor::OptionState row_state() {
  if (coop_world_in_play()) return {true, false, "Mods are off in coop."};
  return {};
}

quenlor::OptionRow option_row(const std::string& mod_id, const quenlor::ModMenuRow& row) {
  quenlor::OptionRow option;
  option.id = mod_menu_option_id(mod_id, row);
  option.kind = kind_of(row.type);
  option.label = row.label;
  for (const quenlor::ModMenuChoice& c : row.choices) option.choices.push_back({c.value, c.label});
  option.min = row.min;
  option.max = row.max;
  option.step = row.step;
  option.format = "%g";
  // The getter holds its own copies of the id and the row, so it does not depend on the ModInfo
  // the page was built from. It reads the config at each call.
  option.get = [mod_id, row] { return value_now(mod_id, row); };
  option.set = [mod_id, key = row.key](const quenlor::OptionValue& value) {
    mods_set_config_value(mod_id, key, value);
  };
  option.state = row_state;
  return option;
}

// Fixed notation with six decimals: 0.25 becomes 0.250000.
std::string fixed(double value) {
  char text[64];
  std::snprintf(text, sizeof text, "%f", value);
  return text;
}
}  // namespace

quenlor::OptionPage mod_menu_options_page() {
  quenlor::OptionPage page{"Mods", {}};
  for (const quenlor::ModInfo& mod : mods_list()) {
    // A mod without rows gets no empty section.
    if (mod.menu.empty()) continue;
    quenlor::OptionSection section{mod.name, {}};
    for (const quenlor::ModMenuRow& row : mod.menu) section.rows.push_back(option_row(mod.id, row));
    page.sections.push_back(std::move(section));
  }
  return page;
}

void mod_menu_refresh_options() {
  // The text of the rows at the last rebuild. It starts empty, so a first call with no rows to
  // list rebuilds nothing.
  static std::string shown;
  std::string text;
  for (const quenlor::ModInfo& mod : mods_list()) {
    if (mod.menu.empty()) continue;
    text += mod.id + "\n" + mod.name + "\n";
    for (const quenlor::ModMenuRow& row : mod.menu) {
      // The tabs and line ends keep neighbouring texts apart: key "ab" with label "c" must not
      // compare equal to key "a" with label "bc".
      text += row.key + "\t" + row.label + "\t" + std::to_string(row.choices.size()) + "\t" + fixed(row.min) +
              "\t" + fixed(row.max) + "\t" + fixed(row.step) + "\n";
    }
  }
  if (text == shown) return;
  shown = std::move(text);
  options_rebuild();
}

std::string mod_menu_option_id(std::string_view mod_id, const quenlor::ModMenuRow& row) {
  return "mods." + std::string(mod_id) + "." + row.key;
}

std::string mod_menu_capitals(std::string_view text) {
  std::string out(text);
  for (char& c : out) {
    // Other bytes pass unchanged, so the bytes of UTF-8 characters beyond ASCII stay whole.
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return out;
}

std::string mod_menu_label(const quenlor::ModMenuRow& row, Language language) {
  if (language == Language::Japanese && !row.japanese.empty()) return row.japanese;
  return mod_menu_capitals(row.label);
}

std::string mod_menu_value(std::string_view mod_id, const quenlor::ModMenuRow& row, Language language) {
  const quenlor::ModMenuValue value = value_now(mod_id, row);
  const bool japanese = language == Language::Japanese;
  switch (row.type) {
    case quenlor::ModMenuType::toggle:
      // value_now vouches for the type of the row's default, not for the row's kind, so the type
      // is tested again and a mismatch shows as empty text.
      if (const bool* b = std::get_if<bool>(&value)) return japanese ? (*b ? "オン" : "オフ") : (*b ? "ON" : "OFF");
      return "";
    case quenlor::ModMenuType::choice:
      for (const quenlor::ModMenuChoice& c : row.choices) {
        // The first choice with an equal value gives the label; a stored value that matches none
        // of the choices shows as empty text.
        if (c.value != value) continue;
        return japanese && !c.japanese.empty() ? c.japanese : mod_menu_capitals(c.label);
      }
      return "";
    case quenlor::ModMenuType::number:
      if (const double* d = std::get_if<double>(&value)) {
        char text[32];
        // The same format as the option's own: 2.0 shows as 2, and 0.5 as 0.5.
        std::snprintf(text, sizeof text, "%g", *d);
        return text;
      }
      return "";
  }
  return "";
}

bool mod_menu_rows_enabled() { return !coop_world_in_play(); }

void mod_menu_step(std::string_view mod_id, const quenlor::ModMenuRow& row, int delta) {
  // A menu of this single row, made for one step: it is opened first, then stepped, then kept.
  quenlor::MenuSettings menu(options(), {{"mod", {{mod_menu_option_id(mod_id, row), {}}}}}, platform_features());
  menu.open();
  menu.step(delta);
  menu.keep();
}
}  // namespace qv::ext
