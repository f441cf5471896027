// libquenlor/src/mods/mod_sandbox.cpp: the standard library as a mod gets it, with every call bounded.
//
// The count hook only sees Lua instructions. A library call that does unbounded work in one
// instruction is charged to the budget in proportion to that work, before the work where it can
// be known; pattern matching reports its steps as it goes. Every charge looks at the deadline, so
// a library call that the library itself repeats (a comparator, a replacement function) is bounded
// in time too. Code that Lua runs with hooks off (message handlers of an error raised by the hook,
// finalizers) is never given to a mod.
#include <algorithm>
#include <bit>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include <lauxlib.h>
#include <lua.h>
#include <lualib.h>

#include "libquenlor/src/mods/mods_internal.h"

namespace quenlor {
namespace {
constexpr std::int64_t COROUTINE_COST = 1000;
constexpr std::int64_t BYTES_PER_INSTRUCTION = 64;
constexpr std::int64_t UTF8_BYTES_PER_INSTRUCTION = 16;
constexpr std::int64_t PATTERN_WORK_PER_INSTRUCTION = 4;
// The matcher reports its work in portions of this many units (steps and bytes).
constexpr std::int64_t PATTERN_WORK_PORTION = 4096;
// The most captures the matcher takes in one pattern; it refuses more.
constexpr std::size_t PATTERN_CAPTURES = 32;
// Open balanced matches followed in a subject before its longest one is taken as all of it.
constexpr std::size_t BALANCE_DEPTH_FOLLOWED = 65536;
// A source is compiled in pieces of this many bytes, each charged before it is read.
constexpr std::size_t SOURCE_PIECE = 4096;
constexpr std::int64_t SOURCE_BYTES_PER_INSTRUCTION = 4;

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
  COST_TEXT_ARGUMENT,
  COST_PACK,
  COST_UNPACK_TEXT,
  COST_COLLECT,
  COST_FIND,
  COST_PATTERN,
  COST_GSUB,
  COST_GMATCH,
};

std::int64_t span_count(lua_Integer first, lua_Integer last) {
  if (last < first) return 0;
  const std::uint64_t count = static_cast<std::uint64_t>(last) - static_cast<std::uint64_t>(first) + 1;
  return count > static_cast<std::uint64_t>(INT64_MAX) || count == 0 ? INT64_MAX
                                                                      : static_cast<std::int64_t>(count);
}

std::int64_t bytes_cost(std::uint64_t bytes, std::int64_t per_instruction) {
  return static_cast<std::int64_t>(std::min<std::uint64_t>(bytes / static_cast<std::uint64_t>(per_instruction),
                                                           INT64_MAX - 1)) +
         1;
}

// The longest stretch that the matcher's balanced item %b`open``close` can scan in `subject`
// from one place: to the closing character that balances it, or to the end.
std::int64_t longest_balance(lua_State* lua, std::string_view subject, char open, char close) {
  mod_spend_instructions(lua, bytes_cost(subject.size(), BYTES_PER_INSTRUCTION));
  const auto whole = static_cast<std::int64_t>(subject.size());
  std::int64_t longest = 0;
  if (open == close) {
    std::int64_t previous = -1;
    for (std::int64_t i = 0; i < whole; ++i) {
      if (subject[static_cast<std::size_t>(i)] != open) continue;
      if (previous >= 0) longest = std::max(longest, i - previous + 1);
      previous = i;
    }
    return previous >= 0 ? std::max(longest, whole - previous) : 0;
  }
  std::vector<std::int64_t> opened;
  for (std::int64_t i = 0; i < whole; ++i) {
    const char c = subject[static_cast<std::size_t>(i)];
    if (c == close && !opened.empty()) {
      longest = std::max(longest, i - opened.back() + 1);
      opened.pop_back();
    } else if (c == open) {
      if (opened.size() == BALANCE_DEPTH_FOLLOWED) return whole;
      opened.push_back(i);
    }
  }
  return opened.empty() ? longest : std::max(longest, whole - opened.front());
}

// Where the set that opens just before `at` ends in a pattern, as the matcher reads it.
std::size_t set_end(std::string_view pattern, std::size_t at) {
  if (at < pattern.size() && pattern[at] == '^') ++at;
  do {
    if (at >= pattern.size()) return pattern.size();
    if (pattern[at++] == '%' && at < pattern.size()) ++at;
  } while (at < pattern.size() && pattern[at] != ']');
  return std::min(at + 1, pattern.size());
}

// The bytes that one step of the matcher may scan in `subject` beyond the work it reports: every
// balanced item scans up to its longest balance, every back-reference compares its capture,
// whose length is known when the capture holds only single items.
std::int64_t unreported_step_bytes(lua_State* lua, std::string_view subject, std::string_view pattern) {
  const auto whole = static_cast<std::int64_t>(subject.size());
  struct Capture {
    std::int64_t longest = 0;
    bool open = true, position = false;
  };
  Capture captures[PATTERN_CAPTURES];
  std::size_t count = 0;
  std::int64_t total = 0;
  const auto grow = [&](std::int64_t length) {
    for (std::size_t i = 0; i < count; ++i)
      if (captures[i].open) captures[i].longest = std::min(whole, add_saturating(captures[i].longest, length));
  };
  std::size_t at = 0;
  while (at < pattern.size()) {
    const char c = pattern[at];
    if (c == '(') {
      const bool position = at + 1 < pattern.size() && pattern[at + 1] == ')';
      if (count < PATTERN_CAPTURES) captures[count++] = {0, !position, position};
      at += position ? 2 : 1;
      continue;
    }
    if (c == ')') {
      for (std::size_t i = count; i-- > 0;)
        if (captures[i].open) {
          captures[i].open = false;
          break;
        }
      ++at;
      continue;
    }
    if (c == '%' && at + 1 < pattern.size()) {
      const char kind = pattern[at + 1];
      if (kind == 'b') {
        if (at + 3 < pattern.size()) total = add_saturating(total, longest_balance(lua, subject, pattern[at + 2], pattern[at + 3]));
        grow(whole);
        at += 4;
        continue;
      }
      if (kind == 'f') {
        at = set_end(pattern, at + 3);
        continue;
      }
      if (kind >= '1' && kind <= '9') {
        const auto index = static_cast<std::size_t>(kind - '1');
        const std::int64_t length = index < count && !captures[index].position ? captures[index].longest : 0;
        total = add_saturating(total, length);
        grow(length);
        at += 2;
        continue;
      }
      at += 2;
    } else if (c == '[') {
      at = set_end(pattern, at + 1);
    } else {
      ++at;
    }
    std::int64_t length = 1;  // a single item, maybe repeated
    if (at < pattern.size() && (pattern[at] == '*' || pattern[at] == '+' || pattern[at] == '-')) {
      length = whole;
      ++at;
    } else if (at < pattern.size() && pattern[at] == '?') {
      ++at;
    }
    grow(length);
  }
  return total;
}

// The unreported bytes per step of the pattern call running now, for `match_work` to charge.
class PatternSteps {
 public:
  PatternSteps(lua_State* lua, std::int64_t step_bytes) : m_mod(mod_of(lua)), m_kept(m_mod.pattern_step_bytes) {
    // The matcher looks at the deadline once per portion of its work: the work it may do before
    // the first look must fit in what is left of the budget.
    const std::int64_t first_portion = multiply_saturating(PATTERN_WORK_PORTION, step_bytes);
    if (first_portion > m_mod.instructions_left) mod_spend_instructions(lua, first_portion);
    m_mod.pattern_step_bytes = step_bytes;
  }
  ~PatternSteps() { m_mod.pattern_step_bytes = m_kept; }
  PatternSteps(const PatternSteps&) = delete;
  PatternSteps& operator=(const PatternSteps&) = delete;

 private:
  Mod& m_mod;
  std::int64_t m_kept;
};

std::int64_t pattern_step_bytes(lua_State* lua, int subject_index, int pattern_index) {
  size_t subject_size = 0, pattern_size = 0;
  const char* subject = luaL_checklstring(lua, subject_index, &subject_size);
  const char* pattern = luaL_checklstring(lua, pattern_index, &pattern_size);
  return unreported_step_bytes(lua, {subject, subject_size}, {pattern, pattern_size});
}

// A gmatch iterator (upvalue 1) whose steps carry the unreported bytes of its pattern (upvalue 2).
int match_iterator(lua_State* lua) {
  const PatternSteps steps(lua, lua_tointeger(lua, lua_upvalueindex(2)));
  lua_settop(lua, 0);
  lua_pushvalue(lua, lua_upvalueindex(1));
  lua_call(lua, 0, LUA_MULTRET);
  return lua_gettop(lua);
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

// A native comparator (upvalue 1) that table.sort calls: charged, so that the deadline bounds a
// comparison that the count hook never sees, such as rawequal on two long texts.
int charged_comparison(lua_State* lua) {
  mod_spend_instructions(lua, 1);
  lua_pushvalue(lua, lua_upvalueindex(1));
  lua_insert(lua, 1);
  lua_call(lua, lua_gettop(lua) - 1, 1);
  return 1;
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
      cost = add_saturating(cost, span_count(luaL_checkinteger(lua, 2), luaL_checkinteger(lua, 3)));
      break;
    case COST_CONCAT: {
      const lua_Integer first = luaL_optinteger(lua, 3, 1);
      cost = add_saturating(cost, span_count(first, fix_length(lua, 1, 4)));
      break;
    }
    case COST_UNPACK: {
      const lua_Integer first = luaL_optinteger(lua, 2, 1);
      cost = add_saturating(cost, span_count(first, fix_length(lua, 1, 3)));
      break;
    }
    case COST_SORT: {
      if (lua_type(lua, 1) != LUA_TTABLE) break;
      const lua_Integer count = luaL_len(lua, 1);
      const std::int64_t n = std::max<lua_Integer>(count, 1);
      const std::int64_t bits = std::bit_width(static_cast<std::uint64_t>(n));
      cost += n > INT64_MAX / (bits + 2) ? INT64_MAX - 1 : n * (bits + 2);
      mod_spend_instructions(lua, cost);
      if (lua_iscfunction(lua, 2) && lua_tocfunction(lua, 2) != charged) {
        lua_pushvalue(lua, 2);
        lua_pushcclosure(lua, charged_comparison, 1);
        lua_replace(lua, 2);
      }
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
    case COST_TEXT_ARGUMENT: {
      size_t length = 0;
      if (lua_type(lua, 1) == LUA_TSTRING) lua_tolstring(lua, 1, &length);
      cost = bytes_cost(length, BYTES_PER_INSTRUCTION);
      break;
    }
    case COST_UNPACK_TEXT: {
      size_t format = 0, data = 0;
      luaL_checklstring(lua, 1, &format);
      luaL_checklstring(lua, 2, &data);
      cost = bytes_cost(format + data, BYTES_PER_INSTRUCTION);
      break;
    }
    case COST_COLLECT: {
      // A collection walks the whole heap; changing how the collector paces itself is refused,
      // as it would make every allocation as dear as a collection.
      const std::string_view option = luaL_optstring(lua, 1, "collect");
      if (option == "collect" || option == "step")
        cost = bytes_cost(mod_of(lua).memory_used, BYTES_PER_INSTRUCTION);
      else if (option == "incremental" || option == "generational" || option == "setpause" ||
               option == "setstepmul")
        return luaL_error(lua, "collectgarbage: '%s' is not allowed in a mod", std::string(option).c_str());
      break;
    }
    case COST_FIND:
    case COST_PATTERN:
    case COST_GSUB:
    case COST_GMATCH:
      cost = 0;
      break;
  }
  if (cost > 0) mod_spend_instructions(lua, cost);
  std::optional<PatternSteps> steps;
  std::int64_t step_bytes = 0;
  const bool plain_find = kind == COST_FIND && lua_toboolean(lua, 4);
  if ((kind == COST_FIND && !plain_find) || kind == COST_PATTERN || kind == COST_GSUB || kind == COST_GMATCH) {
    step_bytes = pattern_step_bytes(lua, 1, 2);
    if (kind != COST_GMATCH) steps.emplace(lua, step_bytes);
  }
  lua_pushvalue(lua, lua_upvalueindex(1));
  lua_insert(lua, 1);
  lua_call(lua, lua_gettop(lua) - 1, LUA_MULTRET);
  if (kind == COST_FORMAT || kind == COST_CONCAT || kind == COST_PACK || kind == COST_GSUB) {
    size_t length = 0;
    if (lua_tolstring(lua, 1, &length)) mod_spend_instructions(lua, bytes_cost(length, BYTES_PER_INSTRUCTION));
  }
  if (kind == COST_GMATCH) {
    lua_settop(lua, 1);
    lua_pushinteger(lua, step_bytes);
    lua_pushcclosure(lua, match_iterator, 2);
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
  const Mod* mod = mod_of_or_null(lua);
  if (!mod) return;
  const auto units = static_cast<std::int64_t>(std::min<size_t>(work, INT64_MAX));
  mod_spend_instructions(lua, add_saturating(units / PATTERN_WORK_PER_INSTRUCTION + 1,
                                             multiply_saturating(units, mod->pattern_step_bytes)));
}

// lua_load's reader over a text held by the caller.
struct TextPieces {
  std::string_view text;
  std::size_t at = 0;
};

const char* next_text_piece(lua_State* lua, void* data, size_t* size) {
  TextPieces& pieces = *static_cast<TextPieces*>(data);
  *size = std::min(SOURCE_PIECE, pieces.text.size() - pieces.at);
  if (*size == 0) return nullptr;
  mod_spend_instructions(lua, bytes_cost(*size, SOURCE_BYTES_PER_INSTRUCTION));
  const char* piece = pieces.text.data() + pieces.at;
  pieces.at += *size;
  return piece;
}

void replace(lua_State* lua, const char* library, const char* name, lua_CFunction function) {
  lua_getglobal(lua, library);
  lua_pushcfunction(lua, function);
  lua_setfield(lua, -2, name);
  lua_pop(lua, 1);
}
}  // namespace

int load_text_in_pieces(lua_State* lua, std::string_view text, const char* chunk_name) {
  TextPieces pieces{text};
  return lua_load(lua, next_text_piece, &pieces, chunk_name, "t");
}

int source_piece(lua_State* lua) {
  // Upvalues: the mod's reader function (or nil), the text being handed over, the offset in it.
  for (;;) {
    size_t size = 0;
    const char* text = lua_tolstring(lua, lua_upvalueindex(2), &size);
    const auto at = static_cast<size_t>(lua_tointeger(lua, lua_upvalueindex(3)));
    if (text && at < size) {
      const size_t piece = std::min(SOURCE_PIECE, size - at);
      mod_spend_instructions(lua, bytes_cost(piece, SOURCE_BYTES_PER_INSTRUCTION));
      lua_pushinteger(lua, static_cast<lua_Integer>(at + piece));
      lua_replace(lua, lua_upvalueindex(3));
      lua_pushlstring(lua, text + at, piece);
      return 1;
    }
    if (lua_type(lua, lua_upvalueindex(1)) != LUA_TFUNCTION) return 0;
    lua_pushvalue(lua, lua_upvalueindex(1));
    lua_call(lua, 0, 1);
    if (lua_type(lua, -1) == LUA_TNUMBER) lua_tolstring(lua, -1, nullptr);
    // Nil, an empty text or anything else goes back to the library as the mod gave it.
    if (lua_type(lua, -1) != LUA_TSTRING || lua_rawlen(lua, -1) == 0) return 1;
    lua_replace(lua, lua_upvalueindex(2));
    lua_pushinteger(lua, 0);
    lua_replace(lua, lua_upvalueindex(3));
  }
}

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
  charge(lua, LUA_STRLIBNAME, "pack", COST_PACK);
  charge(lua, LUA_STRLIBNAME, "packsize", COST_STRING_LENGTH);
  charge(lua, LUA_STRLIBNAME, "unpack", COST_UNPACK_TEXT);
  charge(lua, LUA_STRLIBNAME, "find", COST_FIND);
  charge(lua, LUA_STRLIBNAME, "match", COST_PATTERN);
  charge(lua, LUA_STRLIBNAME, "gsub", COST_GSUB);
  charge(lua, LUA_STRLIBNAME, "gmatch", COST_GMATCH);
  charge(lua, LUA_GNAME, "collectgarbage", COST_COLLECT);
  charge(lua, LUA_GNAME, "tonumber", COST_TEXT_ARGUMENT);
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
