// port/ext/mods.cpp: how the game drives the mods.
#include "port/ext/mods.h"

#include <imgui.h>

#include "port/ext/mod_audio.h"
#include "port/ext/mod_content.h"
#include "port/ext/mod_rules.h"
#include "port/ext/mod_scene.h"

namespace qv::ext {
// For now: no mods run, so nothing is queued between updates.
void mods_between_updates() {}
// For now: there is no mod host, so no mod starts, stops, polls or runs per frame.
void mods_start() {}
void mods_shutdown() {}
void mods_poll() {}
void mods_frame(int) {}
// For now: no mod draws.
void mods_draw_hud() {}
// For now: the panel says that no mod runs.
void mods_draw_panel() { ImGui::TextDisabled("No mods are running."); }
// For now: no mod runs, asks for a pause or takes the mouse.
int mods_loaded_count() { return 0; }
bool mods_pause_requested() { return false; }
bool mods_pause_keeps_music() { return false; }
bool mods_take_mouse() { return false; }
// For now: the item descriptions are not drawn.
void item_description_draw() {}
// For now: no mod offers menu rows, so the page has no section.
quenlor::OptionPage mod_menu_options_page() { return {"Mods", {}}; }

void forget_mod(std::string_view id) {
  rules_forget(id);
  mod_audio_forget(id);
  mod_scene_clear_mod(id);
  mod_content_forget(id);
}
}  // namespace qv::ext

namespace qv {
// For now: no mods run, so no mod hears of a floor load.
void mods_floor_loaded(std::uint8_t, std::uint8_t) {}
}  // namespace qv
