// port/ext/mods/mod_ui.cpp: the ui table's widgets and the ui frame that holds a mod's on_draw and
// on_settings: the scopes and clip rectangles a mod opens are ended when its callback returns.
#include "port/ext/mods/mod_ui.h"

#include <algorithm>
#include <cfloat>
#include <climits>
#include <cmath>
#include <cstdio>
#include <string_view>

#include <imgui.h>
#include <imgui_internal.h>
#include <lauxlib.h>
#include <lua.h>

#include "libquenlor/src/options/option_table.h"
#include "port/ext/core/layer_state.h"
#include "port/ext/core/slider.h"

namespace qv::ext {
// Exposes Dear ImGui widgets to Lua and keeps ImGui's begin and end calls balanced whatever the
// mod does. ui_frame_open must come before a callback and ui_frame_close after it; in between,
// s_frame holds the stack of open scopes and the clip counts per layer. Each widget first calls
// ui_require_frame, then checks its arguments, calls ImGui and pushes the resulting value for the
// mod to keep. Widgets that edit a value also call mod_config_changed when the player changes it.
// Begin widgets push a scope, end widgets pop it through ui_scope_end, and ui_frame_close ends
// what is left.
const char* const UI_LAYER_NAMES[2] = {"foreground", "background"};

namespace {
struct ScopeName {
  const char* begin;
  const char* end;
};
// Indexed by the value of UiScope, so the rows must stay in that enum's order. The names serve
// only for messages to the mod's author.
constexpr ScopeName SCOPE_NAMES[4] = {
    {"begin_window", "end_window"},
    {"begin_scroll", "end_scroll"},
    {"begin_tab_bar", "end_tab_bar"},
    {"begin_tab", "end_tab"},
};
constexpr lua_Integer INPUT_TEXT_DEFAULT = 64, INPUT_TEXT_MOST = 1024;

UiFrame s_frame;

const ScopeName& names_of(UiScope scope) { return SCOPE_NAMES[static_cast<int>(scope)]; }

// Makes just the ImGui call. Callers take the scope off s_frame.scopes themselves, so this must
// run once for each entry removed.
void end_imgui_scope(UiScope scope) {
  switch (scope) {
    case UiScope::window:
      ImGui::End();
      break;
    case UiScope::scroll:
      ImGui::EndChild();
      break;
    case UiScope::tab_bar:
      ImGui::EndTabBar();
      break;
    case UiScope::tab:
      ImGui::EndTabItem();
      break;
  }
}

// Dear ImGui's slider asserts on bounds beyond half the range of its type, and on NaN.
double check_finite(lua_State* lua, int arg) {
  const double value = luaL_checknumber(lua, arg);
  if (!std::isfinite(value)) luaL_error(lua, "argument %d is not a finite number", arg);
  return value;
}

std::int32_t narrowed(lua_State* lua, int arg) {
  return static_cast<std::int32_t>(luaL_checkinteger(lua, arg));
}

int ui_text(lua_State* lua) {
  ui_require_frame(lua);
  std::size_t length = 0;
  const char* text = luaL_checklstring(lua, 1, &length);
  // The explicit end pointer shows the text at its full Lua length, and a percent sign in it is
  // not read as a format.
  ImGui::TextUnformatted(text, text + length);
  return 0;
}

int ui_text_colored(lua_State* lua) {
  ui_require_frame(lua);
  const ImVec4 colour(float(check_finite(lua, 1)), float(check_finite(lua, 2)),
                      float(check_finite(lua, 3)), 1.0f);
  // The mod's text goes in as an argument of "%s", never as the format, so a percent sign in it is
  // printed as it stands.
  ImGui::TextColored(colour, "%s", luaL_checkstring(lua, 4));
  return 0;
}

int ui_button(lua_State* lua) {
  ui_require_frame(lua);
  lua_pushboolean(lua, ImGui::Button(luaL_checkstring(lua, 1), ImVec2(0, 0)));
  return 1;
}

int ui_checkbox(lua_State* lua) {
  ui_require_frame(lua);
  const char* label = luaL_checkstring(lua, 1);
  // A missing value counts as false, because lua_toboolean accepts anything. The mod has to pass
  // the returned value in again at the next draw; nothing here remembers it.
  bool value = lua_toboolean(lua, 2) != 0;
  if (ImGui::Checkbox(label, &value)) quenlor::mod_config_changed(lua);
  lua_pushboolean(lua, value);
  return 1;
}

int ui_slider_int(lua_State* lua) {
  ui_require_frame(lua);
  const char* label = luaL_checkstring(lua, 1);
  int value = narrowed(lua, 2);
  // Bounds are pulled into half the int range, so a maximum of 2000000000 becomes 1073741823. The
  // value itself is not clamped here.
  const int min = std::clamp<int>(narrowed(lua, 3), INT_MIN / 2, INT_MAX / 2);
  const int max = std::clamp<int>(narrowed(lua, 4), INT_MIN / 2, INT_MAX / 2);
  if (slider_input(label, &value, min, max, "%d", nullptr)) quenlor::mod_config_changed(lua);
  lua_pushinteger(lua, value);
  return 1;
}

int ui_slider_float(lua_State* lua) {
  ui_require_frame(lua);
  const char* label = luaL_checkstring(lua, 1);
  constexpr double HALF = double(FLT_MAX) / 2.0;
  // Clamping happens in double, before the conversion, because a double beyond the float range has
  // no defined float value.
  float value = float(std::clamp(check_finite(lua, 2), -double(FLT_MAX), double(FLT_MAX)));
  const float min = float(std::clamp(check_finite(lua, 3), -HALF, HALF));
  const float max = float(std::clamp(check_finite(lua, 4), -HALF, HALF));
  const char* format = luaL_optstring(lua, 5, "%.2f");
  // The format comes from the mod and ends up formatting one number, so a string that asks for
  // other arguments must be stopped here.
  if (!quenlor::option_format_valid(format))
    luaL_error(lua, "format '%s' is not one number format such as \"%%.2f\"", format);
  if (slider_input(label, &value, min, max, format, 0.0f, nullptr))
    quenlor::mod_config_changed(lua);
  lua_pushnumber(lua, value);
  return 1;
}

int ui_combo(lua_State* lua) {
  ui_require_frame(lua);
  const char* label = luaL_checkstring(lua, 1);
  lua_Integer index = luaL_checkinteger(lua, 2);
  luaL_checktype(lua, 3, LUA_TTABLE);
  std::vector<std::string> items;
  // Reads the list from 1 up to the first entry that is not a string; {"a", "b", 3, "d"} gives two
  // items. Each string is copied before the pop, after which Lua no longer has to keep it alive,
  // and the pop keeps the Lua stack from growing with the list.
  for (lua_Integer i = 1;; ++i) {
    const bool text = lua_rawgeti(lua, 3, i) == LUA_TSTRING;
    if (text) items.emplace_back(lua_tostring(lua, -1));
    lua_pop(lua, 1);
    if (!text) break;
  }
  const auto count = static_cast<lua_Integer>(items.size());
  // An index outside the list shows an empty preview and is returned unchanged unless the player
  // picks an item.
  const char* preview = index >= 1 && index <= count ? items[index - 1].c_str() : "";
  if (ImGui::BeginCombo(label, preview, 0)) {
    for (lua_Integer i = 1; i <= count; ++i) {
      // A click on the item already chosen also counts as a change.
      if (ImGui::Selectable(items[i - 1].c_str(), i == index)) {
        index = i;
        quenlor::mod_config_changed(lua);
      }
    }
    // ImGui wants EndCombo only when BeginCombo returned true, so it stays inside the branch and
    // needs no scope on the stack.
    ImGui::EndCombo();
  }
  lua_pushinteger(lua, index);
  return 1;
}

int ui_separator(lua_State* lua) {
  ui_require_frame(lua);
  ImGui::Separator();
  return 0;
}

int ui_same_line(lua_State* lua) {
  ui_require_frame(lua);
  // An offset of 0 and a spacing of -1 are ImGui's defaults: right after the previous item, with
  // the style's own gap.
  ImGui::SameLine(0.0f, -1.0f);
  return 0;
}

int ui_spacing(lua_State* lua) {
  ui_require_frame(lua);
  ImGui::Spacing();
  return 0;
}

int ui_tooltip(lua_State* lua) {
  ui_require_frame(lua);
  ImGui::SetItemTooltip("%s", luaL_checkstring(lua, 1));
  return 0;
}

// A mod's new window opens in the picture's lower left corner, where the game draws nothing,
// rather than on the bars at its top; each further one a title bar up and to the right.
int s_windows_placed = 0;

void place_new_window() {
  const ViewRect view = game_view();
  // The count wraps after eight windows. With a frame height of 20 the step grows by 30: the first
  // window sits at 0, the fourth at 90, the eighth at 210, and the ninth is back in the corner.
  const float step = 1.5f * ImGui::GetFrameHeight() * float(s_windows_placed++ % 8);
  const float margin = ImGui::GetStyle().WindowPadding.x;
  // The pivot (0, 1) makes the position the window's lower left corner, so the window grows
  // upwards as its content does. FirstUseEver leaves a window alone when ImGui already has saved
  // settings for it.
  ImGui::SetNextWindowPos(ImVec2(view.x + margin + step, view.y + view.height - margin - step),
                          ImGuiCond_FirstUseEver, ImVec2(0.0f, 1.0f));
}

int ui_begin_window(lua_State* lua) {
  ui_require_frame(lua);
  const char* title = luaL_checkstring(lua, 1);
  // Dear ImGui needs a window name.
  if (title[0] == '\0') luaL_error(lua, "ui.begin_window needs a title");
  ImGuiWindowFlags flags = ImGuiWindowFlags_AlwaysAutoResize | ImGuiWindowFlags_NoFocusOnAppearing;
  // A click-through window ignores input only while the overlay is closed; with the overlay open
  // the player can still move and use it.
  if (lua_toboolean(lua, 2) && !overlay_open()) flags |= ImGuiWindowFlags_NoInputs;
  // Must run before Begin, which creates the window and takes the position set for it. Later draws
  // find the window by its title and do not advance the count.
  if (ImGui::FindWindowByName(title) == nullptr) place_new_window();
  const bool shown = ImGui::Begin(title, nullptr, flags);
  // Pushed even when Begin returned false for a collapsed or hidden window, since ImGui requires
  // End after every Begin.
  ui_scope_begin(UiScope::window);
  lua_pushboolean(lua, shown);
  return 1;
}

int ui_end_window(lua_State* lua) {
  ui_require_frame(lua);
  ui_scope_end(lua, UiScope::window);
  return 0;
}

int ui_begin_tab_bar(lua_State* lua) {
  ui_require_frame(lua);
  const bool open = ImGui::BeginTabBar(luaL_checkstring(lua, 1), 0);
  // Unlike a window, a tab bar is ended only if it opened, so a false result leaves no scope and
  // the mod must not call end_tab_bar.
  if (open) ui_scope_begin(UiScope::tab_bar);
  lua_pushboolean(lua, open);
  return 1;
}

int ui_end_tab_bar(lua_State* lua) {
  ui_require_frame(lua);
  ui_scope_end(lua, UiScope::tab_bar);
  return 0;
}

int ui_begin_tab(lua_State* lua) {
  ui_require_frame(lua);
  const char* label = luaL_checkstring(lua, 1);
  // Dear ImGui asserts on a tab outside a tab bar.
  if (s_frame.scopes.empty() || s_frame.scopes.back() != UiScope::tab_bar)
    luaL_error(lua, "ui.begin_tab works only directly inside ui.begin_tab_bar");
  // False for tabs that are not selected; these push no scope. While a tab's scope is on top,
  // another begin_tab is refused until end_tab runs.
  const bool open = ImGui::BeginTabItem(label, nullptr, 0);
  if (open) ui_scope_begin(UiScope::tab);
  lua_pushboolean(lua, open);
  return 1;
}

int ui_end_tab(lua_State* lua) {
  ui_require_frame(lua);
  ui_scope_end(lua, UiScope::tab);
  return 0;
}

int ui_collapsing_header(lua_State* lua) {
  ui_require_frame(lua);
  const char* label = luaL_checkstring(lua, 1);
  // The flag matters only until ImGui has stored an open state for this header.
  const ImGuiTreeNodeFlags flags = lua_toboolean(lua, 2) ? ImGuiTreeNodeFlags_DefaultOpen : 0;
  lua_pushboolean(lua, ImGui::CollapsingHeader(label, flags));
  return 1;
}

int ui_begin_scroll(lua_State* lua) {
  ui_require_frame(lua);
  const char* id = luaL_checkstring(lua, 1);
  const lua_Integer height = luaL_checkinteger(lua, 2);
  // ImGui gives zero and negative child heights a meaning of their own, filling the space that
  // remains, so they are refused.
  if (height <= 0) luaL_error(lua, "scroll height %I is not above 0", height);
  const bool shown = ImGui::BeginChild(id, ImVec2(0.0f, float(height)), ImGuiChildFlags_Borders, 0);
  // Pushed whatever BeginChild returned, because EndChild has to follow in either case.
  ui_scope_begin(UiScope::scroll);
  lua_pushboolean(lua, shown);
  return 1;
}

int ui_end_scroll(lua_State* lua) {
  ui_require_frame(lua);
  ui_scope_end(lua, UiScope::scroll);
  return 0;
}

int ui_input_text(lua_State* lua) {
  ui_require_frame(lua);
  const char* label = luaL_checkstring(lua, 1);
  std::size_t length = 0;
  const char* text = luaL_checklstring(lua, 2, &length);
  const lua_Integer size =
      std::clamp<lua_Integer>(luaL_optinteger(lua, 3, INPUT_TEXT_DEFAULT), 1, INPUT_TEXT_MOST);
  std::vector<char> buffer(static_cast<std::size_t>(size) + 1, '\0');
  std::copy_n(text, std::min<std::size_t>(length, static_cast<std::size_t>(size - 1)),
              buffer.begin());
  if (ImGui::InputText(label, buffer.data(), static_cast<std::size_t>(size), 0))
    quenlor::mod_config_changed(lua);
  lua_pushstring(lua, buffer.data());
  return 1;
}

int ui_input_int(lua_State* lua) {
  ui_require_frame(lua);
  const char* label = luaL_checkstring(lua, 1);
  const lua_Integer given = luaL_checkinteger(lua, 2);
  // Checked before the cast, because ImGui edits an int and a larger Lua integer would come back
  // as a different number.
  if (given < INT32_MIN || given > INT32_MAX)
    luaL_error(lua, "%I is out of range for ui.input_int", given);
  int value = static_cast<int>(given);
  // The buttons change the value by 1, or by 100 for the fast step.
  if (ImGui::InputInt(label, &value, 1, 100, 0)) quenlor::mod_config_changed(lua);
  lua_pushinteger(lua, value);
  return 1;
}

int ui_text_wrapped(lua_State* lua) {
  ui_require_frame(lua);
  ImGui::TextWrapped("%s", luaL_checkstring(lua, 1));
  return 0;
}
}  // namespace

UiFrame& ui_frame() { return s_frame; }

// Layer 0 is the foreground and any other number the background, in the order of UI_LAYER_NAMES.
ImDrawList* ui_layer_list(std::uint8_t layer) {
  return layer == 0 ? ImGui::GetForegroundDrawList() : ImGui::GetBackgroundDrawList();
}

void ui_frame_open() {
  s_frame.open = false;
  s_frame.layer = 0;
  s_frame.clips[0] = s_frame.clips[1] = 0;
  // Swapping with an empty vector drops the old entries and gives up their storage too, so each
  // frame starts with no scopes.
  std::vector<UiScope>().swap(s_frame.scopes);
  s_frame.open = true;
}

void ui_frame_close() {
  // Ends scopes from the innermost outwards, as ImGui requires. A callback that stops inside a tab
  // gets its tab, tab bar and window ended in that order, each with a line in the log.
  while (!s_frame.scopes.empty()) {
    const UiScope scope = s_frame.scopes.back();
    s_frame.scopes.pop_back();
    std::printf("[mods] ui.%s was not called; ending it\n", names_of(scope).end);
    end_imgui_scope(scope);
  }
  for (std::uint8_t layer = 0; layer < 2; ++layer) {
    // The layer lists are shared by everything drawn on them in the picture, so a clip rectangle
    // left behind would also cut what is drawn after this mod.
    for (; s_frame.clips[layer] > 0; --s_frame.clips[layer]) ui_layer_list(layer)->PopClipRect();
  }
  // Closed last; from here on ui functions raise an error again and qv.scene accepts shapes.
  s_frame.open = false;
}

// To be called only after the ImGui begin call that needs an end, because each entry leads to
// exactly one ImGui end call later.
void ui_scope_begin(UiScope scope) { s_frame.scopes.push_back(scope); }

void ui_scope_end(lua_State* lua, UiScope scope) {
  // Only the innermost scope may be ended. Calling end_window with a scroll area still open raises
  // an error before anything is popped, so the stack still matches ImGui and ui_frame_close can
  // finish the job.
  if (s_frame.scopes.empty() || s_frame.scopes.back() != scope)
    luaL_error(lua, "ui.%s has no open ui.%s to end", names_of(scope).end, names_of(scope).begin);
  s_frame.scopes.pop_back();
  end_imgui_scope(scope);
}

void ui_require_frame(lua_State* lua) {
  if (!s_frame.open) luaL_error(lua, "ui.* functions only work inside on_draw or on_settings");
}

bool ui_frame_is_open() { return s_frame.open; }

std::vector<quenlor::ModFunction> ui_widget_functions() {
  return {
      {"text", "fun(text: string)", "", ui_text},
      {"text_colored", "fun(r: number, g: number, b: number, text: string)", "", ui_text_colored},
      {"button", "fun(label: string): boolean", "True when clicked.", ui_button},
      {"checkbox", "fun(label: string, value: boolean): boolean", "", ui_checkbox},
      {"slider_int", "fun(label: string, value: integer, min: integer, max: integer): integer", "",
       ui_slider_int},
      {"slider_float",
       "fun(label: string, value: number, min: number, max: number, format?: string): number", "",
       ui_slider_float},
      {"combo", "fun(label: string, index: integer, items: string[]): integer", "1-based.",
       ui_combo},
      {"separator", "fun()", "", ui_separator},
      {"same_line", "fun()", "", ui_same_line},
      {"spacing", "fun()", "", ui_spacing},
      {"tooltip", "fun(text: string)", "For the item before it.", ui_tooltip},
      {"begin_window", "fun(title: string, click_through?: boolean): boolean",
       "Always call end_window after it.", ui_begin_window},
      {"end_window", "fun()", "", ui_end_window},
      {"begin_tab_bar", "fun(id: string): boolean", "Call end_tab_bar only when this is true.",
       ui_begin_tab_bar},
      {"end_tab_bar", "fun()", "Ends the tab bar; no tab may be open.", ui_end_tab_bar},
      {"begin_tab", "fun(label: string): boolean",
       "In a tab bar. Call end_tab only when this is true.", ui_begin_tab},
      {"end_tab", "fun()", "", ui_end_tab},
      {"collapsing_header", "fun(label: string, default_open?: boolean): boolean",
       "True while open. default_open opens it the first time it is drawn; after that the player's "
       "choice holds.",
       ui_collapsing_header},
      {"begin_scroll", "fun(id: string, height_px: integer): boolean",
       "A bordered area of this height, scrolled. Always call end_scroll after it.",
       ui_begin_scroll},
      {"end_scroll", "fun()", "", ui_end_scroll},
      {"input_text", "fun(label: string, text: string, max_bytes?: integer): string",
       "A text box; the text it holds. Text past max_bytes (64 by default, 1 to 1024) is cut.",
       ui_input_text},
      {"input_int", "fun(label: string, value: integer): integer", "", ui_input_int},
      {"text_wrapped", "fun(text: string)", "", ui_text_wrapped},
  };
}

quenlor::ModTable ui_table() {
  quenlor::ModTable table{"ui",
                          "Dear ImGui, inside on_draw and on_settings only. Colours are 0-1.",
                          ui_widget_functions(),
                          {}};
  // Drawing functions join the widgets in the same table, so mods reach both through ui.
  for (quenlor::ModFunction& function : ui_draw_functions()) table.functions.push_back(function);
  return table;
}

// Builds a file URL from the folder's absolute path, or from the path as given when that cannot be
// resolved.
std::string mods_folder_url(const std::filesystem::path& folder) {
  std::error_code error;
  std::filesystem::path absolute = std::filesystem::absolute(folder, error);
  if (error) absolute = folder;
  const std::u8string bytes = absolute.generic_u8string();
  std::string path(bytes.begin(), bytes.end());
  std::replace(path.begin(), path.end(), '\\', '/');
  // A path that starts with a drive letter gets a slash in front, so that the drive is not taken
  // for a host name.
  if (path.empty() || path.front() != '/') path.insert(path.begin(), '/');
  std::string url = "file://";
  for (const char c : path) {
    const auto byte = static_cast<unsigned char>(c);
    // Escaping works byte by byte on UTF-8: a space becomes %20, and a two-byte letter such as é
    // becomes %C3%A9. Slashes and colons stay, as they separate the parts of the path.
    const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                       std::string_view("-._~/:").find(c) != std::string_view::npos;
    if (plain) {
      url += c;
    } else {
      // Room for the percent sign, two hex digits and the terminator; the unsigned byte keeps the
      // value at or below FF.
      char escaped[4];
      std::snprintf(escaped, sizeof escaped, "%%%02X", byte);
      url += escaped;
    }
  }
  return url;
}
}  // namespace qv::ext
