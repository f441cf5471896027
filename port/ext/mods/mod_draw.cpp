// port/ext/mods/mod_draw.cpp: the ui table's drawing half: text, shapes, clips and layers on Dear
// ImGui's foreground or background list, the mouse, and the picture's and the world's points in
// window pixels.
#include <cfloat>
#include <cmath>
#include <string_view>

#include <imgui.h>
#include <lauxlib.h>
#include <lua.h>

#include "port/ext/core/layer_state.h"
#include "port/ext/mods/mod_ui.h"
#include "port/renderer/renderer.h"

namespace qv::ext {
namespace {
// Lets mods' Lua code draw on the frame: each function reads its arguments by fixed position,
// checks them, then adds to a Dear ImGui draw list or pushes numbers back to Lua. The state shared
// between calls is ui_frame(), which holds the selected layer and a count of open clips for each
// layer. A bad argument ends the call through luaL_error, which does not return, so the code after
// a check can rely on it. Apart from game_to_screen, the functions call ui_require_frame before
// anything else. ui_draw_functions at the end ties each one to its Lua name and signature.
constexpr float TEXT_SIZE = 18.0f;
// Dear ImGui bakes every size it is asked for into its font atlas.
constexpr double TEXT_SIZE_MOST = 256.0;
// The error text in check_thickness spells this limit out as 1000, so the two change together.
constexpr double THICKNESS_MOST = 1000.0;
// Also sizes the point array on draw_polygon's stack: 64 points are at most 128 numbers in the Lua
// table.
constexpr lua_Integer POLYGON_POINTS_MOST = 64;

// Refuses NaN and infinities as well as values that are not numbers. Negative stack indexes work
// too, which draw_polygon relies on.
double finite_at(lua_State* lua, int arg) {
  const double value = luaL_checknumber(lua, arg);
  if (!std::isfinite(value)) luaL_error(lua, "argument %d is not a finite number", arg);
  return value;
}

float finite_float(lua_State* lua, int arg) { return static_cast<float>(finite_at(lua, arg)); }

bool absent(lua_State* lua, int arg) { return lua_isnoneornil(lua, arg); }

// A colour takes four arguments, r to r + 3, so a caller's next option starts at r + 4. Without r
// the result is plain white and the other three are not read; with r, each missing part counts as
// 1, so a lone 0.5 gives (0.5, 1, 1, 1). GetColorU32 also multiplies alpha by the current ImGui
// style's alpha.
ImU32 check_color(lua_State* lua, int r) {
  if (absent(lua, r)) return IM_COL32_WHITE;
  ImVec4 colour(finite_float(lua, r), 1.0f, 1.0f, 1.0f);
  if (!absent(lua, r + 1)) colour.y = finite_float(lua, r + 1);
  if (!absent(lua, r + 2)) colour.z = finite_float(lua, r + 2);
  if (!absent(lua, r + 3)) colour.w = finite_float(lua, r + 3);
  return ImGui::GetColorU32(colour);
}

float check_thickness(lua_State* lua, int arg) {
  if (absent(lua, arg)) return 1.0f;
  const double value = finite_at(lua, arg);
  // The range is open at 0 and closed at the top: 0 is an error, 0.5 and 1000 pass.
  if (!(value > 0.0 && value <= THICKNESS_MOST))
    luaL_error(lua, "thickness %f is not above 0 and at most 1000", value);
  return static_cast<float>(value);
}

float check_text_size(lua_State* lua, int arg) {
  if (absent(lua, arg)) return TEXT_SIZE;
  const double value = finite_at(lua, arg);
  if (!(value > 0.0 && value <= TEXT_SIZE_MOST))
    luaL_error(lua, "text size %f is not above 0 and at most %f", value, TEXT_SIZE_MOST);
  return static_cast<float>(value);
}

// Unless the argument is given and false.
bool filled(lua_State* lua, int arg) { return absent(lua, arg) || lua_toboolean(lua, arg); }

// Looked up again for each drawing call, so a change of layer takes effect from the very next one.
ImDrawList* layer_list() { return ui_layer_list(ui_frame().layer); }

// Reads the pair at x and x + 1; with -2 that is the two topmost stack values.
ImVec2 point(lua_State* lua, int x) {
  return ImVec2(finite_float(lua, x), finite_float(lua, x + 1));
}

int draw_text(lua_State* lua) {
  ui_require_frame(lua);
  const ImVec2 at = point(lua, 1);
  std::size_t length = 0;
  const char* text = luaL_checklstring(lua, 3, &length);
  const ImU32 colour = check_color(lua, 4);
  const float size = check_text_size(lua, 8);
  ImDrawList* list = layer_list();
  // The shadow goes in first because later entries of a draw list paint over earlier ones. Passing
  // the end pointer keeps text with embedded zero bytes whole.
  list->AddText(ImGui::GetFont(), size, ImVec2(at.x + 1.0f, at.y + 1.0f), IM_COL32(0, 0, 0, 200),
                text, text + length);
  list->AddText(ImGui::GetFont(), size, at, colour, text, text + length);
  return 0;
}

int draw_rect(lua_State* lua) {
  ui_require_frame(lua);
  const ImVec2 at = point(lua, 1), size = point(lua, 3);
  const ImU32 colour = check_color(lua, 5);
  // ImGui wants the opposite corner, not a size: a rectangle at (10, 20) of 30 by 40 ends at (40,
  // 60).
  const ImVec2 end(at.x + size.x, at.y + size.y);
  if (filled(lua, 9))
    layer_list()->AddRectFilled(at, end, colour, 0.0f);
  else
    layer_list()->AddRect(at, end, colour, 0.0f, 0, 1.0f);
  return 0;
}

int draw_line(lua_State* lua) {
  ui_require_frame(lua);
  const ImVec2 from = point(lua, 1), to = point(lua, 3);
  const ImU32 colour = check_color(lua, 5);
  layer_list()->AddLine(from, to, colour, check_thickness(lua, 9));
  return 0;
}

int draw_circle(lua_State* lua) {
  ui_require_frame(lua);
  const ImVec2 centre = point(lua, 1);
  const float radius = finite_float(lua, 3);
  const ImU32 colour = check_color(lua, 4);
  // A segment count of 0 lets ImGui pick one from the radius. The thickness is read only for an
  // outline, so a bad value goes unnoticed on a filled circle.
  if (filled(lua, 8))
    layer_list()->AddCircleFilled(centre, radius, colour, 0);
  else
    layer_list()->AddCircle(centre, radius, colour, 0, check_thickness(lua, 9));
  return 0;
}

int draw_polygon(lua_State* lua) {
  ui_require_frame(lua);
  luaL_checktype(lua, 1, LUA_TTABLE);
  const lua_Integer length = luaL_len(lua, 1);
  // Keeps the writes below inside the points array and the pairs complete: 6 to 128 numbers, so 7
  // numbers are refused.
  if (length % 2 != 0 || length < 6 || length > 2 * POLYGON_POINTS_MOST)
    luaL_error(lua, "a polygon is 3 to %I points as x, y numbers (got %I numbers)",
               POLYGON_POINTS_MOST, length);
  ImVec2 points[POLYGON_POINTS_MOST];
  const int count = static_cast<int>(length / 2);
  // Lua counts from 1, so point 0 is elements 1 and 2, and point 1 is elements 3 and 4. A hole in
  // the table reads as nil, which finite_at refuses.
  for (int i = 0; i < count; ++i) {
    lua_rawgeti(lua, 1, 2 * i + 1);
    lua_rawgeti(lua, 1, 2 * i + 2);
    points[i] = point(lua, -2);
    // Without this pop, a call that gives only the table would leave its coordinates at index 2
    // and up, where the colour and the later options are read.
    lua_pop(lua, 2);
  }
  const ImU32 colour = check_color(lua, 2);
  if (filled(lua, 6))
    layer_list()->AddConvexPolyFilled(points, count, colour);
  else
    layer_list()->AddPolyline(points, count, colour, ImDrawFlags_Closed, check_thickness(lua, 7));
  return 0;
}

int push_clip(lua_State* lua) {
  ui_require_frame(lua);
  const ImVec2 at = point(lua, 1), size = point(lua, 3);
  UiFrame& frame = ui_frame();
  // The last argument intersects the new rectangle with the clip already in force, so a nested
  // clip can only narrow the area.
  layer_list()->PushClipRect(at, ImVec2(at.x + size.x, at.y + size.y), true);
  ++frame.clips[frame.layer];
  return 0;
}

int pop_clip(lua_State* lua) {
  ui_require_frame(lua);
  UiFrame& frame = ui_frame();
  // The count covers only clips pushed through push_clip, so a mod cannot pop a rectangle ImGui
  // put on the list itself. It is kept per layer: a clip pushed on the foreground cannot be popped
  // while the background is selected.
  if (frame.clips[frame.layer] == 0)
    luaL_error(lua, "pop_clip without a push_clip on the %s layer", UI_LAYER_NAMES[frame.layer]);
  layer_list()->PopClipRect();
  --frame.clips[frame.layer];
  return 0;
}

int layer(lua_State* lua) {
  ui_require_frame(lua);
  const std::string_view name = luaL_checkstring(lua, 1);
  if (name == UI_LAYER_NAMES[0])
    ui_frame().layer = 0;
  else if (name == UI_LAYER_NAMES[1])
    ui_frame().layer = 1;
  else
    luaL_error(lua, "there is no layer '%s' (\"foreground\" or \"background\")",
               lua_tostring(lua, 1));
  return 0;
}

int text_size(lua_State* lua) {
  ui_require_frame(lua);
  std::size_t length = 0;
  const char* text = luaL_checklstring(lua, 1, &length);
  const float size = check_text_size(lua, 2);
  // No width limit and no wrapping, so only line breaks in the text start new lines. Font and size
  // rules are those of draw_text, but the shadow's extra pixel is not counted.
  const ImVec2 measured = ImGui::GetFont()->CalcTextSizeA(size, FLT_MAX, 0.0f, text, text + length);
  lua_pushnumber(lua, measured.x);
  lua_pushnumber(lua, measured.y);
  return 2;
}

int mouse(lua_State* lua) {
  ui_require_frame(lua);
  const ImVec2 at = ImGui::GetIO().MousePos;
  lua_pushnumber(lua, at.x);
  lua_pushnumber(lua, at.y);
  return 2;
}

int mouse_down(lua_State* lua) {
  ui_require_frame(lua);
  const lua_Integer button = luaL_checkinteger(lua, 1);
  if (button < 1 || button > 3)
    luaL_error(lua, "mouse button %I is not 1 (left), 2 (right) or 3 (middle)", button);
  // Lua's buttons 1 to 3 become ImGui's 0 to 2, where 0 is left, 1 right and 2 middle.
  lua_pushboolean(lua, !overlay_captures_input() &&
                           ImGui::IsMouseDown(static_cast<ImGuiMouseButton>(button - 1)));
  return 1;
}

int mouse_wheel(lua_State* lua) {
  ui_require_frame(lua);
  lua_pushnumber(lua, overlay_captures_input() ? 0.0 : ImGui::GetIO().MouseWheel);
  return 1;
}

// Scales from the 320x240 picture to the view's rectangle, then adds its corner. With a 1280x960
// view at (320, 0), the point (160, 120) becomes (960, 480). Points outside the picture are not
// clamped.
int push_screen_point(lua_State* lua, double x, double y) {
  const ViewRect view = original_view();
  lua_pushnumber(lua, double(view.width) * x / 320.0 + double(view.x));
  lua_pushnumber(lua, double(view.height) * y / 240.0 + double(view.y));
  return 2;
}

int game_to_screen(lua_State* lua) {
  return push_screen_point(lua, luaL_checknumber(lua, 1), luaL_checknumber(lua, 2));
}

int world_to_screen(lua_State* lua) {
  ui_require_frame(lua);
  const double x = luaL_checknumber(lua, 1), y = luaL_checknumber(lua, 2),
               z = luaL_checknumber(lua, 3);
  if (!std::isfinite(x) || !std::isfinite(y) || !std::isfinite(z))
    luaL_error(lua, "world coordinates must be finite numbers");
  const std::optional<std::array<double, 2>> picture = renderer_world_to_picture({x, y, z});
  // Two nils keep the number of results at two, so a script can unpack both outcomes alike.
  if (!picture) {
    lua_pushnil(lua);
    lua_pushnil(lua);
    return 2;
  }
  return push_screen_point(lua, (*picture)[0], (*picture)[1]);
}
}  // namespace

// The signatures must agree with the argument indexes read above: in draw_text the colour fills 4
// to 7, which puts size at 8.
std::vector<quenlor::ModFunction> ui_draw_functions() {
  return {
      {"draw_text",
       "fun(x: number, y: number, text: string, r?: number, g?: number, b?: number, a?: number, "
       "size?: number)",
       "Window pixels, with a shadow; size in pixels (18).", draw_text},
      {"draw_rect",
       "fun(x: number, y: number, w: number, h: number, r?: number, g?: number, b?: number, a?: "
       "number, filled?: "
       "boolean)",
       "", draw_rect},
      {"draw_line",
       "fun(x1: number, y1: number, x2: number, y2: number, r?: number, g?: number, b?: number, "
       "a?: number, "
       "thickness?: number)",
       "Thickness in pixels (1).", draw_line},
      {"draw_circle",
       "fun(x: number, y: number, radius: number, r?: number, g?: number, b?: number, a?: number, "
       "filled?: boolean, "
       "thickness?: number)",
       "Filled unless filled is false; thickness for an outline (1).", draw_circle},
      {"draw_polygon",
       "fun(points: number[], r?: number, g?: number, b?: number, a?: number, filled?: boolean, "
       "thickness?: number)",
       "points is {x1, y1, x2, y2, ...}, 3 to 64 points; a filled polygon must be convex.",
       draw_polygon},
      {"push_clip", "fun(x: number, y: number, w: number, h: number)",
       "Clips the layer's drawing to a rectangle until pop_clip; on_draw's end pops any left.",
       push_clip},
      {"pop_clip", "fun()", "", pop_clip},
      {"layer", "fun(name: \"foreground\"|\"background\")",
       "Where the draw_* calls after it go: over everything (the default), or under the windows.",
       layer},
      {"text_size", "fun(text: string, size?: number): number, number",
       "Width and height in pixels.", text_size},
      {"mouse", "fun(): number, number",
       "The cursor in window pixels; far off screen when there is no mouse.", mouse},
      {"mouse_down", "fun(button: integer): boolean",
       "1 left, 2 right, 3 middle; false while the overlay is open.", mouse_down},
      {"mouse_wheel", "fun(): number",
       "The wheel's steps this frame, up positive; 0 while the overlay is open.", mouse_wheel},
      {"game_to_screen", "fun(x: number, y: number): number, number",
       "The console's 320x240 coordinates to window pixels.", game_to_screen},
      {"world_to_screen", "fun(x: number, y: number, z: number): number?, number?",
       "A world point in window pixels, through the camera as the frame shows it; nil, nil behind "
       "the camera or in "
       "a menu.",
       world_to_screen},
  };
}
}  // namespace qv::ext
