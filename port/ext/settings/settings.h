// port/ext/settings/settings.h: the one PC settings record, "settings.json" in the user folder, its load
// with clamps to the option rows and tidying, the size-bounded atomic save and the delayed-save
// timer.
#pragma once
#include <cstdint>
#include <filesystem>
#include <string>

#include "port/ext/settings/settings_services.h"

struct cJSON;

namespace qv::ext {
// Every PC setting. Default member values are the values at program start.
struct Settings {
  std::string aspect = "4:3";     // "4:3", "16:9", "16:10", "21:9" or "window"
  std::string pad_layout = "west";  // "jp": the Japanese face-button layout
  std::string language = "en";
  std::string font;  // a TrueType file for the overlay; empty: the built-in search
  AnalogOptions analog;
  std::int32_t volume = 100;  // percent
  std::int32_t resolution = 0;  // 0 matches the window, n = n times 240 lines
  std::int32_t ao_quality = 1;
  std::int32_t texture_filter = 3;
  std::int32_t anisotropy = 16;
  std::int32_t enhanced_distance = 0;  // map cells
  std::int32_t fog = 2;
  std::int32_t antialiasing = 1;  // 0 none, 1 FXAA, 2 and 3 supersampling
  std::int32_t frame_rate = 0;    // 20 one picture per update, 0 the display's rate, -1 unlimited
  std::int32_t tick_rate = 15;    // world updates a second
  std::int32_t look_limit = 70;   // degrees
  float enemy_turn = 1.5f;
  float ui_scale = 1.0f;
  std::int32_t setup_seen = 0;
  std::int32_t name_bars = 2;
  std::int32_t revive_wait_s = 30;
  bool classic_mode = false;
  bool fullscreen = false;
  bool vsync = false;
  bool pause_when_open = false;
  bool show_fps = false;
  bool hud_at_edges = true;
  bool subpixel = true;
  bool perspective = true;
  bool depth_buffer = false;
  bool true_color = true;
  bool pixel_lighting = true;
  bool dynamic_lights = true;
  bool ambient_occlusion = true;
  bool mipmaps = true;
  bool detailed_map = true;
  bool flame_glow = true;
  bool shadows = true;
  bool touch_haptics = true;
  bool auto_use_keys = true;
  bool reload_on_death = true;
  bool enemy_turn_auto = true;
  bool fix_ceiling_fall = true;     // not stored
  bool fix_spatial_panning = true;  // not stored
  bool item_descriptions = true;
  bool update_check = true;
  bool discord_enabled = true;
  bool discord_level = true;
  bool discord_location = true;
  bool discord_vitals = true;
  bool discord_exp = true;
  bool messages = false;
  bool pickup_feed = true;
  bool room_open = true;
};

Settings& settings();  // writers call settings_mark_dirty afterwards
// Only the first call reads the file. Every value ends within the option row of its id.
void settings_load();
void settings_mark_dirty();
bool settings_dirty();
std::uint64_t settings_dirty_since();  // milliseconds of the settings clock
void settings_save();
// The object inside "mods" that keeps one mod's stored state; never null.
cJSON* settings_mod_entry(const std::string& mod_id);
void settings_tidy(Settings& record);
// The shortest decimal that reads back as the same float: 0.15f gives 0.15, not
// 0.15000000596046448, so the file reads as the player wrote it.
double shortest_float_decimal(float value);

std::filesystem::path user_dir();  // the platform's user folder, or "user" when it has none
std::filesystem::path mods_dir();

// Milliseconds since some fixed start; SDL's tick counter unless a test puts in its own.
using SettingsClock = std::uint64_t (*)();
std::uint64_t settings_now();
void settings_use_clock(SettingsClock clock);  // null: SDL's again
// Makes user_dir() answer `folder` (empty: the platform's folder again).
void settings_use_user_dir(const std::filesystem::path& folder);
// Puts the record back to its defaults and forgets the file, so the next load reads it again.
void settings_forget();
// Loads the settings from `file` in place of the user folder's and never saves them, so a run
// plays with another run's settings and leaves the player's as they are.
void settings_play_from(const std::filesystem::path& file);
// Keeps the settings file as it is for the rest of the run (until the settings are forgotten): each
// save says `why` instead of writing.
void settings_refuse_saves(const std::string& why);
}  // namespace qv::ext
