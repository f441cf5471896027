// port/ext/mods/pool_tables.cpp: qv.actors, qv.items and qv.magic: the floor's monsters, the pack and
// the player's spells, changed through the game's own functions.
#include "port/ext/mods/pool_tables.h"

#include <algorithm>
#include <string>

#include <lauxlib.h>
#include <lua.h>

#include "port/ext/coop/wire/values.h"
#include "port/ext/mods/mod_content.h"
#include "port/ext/mods/mod_state.h"
#include "src/game/actors/actor_pool.h"
#include "src/game/actors/animation_cache.h"
#include "src/game/map/collision.h"
#include "src/game/effects/effect_pool.h"
#include "src/game/items/item_stock.h"
#include "src/game/map/map_grids.h"
#include "src/game/map/map_object_drops.h"
#include "src/game/map/map_object_pool.h"
#include "src/game/player/player.h"

namespace qv::ext {
namespace {
// Gives Lua mods access to the floor's actors, the player's pack and the player's spells. The
// functions check their arguments, raise a Lua error on a bad one, and then read or change the
// game's global state directly or through its own functions. Where there is no answer they return
// no values, which Lua reads as nil. Actor calls other than kinds first pass floor_check, and a
// change to an active actor's place must keep the collision occupancy of its cell in step. The
// three table functions at the end pair each function with its signature and help text.
constexpr lua_Integer MAP_LIMIT = 199999;

// Several codes share a word, and a code without a case becomes "other", so mods see a fixed set
// of words.
const char* action_name(std::uint8_t action) {
  switch (action) {
    case 0: return "idle";
    case 1: return "wander";
    case 2: return "pursue";
    case 3: return "retreat";
    case 4: case 16: case 17: case 22: return "attack";
    case 5: return "hurt";
    case 6: case 127: return "dying";
    default: return "other";
  }
}

// Takes the full Lua integer, so a slot far out of range is refused before it is used as an index.
// Disabled actors are left out even though their slot is not free; actors_kill leaves actors in
// that state.
bool listed(lua_Integer slot) {
  if (slot < 0 || slot >= QV_ACTOR_POOL_SIZE) return false;
  const QvActor& actor = actor_state.actors[slot];
  return actor.slot_state != QV_ACTOR_SLOT_FREE && actor.lifecycle != QV_ACTOR_LIFECYCLE_DISABLED;
}

// Both the death itself and the action after it count, so set_hp cannot give health back to a
// dying actor and kill does not start the death again.
bool dying(const QvActor& actor) {
  return actor.action == QV_ACTOR_ACTION_DYING || actor.action == QV_ACTOR_ACTION_POST_DEATH;
}

// last_floor is 0 when no floor is loaded. Both tests are needed: a floor can be loaded while
// input is in some other context.
void floor_check(lua_State* lua) {
  const ModGameState& state = mod_game_state();
  const bool context = state.input_context == 1 || state.input_context == 2;
  if (state.last_floor == 0 || !context) luaL_error(lua, "qv.actors works in gameplay or a menu, with a floor loaded");
}

// luaL_error does not return, so a caller always gets the actor of a slot in range and in use.
QvActor& listed_actor(lua_State* lua) {
  floor_check(lua);
  const lua_Integer slot = luaL_checkinteger(lua, 1);
  if (!listed(slot)) luaL_error(lua, "actor slot %I is not listed", slot);
  return actor_state.actors[slot];
}

// Expects the table on top of the stack; once the value is pushed, the table is at -2.
void set_integer(lua_State* lua, const char* name, lua_Integer value) {
  lua_pushinteger(lua, value);
  lua_setfield(lua, -2, name);
}

void push_actor(lua_State* lua, int slot) {
  const QvActor& actor = actor_state.actors[slot];
  lua_createtable(lua, 0, 10);
  set_integer(lua, "slot", slot);
  set_integer(lua, "kind", actor.definition_id);
  set_integer(lua, "hp", actor.health);
  set_integer(lua, "x", actor.position.vx);
  set_integer(lua, "y", actor.position.vy);
  set_integer(lua, "z", actor.position.vz);
  // The mask brings the angle into 0 to 4095: a stored -1 is given to the mod as 4095.
  set_integer(lua, "yaw", actor.rotation.vy & 0xFFF);
  set_integer(lua, "cell_x", actor.cell_x);
  set_integer(lua, "cell_z", actor.cell_z);
  lua_pushstring(lua, action_name(actor.action));
  lua_setfield(lua, -2, "action");
}

// Arguments 2 and 3 as a world position in an open cell, at the floor's height.
VECTOR check_open_position(lua_State* lua) {
  const lua_Integer x = luaL_checkinteger(lua, 2), z = luaL_checkinteger(lua, 3);
  // The range comes first, as it bounds the grid index: 199999 / 2000 is 99, the last cell.
  // Position 5000, 7999 falls in cell 2, 3.
  if (x < 0 || x > MAP_LIMIT || z < 0 || z > MAP_LIMIT) luaL_error(lua, "position %I, %I is off the map", x, z);
  if (map_collision_grid[x / 2000 + (z / 2000) * QV_MAP_GRID_SIZE] == 0)
    luaL_error(lua, "position %d, %d is in a blocked cell", static_cast<int>(x), static_cast<int>(z));
  VECTOR position{static_cast<std::int32_t>(x), 0, static_cast<std::int32_t>(z), 0};
  // The height is looked up from x and z, so a mod cannot place anything above or below the floor.
  position.vy = map_floor_height_at_position(&position);
  return position;
}

// Only an active actor is counted in its cell's occupancy, so lowering the count for another one
// would take away somebody else's. Call it while cell_x, cell_z and lifecycle still hold their old
// values.
void leave_cell(const QvActor& actor) {
  if (actor.lifecycle == QV_ACTOR_LIFECYCLE_ACTIVE) collision_adjust_cell_occupancy(actor.cell_x, actor.cell_z, -1);
}

int actors_list(lua_State* lua) {
  floor_check(lua);
  lua_newtable(lua);
  lua_Integer n = 0;
  for (int slot = 0; slot < QV_ACTOR_POOL_SIZE; ++slot)
    if (listed(slot)) {
      push_actor(lua, slot);
      // Rows are numbered from 1 without gaps, so a row's number is not its slot; mods must use
      // the slot field.
      lua_rawseti(lua, -2, ++n);
    }
  return 1;
}

// Tests the slot itself instead of using listed_actor, because an unlisted slot gives nil here and
// not an error.
int actors_get(lua_State* lua) {
  floor_check(lua);
  const lua_Integer slot = luaL_checkinteger(lua, 1);
  if (!listed(slot)) return 0;
  push_actor(lua, static_cast<int>(slot));
  return 1;
}

// Needs only a loaded floor, not the input context that floor_check asks for. The rows come from
// the kinds marked in kinds_on_floor, the same marks actors_spawn goes by.
int actors_kinds(lua_State* lua) {
  if (mod_game_state().last_floor == 0) return luaL_error(lua, "qv.actors.kinds needs a floor loaded");
  lua_newtable(lua);
  lua_Integer n = 0;
  for (int kind = 0; kind < QV_ACTOR_DEFINITION_COUNT; ++kind) {
    if (!mod_game_state().kinds_on_floor[kind]) continue;
    const QvActorDefinition& definition = actor_state.definitions.entries[kind];
    const std::uint8_t drop = definition.action_parameters.drop_object;
    lua_createtable(lua, 0, 5);
    set_integer(lua, "kind", kind);
    set_integer(lua, "hp", definition.initial_health);
    set_integer(lua, "experience", definition.experience_reward);
    set_integer(lua, "gold", definition.gold_drop_limit);
    // Both 99 and 255 mean that nothing is dropped; mods see -1 for either.
    set_integer(lua, "drop_item", drop == 99 || drop == 255 ? -1 : drop);
    lua_rawseti(lua, -2, ++n);
  }
  return 1;
}

int actors_set_hp(lua_State* lua) {
  QvActor& actor = listed_actor(lua);
  const lua_Integer hp = luaL_checkinteger(lua, 2);
  // The upper limit is what the 16-bit health field holds; 65536 would wrap to 0. 0 is refused
  // because death needs the steps in actors_kill.
  if (hp < 1 || hp > 65535) return luaL_error(lua, "hp %I is out of range (1 to 65535; kill takes an actor down)", hp);
  if (dying(actor)) return luaL_error(lua, "actor slot %I is dying", luaL_checkinteger(lua, 1));
  actor.health = static_cast<std::uint16_t>(hp);
  return 0;
}

// All arguments are read before leave_cell. A Lua error leaves the function at once, and raised
// later it would leave the old cell's count lowered with the actor still standing there.
int actors_move(lua_State* lua) {
  QvActor& actor = listed_actor(lua);
  const VECTOR position = check_open_position(lua);
  const bool has_yaw = !lua_isnoneornil(lua, 4);
  const lua_Integer yaw = has_yaw ? luaL_checkinteger(lua, 4) : 0;
  leave_cell(actor);
  actor.position = {position.vx, position.vy, position.vz, actor.position.pad};
  // The cell is worked out from the new position before the count is raised, so leave_cell lowered
  // the old cell and this raises the new one.
  actor_update_cell_from_position(&actor);
  if (actor.lifecycle == QV_ACTOR_LIFECYCLE_ACTIVE) collision_adjust_cell_occupancy(actor.cell_x, actor.cell_z, 1);
  if (has_yaw) actor.rotation.vy = static_cast<std::int16_t>(yaw & 0xFFF);
  return 0;
}

// A second kill on a dying actor does nothing. An active actor with a dying clip is only set to
// the dying action and keeps its cell here; without the clip it leaves its cell and is disabled at
// once. An inactive one holds no cell, so disabling it is enough.
int actors_kill(lua_State* lua) {
  QvActor& actor = listed_actor(lua);
  if (dying(actor)) return 0;
  actor.health = 0;
  if (actor.lifecycle != QV_ACTOR_LIFECYCLE_ACTIVE) {
    actor.lifecycle = QV_ACTOR_LIFECYCLE_DISABLED;
  } else if (actor_definition_has_clip(actor_state.definitions.entries[actor.definition_id], QV_ACTOR_ANIM_DYING)) {
    actor_set_action(&actor, QV_ACTOR_ACTION_DYING);
  } else {
    leave_cell(actor);
    actor.lifecycle = QV_ACTOR_LIFECYCLE_DISABLED;
  }
  return 0;
}

// leave_cell comes first because it reads the lifecycle, which is overwritten below; afterwards
// the count of an active actor's cell would stay raised.
int actors_remove(lua_State* lua) {
  QvActor& actor = listed_actor(lua);
  leave_cell(actor);
  if (actor.animation_record) animation_cache_release(actor.animation_record);
  // Cleared so that the freed slot does not keep pointing to a record it has given back.
  actor.animation_record = nullptr;
  actor.slot_state = QV_ACTOR_SLOT_FREE;
  actor.lifecycle = QV_ACTOR_LIFECYCLE_DORMANT;
  return 0;
}

int actors_spawn(lua_State* lua) {
  floor_check(lua);
  const lua_Integer kind = luaL_checkinteger(lua, 1);
  if (kind < 0 || kind >= QV_ACTOR_DEFINITION_COUNT || !mod_game_state().kinds_on_floor[kind])
    return luaL_error(lua, "kind %I is not on this floor", kind);
  const VECTOR position = check_open_position(lua);
  const bool has_yaw = !lua_isnoneornil(lua, 4);
  const lua_Integer yaw = has_yaw ? luaL_checkinteger(lua, 4) & 0xFFF : 0;
  // The first free slot is looked up beforehand as the place where the new actor should appear.
  // The check after the spawn confirms that the slot is now in use by this kind; if not, the mod
  // gets nil.
  int slot = 0;
  while (slot < QV_ACTOR_POOL_SIZE && actor_state.actors[slot].slot_state != QV_ACTOR_SLOT_FREE) ++slot;
  if (slot == QV_ACTOR_POOL_SIZE) return 0;
  actor_pool_spawn(static_cast<std::uint8_t>(kind), position, SVECTOR{});
  QvActor& actor = actor_state.actors[slot];
  if (actor.slot_state == QV_ACTOR_SLOT_FREE || actor.definition_id != kind) return 0;
  // The spawn was given a zero rotation, so a requested yaw is written afterwards; without one,
  // the actor keeps what the spawn set.
  if (has_yaw) actor.rotation.vy = static_cast<std::int16_t>(yaw);
  lua_pushinteger(lua, slot);
  return 1;
}

// Ids 80 to 159 belong to neither range, and 255 is left out too.
bool item_id(lua_Integer item) { return (item >= 0 && item < 80) || (item >= 160 && item <= 254); }

lua_Integer check_item_id(lua_State* lua) {
  const lua_Integer item = luaL_checkinteger(lua, 1);
  if (!item_id(item)) luaL_error(lua, "item %I is not an item id (0 to 79, or a mod's from 160)", item);
  return item;
}

// An item outside 0 to 254 gives empty text, so callers need to test only for that, and the casts
// to a byte never change the number.
std::string name_of_item(lua_Integer item) {
  if (item >= 0 && item < 80) return item_english_name(static_cast<std::uint8_t>(item));
  if (item >= 80 && item <= 254) return extra_item_name(static_cast<std::uint8_t>(item), Language::English);
  return {};
}

// Stricter than check_item_id, which looks at the range alone: an id without a name can be counted
// but not given, taken or dropped.
lua_Integer check_named_item(lua_State* lua) {
  const lua_Integer item = luaL_checkinteger(lua, 1);
  if (name_of_item(item).empty()) luaL_error(lua, "item %I is not a named item (0 to 79, or a mod's from 160)", item);
  return item;
}

// Returns a reference into the stock without a check of its own; the item must have passed one of
// the checks above.
std::uint8_t& pack_count(lua_Integer item) { return item_stock[QV_ITEM_STOCK_PLAYER][item]; }

int items_count(lua_State* lua) {
  lua_pushinteger(lua, pack_count(check_item_id(lua)));
  return 1;
}

template <int sign>
int items_change(lua_State* lua) {
  const lua_Integer item = check_named_item(lua);
  const lua_Integer n = luaL_checkinteger(lua, 2);
  if (n < 1) return luaL_error(lua, "amount %I is below 1", n);
  // n is cut to 99 before it is added, so a huge amount cannot overflow the sum. Giving 10 to a
  // stack of 95 makes 105, which becomes 99; taking 200 from 5 makes 5 - 99 = -94, which becomes
  // 0.
  const lua_Integer count = std::clamp<lua_Integer>(pack_count(item) + sign * std::min<lua_Integer>(n, 99), 0, 99);
  pack_count(item) = static_cast<std::uint8_t>(count);
  lua_pushinteger(lua, count);
  return 1;
}

int items_drop(lua_State* lua) {
  floor_check(lua);
  const lua_Integer item = check_named_item(lua);
  if (item == 39) return luaL_error(lua, "item 39 is the gold coin, which has no amount");
  const VECTOR position = check_open_position(lua);
  map_object_spawn_drop(QV_MAP_OBJECT_DROP_FROM_PLACEMENT, static_cast<std::uint8_t>(item), position, 0);
  return 0;
}

int items_name(lua_State* lua) {
  const std::string name = name_of_item(luaL_checkinteger(lua, 1));
  if (name.empty()) return 0;
  lua_pushlstring(lua, name.data(), name.size());
  return 1;
}

int items_description(lua_State* lua) {
  const lua_Integer item = luaL_checkinteger(lua, 1);
  // The limits make the cast below exact; without them 256 would turn into item 0.
  if (item < 0 || item > 254) return 0;
  const std::string text = item_description(static_cast<std::uint8_t>(item));
  if (text.empty()) return 0;
  lua_pushlstring(lua, text.data(), text.size());
  return 1;
}

int items_slot(lua_State* lua) {
  const lua_Integer item = luaL_checkinteger(lua, 1);
  if (item < 0 || item >= 80) return 0;
  // The order decides when an item fits more than one slot: the first name here that has a fitting
  // slot is returned, whatever the order of equipment_slots.
  constexpr const char* order[] = {"weapon", "head", "body", "shield", "arm", "leg", "accessory"};
  for (const char* name : order)
    for (const EquipmentSlot& slot : equipment_slots)
      if (std::string_view(slot.name) == name && coop_item_fits(slot.worn_index, static_cast<std::uint8_t>(item))) {
        lua_pushstring(lua, name);
        return 1;
      }
  return 0;
}

// The result is used directly as an index into the magic entries, so callers must not skip this
// check.
lua_Integer check_spell(lua_State* lua, int arg) {
  const lua_Integer spell = luaL_checkinteger(lua, arg);
  if (spell < 0 || spell > 8) luaL_error(lua, "spell %I is not 0 to 8", spell);
  return spell;
}

int magic_learned(lua_State* lua) {
  lua_pushboolean(lua, effect_state.magic.entries[check_spell(lua, 1)].learned == 1);
  return 1;
}

int magic_set_learned(lua_State* lua) {
  const lua_Integer spell = check_spell(lua, 1);
  luaL_checktype(lua, 2, LUA_TBOOLEAN);
  const bool learned = lua_toboolean(lua, 2);
  effect_state.magic.entries[spell].learned = learned ? QV_MAGIC_LEARNED : QV_MAGIC_UNLEARNED;
  // The selection must not stay on an unlearned spell; 255 selects none. Other selections are left
  // alone.
  if (!learned && player_state.selected_magic_id == spell) player_select_magic(255);
  return 0;
}

int magic_selected(lua_State* lua) {
  if (player_state.selected_magic_id == 255) return 0;
  lua_pushinteger(lua, player_state.selected_magic_id);
  return 1;
}

// A missing or nil argument deselects. An unlearned spell is an error and leaves the selection as
// it was.
int magic_select(lua_State* lua) {
  if (lua_isnoneornil(lua, 1)) {
    player_select_magic(255);
    return 0;
  }
  const lua_Integer spell = check_spell(lua, 1);
  if (effect_state.magic.entries[spell].learned != 1) return luaL_error(lua, "spell %I is not learned", spell);
  player_select_magic(static_cast<std::uint8_t>(spell));
  return 0;
}

// Must name the same fields as push_actor sets, since list and get both show it to mods as their
// return type.
constexpr const char* ACTOR_TYPE =
    "{slot: integer, kind: integer, hp: integer, x: integer, y: integer, z: integer, yaw: integer, cell_x: integer, "
    "cell_z: integer, action: string}";
}  // namespace

quenlor::ModTable actors_table() {
  // Built once and kept for the whole run, so these texts outlive the call that puts them into the
  // table.
  static const std::string list = std::string("fun(): ") + ACTOR_TYPE + "[]";
  static const std::string get = std::string("fun(slot: integer): ") + ACTOR_TYPE + "?";
  quenlor::ModTable table{"qv.actors",
                          "The monsters on the floor. A slot is listed when it is in use and not disabled; a call on "
                          "an unlisted slot is an error, except get. Gameplay or a menu, with a floor loaded.",
                          {},
                          {}};
  table.functions = {
      {"list", list, "The listed actors, in slot order. Positions in world units, 2000 to a cell.", actors_list},
      {"get", get, "The actor in a slot, or nil when it is not listed.", actors_get},
      {"kinds", "fun(): {kind: integer, hp: integer, experience: integer, gold: integer, drop_item: integer}[]",
       "The monster kinds placed on this floor. drop_item is -1 for none.", actors_kinds},
      {"set_hp", "fun(slot: integer, hp: integer)", "Sets an actor's HP, 1 to 65535; not one that is dying.",
       actors_set_hp},
      {"move", "fun(slot: integer, x: integer, z: integer, yaw?: integer)",
       "Moves an actor to a world position in an open cell; its height is the floor's.", actors_move},
      {"kill", "fun(slot: integer)", "Kills an actor as the game does: it dies, drops as usual, and gives no experience.",
       actors_kill},
      {"remove", "fun(slot: integer)", "Takes an actor out without a death or a drop; its slot and cell are free.",
       actors_remove},
      {"spawn", "fun(kind: integer, x: integer, z: integer, yaw?: integer): integer?",
       "Spawns a kind placed on this floor at a world position; the slot, or nil when the pool is full.", actors_spawn},
  };
  return table;
}

quenlor::ModTable items_table() {
  quenlor::ModTable table{"qv.items", "The player's pack: stacks of 99 for each item id (0 to 79, and a mod's from 160).",
                          {}, {}};
  table.functions = {
      {"count", "fun(item: integer): integer", "How many of an item the pack holds.", items_count},
      {"give", "fun(item: integer, n: integer): integer", "Adds n of a named item, up to a stack; the new count.",
       items_change<1>},
      {"take", "fun(item: integer, n: integer): integer", "Takes n of a named item, down to 0; the new count.",
       items_change<-1>},
      {"drop", "fun(item: integer, x: integer, z: integer)",
       "Lays a named item at a world position in an open cell, falling as a monster's drop does.", items_drop},
      {"name", "fun(item: integer): string?", "The item's English name, or nil for an id with none.", items_name},
      {"description", "fun(item: integer): string?",
       "What the item does, as the item menu says it in English, or nil when it says nothing.", items_description},
      {"slot", "fun(item: integer): \"weapon\"|\"head\"|\"body\"|\"shield\"|\"arm\"|\"leg\"|\"accessory\"?",
       "The equipment slot the item fits, or nil.", items_slot},
  };
  return table;
}

quenlor::ModTable magic_table() {
  quenlor::ModTable table{"qv.magic", "The player's spells, ids 0 to 8 as QvEffectKind (the spell menu lists 4 to 8).",
                          {}, {}};
  table.functions = {
      {"learned", "fun(spell: integer): boolean", "Whether the player has learned a spell.", magic_learned},
      {"set_learned", "fun(spell: integer, learned: boolean)",
       "Learns or unlearns a spell; an unlearned spell that is selected is deselected.", magic_set_learned},
      {"selected", "fun(): integer?", "The spell selected, 0 to 8, or nil for none.", magic_selected},
      {"select", "fun(spell: integer?)",
       "Selects a learned spell, 0 to 8; nil deselects. Done at once, as the spell menu does.", magic_select},
  };
  return table;
}
}  // namespace qv::ext
