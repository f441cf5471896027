// libquenlor/src/raw/raw_leaf.cpp: whether a value fits a raw leaf, and raw values to and from Lua.
#include <cmath>
#include <cstdlib>
#include <cstring>

#include <lauxlib.h>
#include <lua.h>

#include "libquenlor/src/raw/raw.h"

namespace quenlor {
namespace {
// Decides whether single values fit the leaves of raw types, and moves such values between C++ and
// Lua. A value from Lua enters through raw_value_from_lua, may be widened by raw_as_kind, and is
// then judged by raw_leaf_error, which gives an empty string for a fit and the error text
// otherwise. The widening has to come before the judging, because a number leaf refuses the
// integer alternative. The remaining functions compare values, count leaves and find or make the
// nested Lua tables.
constexpr double FLOAT_MAX = 3.4028234663852886e38;

std::string_view value_phrase(const RawValue& value) {
  switch (value.index()) {
    case 0:
      return "an integer";
    case 1:
      return "a boolean";
    case 2:
      return "a number";
    default:
      return "a string";
  }
}

// The name is a callable, called only when an error text is built, so a fitting value costs no
// string work for it.
std::string mismatch(const RawType& type, const RawValue& value, RawLeafName name) {
  return name() + " needs " + std::string(raw_expected_phrase(type.kind)) + ", not " + std::string(value_phrase(value));
}

std::string integer_error(const RawType& type, RawRange range, const RawValue& value, RawLeafName name) {
  if (value.index() != 0) return mismatch(type, value, name);
  const std::int64_t v = std::get<std::int64_t>(value);
  // Both limits hold at once: a type of 0 to 255 under a range of 10 to 300 allows 10 to 255, and
  // the error shows that narrowed range.
  const RawRange allowed = raw_intersect({type.min, type.max}, range);
  if (v < allowed.min || v > allowed.max)
    return std::to_string(v) + " is out of range for " + name() + " " + raw_range_text(allowed);
  return {};
}
}  // namespace

// Ranges that do not meet give a minimum above the maximum, such as 10 to 5, which no integer
// passes.
RawRange raw_intersect(RawRange a, RawRange b) { return {std::max(a.min, b.min), std::min(a.max, b.max)}; }

std::string raw_range_text(RawRange range) {
  std::string text = "(";
  text += std::to_string(range.min);
  text += " to ";
  text += std::to_string(range.max);
  text += ')';
  return text;
}

std::string_view raw_expected_phrase(RawKind kind) {
  switch (kind) {
    case RawKind::integer:
    case RawKind::enumeration:
    case RawKind::flags:
      return "an integer";
    case RawKind::boolean:
      return "a boolean";
    case RawKind::number:
      return "a number";
    case RawKind::string:
      return "a string";
    default:
      return "a value";
  }
}

bool raw_is_leaf(const RawType& type) { return type.kind != RawKind::structure && type.kind != RawKind::array; }

std::uint64_t raw_leaves_of(const RawType& type) {
  if (type.kind == RawKind::structure) {
    std::uint64_t total = 0;
    for (const RawField& field : type.fields) total += raw_leaves_of(*field.type);
    return total;
  }
  // An array of 3 structs with 2 leaves each counts 6; a string is one leaf whatever its size.
  if (type.kind == RawKind::array) return type.count * raw_leaves_of(*type.element);
  return 1;
}

bool raw_same_value(const RawValue& a, const RawValue& b) {
  // Integer 1 and number 1.0 are different values here.
  if (a.index() != b.index()) return false;
  if (a.index() == 2) {
    // Bitwise, so that a NaN stays itself and -0.0 stays apart from 0.0.
    const double x = std::get<double>(a), y = std::get<double>(b);
    return std::memcmp(&x, &y, sizeof x) == 0;
  }
  return a == b;
}

std::string raw_leaf_error(const RawType& type, RawRange range, const RawValue& value, RawLeafName name) {
  switch (type.kind) {
    case RawKind::integer:
      return integer_error(type, range, value, name);
    case RawKind::enumeration: {
      // Must come first: it proves the value holds an integer, which the std::get below relies on.
      std::string error = integer_error(type, range, value, name);
      if (!error.empty()) return error;
      const std::int64_t v = std::get<std::int64_t>(value);
      for (const RawEnumerator& enumerator : type.enumerators)
        if (enumerator.value == v) return {};
      return std::to_string(v) + " is not a value of " + name();
    }
    case RawKind::flags: {
      std::string error = integer_error(type, range, value, name);
      if (!error.empty()) return error;
      std::uint64_t known = 0;
      for (const RawEnumerator& enumerator : type.enumerators) known |= static_cast<std::uint64_t>(enumerator.value);
      // With known flags 1, 2 and 4 the mask is 7, so a value of 9 leaves 8 as stray. Zero leaves
      // nothing.
      const std::uint64_t stray = static_cast<std::uint64_t>(std::get<std::int64_t>(value)) & ~known;
      if (stray != 0) return std::to_string(stray) + " is not a flag of " + name();
      return {};
    }
    case RawKind::boolean:
      return value.index() == 1 ? std::string() : mismatch(type, value, name);
    case RawKind::number: {
      if (value.index() != 2) return mismatch(type, value, name);
      const double v = std::get<double>(value);
      if (!std::isfinite(v)) return name() + " is not a finite number";
      // A double such as 1e39 is finite yet beyond the largest float.
      if (std::fabs(v) > FLOAT_MAX) return name() + " is out of range for a float";
      return {};
    }
    case RawKind::string: {
      if (value.index() != 3) return mismatch(type, value, name);
      const std::string& text = std::get<std::string>(value);
      // One byte of the count is kept for the terminator: a count of 8 takes at most 7 bytes, and
      // a count of 0 refuses even an empty string.
      if (text.size() >= type.count)
        return name() + " is too long (at most " + std::to_string(type.count == 0 ? 0 : type.count - 1) + " bytes)";
      if (text.find('\0') != std::string::npos) return name() + " contains a NUL byte";
      return {};
    }
    case RawKind::structure:
      return name() + " is a struct, not a value";
    case RawKind::array:
      return name() + " is an array, not a value";
  }
  return {};
}

RawValue raw_as_kind(const RawType& type, RawValue value) {
  // Integers beyond 2 to the 53rd may be rounded: 9007199254740993 becomes 9007199254740992.
  if (type.kind == RawKind::number && value.index() == 0)
    return static_cast<double>(std::get<std::int64_t>(value));
  return value;
}

void raw_lua_fail(lua_State* lua, const std::string& text) {
  lua_pushlstring(lua, text.data(), text.size());
  lua_error(lua);
  std::abort();  // lua_error does not return
}

void raw_push_value(lua_State* lua, const RawValue& value) {
  switch (value.index()) {
    case 0:
      lua_pushinteger(lua, std::get<std::int64_t>(value));
      break;
    case 1:
      lua_pushboolean(lua, std::get<bool>(value));
      break;
    case 2:
      lua_pushnumber(lua, std::get<double>(value));
      break;
    default: {
      const std::string& text = std::get<std::string>(value);
      lua_pushlstring(lua, text.data(), text.size());
    }
  }
}

std::optional<RawValue> raw_value_from_lua(lua_State* lua, int index) {
  // Switching on the actual type keeps the string "12" a string, where Lua's own conversions would
  // also accept it as a number.
  switch (lua_type(lua, index)) {
    case LUA_TSTRING: {
      size_t size = 0;
      const char* text = lua_tolstring(lua, index, &size);
      return RawValue(std::string(text, size));
    }
    case LUA_TNUMBER: {
      int exact = 0;
      // A float with an exact integer value becomes an integer, so 3.0 gives 3 while 3.5 stays a
      // double.
      const lua_Integer integer = lua_tointegerx(lua, index, &exact);
      if (exact) return RawValue(static_cast<std::int64_t>(integer));
      return RawValue(static_cast<double>(lua_tonumber(lua, index)));
    }
    case LUA_TBOOLEAN:
      return RawValue(lua_toboolean(lua, index) != 0);
    default:
      return std::nullopt;
  }
}

// Leaves exactly one new stack entry, the table at the end of the path. Raw access keeps
// metamethods from running on the way.
void raw_push_table_at(lua_State* lua, std::string_view path) {
  lua_rawgeti(lua, LUA_REGISTRYINDEX, LUA_RIDX_GLOBALS);
  while (true) {
    const std::size_t dot = path.find('.');
    const std::string_view part = path.substr(0, dot);
    lua_pushlstring(lua, part.data(), part.size());
    // Anything but a table under this name, nil included, is replaced by a new table.
    if (lua_rawget(lua, -2) != LUA_TTABLE) {
      lua_pop(lua, 1);
      lua_newtable(lua);
      lua_pushlstring(lua, part.data(), part.size());
      // The copy is consumed by lua_rawset, which leaves the new table on top; the parent then
      // lies at -4.
      lua_pushvalue(lua, -2);
      lua_rawset(lua, -4);
    }
    // Drops the parent, so each round ends with one table on the stack, the parent for the next
    // part.
    lua_remove(lua, -2);
    if (dot == std::string_view::npos) break;
    path.remove_prefix(dot + 1);
  }
}
}  // namespace quenlor
