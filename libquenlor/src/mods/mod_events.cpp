// libquenlor/src/mods/mod_events.cpp: game events raised into every running mod's handler of that name.
#include <algorithm>
#include <string>

#include <lauxlib.h>
#include <lua.h>

#include "libquenlor/src/mods/mods_internal.h"

namespace quenlor {
namespace {
// Carries two kinds of event into Lua handlers. ModHost::raise checks the game's values against
// the declared fields, then offers them to one mod after another through run_event, which calls
// the mod's global function of that name. mods_on and mod_raise serve events between mods: a
// handler is kept in its own mod's registry under a key of source and event, where run_subscriber
// finds it. In both, a handler gets the values as the last successful one left them, and a failing
// handler's changes are dropped.
bool value_fits(const ModEventField& field, const ModEventValue& value) {
  if (field.type == "integer") return std::holds_alternative<std::int64_t>(value);
  if (field.type == "boolean") return std::holds_alternative<bool>(value);
  if (field.type == "string") return std::holds_alternative<std::string_view>(value);
  return false;
}

void push_value(lua_State* lua, const ModEventValue& value) {
  if (const auto* number = std::get_if<std::int64_t>(&value)) lua_pushinteger(lua, *number);
  else if (const auto* flag = std::get_if<bool>(&value)) lua_pushboolean(lua, *flag);
  else {
    const std::string_view text = std::get<std::string_view>(value);
    lua_pushlstring(lua, text.data(), text.size());
  }
}

// Reads a writable field back from the handler's table; raises when the handler left a bad value.
ModEventValue read_back(lua_State* lua, int table, const ModEventField& field) {
  const std::string name(field.name);
  lua_pushlstring(lua, name.data(), name.size());
  // Read raw, so a metatable the handler put on the table has no say.
  const int type = lua_rawget(lua, table);
  if (field.type == "boolean") {
    if (type != LUA_TBOOLEAN) luaL_error(lua, "field '%s' must be a boolean", name.c_str());
    const bool flag = lua_toboolean(lua, -1) != 0;
    lua_pop(lua, 1);
    return flag;
  }
  int exact = 0;
  // lua_tointegerx would also accept the string "3", so the type is tested first. A float such as
  // 3.0 passes as 3; 2.5 leaves `exact` at 0 and is refused.
  const lua_Integer number = type == LUA_TNUMBER ? lua_tointegerx(lua, -1, &exact) : 0;
  if (!exact || number < field.min || number > field.max) {
    const std::string text = "field '" + name + "' must be an integer from " + std::to_string(field.min) +
                             " to " + std::to_string(field.max);
    luaL_error(lua, "%s", text.c_str());
  }
  lua_pop(lua, 1);
  return static_cast<std::int64_t>(number);
}

// Leaves mod.event_values as they were when the mod has no handler or the handler raises; they are
// replaced only after the last field has been read.
int run_event(lua_State* lua) {
  Mod& mod = mod_of(lua);
  lua_settop(lua, 0);
  if (!mod.event || !push_global_function(lua, mod.event->name)) return 0;
  const std::vector<ModEventField>& fields = mod.event->fields;
  lua_createtable(lua, 0, static_cast<int>(fields.size()));
  for (std::size_t i = 0; i < fields.size(); ++i) {
    const std::string name(fields[i].name);
    lua_pushlstring(lua, name.data(), name.size());
    push_value(lua, mod.event_values[i]);
    lua_rawset(lua, -3);
  }
  lua_pushvalue(lua, -1);
  lua_insert(lua, 1);  // kept below the function and its argument, to read back after the call
  lua_call(lua, 1, 0);
  // Read into a copy first, so that a failing field leaves none of the earlier ones applied.
  std::vector<ModEventValue> read = mod.event_values;
  for (std::size_t i = 0; i < fields.size(); ++i) {
    // A string value is only a view, and one taken from the handler's table could outlive its Lua
    // string, so strings go in but are not read back.
    if (!fields[i].writable || fields[i].type == "string") continue;
    read[i] = read_back(lua, 1, fields[i]);
  }
  mod.event_values = std::move(read);
  return 0;
}
constexpr const char* SUBSCRIPTIONS_KEY = "quenlor.subscriptions";

// The zero byte keeps the two parts apart: without it "ab" with "c" and "a" with "bc" would give
// the same key.
std::string subscription_key(std::string_view source, std::string_view event) {
  std::string key(source);
  key += '\0';
  key += event;
  return key;
}

// Pushes the registry's subscription table, made when missing.
void push_subscriptions(lua_State* lua) {
  if (lua_getfield(lua, LUA_REGISTRYINDEX, SUBSCRIPTIONS_KEY) == LUA_TTABLE) return;
  lua_pop(lua, 1);
  lua_newtable(lua);
  lua_pushvalue(lua, -1);
  lua_setfield(lua, LUA_REGISTRYINDEX, SUBSCRIPTIONS_KEY);
}

// Runs in the subscriber's state. Slots 1 to 3 hold the subscription table, the handler and the
// fields table; the call uses up copies of the last two, so slot 3 can still be read for the
// handler's changes.
int run_subscriber(lua_State* lua) {
  Mod& mod = mod_of(lua);
  PeerCall& call = *mod.peer_call;
  lua_settop(lua, 0);
  if (lua_getfield(lua, LUA_REGISTRYINDEX, SUBSCRIPTIONS_KEY) != LUA_TTABLE) return 0;
  lua_pushlstring(lua, call.key.data(), call.key.size());
  if (lua_rawget(lua, 1) != LUA_TFUNCTION) return 0;
  mod_value_push(lua, call.values.at(0));
  lua_pushvalue(lua, 2);
  lua_pushvalue(lua, 3);
  lua_call(lua, 1, 0);
  call.values = mod_values_from_lua(lua, 3, 1, mod.host_config->memory_limit);
  return 0;
}
}  // namespace

int mods_on(lua_State* lua) {
  std::size_t source_size = 0, event_size = 0;
  const char* source = luaL_checklstring(lua, 1, &source_size);
  const char* event = luaL_checklstring(lua, 2, &event_size);
  // An explicit nil unsubscribes; leaving the third argument out raises an error.
  if (lua_type(lua, 3) != LUA_TNIL) luaL_checktype(lua, 3, LUA_TFUNCTION);
  Mod& mod = mod_of(lua);
  if (mod.run_depth == 0) return 0;
  const std::string key = subscription_key({source, source_size}, {event, event_size});
  push_subscriptions(lua);
  lua_pushlstring(lua, key.data(), key.size());
  lua_pushvalue(lua, 3);
  // One handler is held per key, so subscribing again replaces the earlier one, and a nil removes
  // it.
  lua_rawset(lua, -3);
  lua_pop(lua, 1);
  // mod.subscriptions repeats the keys of the Lua table, so mod_raise can pass over a mod without
  // entering its state. The two must change together.
  if (lua_isfunction(lua, 3)) mod.subscriptions.insert(key);
  else if (const auto it = mod.subscriptions.find(key); it != mod.subscriptions.end()) mod.subscriptions.erase(it);
  return 0;
}

// Returns the fields table after all subscribers have had it. The source part of the key is the
// raiser's own id, so a mod raises events only under its own name.
int mod_raise(lua_State* lua) {
  Mod& raiser = mod_of(lua);
  std::size_t event_size = 0;
  const char* event = luaL_checklstring(lua, 1, &event_size);
  if (lua_isnoneornil(lua, 2)) {
    lua_settop(lua, 1);
    lua_newtable(lua);
  } else {
    luaL_checktype(lua, 2, LUA_TTABLE);
  }
  const std::string key = subscription_key(raiser.id, {event, event_size});
  // Failure texts name the subscription printably: the zero byte of the key would cut them short.
  const std::string printable = raiser.id + ":" + std::string(event, event_size);
  ModValue fields = std::move(mod_values_from_lua(lua, 2, 1, raiser.host_config->memory_limit).at(0));
  ModHost::State& host = *raiser.host;
  const std::span<Mod* const> listed = host.listed();
  const std::vector<Mod*> order(listed.begin(), listed.end());  // nested raises list again
  for (Mod* subscriber : order) {
    if (!subscriber->subscriptions.contains(key)) continue;
    // Tested again before each subscriber, because an earlier handler may have stopped the raiser
    // or this subscriber, or replaced the mod under that id.
    if (raiser.run_depth == 0 || host.running_peer(subscriber->id) != subscriber ||
        host.peer_depth >= PEER_DEPTH_LIMIT)
      continue;
    PeerCall call{printable, key, "event ", {fields}};
    // The subscriber works on a copy of the fields. When it fails, the next one gets them as they
    // were before it.
    if (!run_on_peer(lua, *subscriber, run_subscriber, call) && !call.values.empty())
      fields = std::move(call.values.front());
  }
  mod_value_push(lua, fields);
  return 1;
}

// Pushes the function alone on success and nothing on failure. The raw read keeps metamethods on
// the globals from running.
bool push_global_function(lua_State* lua, std::string_view name) {
  if (name.empty()) return false;
  lua_rawgeti(lua, LUA_REGISTRYINDEX, LUA_RIDX_GLOBALS);
  lua_pushlstring(lua, name.data(), name.size());
  if (lua_rawget(lua, -2) != LUA_TFUNCTION) {
    lua_pop(lua, 2);
    return false;
  }
  lua_remove(lua, -2);
  return true;
}

// An event raised while another is under way, an unknown name, or values that differ in count or
// type return at once and leave the caller's values unchanged.
void ModHost::raise(std::string_view event, std::span<ModEventValue> values) {
  State& state = *m_state;
  if (state.raising) return;
  const auto found = std::find_if(state.config.events.begin(), state.config.events.end(),
                                  [&](const ModEvent& known) { return known.name == event; });
  if (found == state.config.events.end() || found->fields.size() != values.size()) return;
  for (std::size_t i = 0; i < values.size(); ++i)
    if (!value_fits(found->fields[i], values[i])) return;
  std::vector<ModEventValue> working(values.begin(), values.end());
  state.raising = true;
  for (std::size_t i = 0; i < state.mods.size(); ++i) {
    Mod& mod = *state.mods[i];
    if (state.out_of_frame_time()) break;  // the rest miss this event: the frame's time is spent
    if (!mod.lua || state.held(mod)) continue;
    mod.event = &*found;
    // Copied, not moved: if this mod fails, `working` must still hold the values for the next one.
    mod.event_values = working;
    const std::optional<std::string> failure = run_protected(mod, run_event, 0);
    mod.event = nullptr;
    if (failure) {
      state.fail(mod, std::string(event) + ": " + *failure);
      // Cleared before rethrow_halt, which may leave this method early; a flag left set would make
      // each later raise return at once.
      if (state.halt) state.raising = false;
      state.rethrow_halt();
      continue;
    }
    if (mod.config_changed) state.save_config(mod);
    working = std::move(mod.event_values);
    mod.event_values.clear();
  }
  state.raising = false;
  // Also reached when the frame's time ran out, so changes by the mods that did run still count.
  // run_event keeps the number of values, so the copy fits.
  std::copy(working.begin(), working.end(), values.begin());
  state.apply_waiting();
}
}  // namespace quenlor
