// port/ext/mods/map_tables.cpp: qv.automap and qv.online: the floor as the automap sees it, and the
// other players of the online room.
#include "port/ext/mods/map_tables.h"

#include <algorithm>
#include <optional>
#include <string>

#include <lauxlib.h>
#include <lua.h>

#include "port/platform/host/automap.h"

namespace qv::ext {
namespace {
// The snapshot's cell numbers index this list, so its order must follow theirs. The first entry of
// each of these lists is also the answer for a number past its end.
constexpr const char* CELL_NAMES[] = {"void",       "wall",       "floor",       "half_x_ge_z",
                                      "half_sum_le", "half_z_ge_x", "half_sum_ge", "door",
                                      "door_open",  "chasm",      "harp_bridge", "harp_bridge_raised"};
constexpr const char* HAZARD_NAMES[] = {"none", "pit", "poison", "bottomless"};
constexpr const char* MARKER_NAMES[] = {"door", "locked_door", "warp",  "save_point", "fountain",
                                        "npc",  "item",        "chest", "enemy",      "harp_bridge"};

// The list's length is taken from its type, so a longer list needs no change here. With the 12
// cell names, 11 gives "harp_bridge_raised" and 12 falls back to "void". A negative number becomes
// a huge unsigned one and falls back too.
template <std::size_t N>
const char* name_of(const char* const (&names)[N], unsigned index) {
  return index < N ? names[index] : names[0];
}

// The cell index of the arguments (x, z); none off the map.
std::optional<int> cell_at(lua_State* lua) {
  // An argument that is not an integer raises a Lua error here and does not return. The range is
  // tested on the full Lua integers, so a huge value cannot wrap into the map when it is narrowed
  // below.
  const lua_Integer x = luaL_checkinteger(lua, 1), z = luaL_checkinteger(lua, 2);
  if (x < 0 || x >= AUTOMAP_SIZE || z < 0 || z >= AUTOMAP_SIZE) return std::nullopt;
  // Cells are stored row by row along x, so a step in z is AUTOMAP_SIZE entries. seen_cell undoes
  // this with the remainder for x and the quotient for z.
  return static_cast<int>(x + z * AUTOMAP_SIZE);
}

int cell(lua_State* lua) {
  const std::optional<int> at = cell_at(lua);
  lua_pushstring(lua, at ? name_of(CELL_NAMES, automap_snapshot()->cells[*at]) : "void");
  return 1;
}

int hazard(lua_State* lua) {
  const std::optional<int> at = cell_at(lua);
  lua_pushstring(lua, at ? name_of(HAZARD_NAMES, automap_snapshot()->hazards[*at]) : "none");
  return 1;
}

int seen_cell(lua_State* lua) {
  const std::optional<int> at = cell_at(lua);
  const AutomapSnapshot& map = *automap_snapshot();
  // The order of the tests matters: the index is read only when the cell is on the map, and the
  // seen record is asked only when a floor is loaded.
  lua_pushboolean(lua, at && map.floor != 0 &&
                           automap_seen(map.floor, *at % AUTOMAP_SIZE, *at / AUTOMAP_SIZE));
  return 1;
}

// Expects the table to fill on top of the stack and leaves it there. Once the value is pushed the
// table is at -2, and lua_setfield pops the value.
void set_number(lua_State* lua, const char* name, lua_Number value) {
  lua_pushnumber(lua, value);
  lua_setfield(lua, -2, name);
}

int markers(lua_State* lua) {
  const AutomapSnapshot& map = *automap_snapshot();
  // The count is held to the marker array's capacity, so the loop cannot leave the array whatever
  // the snapshot says.
  const int count = std::clamp(map.marker_count, 0, AUTOMAP_MARKER_CAPACITY);
  lua_createtable(lua, count, 0);
  for (int i = 0; i < count; ++i) {
    const AutomapMarker& marker = map.markers[i];
    lua_createtable(lua, 0, 5);
    lua_pushstring(lua, name_of(MARKER_NAMES, marker.kind));
    lua_setfield(lua, -2, "kind");
    lua_pushinteger(lua, marker.label);
    lua_setfield(lua, -2, "label");
    lua_createtable(lua, 4, 0);
    // Item slots of 255 are empty and left out. The separate counter keeps the Lua list without
    // holes: 5, 255, 9 becomes {5, 9}.
    lua_Integer n = 0;
    for (std::uint8_t item : marker.items)
      if (item != 255) {
        lua_pushinteger(lua, item);
        lua_rawseti(lua, -2, ++n);
      }
    lua_setfield(lua, -2, "items");
    set_number(lua, "x", marker.x);
    set_number(lua, "z", marker.z);
    // Lua lists start at 1, so marker 0 goes to index 1. The call pops the finished marker, which
    // leaves the outer list on top for the next round.
    lua_rawseti(lua, -2, i + 1);
  }
  return 1;
}

int players(lua_State* lua) {
  // The list is held by value, so the table's size and the loop work on the same set of players.
  const std::vector<OnlinePose> poses = online_players();
  lua_createtable(lua, static_cast<int>(poses.size()), 0);
  lua_Integer n = 0;
  for (const OnlinePose& pose : poses) {
    lua_createtable(lua, 0, 4);
    lua_pushinteger(lua, pose.floor);
    lua_setfield(lua, -2, "floor");
    set_number(lua, "x", pose.x);
    set_number(lua, "z", pose.z);
    set_number(lua, "yaw", pose.angle);
    lua_rawseti(lua, -2, ++n);
  }
  return 1;
}

// Builds the text from CELL_NAMES, so the documented names follow the list: commas between them, "
// or " before the last, and a full stop.
std::string cell_doc() {
  std::string text;
  constexpr std::size_t count = std::size(CELL_NAMES);
  for (std::size_t i = 0; i < count; ++i)
    text += (i == 0 ? "" : i + 1 == count ? " or " : ", ") + std::string("\"") + CELL_NAMES[i] + "\"";
  return text + ".";
}
}  // namespace

quenlor::ModTable automap_table() {
  // Built on the first call and kept until the program ends, so a view of the text held by the
  // returned table stays valid.
  static const std::string doc = cell_doc();
  quenlor::ModTable table{"qv.automap",
                          "The floor as the automap sees it, published each update. Cells are 1 unit; x east, z "
                          "north. Off the map a cell is \"void\", with no hazard, and not seen.",
                          {},
                          {}};
  // The signature strings are text for the script's author. The C functions check their own
  // arguments, so a change to one must be made in both places.
  table.functions = {
      {"cell", "fun(x: integer, z: integer): string", doc, cell},
      {"hazard", "fun(x: integer, z: integer): \"none\"|\"pit\"|\"poison\"|\"bottomless\"", "", hazard},
      {"seen", "fun(x: integer, z: integer): boolean", "The player has seen the cell on this floor; kept with each save.",
       seen_cell},
      {"markers", "fun(): {kind: string, label: integer, items: integer[], x: number, z: number}[]",
       "Doors, warps, save points, fountains, people, items, chests, enemies and Harp bridges, each at its point in "
       "cells.",
       markers},
  };
  // Fills in a field that has a getter and leaves the last member empty.
  const auto field = [](std::string_view name, std::string_view type, std::string_view text, void (*get)(lua_State*)) {
    return quenlor::ModField{name, type, text, get, {}};
  };
  // Each getter captures nothing, which lets it convert to a plain function pointer. It asks for
  // the snapshot when it is called, so a script reads the current values and not those from when
  // the table was made.
  table.fields = {
      field("floor", "integer", "1 to 5; 0 when no floor is loaded.",
            [](lua_State* lua) { lua_pushinteger(lua, automap_snapshot()->floor); }),
      field("owns_map", "boolean", "The Keeper's or Magician's map is in the pack.",
            [](lua_State* lua) { lua_pushboolean(lua, automap_snapshot()->owns_map); }),
      field("serial", "integer", "Counts up on every publish.",
            [](lua_State* lua) { lua_pushinteger(lua, automap_snapshot()->serial); }),
      field("player_x", "number", "In cells.", [](lua_State* lua) { lua_pushnumber(lua, automap_snapshot()->player_x); }),
      field("player_z", "number", "In cells.", [](lua_State* lua) { lua_pushnumber(lua, automap_snapshot()->player_z); }),
      field("player_yaw", "number", "Radians; 0 faces north (+z), increasing turns west (-x).",
            [](lua_State* lua) { lua_pushnumber(lua, automap_snapshot()->player_yaw); }),
  };
  return table;
}

quenlor::ModTable online_table() {
  quenlor::ModTable table{"qv.online", "The online room.", {}, {}};
  table.functions = {{"players", "fun(): {floor: integer, x: number, z: number, yaw: number}[]",
                      "The other players in the room, in cells and radians as qv.automap.", players}};
  return table;
}
}  // namespace qv::ext
