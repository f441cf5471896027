// port/ext/mods/mod_qv.cpp: the qv table of the mods, with qv.player and qv.world.
#include <cstdint>
#include <limits>
#include <string>

#include <SDL3/SDL.h>
#include <lauxlib.h>
#include <lua.h>

#include "generated/raw_records.h"
#include "port/ext/coop/coop.h"
#include "port/ext/coop/wire/values.h"
#include "port/ext/core/layer_state.h"
#include "port/ext/mods/mod_content.h"
#include "port/ext/mods/mod_play.h"
#include "port/ext/mods/mod_state.h"
#include "port/platform/input/input_bindings.h"
#include "port/platform/input/pad_word.h"
#include "port/platform/input/touch.h"
#include "src/game/map/collision.h"
#include "src/game/items/item_stock.h"
#include "src/game/map/map_event_pool.h"
#include "src/game/map/map_grids.h"
#include "src/game/player/player.h"
#include "src/game/items/weapon.h"

namespace qv::ext {
// Builds the qv table that mods call, and the field lists for the player and the world. The
// functions check their arguments first and raise a Lua error before they change anything. Some
// then act at once on the game's records; a warp or a change of equipment is only left as a
// request in mod_game_state(), to be carried out between updates. Holding or blocking an action
// goes into the calling mod's own ModPlay record. The fields reach the live records through small
// accessor functions, so they keep no copies of game values.
const EquipmentSlot equipment_slots[7] = {
    {"weapon", 0, 0, false},
    {"head", 1, QV_EQUIPMENT_SLOT_HEAD, true},
    {"body", 2, QV_EQUIPMENT_SLOT_BODY, true},
    {"shield", 3, QV_EQUIPMENT_SLOT_SHIELD, true},
    {"arm", 4, QV_EQUIPMENT_SLOT_ARM, true},
    {"leg", 5, QV_EQUIPMENT_SLOT_LEG, true},
    {"accessory", 6, QV_EQUIPMENT_SLOT_ACCESSORY, true},
};

// Gives a reference into the live player state. The members stand in the order of equipment_slots,
// so slot 3 is the shield in both; changing one order means changing the other. The slot is not
// checked here and must be 0 to 6, as check_equipment_slot returns it.
QvObjectId& equipped_item(std::int64_t slot) {
  QvPlayerState& p = player_state;
  QvObjectId* const members[7] = {&p.equipped_weapon_id,     &p.equipped_head_armor_id,
                                  &p.equipped_body_armor_id, &p.equipped_shield_id,
                                  &p.equipped_arm_armor_id,  &p.equipped_leg_armor_id,
                                  &p.equipped_accessory_id};
  return *members[slot];
}

namespace {
// Indexed by input_context, where 1 is gameplay and 2 is a menu, the two contexts qv_move_player
// accepts.
constexpr const char* CONTEXT_NAMES[4] = {"opening", "gameplay", "menu", "scripted"};
// The position of a name is cast to Action, so the order must be that of the enum. A name put in
// the middle would shift the meaning of those after it.
constexpr const char* ACTION_NAMES[21] = {
    "forward", "backward",    "strafe_left", "strafe_right", "turn_left",  "turn_right",       "look_up",
    "look_down", "attack",    "magic",       "interact",     "inventory",  "pause",            "pause_or_back",
    "confirm",   "back",      "run",         "quick_save",   "quick_load", "compare_language", "full_map"};
// The map is 100 by 100 cells, and its grids are indexed as x + z * 100.
constexpr lua_Integer MAP_LAST_CELL = 99;

// Takes the action's name from the first argument and returns its bit in the action masks. Names
// must match exactly, capitals included. The return after luaL_error is not reached; it only
// satisfies the compiler.
std::uint32_t check_action(lua_State* lua) {
  const std::string_view name = luaL_checkstring(lua, 1);
  for (int i = 0; i < 21; ++i)
    if (name == ACTION_NAMES[i]) return action_bit(static_cast<Action>(i));
  luaL_error(lua, "unknown action '%s' (\"run\", \"full_map\", \"attack\", ...)", std::string(name).c_str());
  return 0;
}

// Turns a slot name into its index in equipment_slots, 0 to 6, which equipped_item and the equip
// requests use without a further check.
std::int64_t check_equipment_slot(lua_State* lua, int index) {
  const std::string_view name = luaL_checkstring(lua, index);
  for (int i = 0; i < 7; ++i)
    if (name == equipment_slots[i].name) return i;
  luaL_error(lua, "there is no equipment slot '%s'", std::string(name).c_str());
  return 0;
}

// Codes from 512 up are refused along with unknown names, because the callers use the result
// directly as an index into keys_now and keys_before.
SDL_Scancode check_key(lua_State* lua) {
  const char* name = luaL_checkstring(lua, 1);
  const SDL_Scancode code = SDL_GetScancodeFromName(name);
  if (code == SDL_SCANCODE_UNKNOWN || code >= 512)
    luaL_error(lua, "unknown key '%s' (use SDL key names such as \"F5\", \"G\", \"Left Shift\")", name);
  return code;
}

int qv_context(lua_State* lua) {
  const std::int32_t context = mod_game_state().input_context;
  // A context outside the names is held to the nearest one: -1 reads as "opening" and 7 as
  // "scripted".
  lua_pushstring(lua, CONTEXT_NAMES[context < 0 ? 0 : context > 3 ? 3 : context]);
  return 1;
}

int qv_frame(lua_State* lua) {
  lua_pushinteger(lua, mod_game_state().frame_counter);
  return 1;
}

int qv_time(lua_State* lua) {
  // SDL counts in milliseconds; the division is done on a floating-point number, so 1500 gives
  // 1.5.
  lua_pushnumber(lua, static_cast<lua_Number>(SDL_GetTicks()) / 1000.0);
  return 1;
}

int qv_key_down(lua_State* lua) {
  // The name is checked before the overlay is asked about, so a misspelt key raises its error even
  // while the overlay is open.
  const SDL_Scancode code = check_key(lua);
  lua_pushboolean(lua, !overlay_captures_keys() && mod_game_state().keys_now[code] != 0);
  return 1;
}

int qv_key_pressed(lua_State* lua) {
  const SDL_Scancode code = check_key(lua);
  const ModGameState& state = mod_game_state();
  // Pressed means down now and up in the state before, so a key kept down answers true once and
  // then false.
  lua_pushboolean(lua, !overlay_captures_keys() && state.keys_now[code] != 0 && state.keys_before[code] == 0);
  return 1;
}

int qv_action_down(lua_State* lua) {
  const std::uint32_t bit = check_action(lua);
  // The read is noted with the touch layer at each call, before the answer is known, so it is
  // noted even when the overlay hides the action.
  host_touch_note_actions_read(bit);
  // callback_actions is a pointer, so one function can serve on_update and on_draw with different
  // pairs. It is followed without a null test and must be set whenever a mod can call this.
  lua_pushboolean(lua, !overlay_captures_keys() && (mod_game_state().callback_actions->now & bit) != 0);
  return 1;
}

int qv_action_pressed(lua_State* lua) {
  const std::uint32_t bit = check_action(lua);
  host_touch_note_actions_read(bit);
  const ActionPair& pair = *mod_game_state().callback_actions;
  // The same rule as for keys: the bit is set now and was clear before, both taken from the pair
  // of the running callback.
  lua_pushboolean(lua, !overlay_captures_keys() && (pair.now & bit) != 0 && (pair.before & bit) == 0);
  return 1;
}

// The pointer to member chooses which of the mod's two masks changes. With bit 2, a mask of 5
// becomes 7 when turned on and 5 again when turned off; repeating a call changes nothing more.
void set_action_bit(lua_State* lua, std::uint32_t ModPlay::* mask) {
  const std::uint32_t bit = check_action(lua);
  // Both arguments are checked before play_for_write, so a call with a wrong argument makes no
  // record for the mod.
  luaL_checktype(lua, 2, LUA_TBOOLEAN);
  // The name fits only one of the uses: for qv_action_block this is the mask of blocked actions.
  std::uint32_t& held = play_for_write(lua).*mask;
  held = lua_toboolean(lua, 2) ? held | bit : held & ~bit;
}

// The hold lasts until the mod turns it off. The masks of the mods are joined in combine_mod_play,
// so one mod letting go does not release an action that another still holds.
int qv_action_hold(lua_State* lua) {
  set_action_bit(lua, &ModPlay::held_actions);
  return 0;
}

int qv_action_block(lua_State* lua) {
  set_action_bit(lua, &ModPlay::blocked_actions);
  return 0;
}

int qv_action_press(lua_State* lua) {
  const std::uint32_t bit = check_action(lua);
  // In co-op the press is dropped without an error, though a wrong action name still raises one.
  if (!coop_world_in_play()) host_press_actions(bit);
  return 0;
}

int qv_player_fields(lua_State* lua) {
  const std::vector<quenlor::ModField>& fields = player_fields();
  lua_createtable(lua, static_cast<int>(fields.size()), 0);
  for (std::size_t i = 0; i < fields.size(); ++i) {
    lua_pushlstring(lua, fields[i].name.data(), fields[i].name.size());
    // Lua lists start at 1, hence i + 1. lua_rawseti takes the name off the stack, leaving the
    // table on top for the next turn and for the return.
    lua_rawseti(lua, -2, static_cast<lua_Integer>(i + 1));
  }
  return 1;
}

// Returns 4, the number of values pushed, which a Lua C function must report; the callers pass it
// on as their own result.
int push_rect(lua_State* lua, const ViewRect& rect) {
  lua_pushnumber(lua, rect.x);
  lua_pushnumber(lua, rect.y);
  lua_pushnumber(lua, rect.width);
  lua_pushnumber(lua, rect.height);
  return 4;
}

int qv_view(lua_State* lua) { return push_rect(lua, game_view()); }
int qv_view_original(lua_State* lua) { return push_rect(lua, original_view()); }

int qv_save_config(lua_State* lua) {
  quenlor::mod_config_changed(lua);
  return 0;
}

int qv_warp(lua_State* lua) {
  const lua_Integer floor = luaL_checkinteger(lua, 1);
  // The range test must come before the cast to eight bits: floor 257 would otherwise become 1 and
  // be looked up as that floor.
  const bool mod_floor = floor >= 6 && floor <= 255 && mod_content_floor_offered(static_cast<std::uint8_t>(floor));
  if ((floor < 1 || floor > 5) && !mod_floor)
    luaL_error(lua, "floor %I is not 1 to 5, or a floor of a mod that is running", floor);
  WarpRequest request;
  request.floor = static_cast<std::int32_t>(floor);
  // Giving either coordinate calls for both: with only one of them, the check of the other raises
  // the error. With neither, has_cell stays false and the request names no cell.
  if (!lua_isnoneornil(lua, 2) || !lua_isnoneornil(lua, 3)) {
    const lua_Integer x = luaL_checkinteger(lua, 2);
    const lua_Integer z = luaL_checkinteger(lua, 3);
    if (x < 0 || x > MAP_LAST_CELL || z < 0 || z > MAP_LAST_CELL)
      luaL_error(lua, "cell %I, %I is off the map (0 to %d)", x, z, static_cast<int>(MAP_LAST_CELL));
    request.cell_x = static_cast<std::uint32_t>(x);
    request.cell_z = static_cast<std::uint32_t>(z);
    request.has_cell = true;
  }
  if (!lua_isnoneornil(lua, 4)) {
    // A full turn is 4096 units and the mask wraps any integer into it: 4097 becomes 1, and -1
    // becomes 4095.
    request.yaw = static_cast<std::uint32_t>(luaL_checkinteger(lua, 4)) & 0xFFF;
    request.has_yaw = true;
  }
  // The collision grid is that of the floor the player is on, so a cell can be tested here only
  // when the warp stays on that floor. Cell 12, 3 is read at 12 + 3 * 100 = 312.
  if (request.has_cell && floor == player_state.progress_state.current_floor &&
      map_collision_grid[request.cell_x + request.cell_z * 100] == 0)
    luaL_error(lua, "cell %d, %d is blocked", static_cast<int>(request.cell_x), static_cast<int>(request.cell_z));
  request.pending = true;
  // There is room for one request, so a second warp before the first is carried out replaces it. A
  // call that raised an error leaves the earlier request in place.
  mod_game_state().warp_request = request;
  return 0;
}

int qv_equipped(lua_State* lua) {
  const std::uint8_t item = equipped_item(check_equipment_slot(lua, 1));
  // 255 in a slot means that nothing is worn there, which Lua sees as nil.
  if (item == 255) lua_pushnil(lua);
  else lua_pushinteger(lua, item);
  return 1;
}

int qv_equip(lua_State* lua) {
  const std::int64_t slot = check_equipment_slot(lua, 1);
  // The request starts as one to empty the slot; it is replaced below when an item is given.
  EquipRequest request{slot, 0, false};
  if (!lua_isnoneornil(lua, 2)) {
    const lua_Integer item = luaL_checkinteger(lua, 2);
    // The range comes first because the item is then cast to eight bits and used as an index into
    // item_stock.
    if (item < 0 || item > 79) luaL_error(lua, "item %I is not 0 to 79", item);
    if (!coop_item_fits(equipment_slots[slot].worn_index, static_cast<std::uint8_t>(item)))
      luaL_error(lua, "item %I does not fit the %s slot", item, equipment_slots[slot].name);
    // A stock count of zero means the player does not carry the item. This is tested when the mod
    // calls, not when the queued request is carried out.
    if (item_stock[0][item] == 0) luaL_error(lua, "the player does not carry item %I", item);
    request = {slot, static_cast<std::uint8_t>(item), true};
  }
  std::vector<EquipRequest>& queue = mod_game_state().equip_requests;
  // At most one request per slot stays queued, and the last call wins. Requests for other slots
  // are kept, so a mod can change a whole outfit in one callback.
  std::erase_if(queue, [&](const EquipRequest& queued) { return queued.slot == slot; });
  queue.push_back(request);
  return 0;
}

int qv_move_player(lua_State* lua) {
  const ModGameState& state = mod_game_state();
  if (state.last_floor == 0 || (state.input_context != 1 && state.input_context != 2))
    luaL_error(lua, "qv.actors works in gameplay or a menu, with a floor loaded");
  const lua_Integer x = luaL_checkinteger(lua, 1);
  // Only y may be nil; x and z are required, and the height then stays as it was.
  const bool has_y = !lua_isnoneornil(lua, 2);
  const lua_Integer y = has_y ? luaL_checkinteger(lua, 2) : 0;
  if (has_y && (y < -200000 || y > 200000)) luaL_error(lua, "eye height %I is out of range (-200000 to 200000)", y);
  const lua_Integer z = luaL_checkinteger(lua, 3);
  // 199999 is the last unit of the map, 100 cells of 2000 units less one, so the divisions below
  // give cells 0 to 99.
  if (x < 0 || x > 199999 || z < 0 || z > 199999) luaL_error(lua, "position %I, %I is off the map", x, z);
  QvPlayerState& p = player_state;
  QvMapCellCoordinates& cell = p.motion_state.map_cell;
  // The old cell must be released before cell is overwritten, since cell refers to the player's
  // own record. Each move takes one from the old cell and adds one to the new; leaving out either
  // half would make the occupancy counts drift.
  collision_adjust_cell_occupancy(cell.x, cell.z, -1);
  p.camera_position.vx = static_cast<std::int32_t>(x);
  p.camera_position.vz = static_cast<std::int32_t>(z);
  // The division drops the remainder: x = 5300 lies in cell 2. The cell has to agree with the
  // position written just above.
  cell.x = static_cast<std::uint8_t>(x / 2000);
  cell.z = static_cast<std::uint8_t>(z / 2000);
  collision_adjust_cell_occupancy(cell.x, cell.z, +1);
  if (has_y) {
    p.camera_position.vy = static_cast<std::int32_t>(y);
    // The feet are 1500 units from the eye, and heights grow downwards: an eye height of -1500
    // puts the feet at 0.
    p.foot_height = static_cast<std::int32_t>(y + 1500);
    // Clearing the speed and marking the player as grounded keeps a fall that was under way from
    // carrying on at the new height. When y is nil the vertical state is left alone too.
    p.vertical_velocity = 0;
    p.vertical_state = QV_PLAYER_VERTICAL_GROUNDED;
  }
  return 0;
}

int world_cell_blocked(lua_State* lua) {
  const lua_Integer x = luaL_checkinteger(lua, 1);
  const lua_Integer z = luaL_checkinteger(lua, 2);
  const bool off = x < 0 || x > MAP_LAST_CELL || z < 0 || z > MAP_LAST_CELL;
  // The || ends the test early for a cell outside the map, so the grid is never read out of
  // bounds. A grid value of 0 marks a blocked cell.
  lua_pushboolean(lua, off || map_collision_grid[x + z * 100] == 0);
  return 1;
}

int world_standing_y(lua_State* lua) {
  const lua_Integer x = luaL_checkinteger(lua, 1);
  const lua_Integer z = luaL_checkinteger(lua, 2);
  if (x < 0 || x > MAP_LAST_CELL || z < 0 || z > MAP_LAST_CELL)
    luaL_error(lua, "cell %I, %I is off the map (0 to %d)", x, z, static_cast<int>(MAP_LAST_CELL));
  // The grid holds heights in steps of 100, counted upwards, while world heights grow downwards. A
  // grid value of 5 gives -500 for the floor and, 1500 further up, -2000 for the eye;
  // qv_move_player given -2000 puts the feet back at -500.
  lua_pushinteger(lua, static_cast<lua_Integer>(map_floor_height_grid[x + z * 100]) * -100 - 1500);
  return 1;
}

// Narrows `range` to the ranges the raw description of the record at `address` sets on the way
// down to its member at `member`; false when the member is not one of its leaves.
bool narrow_to_raw_range(const quenlor::RawType& type, void* address, const void* member,
                         quenlor::RawRange& range) {
  // Anything that is not a structure counts as a leaf and is compared by address alone.
  if (type.kind != quenlor::RawKind::structure) return address == member;
  for (const quenlor::RawField& field : type.fields) {
    if (!narrow_to_raw_range(*field.type, field.accessor(address), member, range)) continue;
    // The range is narrowed on the way back up from the leaf, so limits set on the member and on
    // the structures around it all apply. A range of 0 to 255 meeting limits of 0 to 99 becomes 0
    // to 99. When the member is not found, the range is left as it came.
    if (field.limits.has_range) range = quenlor::raw_intersect(range, field.limits.range);
    return true;
  }
  return false;
}

// An integer field over one member of the game's records; its writer accepts the member's range,
// narrowed to the raw layer's where the member is one of the player's, so that neither layer takes
// a value the game or its saves refuse.
template <typename T>
quenlor::ModField number_field(std::string_view name, std::string_view text, T& (*at)(), bool writable = true) {
  quenlor::ModField field{name, "integer", text, {}, {}};
  // The accessor is called at each read, so the value is the game's current one and not that of
  // the time the list was built.
  field.get = [at](lua_State* lua) { lua_pushinteger(lua, static_cast<lua_Integer>(at())); };
  // A field that is not writable is returned with no setter at all.
  if (!writable) return field;
  field.set = [at](lua_State* lua, int index) {
    const lua_Integer value = luaL_checkinteger(lua, index);
    // Starts from what the member's type can hold, for example 0 to 255 for an unsigned byte. This
    // alone applies when the member is not found in the player's record.
    quenlor::RawRange range{std::numeric_limits<T>::min(), std::numeric_limits<T>::max()};
    narrow_to_raw_range(quenlor::RawTypeOf<QvPlayerState>::type(), &player_state, &at(), range);
    const auto least = static_cast<lua_Integer>(range.min);
    const auto most = static_cast<lua_Integer>(range.max);
    // A value out of range is refused, not cut to fit: stored in an unsigned byte, 300 would turn
    // into 44.
    if (value < least || value > most) luaL_error(lua, "%I is out of range (%I to %I)", value, least, most);
    at() = static_cast<T>(value);
  };
  return field;
}

// A floor script flag: true exactly when its byte is 1.
quenlor::ModField flag_field(std::string_view name, QvMapScriptFlag& (*at)()) {
  quenlor::ModField field{name, "boolean", "", {}, {}};
  field.get = [at](lua_State* lua) { lua_pushboolean(lua, at() == 1); };
  field.set = [at](lua_State* lua, int index) {
    // Only a real boolean is taken; by Lua's own rule the number 0 would count as true and set the
    // flag.
    luaL_checktype(lua, index, LUA_TBOOLEAN);
    at() = lua_toboolean(lua, index) ? QV_MAP_SCRIPT_SET : QV_MAP_SCRIPT_UNSET;
  };
  return field;
}

QvMapSavedWorld& world() { return map_runtime_state.world_state; }
}  // namespace

// The + turns the lambda into a plain function pointer, which number_field needs in order to work
// out the member's type. Returning auto& gives the live member and not a copy.
#define QV_PLAYER(member) +[]() -> auto& { return player_state.member; }

const std::vector<quenlor::ModField>& player_fields() {
  // The list is built once, at the first call. Its order is the order in which qv_player_fields
  // returns the names.
  static const std::vector<quenlor::ModField> fields = [] {
    std::vector<quenlor::ModField> list = {
        number_field("x", "World units, 2000 to a cell.", QV_PLAYER(camera_position.vx), false),
        number_field("y", "World units; the eye height.", QV_PLAYER(camera_position.vy), false),
        number_field("z", "World units, 2000 to a cell.", QV_PLAYER(camera_position.vz), false),
    };
    quenlor::ModField yaw{"yaw", "integer", "Facing, 0 to 4095; a write wraps.", {}, {}};
    yaw.get = [](lua_State* lua) { lua_pushinteger(lua, player_state.camera_rotation.vy); };
    yaw.set = [](lua_State* lua, int index) {
      // The mask leaves 0 to 4095, which fits the 16-bit member: 4096 becomes 0, and -1 becomes
      // 4095.
      player_state.camera_rotation.vy = static_cast<std::int16_t>(luaL_checkinteger(lua, index) & 0xFFF);
    };
    list.push_back(std::move(yaw));
    quenlor::ModField pitch{"pitch", "integer", "Looking up or down, -191 to 191.", {}, {}};
    pitch.get = [](lua_State* lua) { lua_pushinteger(lua, player_state.camera_rotation.vx); };
    pitch.set = [](lua_State* lua, int index) {
      const lua_Integer value = luaL_checkinteger(lua, index);
      // Unlike yaw, pitch does not wrap: a value beyond either limit raises an error and the view
      // stays as it was.
      if (value < -191 || value > 191) luaL_error(lua, "pitch %I is out of range (-%d to %d)", value, 191, 191);
      player_state.camera_rotation.vx = static_cast<std::int16_t>(value);
    };
    list.push_back(std::move(pitch));
    // Entries ending in false are read-only. The position and cell are among the read-only fields
    // because qv_move_player must change them together with the occupancy counts. The writable
    // ones are held to the range that number_field finds for their member.
    const std::vector<quenlor::ModField> rest = {
        number_field("cell_x", "The cell column the player is in.", QV_PLAYER(motion_state.map_cell.x), false),
        number_field("cell_z", "The cell row the player is in.", QV_PLAYER(motion_state.map_cell.z), false),
        number_field("map_variant", "The floor's variant (0 default, 1 floor 5's entry).", QV_PLAYER(map_variant),
                     false),
        number_field("highest_floor", "The deepest floor reached.", QV_PLAYER(progress_state.highest_floor), false),
        number_field("hp", "", QV_PLAYER(vitals.current_hp)),
        number_field("max_hp", "", QV_PLAYER(vitals.maximum_hp)),
        number_field("mp", "", QV_PLAYER(vitals.current_mp)),
        number_field("max_mp", "", QV_PLAYER(vitals.maximum_mp)),
        number_field("gold", "", QV_PLAYER(gold)),
        number_field("experience", "", QV_PLAYER(experience)),
        number_field("next_level_experience", "", QV_PLAYER(next_level_experience)),
        number_field("level", "", QV_PLAYER(progress_state.level)),
        number_field("physical_power", "", QV_PLAYER(physical_power)),
        number_field("magic", "", QV_PLAYER(magic)),
        number_field("base_physical_power", "", QV_PLAYER(base_physical_power)),
        number_field("base_magic", "", QV_PLAYER(base_magic)),
        number_field("physical_power_training", "", QV_PLAYER(physical_power_training)),
        number_field("magic_training", "", QV_PLAYER(magic_training)),
        number_field("magic_charge", "", QV_PLAYER(magic_charge)),
        number_field("status_flags", "Bits: 1 curse, 2 darkness, 4 poison, 8 slowed, 16 fire defense boost.",
                     QV_PLAYER(status_effect_flags)),
        number_field("cutting_attack", "", QV_PLAYER(cutting_attack)),
        number_field("striking_attack", "", QV_PLAYER(striking_attack)),
        number_field("piercing_attack", "", QV_PLAYER(piercing_attack)),
        number_field("holy_attack", "", QV_PLAYER(holy_attack)),
        number_field("fire_attack", "", QV_PLAYER(fire_attack)),
        number_field("cutting_defense", "", QV_PLAYER(cutting_defense)),
        number_field("striking_defense", "", QV_PLAYER(striking_defense)),
        number_field("piercing_defense", "", QV_PLAYER(piercing_defense)),
        number_field("poison_resistance", "", QV_PLAYER(poison_resistance)),
        number_field("magic_defense", "", QV_PLAYER(magic_defense)),
        number_field("fire_defense", "", QV_PLAYER(fire_defense)),
        number_field("curse_timer", "", QV_PLAYER(curse_timer)),
        number_field("darkness_timer", "", QV_PLAYER(darkness_timer)),
        number_field("poison_timer", "", QV_PLAYER(poison_timer)),
        number_field("slowed_timer", "", QV_PLAYER(slowed_timer)),
        number_field("floor", "The floor the player is on.", QV_PLAYER(progress_state.current_floor), false),
    };
    list.insert(list.end(), rest.begin(), rest.end());
    return list;
  }();
  return fields;
}
#undef QV_PLAYER

const std::vector<quenlor::ModField>& world_fields() {
  static const std::vector<quenlor::ModField> fields = [] {
    quenlor::ModField pieces{"floor3_revealed_pieces", "integer", "Pieces revealed on floor 3, 0 to 4.", {}, {}};
    pieces.get = [](lua_State* lua) { lua_pushinteger(lua, world().floor3.revealed_piece_count); };
    pieces.set = [](lua_State* lua, int index) {
      const lua_Integer value = luaL_checkinteger(lua, index);
      // The member could hold more than 4, so the setter keeps the limit itself before the cast to
      // eight bits.
      if (value < 0 || value > 4) luaL_error(lua, "floor3_revealed_pieces %I is out of range (0 to %d)", value, 4);
      world().floor3.revealed_piece_count = static_cast<std::uint8_t>(value);
    };
    // The floor and its variant are the player's own members, offered here read-only as well. The
    // flags go through world(), so each read and write reaches the current map state.
    return std::vector<quenlor::ModField>{
        number_field(
            "floor", "The floor the player is on.",
            +[]() -> auto& { return player_state.progress_state.current_floor; }, false),
        number_field(
            "map_variant", "The floor's variant.",
            +[]() -> auto& { return player_state.map_variant; }, false),
        flag_field(
            "floor1_passage_opened", +[]() -> auto& { return world().floor1.passage_opened; }),
        flag_field(
            "floor1_revival_enabled", +[]() -> auto& { return world().floor1.revival_enabled; }),
        flag_field(
            "floor5_character_arrived",
            +[]() -> auto& { return world().floor5.character_arrived; }),
        flag_field(
            "floor5_weapon_transformed",
            +[]() -> auto& { return world().floor5.weapon_transformed; }),
        flag_field(
            "floor5_boss_encounter_started",
            +[]() -> auto& { return world().floor5.boss_encounter_started; }),
        flag_field(
            "floor5_boss_defeated", +[]() -> auto& { return world().floor5.boss_defeat; }),
        pieces,
    };
  }();
  return fields;
}

// The list is made anew at each call and given to the caller, unlike the field lists, which are
// static and returned by reference.
std::vector<quenlor::ModFunction> world_functions() {
  return {
      {"cell_blocked", "fun(x: integer, z: integer): boolean", "True for a wall or rock cell; an error off the map.",
       world_cell_blocked},
      {"standing_y", "fun(cell_x: integer, cell_z: integer): integer",
       "The eye height of a player standing on a cell, for qv.move_player; an error off the map.", world_standing_y},
  };
}

quenlor::ModTable qv_root_table() {
  quenlor::ModTable table{"qv", "Qerenvald.", {}, {}};
  // The signatures are text for the mod author; the arguments themselves are checked inside the C
  // functions, so a change to one needs the same change to the other.
  table.functions = {
      {"log", "fun(...: any)", "Prints [id] and the values to the console and qv.log.", quenlor::mod_print},
      {"context", "fun(): \"opening\"|\"gameplay\"|\"menu\"|\"scripted\"", "What the game is showing.", qv_context},
      {"frame", "fun(): integer", "Presented frames so far.", qv_frame},
      {"time", "fun(): number", "Seconds since start.", qv_time},
      {"key_down", "fun(name: string): boolean", "An SDL key name held; false while the overlay is open.",
       qv_key_down},
      {"key_pressed", "fun(name: string): boolean", "As key_down, on the first frame only.", qv_key_pressed},
      {"action_down", "fun(name: string): boolean",
       "An action held, by any of its keys, buttons or touch controls: \"run\", \"full_map\", \"attack\"...; "
       "false while the overlay is open.",
       qv_action_down},
      {"action_pressed", "fun(name: string): boolean",
       "As action_down, on the first update (in on_update) or drawn frame (in on_draw) only.", qv_action_pressed},
      {"action_hold", "fun(name: string, on: boolean)",
       "Holds or releases an action while on: the game sees it held, as if its key were down.", qv_action_hold},
      {"action_press", "fun(name: string)",
       "The game's next button read sees the action held and the one after released: one press.", qv_action_press},
      {"action_block", "fun(name: string, on: boolean)",
       "While on, the game ignores the player's keys, pad and touch for the action.", qv_action_block},
      {"player_fields", "fun(): string[]", "The names of qv.player's fields.", qv_player_fields},
      {"view", "fun(): number, number, number, number", "x, y, w, h of the game picture in window pixels.", qv_view},
      {"view_original", "fun(): number, number, number, number", "x, y, w, h of the original 320x240 area.",
       qv_view_original},
      {"save_config", "fun()", "Saves config when the callback returns (as mod.save_config).", qv_save_config},
      {"warp", "fun(floor: integer, cell_x?: integer, cell_z?: integer, yaw?: integer)",
       "Queued, run between updates: moves the player to a floor and cell, or the first open cell.", qv_warp},
      {"equipped", "fun(slot: \"weapon\"|\"head\"|\"body\"|\"arm\"|\"leg\"|\"shield\"|\"accessory\"): integer?",
       "The item id worn in a slot, or nil.", qv_equipped},
      {"equip",
       "fun(slot: \"weapon\"|\"head\"|\"body\"|\"arm\"|\"leg\"|\"shield\"|\"accessory\", item?: integer)",
       "Wears a carried item that fits the slot, or takes it off (nil). Done between updates.", qv_equip},
      {"move_player", "fun(x: integer, y: integer?, z: integer)",
       "Moves the player now, in world units on the map, blocked cells too; y is the eye height (nil keeps it). "
       "Callable from on_update and on_draw.",
       qv_move_player},
  };
  // The version has a getter and an empty setter, which makes it read-only like the number fields
  // built without one.
  table.fields = {{"api_version", "string", "The API's version.",
                   [](lua_State* lua) { lua_pushliteral(lua, "1.1"); }, {}}};
  return table;
}
}  // namespace qv::ext
