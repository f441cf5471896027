// port/ext/mods/mod_ui.h: the ui table's widgets and the ui frame that holds a mod's on_draw and
// on_settings: the scopes and clip rectangles a mod opens are ended when its callback returns.
#pragma once
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "libquenlor/src/mods/mods.h"

struct ImDrawList;
struct lua_State;

namespace qv::ext {
// The Dear ImGui scopes a mod opens and must end.
enum class UiScope : std::uint8_t { window = 0, scroll = 1, tab_bar = 2, tab = 3 };

struct UiFrame {
  bool open = false;
  std::uint8_t layer = 0;           // 0 foreground, 1 background: where the draw calls go
  std::uint32_t clips[2] = {0, 0};  // clip rectangles the mod pushed on each layer
  std::vector<UiScope> scopes;      // opened and not ended yet, innermost last
};
UiFrame& ui_frame();
ImDrawList* ui_layer_list(std::uint8_t layer);
extern const char* const UI_LAYER_NAMES[2];

void ui_frame_open();
// Ends every scope left open (one log line each) and pops every clip rectangle still counted.
void ui_frame_close();
void ui_scope_begin(UiScope scope);
// The innermost open scope must be `scope`; otherwise a Lua error.
void ui_scope_end(lua_State* lua, UiScope scope);
void ui_require_frame(lua_State* lua);
bool ui_frame_is_open();

// The 23 widget records of the ui table, then the 14 drawing records.
std::vector<quenlor::ModFunction> ui_widget_functions();
std::vector<quenlor::ModFunction> ui_draw_functions();
quenlor::ModTable ui_table();

// The mods folder as a file URL: the absolute path with slashes, every byte but letters, digits,
// "-._~/:" percent-encoded.
std::string mods_folder_url(const std::filesystem::path& folder);
}  // namespace qv::ext
