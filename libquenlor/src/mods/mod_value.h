// libquenlor/src/mods/mod_value.h: values copied out of one mod's Lua state into another's.
#pragma once
#include <cstdint>
#include <string>
#include <variant>
#include <vector>

struct lua_State;

namespace quenlor {
struct ModValueEntry;
// A deep copy of a Lua value: nil, boolean, integer, number, string or table (no functions).
struct ModValue {
  std::variant<std::monostate, bool, std::int64_t, double, std::string, std::vector<ModValueEntry>> value;
};
struct ModValueEntry {
  ModValue key, value;
};

// Copies `count` stack values from `first`; raises a Lua error in that state when a value cannot
// cross (a function, too deep, or more than `byte_limit` bytes all together).
std::vector<ModValue> mod_values_from_lua(lua_State* lua, int first, int count, std::uint64_t byte_limit);
// Pushes one value; a table becomes a new table without a metatable.
void mod_value_push(lua_State* lua, const ModValue& value);
}  // namespace quenlor
