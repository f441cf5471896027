// libquenlor/src/mods/mod_config.cpp: each mod's config and save tables, between Lua and JSON.
#include <cmath>
#include <cstdio>

#include <lauxlib.h>
#include <lua.h>

#include "libquenlor/src/json_owner.h"
#include "libquenlor/src/mods/mods_internal.h"
#include "libquenlor/src/printable_text.h"

namespace quenlor {
namespace {
// Turns a mod's Lua globals config and save into bounded JSON text and back. For a running mod the
// live Lua table is the source: the encoders run in its state through run_protected and replace
// the kept text only as their last step, so a failure leaves the earlier text. For a mod without a
// Lua state the kept config text is read and edited directly. Config text lives in each Mod, save
// text in a map by mod id. load_save_tables refills that map before apply_save hands the running
// mods their tables.
constexpr int MAX_DEPTH = 8;
// Just under 2^53 (9007199254740992), up to which a double holds every whole number exactly, so
// the cast to an integer loses nothing.
constexpr double MAX_EXACT_INTEGER = 9000000000000000.0;
// Table entries one conversion may walk: shared sub-tables would otherwise multiply the walk.
constexpr std::uint64_t MAX_WALKED = 1 << 22;
constexpr const char* CONFIG_TOTAL_REFUSAL =
    "config is too large: the configs of all mods together may take at most 4 MiB";

// Whether a mod's config may become `size` bytes: all configs together stay within their cap. A
// config may always shrink, so configs stored over the cap can come back under it.
bool config_fits(const Mod& mod, std::size_t size) {
  if (size <= mod.config_text.size()) return true;
  std::size_t total = size;
  for (const std::unique_ptr<Mod>& other : mod.host->mods) {
    // The mod's present text is left out because `size` takes its place in the total; counting
    // both would charge the mod twice.
    if (other.get() != &mod) total += other->config_text.size();
  }
  return total <= MOD_CONFIG_TOTAL_LIMIT;
}

// What one Lua-to-JSON conversion has spent; past a limit the conversion stops.
struct Spent {
  std::uint64_t bytes = 0, walked = 0;
  bool too_large = false;
  // Adds an estimate of the JSON bytes and counts one step. The refusal sticks: once too_large is
  // set, later charges fail too, so nested lua_to_json calls unwind.
  bool charge(std::uint64_t more_bytes) {
    bytes += more_bytes;
    ++walked;
    too_large = too_large || bytes > MOD_SAVE_TEXT_LIMIT || walked > MAX_WALKED;
    return !too_large;
  }
};

// Pushes exactly one value. An object at depth 0 to 7 becomes a table; an object at depth 8, an
// array or a null becomes nil, and setting a field to nil leaves it out of the parent table.
void json_to_lua(lua_State* lua, const cJSON* value, int depth) {
  luaL_checkstack(lua, 3, "config");
  if (cJSON_IsBool(value)) {
    lua_pushboolean(lua, cJSON_IsTrue(value));
  } else if (cJSON_IsNumber(value)) {
    const double number = value->valuedouble;
    // A JSON 3 or 3.0 becomes the Lua integer 3, while 2.5 and 1e16 stay floats.
    if (std::fabs(number) <= MAX_EXACT_INTEGER && number == std::trunc(number))
      lua_pushinteger(lua, static_cast<lua_Integer>(number));
    else
      lua_pushnumber(lua, number);
  } else if (cJSON_IsString(value)) {
    lua_pushstring(lua, value->valuestring);
  } else if (cJSON_IsObject(value) && depth < MAX_DEPTH) {
    lua_newtable(lua);
    const cJSON* member = nullptr;
    cJSON_ArrayForEach(member, value) {
      json_to_lua(lua, member, depth + 1);
      lua_setfield(lua, -2, member->string);
    }
  } else {
    lua_pushnil(lua);
  }
}

// The value on top of the stack as JSON; null for a value that does not convert. Sets
// `spent.too_large` (and gives null) when the result would pass the size limits.
cJSON* lua_to_json(lua_State* lua, int depth, Spent& spent) {
  switch (lua_type(lua, -1)) {
    case LUA_TBOOLEAN:
      return spent.charge(5) ? cJSON_CreateBool(lua_toboolean(lua, -1)) : nullptr;
    case LUA_TNUMBER:
      return spent.charge(24) ? cJSON_CreateNumber(lua_tonumber(lua, -1)) : nullptr;
    case LUA_TSTRING:
      // The two extra bytes are the quotes. Escapes are not counted, which is why encode_global
      // measures the printed text again.
      if (!spent.charge(std::char_traits<char>::length(lua_tostring(lua, -1)) + 2)) return nullptr;
      return cJSON_CreateString(lua_tostring(lua, -1));
    case LUA_TTABLE:
      break;
    default:
      return nullptr;
  }
  // The depth limit also ends the walk of a table that contains itself: the eighth level down
  // gives null and is left out.
  if (depth >= MAX_DEPTH || !spent.charge(2)) return nullptr;
  luaL_checkstack(lua, 3, "config");
  Json object(cJSON_CreateObject());
  if (!object) return nullptr;
  const int table = lua_gettop(lua);
  lua_pushnil(lua);
  while (lua_next(lua, table)) {
    // The type is tested first because lua_tostring would turn a number key into a string in place
    // and confuse lua_next. Entries with other kinds of key are left out, yet still count as
    // steps.
    if (lua_type(lua, -2) == LUA_TSTRING) {
      const char* key = lua_tostring(lua, -2);
      // The four extra bytes are two quotes, a colon and a comma.
      if (!spent.charge(std::char_traits<char>::length(key) + 4)) {
        lua_pop(lua, 2);
        return nullptr;
      }
      // A member that does not convert, such as a function, is dropped while the rest of the table
      // is kept.
      if (cJSON* member = lua_to_json(lua, depth + 1, spent)) cJSON_AddItemToObject(object.get(), key, member);
    } else if (!spent.charge(0)) {
      lua_pop(lua, 2);
      return nullptr;
    }
    // Drops the value but leaves the key, from which lua_next finds the following entry.
    lua_pop(lua, 1);
    // A null from the nested call can mean a dropped member or a spent limit; only this flag tells
    // them apart.
    if (spent.too_large) {
      lua_pop(lua, 1);
      return nullptr;
    }
  }
  return object.release();
}

// The global `name` as JSON text; raises `refusal` when it would be too large.
std::optional<std::string> encode_global(lua_State* lua, const char* name, const char* refusal) {
  lua_rawgeti(lua, LUA_REGISTRYINDEX, LUA_RIDX_GLOBALS);
  lua_getfield(lua, -1, name);
  lua_remove(lua, -2);
  if (!lua_istable(lua, -1)) return std::nullopt;
  Spent spent;
  Json json(lua_to_json(lua, 0, spent));
  lua_pop(lua, 1);
  // Tested before the null check, since a spent limit also gives a null and must raise instead of
  // passing as no text.
  if (spent.too_large) luaL_error(lua, "%s", refusal);
  if (!json) return std::nullopt;
  std::optional<std::string> text = json_print(json.get());
  // Printing can take more than was charged: a newline inside a string becomes two characters.
  if (text && text->size() > MOD_SAVE_TEXT_LIMIT) luaL_error(lua, "%s", refusal);
  return text;
}

// A config that is no table ends quietly and leaves the kept text alone, whereas encode_save
// raises in that case.
int encode_config(lua_State* lua) {
  Mod& mod = mod_of(lua);
  lua_rawgeti(lua, LUA_REGISTRYINDEX, LUA_RIDX_GLOBALS);
  const bool is_table = lua_getfield(lua, -1, "config") == LUA_TTABLE;
  lua_pop(lua, 2);
  if (!is_table) return 0;
  std::optional<std::string> text =
      encode_global(lua, "config", "config holds a value that cannot be saved");
  if (!text) return 0;
  // Checked with the printed size and before the assignment, so a refused config leaves the
  // earlier text in place.
  if (!config_fits(mod, text->size())) return luaL_error(lua, "%s", CONFIG_TOTAL_REFUSAL);
  mod.config_text = std::move(*text);
  return 0;
}

// Numbers take the way through json_to_lua so that a menu value of 3.0 arrives as the integer 3,
// just as it does when read from stored text.
void push_menu_value(lua_State* lua, const ModMenuValue& value) {
  if (const bool* flag = std::get_if<bool>(&value)) {
    lua_pushboolean(lua, *flag);
  } else if (const double* number = std::get_if<double>(&value)) {
    Json json(cJSON_CreateNumber(*number));
    json_to_lua(lua, json.get(), 0);
  } else {
    lua_pushstring(lua, std::get<std::string>(value).c_str());
  }
}

// Finds its key and value in mod.config_write, which set_config_value fills before the protected
// run and clears after it, whether or not the run failed.
int write_config_value(lua_State* lua) {
  Mod& mod = mod_of(lua);
  if (!mod.config_write) return luaL_error(lua, "no config value to write");
  lua_rawgeti(lua, LUA_REGISTRYINDEX, LUA_RIDX_GLOBALS);
  // Anything but a table is replaced by a new table, set raw in the globals. A copy stays on the
  // stack, so the write below finds the table at the same place either way.
  if (lua_getfield(lua, -1, "config") != LUA_TTABLE) {
    lua_pop(lua, 1);
    lua_newtable(lua);
    lua_pushliteral(lua, "config");
    lua_pushvalue(lua, -2);
    lua_rawset(lua, -4);
  }
  lua_pushstring(lua, mod.config_write->first.c_str());
  push_menu_value(lua, mod.config_write->second);
  lua_rawset(lua, -3);
  return 0;
}

// Raising on a missing table or text means the entry already held for this mod stays as it was.
int encode_save(lua_State* lua) {
  Mod& mod = mod_of(lua);
  lua_rawgeti(lua, LUA_REGISTRYINDEX, LUA_RIDX_GLOBALS);
  const bool is_table = lua_getfield(lua, -1, "save") == LUA_TTABLE;
  lua_pop(lua, 2);
  if (!is_table) return luaL_error(lua, "save is not a table");
  std::optional<std::string> text = encode_global(lua, "save", "save holds a value that cannot be saved");
  if (!text) return luaL_error(lua, "save cannot be printed");
  (*mod.save_tables)[mod.id] = std::move(*text);
  return 0;
}

// A mod with no entry gets an empty table, so nothing it held before the load stays in save.
int apply_save(lua_State* lua) {
  Mod& mod = mod_of(lua);
  const auto entry = mod.save_tables->find(mod.id);
  push_table_json(lua, entry == mod.save_tables->end() ? std::string_view("{}") : std::string_view(entry->second));
  lua_setglobal(lua, "save");
  return 0;
}
}  // namespace

// Pushes one table whatever the text is: text that does not parse, or is not an object, gives an
// empty one.
void push_table_json(lua_State* lua, std::string_view text) {
  Json json(cJSON_ParseWithLength(text.data(), text.size()));
  if (json && cJSON_IsObject(json.get())) json_to_lua(lua, json.get(), 0);
  else lua_newtable(lua);
}

// Expects the table on top of the stack and leaves it there. Only nil is filled, so a stored false
// or 0 wins over the default.
void fill_menu_defaults(lua_State* lua, const Mod& mod) {
  for (const ModMenuRow& row : mod.menu) {
    if (lua_getfield(lua, -1, row.key.c_str()) != LUA_TNIL) {
      lua_pop(lua, 1);
      continue;
    }
    lua_pop(lua, 1);
    push_menu_value(lua, row.default_value);
    lua_setfield(lua, -2, row.key.c_str());
  }
}

// Only sets a flag. ModHost::raise looks at it once the handler has returned and calls save_config
// then, so several requests in one handler cost one encoding.
int mod_save_config(lua_State* lua) {
  mod_of(lua).config_changed = true;
  return 0;
}

// When encoding fails, store still runs, with the text kept from before.
void ModHost::State::save_config(Mod& mod) {
  mod.config_changed = false;
  if (std::optional<std::string> failure = run_protected(mod, encode_config, 0))
    log_mod(mod, "cannot save config: " + *failure);
  store(mod);
}

// A mod without a Lua state returns early and so keeps the entry it last had.
void ModHost::State::keep_save(Mod& mod) {
  if (!mod.lua) return;
  if (std::optional<std::string> failure = run_protected(mod, encode_save, 0))
    log_mod(mod, "cannot keep its save table: " + *failure);
}

// A running mod's live table is encoded first, so changes not yet saved are seen; this renews
// config_text without calling store. A missing key, a null or a nested table gives none.
std::optional<ModMenuValue> ModHost::config_value(std::string_view id, std::string_view key) {
  Mod* mod = m_state->first(id);
  if (!mod) return std::nullopt;
  if (mod->lua)
    if (std::optional<std::string> failure = run_protected(*mod, encode_config, 0))
      log_mod(*mod, "cannot read config: " + *failure);
  Json json(cJSON_ParseWithLength(mod->config_text.data(), mod->config_text.size()));
  if (!json || !cJSON_IsObject(json.get())) return std::nullopt;
  const std::string name(key);
  const cJSON* value = cJSON_GetObjectItemCaseSensitive(json.get(), name.c_str());
  if (cJSON_IsBool(value)) return ModMenuValue(cJSON_IsTrue(value) != 0);
  if (cJSON_IsNumber(value)) return ModMenuValue(value->valuedouble);
  if (cJSON_IsString(value)) return ModMenuValue(std::string(value->valuestring));
  return std::nullopt;
}

bool ModHost::set_config_value(std::string_view id, std::string_view key, const ModMenuValue& value) {
  Mod* mod = m_state->first(id);
  if (!mod) return false;
  // JSON has no way to write NaN or infinity.
  if (const double* number = std::get_if<double>(&value); number && !std::isfinite(*number)) return false;
  const std::string name(key);
  if (mod->lua) {
    mod->config_write.emplace(name, value);
    std::optional<std::string> failure = run_protected(*mod, write_config_value, 0);
    mod->config_write.reset();
    if (failure) {
      log_mod(*mod, "cannot set config." + name + ": " + *failure);
      return false;
    }
    m_state->save_config(*mod);
    return true;
  }
  Json json(cJSON_ParseWithLength(mod->config_text.data(), mod->config_text.size()));
  if (!json || !cJSON_IsObject(json.get())) json.reset(cJSON_CreateObject());
  if (!json) return true;
  // cJSON appends a member without looking for an equal name, so the old one must go first; a
  // lookup would otherwise still find it.
  cJSON_DeleteItemFromObjectCaseSensitive(json.get(), name.c_str());
  cJSON* item = nullptr;
  if (const bool* flag = std::get_if<bool>(&value)) item = cJSON_CreateBool(*flag);
  else if (const double* number = std::get_if<double>(&value)) item = cJSON_CreateNumber(*number);
  else item = cJSON_CreateString(std::get<std::string>(value).c_str());
  if (item) cJSON_AddItemToObject(json.get(), name.c_str(), item);
  std::optional<std::string> text = json_print(json.get());
  // A refusal leaves both config_text and what was stored before untouched.
  if (text && !config_fits(*mod, text->size())) {
    log_mod(*mod, "cannot set config." + name + ": " + CONFIG_TOTAL_REFUSAL);
    return false;
  }
  if (text) mod->config_text = std::move(*text);
  m_state->store(*mod);
  return true;
}

std::string ModHost::save_tables() {
  // Running mods renew their entries first; the loop below then also writes entries whose mod is
  // not running, so their saves are carried on.
  for (const std::unique_ptr<Mod>& mod : m_state->mods) m_state->keep_save(*mod);
  Json all(cJSON_CreateObject());
  if (!all) return "{}";
  // Starts with the two outer braces. Each table adds its id, its text and four for quotes, colon
  // and comma: id "abc" with a text of 7 bytes adds 14.
  std::size_t total = 2;
  for (const auto& [id, text] : m_state->save_tables) {
    Json table(cJSON_ParseWithLength(text.data(), text.size()));
    if (!table || !cJSON_IsObject(table.get())) continue;
    // All save tables go into one side file of a bounded size; a table that does not fit
    // is left out of this save.
    if (total + id.size() + text.size() + 4 > MOD_SAVE_TEXT_LIMIT) {
      std::printf("[%s] cannot keep its save table: save holds a value that cannot be saved\n",
                  printable_text(id).c_str());
      std::fflush(stdout);
      continue;
    }
    total += id.size() + text.size() + 4;
    cJSON_AddItemToObject(all.get(), id.c_str(), table.release());
  }
  return json_print(all.get()).value_or("{}");
}

void ModHost::load_save_tables(std::string_view text) {
  // Cleared before parsing, so unreadable text leaves no tables of an earlier load behind.
  m_state->save_tables.clear();
  Json json(cJSON_ParseWithLength(text.data(), text.size()));
  if (json && cJSON_IsObject(json.get())) {
    const cJSON* member = nullptr;
    cJSON_ArrayForEach(member, json.get()) {
      if (!cJSON_IsObject(member)) continue;
      if (std::optional<std::string> printed = json_print(member)) m_state->save_tables[member->string] = *printed;
    }
  } else {
    std::printf("[mods] save tables are not a JSON object; starting empty\n");
    std::fflush(stdout);
  }
  // Runs after a failed parse too, which gives the running mods empty tables.
  for (const std::unique_ptr<Mod>& mod : m_state->mods) {
    if (!mod->lua) continue;
    if (std::optional<std::string> failure = run_protected(*mod, apply_save, 0))
      m_state->fail(*mod, "cannot set its save table: " + *failure);
  }
}
}  // namespace quenlor
