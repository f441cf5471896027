// libquenlor/src/mods/mod_state.cpp: one mod's Lua state: loading, protected runs, budget and cap.
#include <algorithm>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <system_error>
#include <utility>

#include <lauxlib.h>
#include <lua.h>
#include <lualib.h>

#include "libquenlor/src/mods/mods_internal.h"
#include "libquenlor/src/printable_text.h"

namespace quenlor {
namespace {
// The budget is counted down in steps of this many instructions, so a smaller step stops a mod
// more exactly but runs the hook more often.
constexpr int HOOK_EVERY = 1000;
// A growth at least this large during a run looks at the clock; past the deadline it is refused.
constexpr std::size_t DEADLINE_ALLOCATION = 65536;
constexpr const char* MODULES_KEY = "quenlor.modules";

std::string budget_text(const Mod& mod) {
  return "over its instruction budget (" + std::to_string(mod.host_config->instruction_budget) +
         " per call)";
}

std::string time_text(const Mod& mod) {
  return "over its time limit (" + std::to_string(mod.host_config->run_time_limit.count()) +
         " ms per call)";
}

// Whole MiB, rounded down: a limit of 1572864 bytes is shown as 1.
std::string memory_text(const Mod& mod) {
  return "over its memory cap (" + std::to_string(mod.host_config->memory_limit / 1048576) + " MiB)";
}

// Level 0 is the running message handler itself, so the walk starts at its caller. Lua marks host
// functions with "C" and script code with "Lua" or "main".
bool lua_code_on_stack(lua_State* lua) {
  lua_Debug frame;
  for (int level = 1; lua_getstack(lua, level, &frame) != 0; ++level) {
    if (lua_getinfo(lua, "S", &frame) != 0 && frame.what[0] != 'C') return true;
  }
  return false;
}

int add_traceback(lua_State* lua) {
  // An error value need not be a string; luaL_tolstring turns a table or nil into text too, so the
  // handler has a message for each of them.
  const char* message = luaL_tolstring(lua, 1, nullptr);
  // A traceback of host functions alone ("[C]: in ?", such as an entry file that does not
  // compile) tells nothing; the message names the file and line.
  if (lua_code_on_stack(lua)) luaL_traceback(lua, lua, message, 1);
  return 1;
}

// Loads a file of the mod as a text chunk, leaving it on the stack; else the error text.
std::optional<std::string> load_mod_file(lua_State* lua, std::string_view name) {
  Mod& mod = mod_of(lua);
  if (mod_path_too_long(name)) return mod_path_too_long_text();
  const ModFileRead read = read_mod_file(mod.files, name, mod.host_config->memory_limit);
  if (read.outside) return "'" + std::string(name) + "' is outside the mod's folder";
  const std::optional<std::string>& text = read.text;
  if (!text)
    return "cannot read '" + std::string(name) + "'" + (read.missing ? "" : " (" + read.why + ")");
  // The leading "@" tells Lua that the name is a file's, so its messages read like main.lua:3: and
  // not like a quoted piece of source.
  const std::string chunk_name = "@" + std::string(name);
  if (load_text_in_pieces(lua, *text, chunk_name.c_str()) != LUA_OK) {
    const char* message = lua_tostring(lua, -1);
    // Copied before the pop, since Lua may collect the string once it is off the stack.
    std::string error = message ? message : "cannot load";
    lua_pop(lua, 1);
    return error;
  }
  return std::nullopt;
}

int load_text_only(lua_State* lua) {
  // Pads to three arguments so that the mode can be replaced below, and keeps a fourth only if it
  // was given: the library tells an absent environment from a nil one. One argument becomes three,
  // six become four.
  lua_settop(lua, std::max(3, std::min(lua_gettop(lua), 4)));
  lua_pushliteral(lua, "t");
  lua_replace(lua, 3);
  // The source goes to the library as a reader of charged pieces; a text keeps its own name.
  const int type = lua_type(lua, 1);
  // The closure's upvalues are the reader function or nil, the text or nil, and a counter from 0.
  // A value of another type goes on unchanged for the library to judge.
  if (type == LUA_TSTRING || type == LUA_TFUNCTION) {
    if (type == LUA_TSTRING && lua_isnil(lua, 2)) {
      lua_pushvalue(lua, 1);
      lua_replace(lua, 2);
    }
    if (type == LUA_TSTRING) lua_pushnil(lua);
    lua_pushvalue(lua, 1);
    if (type == LUA_TFUNCTION) lua_pushnil(lua);
    lua_pushinteger(lua, 0);
    lua_pushcclosure(lua, source_piece, 3);
    lua_replace(lua, 1);
  }
  // The upvalue is the library's own load, captured by open_mod before it put this function in its
  // place.
  lua_pushvalue(lua, lua_upvalueindex(1));
  lua_insert(lua, 1);
  lua_call(lua, lua_gettop(lua) - 1, LUA_MULTRET);
  return lua_gettop(lua);
}

int mod_loadfile(lua_State* lua) {
  size_t size = 0;
  const char* name = luaL_checklstring(lua, 1, &size);
  // Noted before the chunk is pushed, because that push may itself land in slot 3 when fewer
  // arguments were given.
  const bool has_environment = !lua_isnoneornil(lua, 3);
  if (std::optional<std::string> error = load_mod_file(lua, {name, size})) {
    lua_pushnil(lua);
    lua_pushstring(lua, error->c_str());
    return 2;
  }
  if (has_environment) {
    lua_pushvalue(lua, 3);
    // A chunk's first upvalue is its environment. If there is none to set, lua_setupvalue leaves
    // the value on the stack, and it must go so that the chunk is on top again.
    if (!lua_setupvalue(lua, -2, 1)) lua_pop(lua, 1);
  }
  return 1;
}

int mod_dofile(lua_State* lua) {
  size_t size = 0;
  const char* name = luaL_checklstring(lua, 1, &size);
  // With only the name left below, whatever lies above slot 1 after the call came from the chunk:
  // two results make a top of 3, and 2 is returned.
  lua_settop(lua, 1);
  if (std::optional<std::string> error = load_mod_file(lua, {name, size}))
    return luaL_error(lua, "%s", error->c_str());
  lua_call(lua, 0, LUA_MULTRET);
  return lua_gettop(lua) - 1;
}

// Dots become folder separators in mod_require, so an empty part is refused here: "a.b" passes,
// while ".a", "a." and "a..b" do not. Slashes are not accepted at all.
bool module_name(std::string_view name) {
  if (name.empty() || name.front() == '.' || name.back() == '.' ||
      name.find("..") != std::string_view::npos)
    return false;
  for (char c : name) {
    const bool fine = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                      c == '_' || c == '-' || c == '.';
    if (!fine) return false;
  }
  return true;
}

int mod_require(lua_State* lua) {
  size_t size = 0;
  const char* name = luaL_checklstring(lua, 1, &size);
  const std::string_view text(name, size);
  if (!module_name(text))
    return luaL_error(lua, "require: '%s' is not a module name in the mod's folder", name);
  lua_settop(lua, 1);
  // The table of loaded modules is made at the first require and lives in the registry of this
  // state, so a reloaded mod starts with none. It sits in slot 2 from here on.
  if (lua_getfield(lua, LUA_REGISTRYINDEX, MODULES_KEY) != LUA_TTABLE) {
    lua_pop(lua, 1);
    lua_newtable(lua);
    lua_pushvalue(lua, -1);
    lua_setfield(lua, LUA_REGISTRYINDEX, MODULES_KEY);
  }
  lua_pushvalue(lua, 1);
  if (lua_rawget(lua, 2) != LUA_TNIL) return 1;
  lua_pop(lua, 1);
  std::string path(text);
  for (char& c : path)
    if (c == '.') c = '/';
  std::optional<std::string> error = load_mod_file(lua, path + ".lua");
  // The name "a.b" tries a/b.lua and then a/b/init.lua. When both fail, the message is the one for
  // the first path.
  if (error && load_mod_file(lua, path + "/init.lua")) return luaL_error(lua, "require: %s", error->c_str());
  lua_pushvalue(lua, 1);
  lua_call(lua, 1, 1);
  // Nil in the table means not loaded, so a module that returns nothing is recorded as true. A
  // module that returns false keeps it. The record is made after the call, so one that raised an
  // error is tried again by the next require.
  if (lua_isnil(lua, -1)) {
    lua_pop(lua, 1);
    lua_pushboolean(lua, 1);
  }
  lua_pushvalue(lua, 1);
  lua_pushvalue(lua, -2);
  lua_rawset(lua, 2);
  return 1;
}

int mod_time(lua_State* lua) {
  const Mod& mod = mod_of(lua);
  const auto elapsed = std::chrono::steady_clock::now() - mod.started;
  lua_pushnumber(lua, static_cast<double>(std::chrono::duration_cast<std::chrono::nanoseconds>(elapsed).count()) /
                          1000000000.0);
  return 1;
}

// Lua comes here only for keys the table does not hold itself, so bound functions are found
// without it. An unknown string key is an error, which shows a misspelt field at once; a key of
// another type just reads as nil.
int index_field(lua_State* lua) {
  const ModTable& table = *static_cast<const ModTable*>(lua_touserdata(lua, lua_upvalueindex(1)));
  if (lua_type(lua, 2) != LUA_TSTRING) {
    lua_pushnil(lua);
    return 1;
  }
  const std::string_view key = lua_tostring(lua, 2);
  for (const ModField& field : table.fields) {
    if (field.name != key) continue;
    const int top = lua_gettop(lua);
    field.get(lua);
    // A getter may push nothing, and the field then reads as nil.
    return lua_gettop(lua) > top ? 1 : 0;
  }
  return luaL_error(lua, "%s has no field '%s'", std::string(table.name).c_str(), std::string(key).c_str());
}

int newindex_field(lua_State* lua) {
  const ModTable& table = *static_cast<const ModTable*>(lua_touserdata(lua, lua_upvalueindex(1)));
  const std::string key = luaL_checkstring(lua, 2);
  for (const ModField& field : table.fields) {
    if (field.name != key) continue;
    if (!field.set) return luaL_error(lua, "%s.%s is read-only", std::string(table.name).c_str(), key.c_str());
    // The setter gets the stack index of the new value: the table is at 1, the key at 2, the value
    // at 3.
    field.set(lua, 3);
    return 0;
  }
  return luaL_error(lua, "%s has no field '%s'", std::string(table.name).c_str(), key.c_str());
}

// Makes a plain Lua C function out of F at compile time, so that no upvalue is used up and
// index_field and newindex_field can keep their table in the first one.
template <ModLuaFunction F>
int guarded(lua_State* lua) {
  return call_guarded(lua, F);
}

int call_bound(lua_State* lua) {
  const auto& function = *static_cast<const ModFunction*>(lua_touserdata(lua, lua_upvalueindex(1)));
  return call_guarded(lua, function.function);
}

// Walks the dotted name from the globals: "a.b" takes or makes the table a, then b inside it, and
// replaces a value there that is not a table. An empty name binds the functions as globals. The
// closures keep bare pointers into `table`, so it must stay at its address for as long as the Lua
// state lives.
void bind_table(lua_State* lua, const ModTable& table) {
  const int top = lua_gettop(lua);
  lua_rawgeti(lua, LUA_REGISTRYINDEX, LUA_RIDX_GLOBALS);
  std::string_view rest = table.name;
  while (!rest.empty()) {
    const std::size_t dot = rest.find('.');
    const std::string part(rest.substr(0, dot));
    rest = dot == std::string_view::npos ? std::string_view() : rest.substr(dot + 1);
    lua_pushstring(lua, part.c_str());
    if (lua_rawget(lua, -2) != LUA_TTABLE) {
      lua_pop(lua, 1);
      lua_newtable(lua);
      lua_pushstring(lua, part.c_str());
      lua_pushvalue(lua, -2);
      lua_rawset(lua, -4);
    }
    lua_remove(lua, -2);
  }
  for (const ModFunction& function : table.functions) {
    lua_pushstring(lua, std::string(function.name).c_str());
    lua_pushlightuserdata(lua, const_cast<ModFunction*>(&function));
    lua_pushcclosure(lua, call_bound, 1);
    // Raw, because a table of the same name bound earlier may already have newindex_field, which
    // refuses names that are not its fields.
    lua_rawset(lua, -3);
  }
  if (!table.fields.empty()) {
    lua_createtable(lua, 0, 3);
    lua_pushlightuserdata(lua, const_cast<ModTable*>(&table));
    lua_pushcclosure(lua, guarded<index_field>, 1);
    lua_setfield(lua, -2, "__index");
    lua_pushlightuserdata(lua, const_cast<ModTable*>(&table));
    lua_pushcclosure(lua, guarded<newindex_field>, 1);
    lua_setfield(lua, -2, "__newindex");
    // With this field set, getmetatable returns "locked" and setmetatable raises an error, so a
    // script cannot swap out the field handlers.
    lua_pushliteral(lua, "locked");
    lua_setfield(lua, -2, "__metatable");
    lua_setmetatable(lua, -2);
  }
  lua_settop(lua, top);
}

// Runs as one protected run, so the libraries, the tables and the mod's entry file share a single
// budget. Order matters: the sandbox's libraries come first because the lines below replace some
// of their globals, and the entry file comes last because it may use everything set up here.
int open_mod(lua_State* lua) {
  Mod& mod = mod_of(lua);
  open_sandbox_libraries(lua);
  lua_pushcfunction(lua, guarded<mod_loadfile>);
  lua_setglobal(lua, "loadfile");
  lua_pushcfunction(lua, guarded<mod_dofile>);
  lua_setglobal(lua, "dofile");
  lua_pushcfunction(lua, guarded<mod_require>);
  lua_setglobal(lua, "require");
  lua_pushcfunction(lua, guarded<mod_print>);
  lua_setglobal(lua, "print");
  lua_getglobal(lua, "load");
  lua_pushcclosure(lua, load_text_only, 1);
  lua_setglobal(lua, "load");
  for (const ModTable& table : host_tables()) bind_table(lua, table);
  for (const ModTable& table : mod.host_config->tables) bind_table(lua, table);
  open_raw_layers(lua, *mod.host_config);
  push_table_json(lua, mod.config_text);
  fill_menu_defaults(lua, mod);
  lua_setglobal(lua, "config");
  const auto save = mod.save_tables->find(mod.id);
  push_table_json(lua, save == mod.save_tables->end() ? std::string_view("{}") : std::string_view(save->second));
  lua_setglobal(lua, "save");
  lua_newtable(lua);
  lua_setglobal(lua, "exports");
  // The callbacks' names, kept so that looking for a callback makes no string: each straight in the
  // registry, beside its global table.
  for (const ModCallbackName& callback : callback_names) {
    // Each callback owns two slots, the name and then the older name: id 3 uses 6 and 7. Without
    // an older name the second keeps the LUA_NOREF that load put there.
    const int at = 2 * static_cast<int>(callback.id);
    lua_pushlstring(lua, callback.name.data(), callback.name.size());
    mod.callback_refs[at] = luaL_ref(lua, LUA_REGISTRYINDEX);
    if (callback.older_name.empty()) continue;
    lua_pushlstring(lua, callback.older_name.data(), callback.older_name.size());
    mod.callback_refs[at + 1] = luaL_ref(lua, LUA_REGISTRYINDEX);
  }
  // Set only after the last name is stored; until then ModHost::State::call takes the slower way
  // through run_callback.
  mod.callbacks_named = true;
  // A mod with an assets folder and no main.lua is complete without code. Only a missing file
  // counts: with another fault the load below goes ahead and reports it.
  if (mod.entry == "main.lua" &&
      mod.files.status(std::vector<std::string>{"assets"}).kind == ModEntryKind::folder &&
      mod.files.status(std::vector<std::string>{"main.lua"}).fault == ModPathFault::missing)
    return 0;
  if (std::optional<std::string> failure = load_mod_file(lua, mod.entry))
    return luaL_error(lua, "%s", failure->c_str());
  lua_call(lua, 0, 0);
  return 0;
}

// Pushes the mod's callback (a global function of its name, or of its older name, read raw) for
// run_protected_direct; -1 when there is none.
int push_callback(lua_State* lua, void* context) {
  const int at = 2 * static_cast<int>(*static_cast<const ModCallback*>(context));
  const Mod& mod = mod_of(lua);
  lua_rawgeti(lua, LUA_REGISTRYINDEX, LUA_RIDX_GLOBALS);
  const int globals = lua_gettop(lua);
  for (int which = 0; which < 2; ++which) {
    const int ref = mod.callback_refs[at + which];
    if (ref == LUA_NOREF) continue;
    if (lua_rawgeti(lua, LUA_REGISTRYINDEX, ref) != LUA_TSTRING) {
      lua_pop(lua, 1);
      continue;
    }
    // The name is replaced by what the globals hold under it. On success the globals table stays
    // beneath the function, and the caller's lua_settop removes both.
    if (lua_rawget(lua, globals) == LUA_TFUNCTION) return 0;
    lua_pop(lua, 1);
  }
  return -1;
}

int run_callback(lua_State* lua) {
  Mod& mod = mod_of(lua);
  // The callback's number is its index in callback_names, so the order of that table and of the
  // ModCallback values must agree.
  const ModCallbackName& callback = callback_names[lua_tointeger(lua, 1)];
  lua_settop(lua, 0);
  if (push_global_function(lua, callback.name) || push_global_function(lua, callback.older_name))
    lua_call(lua, 0, 0);
  // Looked up after on_load has run, so that an on_settings defined inside it is found as well.
  if (callback.id == ModCallback::on_load) {
    mod.has_settings = push_global_function(lua, "on_settings");
    lua_settop(lua, 0);
  }
  return 0;
}
}  // namespace

// The mod travels as the allocator's user pointer, which makes it reachable from each coroutine
// without a registry lookup. The state must be one that load made with `allocate`; where that is
// not certain, use mod_of_or_null.
Mod& mod_of(lua_State* lua) {
  void* user = nullptr;
  lua_getallocf(lua, &user);
  return *static_cast<Mod*>(user);
}

Mod* mod_of_or_null(lua_State* lua) {
  void* user = nullptr;
  return lua_getallocf(lua, &user) == allocate ? static_cast<Mod*>(user) : nullptr;
}

// Turns C++ exceptions into Lua errors at the border between the two. A GameHalt is also stored in
// the host, because the Lua error can be caught by a script's pcall; ModHost::State::call rethrows
// it once the run is over.
int call_guarded(lua_State* lua, ModLuaFunction function) {
  std::string failure;
  try {
    return function(lua);
  } catch (const GameHalt& halt) {
    failure = "the game could not go on: " + halt.message;
    // Kept for the host's native caller; the mod stops at its next instruction, pcall or not.
    if (Mod* mod = mod_of_or_null(lua)) {
      mod->host->halt = std::current_exception();
      mod->host->fail(*mod, failure);
    }
  } catch (const std::bad_alloc&) {
    failure = "not enough memory";
  } catch (const std::exception& caught) {
    failure = caught.what();
  }
  // Raised outside the handler, so that Lua's own unwinding never crosses a live exception.
  return luaL_error(lua, "%s", failure.c_str());
}

void* allocate(void* user, void* block, std::size_t old_size, std::size_t new_size) {
  Mod& mod = *static_cast<Mod*>(user);
  // For a new block Lua passes the kind of object here and not a size, so it must not enter the
  // sum.
  if (!block) old_size = 0;
  if (new_size == 0) {
    std::free(block);
    mod.memory_used -= old_size;
    return nullptr;
  }
  // Counts the block at its new size only: with 900 bytes used and a cap of 1000, growing a block
  // from 100 to 250 gives 900 - 100 + 250 = 1050 and is refused. Shrinking is not checked, since
  // Lua expects it to succeed.
  if (new_size > old_size && mod.memory_used - old_size + new_size > mod.host_config->memory_limit) {
    mod.allocation_refused = true;
    return nullptr;
  }
  // A large growth inside a run past its deadline is refused: Lua raises a memory error, and the
  // run ends with the time text at its next instruction.
  if (new_size >= old_size + DEADLINE_ALLOCATION && mod.run_depth > 0 &&
      (mod.out_of_time || mod.host->past_deadline())) {
    mod.out_of_time = true;
    return nullptr;
  }
  void* grown = std::realloc(block, new_size);
  // A failed realloc leaves the old block alive and owned by Lua, so the count stays as it was.
  if (!grown) return nullptr;
  mod.memory_used = mod.memory_used - old_size + new_size;
  // After a refusal Lua collects garbage and asks again. If that succeeds the run is not to be
  // blamed for its memory, so leave_run sees the flag only when no growth has succeeded since.
  if (new_size > old_size) mod.allocation_refused = false;
  return grown;
}

// A count of 1 brings the hook back after each instruction, so a script that catches the error
// with pcall is stopped again straight away. The next outermost enter_run sets the normal count
// again.
void stop_at_next_instruction(lua_State* lua) { lua_sethook(lua, count_instructions, LUA_MASKCOUNT, 1); }

std::string_view mod_stop_text(const Mod& mod) {
  if (mod.stopped) return "stopped: a callback inside this call failed";
  if (mod.over_budget) return "over its instruction budget";
  if (mod.out_of_time) return "over its time limit";
  return {};
}

void count_instructions(lua_State* lua, lua_Debug*) {
  Mod& mod = mod_of(lua);
  // A run that is already over fails again here without any further counting, which is what ends
  // loops around pcall.
  const std::string_view stop = mod_stop_text(mod);
  if (!stop.empty()) {
    stop_at_next_instruction(lua);
    luaL_error(lua, "%s", std::string(stop).c_str());
  }
  const std::int64_t before = mod.instructions_left;
  mod.instructions_left -= HOOK_EVERY;
  // The limit falls on a whole step: a budget of 2000 ends at the second hook, and one of 2500
  // goes 2500, 1500, 500 and ends at the third, after 3000 instructions.
  if (before <= HOOK_EVERY) {
    mod.over_budget = true;
    stop_at_next_instruction(lua);
    luaL_error(lua, "over its instruction budget");
  }
  if (mod.host->past_deadline()) {
    mod.out_of_time = true;
    stop_at_next_instruction(lua);
    luaL_error(lua, "over its time limit");
  }
}

namespace {
void spend_budget(lua_State* lua, Mod& mod, std::int64_t count) {
  // A charge that uses up the budget exactly is already too much: 500 left and a count of 500 ends
  // the run. A negative count costs nothing.
  if (count >= mod.instructions_left) {
    mod.instructions_left = 0;
    mod.over_budget = true;
    stop_at_next_instruction(lua);
    luaL_error(lua, "over its instruction budget");
  }
  mod.instructions_left -= std::max<std::int64_t>(count, 0);
}
}  // namespace

void mod_spend_instructions(lua_State* lua, std::int64_t count) {
  // A Lua state with another allocator has no mod and no budget, so nothing is charged.
  Mod* mod = mod_of_or_null(lua);
  if (!mod) return;
  spend_budget(lua, *mod, count);
  // Every charge looks at the clock: a cheap library call may still be slow, or called by the
  // library itself (a comparator) many times between two count hooks.
  mod_check_deadline(lua);
}

void mod_spend_first(lua_State* lua, std::int64_t count) {
  Mod& mod = mod_of(lua);
  spend_budget(lua, mod, count);
  // While the clock is pending the run has no deadline yet, and a look would only start its time.
  if (!mod.host->clock_pending) mod_check_deadline(lua);
}

// `a` must not be negative, or INT64_MAX - a would itself overflow. INT64_MAX - 5 and 10 give
// INT64_MAX.
std::int64_t add_saturating(std::int64_t a, std::int64_t b) { return b > INT64_MAX - a ? INT64_MAX : a + b; }

// Both factors must be non-negative. The test divides so as not to overflow: 2 and INT64_MAX / 2 +
// 1 give INT64_MAX. Zero is tested first because it cannot divide.
std::int64_t multiply_saturating(std::int64_t a, std::int64_t b) {
  return a != 0 && b > INT64_MAX / a ? INT64_MAX : a * b;
}

void mod_check_deadline(lua_State* lua) {
  Mod& mod = mod_of(lua);
  // Outside a run the deadline is left over from an earlier one and means nothing.
  if (mod.run_depth == 0 || !mod.host->past_deadline()) return;
  mod.out_of_time = true;
  stop_at_next_instruction(lua);
  luaL_error(lua, "over its time limit");
}

namespace {
// The start of a protected run: an outermost run of the mod takes its budget and count hook afresh,
// and the host's outermost run its clock at its first look.
void enter_run(Mod& mod) {
  ModHost::State& host = *mod.host;
  // Good for one run only: the mark is cleared even when this run is nested, so it cannot give its
  // budget to a later one.
  const bool hook_run = mod.hook_run;
  mod.hook_run = false;
  if (mod.run_depth++ == 0) {
    mod.instructions_left = hook_run ? mod.frame_hook_budget : mod.host_config->instruction_budget;
    mod.over_budget = false;
    mod.out_of_time = false;
    mod.allocation_refused = false;
    // A run inside another mod's run (a subscriber, a peer) keeps that run's deadline.
    if (host.open_runs++ == 0) host.clock_pending = true;
    lua_sethook(mod.lua, count_instructions, LUA_MASKCOUNT, HOOK_EVERY);
  }
}

// The end of a protected run: its failure text, or none.
std::optional<std::string> leave_run(Mod& mod, int status, const std::string& message) {
  ModHost::State& host = *mod.host;
  std::optional<std::string> text;
  // The flags go before the status because a script may have caught the error with pcall and
  // returned normally; the run has failed all the same. They are reset only by the next outermost
  // run.
  if (mod.over_budget) text = budget_text(mod);
  else if (mod.out_of_time) text = time_text(mod);
  else if (status == LUA_ERRMEM || mod.allocation_refused) text = memory_text(mod);
  else if (status != LUA_OK) text = message;
  // A nested run gives its text to its caller but leaves the clock alone, which belongs to the
  // host's outermost run.
  if (--mod.run_depth > 0) return text;
  if (--host.open_runs == 0) {
    // A run that did not look at the clock has no start time, so it adds nothing to the frame's
    // time.
    if (!host.clock_pending) host.frame_time += std::chrono::steady_clock::now() - host.run_began;
    host.clock_pending = false;
  }
  if (mod.stopped) return mod.stop_message;
  return text;
}

// Calls the function under `values` arguments with the handler at `handler`; on an error, its text.
int pcall_keeping_error(lua_State* lua, int values, int handler, std::string& message) {
  // An error leaves one value on the stack. It is not popped here, because the callers reset the
  // stack to their own base.
  const int status = lua_pcall(lua, values, 0, handler);
  if (status != LUA_OK) {
    const char* raised = lua_tostring(lua, -1);
    message = raised ? raised : "unknown error";
  }
  return status;
}
}  // namespace

std::optional<std::string> run_protected(Mod& mod, ModLuaFunction function, std::int64_t argument) {
  if (mod.stopped) return mod.stop_message;
  enter_run(mod);
  lua_State* lua = mod.lua;
  int status = LUA_OK;
  std::string message;
  // The three slots are for the handler, the function and its argument. Failure still goes through
  // leave_run, or run_depth and open_runs would stay one too high.
  if (!lua_checkstack(lua, 3)) {
    message = "out of Lua stack";
    status = LUA_ERRRUN;
  } else {
    const int base = lua_gettop(lua);
    lua_pushcfunction(lua, add_traceback);
    lua_pushcfunction(lua, function);
    lua_pushinteger(lua, argument);
    status = pcall_keeping_error(lua, 1, base + 1, message);
    lua_settop(lua, base);
  }
  return leave_run(mod, status, message);
}

// A negative charge means none, while 0 still takes the path that makes a run first. `push` leaves
// a function and its arguments on the stack and returns how many arguments there are, or a
// negative number for nothing to call. It runs outside lua_pcall, so it must not raise a Lua
// error.
std::optional<std::string> run_protected_direct(Mod& mod, std::int64_t charge, int stack,
                                                int (*push)(lua_State* lua, void* context), void* context) {
  if (mod.stopped) return mod.stop_message;
  lua_State* lua = mod.lua;
  int status = LUA_OK;
  std::string message;
  // With nothing to charge, the function is looked for first: with none there is no run at all.
  if (charge < 0 && lua_checkstack(lua, stack + 2)) {
    const int base = lua_gettop(lua);
    lua_pushcfunction(lua, add_traceback);
    const int values = push(lua, context);
    if (values < 0) {
      lua_settop(lua, base);
      return std::nullopt;
    }
    enter_run(mod);
    status = pcall_keeping_error(lua, values, base + 1, message);
    lua_settop(lua, base);
    return leave_run(mod, status, message);
  }
  enter_run(mod);
  // The message stays empty here: leave_run makes the text from the flag.
  if (charge >= 0 && charge >= mod.instructions_left) {
    mod.instructions_left = 0;
    mod.over_budget = true;
    stop_at_next_instruction(lua);
    status = LUA_ERRRUN;
  } else {
    if (charge >= 0) mod.instructions_left -= charge;
    // A first look would only start the run's time: the run began just now.
    if (charge >= 0 && !mod.host->clock_pending && mod.host->past_deadline()) {
      mod.out_of_time = true;
      stop_at_next_instruction(lua);
      status = LUA_ERRRUN;
    } else if (!lua_checkstack(lua, stack + 2)) {
      message = "out of Lua stack";
      status = LUA_ERRRUN;
    } else {
      const int base = lua_gettop(lua);
      lua_pushcfunction(lua, add_traceback);
      const int values = push(lua, context);
      if (values >= 0) status = pcall_keeping_error(lua, values, base + 1, message);
      lua_settop(lua, base);
    }
  }
  return leave_run(mod, status, message);
}

// True means that nothing failed, not that the callback ran: it may have been put off or not
// exist. After a failure the mod is failed first, and a stored halt is then thrown on to the
// native caller.
bool ModHost::State::call(Mod& mod, ModCallback callback) {
  if (!mod.lua) return false;
  // Past the frame's time, a callback waits for the next frame; loading and unloading do not.
  if (callback != ModCallback::on_load && callback != ModCallback::on_unload && out_of_frame_time()) return true;
  // Kept and put back because a callback can lead to another call for the same mod, which must not
  // change the permission of the outer one.
  const bool kept = mod.may_change_game;
  mod.may_change_game = callback == ModCallback::on_between_updates;
  // A callback found without a string made runs with no native function around it.
  const std::optional<std::string> failure =
      callback == ModCallback::on_load || !mod.callbacks_named
          ? run_protected(mod, run_callback, static_cast<std::int64_t>(callback))
          : run_protected_direct(mod, -1, 1, push_callback, &callback);
  mod.may_change_game = kept;
  if (failure) {
    fail(mod, std::string(callback_names[static_cast<int>(callback)].name) + ": " + *failure);
    rethrow_halt();
    return false;
  }
  // Reached only after a callback without failure, so a failed one does not write its config here.
  if (mod.config_changed) save_config(mod);
  rethrow_halt();  // a peer's call reached the fatal stop
  return true;
}

void ModHost::State::load(Mod& mod) {
  // Mods that find the frame's time spent load at a later scan, so that many slow mods do not
  // hold the start for the sum of their limits.
  mod.load_due = out_of_frame_time();
  if (mod.load_due) return;
  // A reload lets the old state say goodbye first; its save table is kept only when on_unload did
  // not fail. The state is closed before the mod's folder and counters are set afresh below.
  if (mod.lua) {
    if (call(mod, ModCallback::on_unload)) keep_save(mod);
    unload(mod);
  }
  mod.error.clear();
  if (!mod.api_version.empty()) {
    const std::optional<ApiVersion> wanted = parse_api_version(mod.api_version);
    if (!wanted) {
      fail(mod, "mod.json's api_version '" + mod.api_version + "' is not a version like 1.0");
      return;
    }
    const std::optional<ApiVersion> have = parse_api_version(config.api_version);
    // The major numbers must match and the game's minor must be at least the mod's: a game at 1.4
    // takes 1.0 to 1.4 and refuses 1.5 and 2.0.
    if (!have || have->major != wanted->major || wanted->minor > have->minor) {
      fail(mod, "written for API " + mod.api_version + ", and this game has " + config.api_version);
      return;
    }
  }
  if (!mod.menu_error.empty()) {
    fail(mod, mod.menu_error);
    return;
  }
  const auto began = std::chrono::steady_clock::now();
  mod.files = ModFolder(mod.folder);
  if (!mod.files.opened()) {
    fail(mod, "cannot open the mod's folder");
    return;
  }
  mod.usage = count_mod_usage(mod.files, config.fs_file_quota);
  if (std::optional<std::string> failure = read_assets_folder(mod)) {
    fail(mod, *failure);
    return;
  }
  // Must come before lua_newstate, whose own allocations already go through `allocate` and are
  // counted here.
  mod.memory_used = 0;
  forget_deferred();
  mod.hook_mask.assign(config.hook_layer.hooks.size(), 0);
  mod.frame_hook_budget = config.instruction_budget;
  mod.hook_handlers = LUA_NOREF;
  std::fill(std::begin(mod.callback_refs), std::end(mod.callback_refs), LUA_NOREF);
  mod.callbacks_named = false;
  // The state keeps this address for its whole life, so the Mod must not be moved while `lua` is
  // set.
  mod.lua = lua_newstate(allocate, &mod);
  if (!mod.lua) {
    fail(mod, "cannot make a Lua state");
    return;
  }
  if (std::optional<std::string> failure = run_protected(mod, open_mod, 0)) {
    fail(mod, *failure);
    return;
  }
  if (!call(mod, ModCallback::on_load)) return;
  const double ms =
      std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - began).count();
  char took[32];
  std::snprintf(took, sizeof took, " (%.1f ms)", ms);
  log_mod(
      mod,
      printable_text("loaded " + mod.name + (mod.version.empty() ? "" : " " + mod.version)) + took);
}

std::string_view mod_id(lua_State* lua) { return mod_of(lua).id; }

void mod_config_changed(lua_State* lua) { mod_of(lua).config_changed = true; }

bool mod_may_change_game(lua_State* lua) {
  const Mod& mod = mod_of(lua);
  // lua_pushthread returns 1 only on the state's main thread, so a coroutine is refused even
  // inside on_between_updates. So is a nested run, where run_depth is above 1.
  const bool main_thread = lua_pushthread(lua) == 1;
  lua_pop(lua, 1);
  return mod.may_change_game && mod.run_depth == 1 && main_thread;
}

// Sets the mod's budget and the host's clock aside while the game runs frames from inside a mod's
// call; the destructor puts them back. With `runs_frames` false both do nothing.
ModFrameCall::ModFrameCall(lua_State* lua, bool runs_frames) : m_lua(lua), m_runs_frames(runs_frames) {
  if (!runs_frames) return;
  Mod& mod = mod_of(lua);
  ModHost::State& host = *mod.host;
  m_kept_instructions = mod.instructions_left;
  m_began = host.look_at_clock();
  // Mod code that the frames run starts runs of its own.
  m_kept_runs = std::exchange(host.open_runs, 0);
  m_kept_deadline = host.deadline;
  m_kept_run_began = host.run_began;
  mod.in_frame_call = true;
  ++*mod.busy_count;
}

ModFrameCall::~ModFrameCall() {
  if (!m_runs_frames) return;
  Mod& mod = mod_of(m_lua);
  ModHost::State& host = *mod.host;
  mod.instructions_left = m_kept_instructions;
  // The frames the game ran are not the mod's time either.
  const auto frames = std::chrono::steady_clock::now() - m_began;
  host.open_runs = m_kept_runs;
  host.clock_pending = false;  // the call looked at the clock when it began
  // Both times move by the length of the frames. For a run begun at 0 ms with frames from 10 to
  // 210 ms, the start becomes 200, so ending at 215 counts as 15 ms; the time left before the
  // deadline is unchanged too.
  host.deadline = m_kept_deadline + frames;
  host.run_began = m_kept_run_began + frames;
  mod.in_frame_call = false;
  --*mod.busy_count;
}

const std::vector<ModTable>& host_tables() {
  // Built once and then left unchanged, because the closures made by bind_table point into these
  // vectors.
  static const std::vector<ModTable> tables = [] {
    std::vector<ModTable> list;
    ModTable mod_table{"mod", "The mod itself: given by the host to every mod.", {}, {}};
    mod_table.functions = {
        {"log", "fun(...: any)", "Prints [id] and the values to the console.", mod_print},
        {"time", "fun(): number", "Seconds since the game started.", mod_time},
        {"save_config", "fun()", "Saves config when the callback returns.", mod_save_config},
        {"raise", "fun(event: string, fields?: table): table",
         "Raises this mod's event in the mods subscribed by mods.on; returns the fields as they left them.",
         mod_raise},
    };
    // The empty last member means no setter, which newindex_field reports as read-only.
    mod_table.fields = {
        {"id", "string", "The mod's id, from mod.json or its folder.",
         [](lua_State* lua) { lua_pushlstring(lua, mod_id(lua).data(), mod_id(lua).size()); }, {}},
        {"api_version", "string", "The game's API version.",
         [](lua_State* lua) { lua_pushstring(lua, mod_of(lua).host_config->api_version.c_str()); }, {}},
    };
    list.push_back(std::move(mod_table));
    list.push_back(mod_fs_table());
    list.push_back(mod_assets_table());
    ModTable mods_table{"mods", "Other mods: what they export, and the events they raise. Values are copied across.",
                        {}, {}};
    mods_table.functions = {
        {"get", "fun(id: string): table<string, any>?", "A table reading the mod's exports; nil unless the mod is running.",
         mods_get},
        {"on", "fun(source: string, event: string, handler: (fun(fields: table))?)",
         "Calls handler when the source mod raises the event; nil removes it.", mods_on},
    };
    list.push_back(std::move(mods_table));
    return list;
  }();
  return tables;
}
}  // namespace quenlor
