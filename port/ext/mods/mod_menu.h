// port/ext/mods/mod_menu.h: the menu rows that mods declare, as options of the PC option table: their
// ids, labels and value texts, and the table rebuilt when the rows change.
#pragma once
#include <string>
#include <string_view>

#include "libquenlor/src/mods/mods.h"
#include "libquenlor/src/options/option_table.h"
#include "port/platform/files/language.h"

namespace qv::ext {
// The page "Mods": one section per listed mod with rows, titled with the mod's name.
quenlor::OptionPage mod_menu_options_page();
// Rebuilds the option table when the listed mods' rows changed since the last call.
void mod_menu_refresh_options();
std::string mod_menu_option_id(std::string_view mod_id, const quenlor::ModMenuRow& row);  // "mods.<id>.<key>"
std::string mod_menu_capitals(std::string_view text);  // ASCII a-z made capitals
// The Japanese label in Japanese when set; else the label in capitals.
std::string mod_menu_label(const quenlor::ModMenuRow& row, Language language);
// The row's current value as shown: ON/OFF, the matching choice's label, or the number.
std::string mod_menu_value(std::string_view mod_id, const quenlor::ModMenuRow& row, Language language);
bool mod_menu_rows_enabled();  // false while a co-op world is in play
// Steps the row by `delta` as the game's settings pages would, through the option table.
void mod_menu_step(std::string_view mod_id, const quenlor::ModMenuRow& row, int delta);
}  // namespace qv::ext
