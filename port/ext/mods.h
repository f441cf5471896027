// port/ext/mods.h: how the game drives the mods.
#pragma once
#include <cstdint>
#include <string_view>

#include "libquenlor/src/option_table.h"

namespace qv::ext {
void mods_between_updates();  // the mods' queued warps and equips and their on_between_updates

// The mod host's life as the overlay host drives it.
void mods_start();
void mods_shutdown();
void mods_poll();            // per event pump
void mods_frame(int frame);  // per game frame
void mods_draw_hud();        // per overlay frame, overlay open or not
void mods_draw_panel();      // the Mods window's content
int mods_loaded_count();     // running mods
bool mods_pause_requested();
bool mods_pause_keeps_music();
bool mods_take_mouse();
// What the item under the menus' cursor does, when the settings in force show it.
void item_description_draw();
// The "Mods" option page: one section per running mod with menu rows; may have none.
quenlor::OptionPage mod_menu_options_page();
// Told by the mod host after it closed a mod's Lua state: drops what that mod added.
void forget_mod(std::string_view id);
}  // namespace qv::ext

namespace qv {
// Raises the map-load event, and the floor-change event when the floor differs from the last one.
void mods_floor_loaded(std::uint8_t floor, std::uint8_t variant);
}  // namespace qv
