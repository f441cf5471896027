// port/ext/mods/mods.h: how the game drives the mods: start-up, per-frame and between-update calls.
#pragma once
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "libquenlor/src/mods/mod_saved.h"
#include "libquenlor/src/mods/mods.h"
#include "libquenlor/src/options/option_table.h"
#include "port/ext/core/layer_state.h"
#include "port/platform/input/input_context.h"

namespace qv::ext {
void mods_between_updates();  // the mods' queued warps and equips and their on_between_updates

// The mod host's life as the extensions and the host loop drive it.
void mods_start();
void mods_shutdown();
void mods_poll();                        // per event pump: takes a changed look at the folder (made every 500 ms apart)
void mods_frame(InputContext context);   // per game frame handed to the host: on_update
void mods_draw_hud();                    // per overlay frame, overlay open or not: on_draw
void mods_draw_panel();                  // the Mods window's content
bool mods_pause_requested();
bool mods_pause_keeps_music();
bool mods_take_mouse();
std::vector<quenlor::ModInfo> mods_list();
// Every running mod, held enhancements too, in list order.
std::vector<quenlor::SavedMod> mods_running_list();
// The mods a slot was saved with, and how they differ from the running ones.
struct SaveModInfo {
  int count = 0;
  std::vector<quenlor::SavedModDifference> differences;
};
SaveModInfo mods_save_info(int slot);
void mods_set_enabled(std::string_view id, bool on);
std::optional<quenlor::ModMenuValue> mods_config_value(std::string_view id, std::string_view key);
void mods_set_config_value(std::string_view id, std::string_view key, const quenlor::ModMenuValue& value);
// The 13 game events as the mod host knows them.
std::vector<quenlor::ModEvent> mod_events();
// What the item under the menus' cursor does, when the settings in force show it.
void item_description_draw();
// Told by the mod host after it closed a mod's Lua state: drops what that mod added.
void forget_mod(std::string_view id);
// Shows the player, once per mod in a run, that a failure stopped the mod.
void tell_mod_stopped(std::string_view id, std::string_view name);
}  // namespace qv::ext
