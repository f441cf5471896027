// port/ext/options/option_pages.h: the builders of the option pages and the apply hooks of their own.
#pragma once

#include "libquenlor/src/options/option_table.h"

namespace qv::ext {
inline constexpr double enemy_turn_automatic = 0.0;  // the enemy turn speed's "Automatic"

quenlor::OptionPage display_page();
quenlor::OptionPage controls_page();
quenlor::OptionPage language_page();
quenlor::OptionPage interface_page();
quenlor::OptionPage multiplayer_page();

void apply_frame_rate();  // render settings, then display settings
void apply_classic();     // render and control settings, then the room's settings to the guests
void apply_tick_rate();   // control settings, then the room's settings to the guests
}  // namespace qv::ext
