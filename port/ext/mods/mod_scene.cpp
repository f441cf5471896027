// port/ext/mods/mod_scene.cpp: the shapes the mods place in the world, cut into faces for the game to
// draw.
#include "port/ext/mods/mod_scene.h"

#include <cmath>
#include <cstdint>
#include <functional>
#include <map>
#include <string>

#include <lauxlib.h>
#include <lua.h>

#include "port/ext/mods/mod_scene_shapes.h"
#include "port/ext/mods/mod_ui.h"

namespace qv::ext {
namespace {
// Turns Lua calls from mods into stored shapes, and later those shapes into faces. scene_line and
// scene_marker check their arguments, check_tint packs shape and colour together, and add_shape
// appends the result to the calling mod's list in s_shapes_of. mod_scene_faces then runs that
// whole map through scene_quad for a given camera and leaves the lists as they are. Storing and
// drawing are separate steps, so the lists keep growing until one of the clear functions is
// called.
constexpr std::size_t SHAPES_MOST = 4096;  // of one mod in one update
constexpr double WIDTH_MOST = 1024.0, SIZE_MOST = 4096.0;

struct StoredShape {
  SceneShape shape;
  CVECTOR colour;
  std::uint8_t blend;  // 0 opaque; 2 with the colour already multiplied by its alpha
};

// Vectors are emptied, not freed, at each update, so steady drawing allocates nothing.
std::map<std::string, std::vector<StoredShape>, std::less<>> s_shapes_of;

void refuse_in_frame(lua_State* lua) {
  if (ui_frame_is_open())
    luaL_error(lua, "qv.scene works in on_update, not on_draw or on_settings");
}

// Reads a 64-bit Lua integer and checks it before the cast, so 2147483648 raises an error instead
// of wrapping to a negative coordinate.
std::int32_t coordinate(lua_State* lua, int arg) {
  const lua_Integer value = luaL_checkinteger(lua, arg);
  if (value < INT32_MIN || value > INT32_MAX)
    luaL_error(lua, "coordinate %I is not a 32-bit integer", value);
  return static_cast<std::int32_t>(value);
}

// An absent or nil argument gives the fallback, which is not checked against the limit.
double bounded(lua_State* lua, int arg, const char* name, double fallback, double most) {
  if (lua_isnoneornil(lua, arg)) return fallback;
  const double value = luaL_checknumber(lua, arg);
  // The test is written as a negated range so that NaN, for which both comparisons are false, is
  // refused too.
  if (!(value > 0.0 && value <= most))
    luaL_error(lua, "%s %f is not above 0 and at most %f", name, value, most);
  return value;
}

std::uint8_t byte_of(double value) { return static_cast<std::uint8_t>(std::round(value)); }

// The colour of arguments r, g, b, a from `first`, each 0 to 1 and 1 when absent.
StoredShape check_tint(lua_State* lua, int first, SceneShape shape) {
  double parts[4];
  for (int i = 0; i < 4; ++i) {
    parts[i] = 1.0;
    if (lua_isnoneornil(lua, first + i)) continue;
    parts[i] = luaL_checknumber(lua, first + i);
    if (!(parts[i] >= 0.0 && parts[i] <= 1.0)) luaL_error(lua, "colour %f is not 0 to 1", parts[i]);
  }
  StoredShape stored{
      shape,
      {byte_of(parts[0] * 255.0), byte_of(parts[1] * 255.0), byte_of(parts[2] * 255.0), 0},
      0};
  // Below full alpha the face becomes semi-transparent, and alpha survives only as a darker
  // colour: red 1.0 at alpha 0.5 is 255, then 127.5, stored as 128. At alpha 1 the blend stays 0.
  if (parts[3] < 1.0) {
    stored.blend = 2;
    stored.colour.r = byte_of(stored.colour.r * parts[3]);
    stored.colour.g = byte_of(stored.colour.g * parts[3]);
    stored.colour.b = byte_of(stored.colour.b * parts[3]);
  }
  return stored;
}

// The map is searched with the string_view itself; a string is built only for a mod's first shape.
// The shape that brings the list to 4096 is accepted and the next one raises an error.
void add_shape(lua_State* lua, const StoredShape& shape) {
  const std::string_view id = quenlor::mod_id(lua);
  auto it = s_shapes_of.find(id);
  if (it == s_shapes_of.end())
    it = s_shapes_of.emplace(std::string(id), std::vector<StoredShape>{}).first;
  if (it->second.size() >= SHAPES_MOST)
    luaL_error(lua, "qv.scene: more than %d shapes in one update", static_cast<int>(SHAPES_MOST));
  it->second.push_back(shape);
}

int scene_line(lua_State* lua) {
  refuse_in_frame(lua);
  SceneLine line{};
  std::int32_t* const ends[6] = {&line.x1, &line.y1, &line.z1, &line.x2, &line.y2, &line.z2};
  for (int i = 0; i < 6; ++i) *ends[i] = coordinate(lua, i + 1);
  // Width is the last Lua argument, after the four colour parts at 7 to 10. Every check comes
  // before add_shape, so a call that fails stores nothing.
  line.width = bounded(lua, 11, "width", 1.0, WIDTH_MOST);
  add_shape(lua, check_tint(lua, 7, line));
  return 0;
}

int scene_marker(lua_State* lua) {
  refuse_in_frame(lua);
  SceneMarker marker{coordinate(lua, 1), coordinate(lua, 2), coordinate(lua, 3), 0.0};
  marker.size = bounded(lua, 4, "size", 16.0, SIZE_MOST);
  add_shape(lua, check_tint(lua, 5, marker));
  return 0;
}
}  // namespace

std::vector<quenlor::ModFunction> mod_scene_functions() {
  return {
      {"line",
       "fun(x1: integer, y1: integer, z1: integer, x2: integer, y2: integer, z2: integer, r?: "
       "number, g?: number, b?: "
       "number, a?: number, width?: number)",
       "A line in the world, from on_update; it shows in the next update's picture. Colours 0-1, "
       "width in world "
       "units (above 0, at most 1024, default 1). Walls hide it.",
       scene_line},
      {"marker",
       "fun(x: integer, y: integer, z: integer, size?: number, r?: number, g?: number, b?: number, "
       "a?: number)",
       "A square facing the camera, from on_update, size in world units (above 0, at most 4096, "
       "default 16). "
       "Colours 0-1. Walls hide it.",
       scene_marker},
  };
}

// Erases the entry with its storage, unlike mod_scene_clear_all, which keeps both for reuse. An id
// without shapes is ignored.
void mod_scene_clear_mod(std::string_view id) {
  if (const auto it = s_shapes_of.find(id); it != s_shapes_of.end()) s_shapes_of.erase(it);
}

void mod_scene_clear_all() {
  for (auto& [id, shapes] : s_shapes_of) shapes.clear();
}
}  // namespace qv::ext

namespace qv {
// Faces come out ordered by mod id, and within one mod in the order it added them. Shapes that
// scene_quad rejects for this camera are skipped but stay stored, so another camera may still show
// them.
std::vector<ModSceneFace> mod_scene_faces(const VECTOR& camera, const MATRIX& view) {
  std::vector<ModSceneFace> faces;
  const ext::SceneView seen{camera, view};
  for (const auto& [id, shapes] : ext::s_shapes_of) {
    for (const ext::StoredShape& stored : shapes) {
      const std::optional<ext::SceneQuad> quad = ext::scene_quad(seen, stored.shape);
      if (!quad) continue;
      faces.push_back({{quad->corners[0], quad->corners[1], quad->corners[2], quad->corners[3]},
                       quad->centre,
                       stored.colour,
                       stored.blend});
    }
  }
  return faces;
}
}  // namespace qv
