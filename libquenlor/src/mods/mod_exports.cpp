// libquenlor/src/mods/mod_exports.cpp: mods.get: reading another mod's exports and calling its functions,
// with every value copied across.
#include <lauxlib.h>
#include <lua.h>

#include "libquenlor/src/mods/mods_internal.h"

namespace quenlor {
namespace {
// Gives a mod a proxy table for another mod's exports that holds no values itself. mods_get keeps
// only the peer's id; each field read goes through read_exported, which runs run_exported_read in
// the peer's state and copies the value back. A function is not copied: the caller gets a closure
// over id and name, and call_exported has it looked up again at each call. A PeerCall carries
// names, values and result flags between the two states.
constexpr std::string_view EXPORTS_PREFIX = "exports.";

// Taking the function as a template argument gives Lua a plain C function for each one and leaves
// the upvalues free for id and name.
template <ModLuaFunction F>
int guarded(lua_State* lua) {
  return call_guarded(lua, F);
}

// The view points into the Lua string held by the running closure, so it stays valid after the
// stack is cleared but not beyond the call.
std::string_view upvalue_text(lua_State* lua, int index) {
  size_t size = 0;
  const char* text = lua_tolstring(lua, lua_upvalueindex(index), &size);
  return {text, size};
}

// Pushes the peer's exports[name], read raw; nil when exports is not a table.
void push_exported(lua_State* lua, std::string_view name) {
  lua_settop(lua, 0);
  lua_rawgeti(lua, LUA_REGISTRYINDEX, LUA_RIDX_GLOBALS);
  lua_pushliteral(lua, "exports");
  if (lua_rawget(lua, -2) != LUA_TTABLE) {
    lua_settop(lua, 0);
    lua_pushnil(lua);
    return;
  }
  lua_pushlstring(lua, name.data(), name.size());
  lua_rawget(lua, -2);
  lua_replace(lua, 1);
  lua_settop(lua, 1);
}

int run_exported_read(lua_State* lua) {
  Mod& mod = mod_of(lua);
  PeerCall& call = *mod.peer_call;
  push_exported(lua, call.name);
  // A function cannot cross between states, so only its presence is reported.
  if (lua_type(lua, 1) == LUA_TFUNCTION) call.found_function = true;
  else call.values = mod_values_from_lua(lua, 1, 1, mod.host_config->memory_limit);
  return 0;
}

int run_exported_call(lua_State* lua) {
  Mod& mod = mod_of(lua);
  PeerCall& call = *mod.peer_call;
  push_exported(lua, call.name);
  // Looked up anew at each call: the peer may have removed or replaced the function since the
  // caller got its closure.
  if (lua_type(lua, 1) != LUA_TFUNCTION) {
    call.missing_function = true;
    return 0;
  }
  if (!lua_checkstack(lua, static_cast<int>(call.values.size()) + 1))
    return luaL_error(lua, "too many arguments from another mod");
  for (const ModValue& value : call.values) mod_value_push(lua, value);
  lua_call(lua, static_cast<int>(call.values.size()), LUA_MULTRET);
  // The call used up the function and its arguments, so the results start at slot 1 and the stack
  // height is their count.
  call.values = mod_values_from_lua(lua, 1, lua_gettop(lua), mod.host_config->memory_limit);
  return 0;
}

// The running mod of that id while the caller runs; none otherwise.
Mod* exporting_peer(lua_State* lua, std::string_view id) {
  Mod& caller = mod_of(lua);
  return caller.run_depth > 0 ? caller.host->running_peer(id) : nullptr;
}

// A refusal or an error in the peer comes back as nil and a reason, not as a raised error. On
// success all results are returned, so a function giving 1 and "a" returns two values.
int call_exported(lua_State* lua) {
  const std::string_view id = upvalue_text(lua, 1), name = upvalue_text(lua, 2);
  Mod& caller = mod_of(lua);
  PeerCall call{name, name, EXPORTS_PREFIX, mod_values_from_lua(lua, 1, lua_gettop(lua), caller.host_config->memory_limit)};
  Mod* peer = exporting_peer(lua, id);
  const auto refuse = [&](const std::string& why) {
    lua_pushnil(lua);
    lua_pushlstring(lua, why.data(), why.size());
    return 2;
  };
  if (!peer) return refuse("mod '" + std::string(id) + "' is not running");
  if (caller.host->peer_depth >= PEER_DEPTH_LIMIT) return refuse("calls between mods are nested too deep");
  if (std::optional<std::string> failure = run_on_peer(lua, *peer, run_exported_call, call)) return refuse(*failure);
  if (call.missing_function)
    return refuse("mod '" + std::string(id) + "' exports no function '" + std::string(name) + "'");
  lua_settop(lua, 0);
  if (!lua_checkstack(lua, static_cast<int>(call.values.size()) + 1))
    return luaL_error(lua, "too many values from another mod");
  for (const ModValue& value : call.values) mod_value_push(lua, value);
  return static_cast<int>(call.values.size());
}

int read_exported(lua_State* lua) {
  // A key that is not a string reads as nil; lua_tolstring would otherwise accept a number and
  // look up its text.
  if (lua_type(lua, 2) != LUA_TSTRING) return 0;
  const std::string_view id = upvalue_text(lua, 1);
  size_t size = 0;
  const char* key = lua_tolstring(lua, 2, &size);
  Mod* peer = exporting_peer(lua, id);
  if (!peer) return 0;
  PeerCall call{{key, size}, {key, size}, EXPORTS_PREFIX, {}};
  // A failure in the peer also reads as nil, without a reason.
  if (run_on_peer(lua, *peer, run_exported_read, call)) return 0;
  if (call.found_function) {
    lua_pushvalue(lua, lua_upvalueindex(1));
    lua_pushvalue(lua, 2);
    lua_pushcclosure(lua, guarded<call_exported>, 2);
    return 1;
  }
  if (call.values.empty()) return 0;
  mod_value_push(lua, call.values.front());
  return 1;
}

int refuse_exported_write(lua_State* lua) {
  return luaL_error(lua, "another mod's exports are read-only: call one of its functions");
}

// The proxy is empty, so a plain walk would find nothing and look like a mod without exports; an
// error tells the caller instead.
int refuse_exported_pairs(lua_State* lua) {
  return luaL_error(lua, "another mod's exports cannot be walked: read them by name, or export a function");
}
}  // namespace

int mods_get(lua_State* lua) {
  size_t size = 0;
  const char* id = luaL_checklstring(lua, 1, &size);
  if (!exporting_peer(lua, {id, size})) {
    lua_pushnil(lua);
    return 1;
  }
  // Must stay empty: __index and __newindex run only for keys the table does not hold.
  lua_newtable(lua);
  lua_createtable(lua, 0, 4);
  // The id is kept, not the Mod pointer, so a table held after the peer has stopped reads as nil,
  // and works again once a mod of that id runs.
  lua_pushvalue(lua, 1);
  lua_pushcclosure(lua, guarded<read_exported>, 1);
  lua_setfield(lua, -2, "__index");
  lua_pushcfunction(lua, guarded<refuse_exported_write>);
  lua_setfield(lua, -2, "__newindex");
  lua_pushcfunction(lua, guarded<refuse_exported_pairs>);
  lua_setfield(lua, -2, "__pairs");
  // With __metatable set, getmetatable gives this string and setmetatable raises, so a script
  // cannot swap the handlers through them.
  lua_pushliteral(lua, "locked");
  lua_setfield(lua, -2, "__metatable");
  lua_setmetatable(lua, -2);
  return 1;
}
}  // namespace quenlor
