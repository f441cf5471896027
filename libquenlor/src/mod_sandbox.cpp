// libquenlor/src/mod_sandbox.cpp: the standard library as a mod gets it, with every call bounded.
//
// The count hook only sees Lua instructions. A library call that does unbounded work in one
// instruction is charged to the budget in proportion to that work, before the work where it can
// be known; pattern matching reports its steps as it goes. Code that Lua runs with hooks off
// (message handlers of an error raised by the hook, finalizers) is never given to a mod.
#include <bit>
#include <cstdint>
#include <string>

#include <lauxlib.h>
#include <lua.h>
#include <lualib.h>

#include "libquenlor/src/mods_internal.h"

namespace quenlor {
namespace {
constexpr std::int64_t COROUTINE_COST = 1000;
constexpr std::int64_t BYTES_PER_INSTRUCTION = 64;
constexpr std::int64_t UTF8_BYTES_PER_INSTRUCTION = 16;
constexpr std::int64_t PATTERN_WORK_PER_INSTRUCTION = 4;

enum Cost : int {
  COST_REP,
  COST_MOVE,
  COST_CONCAT,
  COST_UNPACK,
  COST_SORT,
  COST_STRING_LENGTH,
  COST_FORMAT,
  COST_UTF8,
  COST_ARGUMENTS,
  COST_COROUTINE_NEW,
  COST_COROUTINE_RUN,
};

std::int64_t span_count(lua_Integer first, lua_Integer last) {
  if (last < first) return 0;
  const std::uint64_t count = static_cast<std::uint64_t>(last) - static_cast<std::uint64_t>(first) + 1;
  return count > static_cast<std::uint64_t>(INT64_MAX) || count == 0 ? INT64_MAX
                                                                      : static_cast<std::int64_t>(count);
}

std::int64_t bytes_cost(std::uint64_t bytes, std::int64_t per_instruction) {
  return static_cast<std::int64_t>(bytes / static_cast<std::uint64_t>(per_instruction)) + 1;
}

void refuse_when_stopped(lua_State* lua) {
  const std::string_view stop = mod_stop_text(mod_of(lua));
  if (!stop.empty()) luaL_error(lua, "%s", std::string(stop).c_str());
}

// Puts the length of the table at `index` (through __len, once) into the argument slot `slot`
// when that slot is empty, so the library function does not ask again.
lua_Integer fix_length(lua_State* lua, int index, int slot) {
  if (lua_gettop(lua) < slot) lua_settop(lua, slot);
  if (!lua_isnil(lua, slot)) return luaL_checkinteger(lua, slot);
  const lua_Integer length = luaL_len(lua, index);
  lua_pushinteger(lua, length);
  lua_replace(lua, slot);
  return length;
}

// Sorts a table that has a metatable through a plain copy of its first n elements, so that
// the library's loops see one length, taken once.
int sort_through_copy(lua_State* lua, lua_Integer count) {
  lua_settop(lua, 2);
  lua_createtable(lua, static_cast<int>(std::min<lua_Integer>(count, 1 << 20)), 0);
  for (lua_Integer i = 1; i <= count; ++i) {
    lua_geti(lua, 1, i);
    lua_seti(lua, 3, i);
  }
  const bool has_order = !lua_isnil(lua, 2);
  lua_pushvalue(lua, lua_upvalueindex(1));
  lua_pushvalue(lua, 3);
  if (has_order) lua_pushvalue(lua, 2);
  lua_call(lua, has_order ? 2 : 1, 0);
  for (lua_Integer i = 1; i <= count; ++i) {
    lua_geti(lua, 3, i);
    lua_seti(lua, 1, i);
  }
  return 0;
}

// The library function in upvalue 1, charged by the kind in upvalue 2.
int charged(lua_State* lua) {
  const int kind = static_cast<int>(lua_tointeger(lua, lua_upvalueindex(2)));
  std::int64_t cost = 1;
  switch (kind) {
    case COST_REP: {
      size_t length = 0, separator = 0;
      luaL_checklstring(lua, 1, &length);
      const lua_Integer times = luaL_checkinteger(lua, 2);
      luaL_optlstring(lua, 3, "", &separator);
      if (times <= 0) break;
      if (length + separator == 0) {
        lua_pushliteral(lua, "");
        return 1;
      }
      const std::uint64_t limit = mod_of(lua).host_config->memory_limit;
      if (length + separator > limit / static_cast<std::uint64_t>(times))
        return luaL_error(lua, "resulting string too large");
      cost = bytes_cost((length + separator) * static_cast<std::uint64_t>(times), BYTES_PER_INSTRUCTION);
      break;
    }
    case COST_MOVE:
      cost += span_count(luaL_checkinteger(lua, 2), luaL_checkinteger(lua, 3));
      break;
    case COST_CONCAT: {
      const lua_Integer first = luaL_optinteger(lua, 3, 1);
      cost += span_count(first, fix_length(lua, 1, 4));
      break;
    }
    case COST_UNPACK: {
      const lua_Integer first = luaL_optinteger(lua, 2, 1);
      cost += span_count(first, fix_length(lua, 1, 3));
      break;
    }
    case COST_SORT: {
      if (lua_type(lua, 1) != LUA_TTABLE) break;
      const lua_Integer count = luaL_len(lua, 1);
      const std::int64_t n = std::max<lua_Integer>(count, 1);
      const std::int64_t bits = std::bit_width(static_cast<std::uint64_t>(n));
      cost += n > INT64_MAX / (bits + 2) ? INT64_MAX - 1 : n * (bits + 2);
      mod_spend_instructions(lua, cost);
      if (lua_getmetatable(lua, 1)) {
        lua_pop(lua, 1);
        return sort_through_copy(lua, count);
      }
      cost = 0;
      break;
    }
    case COST_STRING_LENGTH:
    case COST_UTF8: {
      size_t length = 0;
      luaL_checklstring(lua, 1, &length);
      cost = bytes_cost(length, kind == COST_UTF8 ? UTF8_BYTES_PER_INSTRUCTION : BYTES_PER_INSTRUCTION);
      break;
    }
    case COST_ARGUMENTS:
    case COST_FORMAT:
      cost += lua_gettop(lua);
      break;
    case COST_COROUTINE_NEW:
      refuse_when_stopped(lua);
      cost = COROUTINE_COST;
      break;
    case COST_COROUTINE_RUN:
      refuse_when_stopped(lua);
      break;
  }
  if (cost > 0) mod_spend_instructions(lua, cost);
  lua_pushvalue(lua, lua_upvalueindex(1));
  lua_insert(lua, 1);
  lua_call(lua, lua_gettop(lua) - 1, LUA_MULTRET);
  if (kind == COST_FORMAT || kind == COST_CONCAT) {
    size_t length = 0;
    if (lua_tolstring(lua, 1, &length)) mod_spend_instructions(lua, bytes_cost(length, BYTES_PER_INSTRUCTION));
  }
  return lua_gettop(lua);
}

void charge(lua_State* lua, const char* library, const char* name, Cost kind) {
  lua_getglobal(lua, library);
  lua_getfield(lua, -1, name);
  lua_pushinteger(lua, kind);
  lua_pushcclosure(lua, charged, 2);
  lua_setfield(lua, -2, name);
  lua_pop(lua, 1);
}

// table.insert with the table's length taken once and the shifting charged before it runs.
int table_insert(lua_State* lua) {
  luaL_checktype(lua, 1, LUA_TTABLE);
  const lua_Integer end = luaL_intop(+, luaL_len(lua, 1), 1);
  lua_Integer position = end;
  switch (lua_gettop(lua)) {
    case 2:
      break;
    case 3:
      position = luaL_checkinteger(lua, 2);
      luaL_argcheck(lua, static_cast<lua_Unsigned>(position) - 1u < static_cast<lua_Unsigned>(end), 2,
                    "position out of bounds");
      mod_spend_instructions(lua, span_count(position, end));
      for (lua_Integer i = end; i > position; --i) {
        lua_geti(lua, 1, i - 1);
        lua_seti(lua, 1, i);
      }
      break;
    default:
      return luaL_error(lua, "wrong number of arguments to 'insert'");
  }
  lua_seti(lua, 1, position);
  return 0;
}

// table.remove with the table's length taken once and the shifting charged before it runs.
int table_remove(lua_State* lua) {
  luaL_checktype(lua, 1, LUA_TTABLE);
  const lua_Integer size = luaL_len(lua, 1);
  lua_Integer position = luaL_optinteger(lua, 2, size);
  if (position != size)
    luaL_argcheck(lua, static_cast<lua_Unsigned>(position) - 1u <= static_cast<lua_Unsigned>(size), 2,
                  "position out of bounds");
  mod_spend_instructions(lua, span_count(position, size));
  lua_geti(lua, 1, position);
  for (; position < size; ++position) {
    lua_geti(lua, 1, position + 1);
    lua_seti(lua, 1, position);
  }
  lua_pushnil(lua);
  lua_seti(lua, 1, position);
  return 1;
}

// setmetatable refusing __gc: finalizers run with hooks off, outside every budget.
int guarded_setmetatable(lua_State* lua) {
  if (lua_type(lua, 2) == LUA_TTABLE) {
    lua_pushliteral(lua, "__gc");
    const bool finalizer = lua_rawget(lua, 2) != LUA_TNIL;
    lua_pop(lua, 1);
    if (finalizer) return luaL_error(lua, "setmetatable: a metatable with __gc is not allowed in a mod");
  }
  lua_pushvalue(lua, lua_upvalueindex(1));
  lua_insert(lua, 1);
  lua_call(lua, lua_gettop(lua) - 1, 1);
  return 1;
}

// The message handler of xpcall. An error raised by the count hook reaches it with hooks off,
// so a stopped run's handler is skipped and the error goes on unchanged.
int guarded_handler(lua_State* lua) {
  if (!mod_stop_text(mod_of(lua)).empty()) return 1;
  lua_pushvalue(lua, lua_upvalueindex(1));
  lua_insert(lua, 1);
  lua_call(lua, lua_gettop(lua) - 1, 1);
  return 1;
}

int make_guarded_handler(lua_State* lua) {
  if (lua_type(lua, 1) != LUA_TFUNCTION)
    return luaL_error(lua, "bad argument #2 to 'xpcall' (function expected, got %s)", luaL_typename(lua, 1));
  lua_settop(lua, 1);
  lua_pushcclosure(lua, guarded_handler, 1);
  return 1;
}

// xpcall stays a tail call of the library's, so it keeps yielding across it.
constexpr const char* XPCALL_SOURCE =
    "local xpcall, guard = ...\n"
    "return function(f, handler, ...) return xpcall(f, guard(handler), ...) end\n";

void match_work(lua_State* lua, size_t work) {
  if (!mod_of_or_null(lua)) return;
  mod_spend_instructions(lua, static_cast<std::int64_t>(work) / PATTERN_WORK_PER_INSTRUCTION + 1);
  mod_check_deadline(lua);
}

void replace(lua_State* lua, const char* library, const char* name, lua_CFunction function) {
  lua_getglobal(lua, library);
  lua_pushcfunction(lua, function);
  lua_setfield(lua, -2, name);
  lua_pop(lua, 1);
}
}  // namespace

void open_sandbox_libraries(lua_State* lua) {
  lua_matchwork = match_work;
  const struct {
    const char* name;
    lua_CFunction open;
  } libraries[] = {{LUA_GNAME, luaopen_base},         {LUA_COLIBNAME, luaopen_coroutine},
                   {LUA_TABLIBNAME, luaopen_table},   {LUA_STRLIBNAME, luaopen_string},
                   {LUA_MATHLIBNAME, luaopen_math},   {LUA_UTF8LIBNAME, luaopen_utf8}};
  for (const auto& library : libraries) {
    luaL_requiref(lua, library.name, library.open, 1);
    lua_pop(lua, 1);
  }
  lua_getglobal(lua, LUA_STRLIBNAME);
  lua_pushnil(lua);
  lua_setfield(lua, -2, "dump");
  lua_pop(lua, 1);
  luaopen_debug(lua);
  lua_createtable(lua, 0, 1);
  lua_getfield(lua, -2, "traceback");
  lua_setfield(lua, -2, "traceback");
  lua_setglobal(lua, "debug");
  lua_pop(lua, 1);

  lua_getglobal(lua, "setmetatable");
  lua_pushcclosure(lua, guarded_setmetatable, 1);
  lua_setglobal(lua, "setmetatable");
  if (luaL_loadbufferx(lua, XPCALL_SOURCE, std::char_traits<char>::length(XPCALL_SOURCE), "=xpcall", "t") !=
      LUA_OK)
    lua_error(lua);
  lua_getglobal(lua, "xpcall");
  lua_pushcfunction(lua, make_guarded_handler);
  lua_call(lua, 2, 1);
  lua_setglobal(lua, "xpcall");

  charge(lua, LUA_STRLIBNAME, "rep", COST_REP);
  charge(lua, LUA_STRLIBNAME, "format", COST_FORMAT);
  for (const char* name : {"upper", "lower", "reverse", "byte", "sub"})
    charge(lua, LUA_STRLIBNAME, name, COST_STRING_LENGTH);
  charge(lua, LUA_STRLIBNAME, "char", COST_ARGUMENTS);
  charge(lua, LUA_TABLIBNAME, "move", COST_MOVE);
  charge(lua, LUA_TABLIBNAME, "concat", COST_CONCAT);
  charge(lua, LUA_TABLIBNAME, "unpack", COST_UNPACK);
  charge(lua, LUA_TABLIBNAME, "sort", COST_SORT);
  replace(lua, LUA_TABLIBNAME, "insert", table_insert);
  replace(lua, LUA_TABLIBNAME, "remove", table_remove);
  for (const char* name : {"len", "offset", "codepoint"}) charge(lua, LUA_UTF8LIBNAME, name, COST_UTF8);
  charge(lua, LUA_UTF8LIBNAME, "char", COST_ARGUMENTS);
  charge(lua, LUA_COLIBNAME, "create", COST_COROUTINE_NEW);
  charge(lua, LUA_COLIBNAME, "wrap", COST_COROUTINE_NEW);
  charge(lua, LUA_COLIBNAME, "resume", COST_COROUTINE_RUN);
  charge(lua, LUA_COLIBNAME, "close", COST_COROUTINE_RUN);
}
}  // namespace quenlor
