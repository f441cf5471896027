// libquenlor/src/mods/mod_value.cpp: values copied out of one mod's Lua state into another's.
#include "libquenlor/src/mods/mod_value.h"

#include <algorithm>

#include <lauxlib.h>
#include <lua.h>

#include "libquenlor/src/mods/mods_internal.h"

namespace quenlor {
namespace {
// Copies Lua values between the separate states of two mods and runs a function in one mod on
// behalf of another. Values leave the source state as ModValue trees through one ValueReader,
// which charges instructions and bytes as it goes, and mod_value_push rebuilds them on the
// receiving stack. run_on_peer saves the nesting state of host and peer, runs the body, restores
// what it saved and only then bills the caller.
constexpr std::uint64_t VALUE_BYTES = 64;
// A value passed directly has depth 0, so tables at depths 0 to 15 cross and a seventeenth level
// raises the error. A table holding itself ends there too.
constexpr int DEEPEST = 15;

struct ValueReader {
  lua_State* lua;
  std::uint64_t bytes_left;

  // Compares before subtracting, since the unsigned count would otherwise wrap to a huge
  // allowance.
  void take(std::uint64_t bytes) {
    if (bytes_left < bytes) luaL_error(lua, "too large to cross between mods");
    bytes_left -= bytes;
  }

  ModValue read(int index, int depth) {
    mod_spend_instructions(lua, 10);
    // Keys pay this as well: a table with one integer pair takes 3 * 64 = 192 bytes of the limit.
    take(VALUE_BYTES);
    // The table case pushes onto the stack, which would shift what a negative index means.
    index = lua_absindex(lua, index);
    switch (lua_type(lua, index)) {
      case LUA_TNIL: return {};
      case LUA_TBOOLEAN: return {lua_toboolean(lua, index) != 0};
      case LUA_TNUMBER:
        if (lua_isinteger(lua, index)) return {static_cast<std::int64_t>(lua_tointeger(lua, index))};
        return {static_cast<double>(lua_tonumber(lua, index))};
      case LUA_TSTRING: {
        std::size_t size = 0;
        const char* text = lua_tolstring(lua, index, &size);
        mod_spend_instructions(lua, static_cast<std::int64_t>(size / 64));
        // Charged before the string is built, so an oversized text is refused without being
        // copied.
        take(size);
        return {std::string(text, size)};
      }
      case LUA_TTABLE: {
        if (depth > DEEPEST) luaL_error(lua, "tables nested too deep to cross between mods (a table holding itself?)");
        if (!lua_checkstack(lua, 3)) luaL_error(lua, "tables too large to cross between mods");
        std::vector<ModValueEntry> entries;
        lua_pushnil(lua);
        while (lua_next(lua, index) != 0) {
          if (lua_type(lua, -2) == LUA_TTABLE) luaL_error(lua, "a table as a key cannot cross between mods");
          ModValue key = read(-2, depth + 1);
          ModValue value = read(-1, depth + 1);
          entries.push_back({std::move(key), std::move(value)});
          // Drops the value and leaves the key, from which lua_next continues.
          lua_pop(lua, 1);
        }
        return {std::move(entries)};
      }
      default: luaL_error(lua, "a %s cannot cross between mods", luaL_typename(lua, index));
    }
    return {};
  }
};
}  // namespace

std::vector<ModValue> mod_values_from_lua(lua_State* lua, int first, int count, std::uint64_t byte_limit) {
  ValueReader reader{lua, byte_limit};
  std::vector<ModValue> values;
  for (int i = 0; i < count; ++i) values.push_back(reader.read(first + i, 0));
  return values;
}

std::optional<std::string> run_on_peer(lua_State* caller, Mod& peer, ModLuaFunction body, PeerCall& call) {
  Mod& calling = mod_of(caller);
  ModHost::State& host = *peer.host;
  // Levels already held plus the caller's own since its base: 20 held and a caller at 35 with base
  // 5 give 50, plus CROSSING_LEVELS.
  const std::int32_t held =
      host.chain_levels + std::max(0, lua_ccalls(caller) - calling.chain_base) + CROSSING_LEVELS;
  if (held > CHAIN_LEVEL_LIMIT) luaL_error(caller, "calls between mods are nested too deep for the stack");
  const std::int32_t kept_levels = host.chain_levels, kept_base = peer.chain_base;
  host.chain_levels = held;
  // The peer's levels count from here, so a further crossing out of it does not count the older
  // ones again.
  peer.chain_base = lua_ccalls(peer.lua);
  const std::int32_t depth = peer.run_depth;
  const bool main_thread = lua_pushthread(caller) == 1;
  lua_pop(caller, 1);
  PeerCall* const kept_call = peer.peer_call;
  const bool kept_change = peer.may_change_game;
  peer.peer_call = &call;
  // The right passes on only from the caller's outermost run, outside a coroutine, to a peer that
  // was idle.
  peer.may_change_game = depth == 0 && calling.may_change_game && calling.run_depth == 1 && main_thread;
  ++host.peer_depth;
  std::optional<std::string> failure = run_protected(peer, body, 0);
  --host.peer_depth;
  host.chain_levels = kept_levels;
  peer.chain_base = kept_base;
  peer.peer_call = kept_call;
  peer.may_change_game = kept_change;
  std::int64_t charge = 1000;
  if (failure) {
    host.fail(peer, std::string(call.failure_prefix) + std::string(call.name) + ": " + *failure);
  } else {
    // With a budget of 100000000 and 99400000 left, the caller pays 600000 + 1000 = 601000.
    if (depth == 0) charge += std::max<std::int64_t>(0, host.config.instruction_budget - peer.instructions_left);
    host.keep_config(peer);
  }
  const std::int64_t left = calling.instructions_left;
  calling.instructions_left -= charge;
  if (charge >= left) {
    // Both marks are set before luaL_error, which does not return.
    calling.over_budget = true;
    stop_at_next_instruction(caller);
    luaL_error(caller, "over its instruction budget");
  }
  return failure;
}

void mod_value_push(lua_State* lua, const ModValue& value) {
  if (!lua_checkstack(lua, 1)) luaL_error(lua, "values too large to cross between mods");
  std::visit(
      [lua](const auto& held) {
        using T = std::decay_t<decltype(held)>;
        if constexpr (std::is_same_v<T, std::monostate>) lua_pushnil(lua);
        else if constexpr (std::is_same_v<T, bool>) lua_pushboolean(lua, held);
        else if constexpr (std::is_same_v<T, std::int64_t>) lua_pushinteger(lua, held);
        else if constexpr (std::is_same_v<T, double>) lua_pushnumber(lua, held);
        else if constexpr (std::is_same_v<T, std::string>) lua_pushlstring(lua, held.data(), held.size());
        else {
          if (!lua_checkstack(lua, 3)) luaL_error(lua, "tables too large to cross between mods");
          lua_createtable(lua, 0, static_cast<int>(held.size()));
          for (const ModValueEntry& entry : held) {
            mod_value_push(lua, entry.key);
            mod_value_push(lua, entry.value);
            if (lua_isnil(lua, -2)) lua_pop(lua, 2);  // a nil key cannot be stored
            else lua_rawset(lua, -3);
          }
        }
      },
      value.value);
}
}  // namespace quenlor
