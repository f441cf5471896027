// port/ext/settings/options_table.h: the program's one table of PC options as the settings store, the
// setup and the mods reach it: the table and its pages, its rebuild, the platform's features, and
// the start-up check of the settings pages' texts.
#pragma once
#include <vector>

#include "libquenlor/src/options/option_table.h"

namespace qv::ext {
quenlor::OptionTable& options();  // built on first use; the same object for the whole run
// Replaces every page with freshly built ones; rows and views taken before are gone.
void options_rebuild();
// Window display modes, keyboard, gamepad, a file-open dialog and Discord presence; no touch.
unsigned platform_features();
// Every page in display order: Display, Audio, Controls, Gameplay, Language, Interface,
// Multiplayer, Mods.
std::vector<quenlor::OptionPage> all_pages();
// Once at start: every label and value text against the menu font and its box; logs each problem
// and then the count of rows and problems.
void settings_page_check();
}  // namespace qv::ext
