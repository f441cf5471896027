// port/ext/mods/mod_rules.h: the rule values mods lay over the game's tables (qv.rules).
#pragma once
#include <cstdint>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "libquenlor/src/mods/mods.h"

namespace qv {
enum RulesTable : std::uint8_t {
  RULES_MONSTER = 0,
  RULES_LEVEL = 1,
  RULES_PRICE = 2,
  RULES_WEAPON = 3,
  RULES_ARMOUR = 4,
};
}  // namespace qv

namespace qv::ext {
// Which record a value belongs to: monster (floor, kind), level (level, 0), price (item, shop),
// weapon or armour (item, 0).
struct RuleKey {
  RulesTable table;
  std::int32_t first, second;
  auto operator<=>(const RuleKey&) const = default;
};

// One mod's values: per record, field index to value.
struct RuleValues {
  std::map<RuleKey, std::map<std::uint64_t, std::int64_t>> values;
  void set(const RuleKey& key, const std::map<std::uint64_t, std::int64_t>& fields);  // merges
  const std::map<std::uint64_t, std::int64_t>* find(const RuleKey& key) const;
};

quenlor::ModTable rules_table();
// The running mods' values in load order, the last winning per field.
RuleValues combine_rule_values(std::span<const RuleValues* const> values);
void rules_forget(std::string_view id);  // drops a mod's rule values
// Lays the running mods' values (ids in load order) over the game's tables.
void rules_lay(std::span<const std::string> ids);
void rules_lay_originals();  // lays the game's own rule values back
// A mod's content changed the kind's definition: it becomes the kind's own values.
void rules_definition_added(int kind);
// Forgets every mod's values and every captured table (tests and a new session).
void rules_reset();
}  // namespace qv::ext
