// port/ext/mods/mod_rules.cpp: the rule values mods lay over the game's tables (qv.rules).
#include "port/ext/mods/mod_rules.h"

#include <algorithm>
#include <array>
#include <cstring>

#include <lauxlib.h>
#include <lua.h>

#include "port/ext/mods/mod_content.h"
#include "src/game/actors/actor_pool.h"
#include "src/game/items/equipment.h"
#include "src/game/menus/menu_resources.h"
#include "src/game/player/player.h"

namespace qv::ext {
namespace {
// Keeps each mod's overrides for five of the game's record tables and writes them over the live
// records. Lua calls check their arguments and store values per mod, which changes no game table
// by itself. rules_lay then merges the running mods' values in load order and rewrites the covered
// fields, taking a field that no mod sets from a captured copy of the table. That copy is taken by
// mods_rules_reapply, which must run while the live table holds the game's own numbers, since
// whatever it finds there counts as original from then on. Both paths share s_rules.
constexpr int TABLE_COUNT = 5;
// Index of drop_item in MONSTER_FIELDS. It must move with that entry, because the -1 handling and
// the item check both find the field by this number.
constexpr std::uint64_t DROP_ITEM_FIELD = 3;

// One settable field: its name in Lua and the inclusive range a mod may give. A dot in the name
// puts the field in a nested Lua table, so "attack.cutting" is written attack = {cutting = 5}.
struct RuleField {
  std::string_view name;
  std::int64_t min, max;
};

// The position in the array is the field number that read_field and write_field switch on, so
// reordering means changing both. Attack starts at 5 and defense at 8: "defense.holy" is number 11
// and reaches defenses[3]. Members of one group must stay adjacent, because values_type reads them
// as a run.
constexpr RuleField MONSTER_FIELDS[] = {
    {"hp", 1, 65535},
    {"experience", 0, 32767},
    {"gold", 0, 65535},
    {"drop_item", -1, 254},
    {"drop_chance", 0, 255},
    {"attack.cutting", 0, 999},
    {"attack.striking", 0, 999},
    {"attack.piercing", 0, 999},
    {"defense.cutting", 0, 999},
    {"defense.striking", 0, 999},
    {"defense.piercing", 0, 999},
    {"defense.holy", 0, 999},
    {"defense.fire", 0, 999},
};
constexpr RuleField LEVEL_FIELDS[] = {
    {"max_hp", 1, 9999}, {"max_mp", 1, 9999}, {"power_step", 0, 999}, {"magic_step", 0, 999}, {"experience", 1, 99999},
};
constexpr RuleField PRICE_FIELDS[] = {{"buy", 0, 65535}, {"sell", 0, 65535}};
constexpr RuleField WEAPON_FIELDS[] = {{"hp_every", 0, 65535}, {"mp_every", 0, 65535}};
constexpr RuleField ARMOUR_FIELDS[] = {{"hp_every", 0, 65535}, {"hp_drain_every", 0, 65535}};
// Indexed by RulesTable, so the order here must follow that enum.
constexpr std::span<const RuleField> FIELDS[TABLE_COUNT] = {MONSTER_FIELDS, LEVEL_FIELDS, PRICE_FIELDS, WEAPON_FIELDS,
                                                            ARMOUR_FIELDS};

// The records the rules reach, in the game or as captured.
struct Tables {
  QvActorDefinition* monsters;
  QvPlayerLevelGrowth* levels;
  std::uint16_t (*buy)[QV_ITEM_PRICE_SHOPS];
  std::uint16_t (*sell)[QV_ITEM_PRICE_SHOPS];
  QvWeaponRecord* weapons;
  QvArmorRecord* armour;
};

// The game's own numbers, kept so that a field can go back when no mod sets it any more. The floor
// tells which floor the monster copy belongs to, with 0 for none, and captured[] marks the tables
// that hold real data rather than the initial zeros.
struct Captured {
  QvActorDefinition monsters[QV_ACTOR_DEFINITION_COUNT]{};
  std::int32_t floor = 0;
  QvPlayerLevelGrowth levels[QV_PLAYER_LEVEL_GROWTH_ROWS]{};
  std::uint16_t buy[QV_ITEM_PRICE_COUNT][QV_ITEM_PRICE_SHOPS]{};
  std::uint16_t sell[QV_ITEM_PRICE_COUNT][QV_ITEM_PRICE_SHOPS]{};
  QvWeaponTable weapons{};
  QvArmorTable armour{};
  bool captured[TABLE_COUNT]{};
};

// by_mod holds what each mod asked for and combined the merged result last laid. The transparent
// comparison lets by_mod be searched with a string_view. laid_ids and changes_laid record what the
// last lay was built from, so that rules_lay can skip work when neither has moved.
struct Rules {
  std::map<std::string, RuleValues, std::less<>> by_mod;
  RuleValues combined;
  bool laid = false;
  std::vector<std::string> laid_ids;
  std::uint64_t changes = 0, changes_laid = 0;
  Captured captured;
};
Rules s_rules;

// Pointers to the live records. captured_tables gives the same shape over the copy, so read_field
// and write_field work on either one.
Tables game_tables() {
  return {
      actor_state.definitions.entries, player_level_growth_table, item_buy_prices, item_sell_prices,
      weapon_records.entries,          armor_records.entries};
}

Tables captured_tables() {
  Captured& c = s_rules.captured;
  return {c.monsters, c.levels, c.buy, c.sell, c.weapons.entries, c.armour.entries};
}

// Item ids are 0 to 79 and 160 to 254. The gap from 80 to 159 is refused, and so is 255, which
// write_field stores for "no drop".
bool item_id(std::int64_t item) { return (item >= 0 && item < 80) || (item >= 160 && item <= 254); }

// The price of one item at one of the two shops.
std::uint16_t& price_of(std::uint16_t (*prices)[QV_ITEM_PRICE_SHOPS], std::int64_t item, std::int32_t shop) {
  // Shops are numbered from 1 in keys but from 0 in the price rows, so shop 1 reads column 0 and
  // shop 2 column 1.
  return prices[item][shop == 2 ? 1 : 0];
}

// Nothing here checks the key or the field number. Keys must come from check_key or table_keys,
// which keep them inside the tables.
std::int64_t read_field(const Tables& t, const RuleKey& key, std::uint64_t field) {
  switch (key.table) {
    case RULES_MONSTER: {
      const QvActorDefinition& d = t.monsters[key.second];
      if (field == 0) return d.initial_health;
      if (field == 1) return d.experience_reward;
      if (field == 2) return d.gold_drop_limit;
      if (field == 3) return d.action_parameters.drop_object;
      if (field == 4) return d.action_parameters.drop_chance;
      if (field < 8) return d.attack_components[field - 5];
      return d.defenses[field - 8];
    }
    case RULES_LEVEL: {
      // Levels count from 1 and rows from 0, so level 1 is row 0.
      const QvPlayerLevelGrowth& g = t.levels[key.first - 1];
      const std::int64_t values[] = {g.maximum_hp, g.maximum_mp, g.physical_power_step, g.magic_step,
                                     g.experience_threshold};
      return values[field];
    }
    case RULES_PRICE:
      return price_of(field == 0 ? t.buy : t.sell, key.first, key.second);
    case RULES_WEAPON: {
      const QvWeaponRecord& w = t.weapons[key.first];
      return field == 0 ? w.hp_regen_interval : w.mp_regen_interval;
    }
    case RULES_ARMOUR: {
      // Armour records start at the iron mask, so the item id is shifted down by it to give the
      // row.
      const QvArmorRecord& a = t.armour[key.first - QV_ITEM_IRON_MASK];
      return field == 0 ? a.hp_regen_interval : a.hp_drain_interval;
    }
  }
  return 0;
}

// The inverse of read_field, and the two must agree on every field number. Ranges were checked
// when the mod set the value, so the narrowing casts lose nothing from a mod's number. A level's
// experience may reach 99999, which does not fit 16 bits and is therefore written as 32.
void write_field(const Tables& t, const RuleKey& key, std::uint64_t field, std::int64_t value) {
  const auto u16 = static_cast<std::uint16_t>(value);
  switch (key.table) {
    case RULES_MONSTER: {
      QvActorDefinition& d = t.monsters[key.second];
      if (field == 0) d.initial_health = u16;
      else if (field == 1) d.experience_reward = u16;
      else if (field == 2) d.gold_drop_limit = u16;
      else if (field == 3)
        d.action_parameters.drop_object = static_cast<QvObjectId>(value < 0 ? 255 : value);
      else if (field == 4) d.action_parameters.drop_chance = static_cast<std::uint8_t>(value);
      else if (field < 8) d.attack_components[field - 5] = u16;
      else d.defenses[field - 8] = u16;
      return;
    }
    case RULES_LEVEL: {
      QvPlayerLevelGrowth& g = t.levels[key.first - 1];
      if (field == 0) g.maximum_hp = u16;
      else if (field == 1) g.maximum_mp = u16;
      else if (field == 2) g.physical_power_step = u16;
      else if (field == 3) g.magic_step = u16;
      else g.experience_threshold = static_cast<std::uint32_t>(value);
      return;
    }
    case RULES_PRICE:
      price_of(field == 0 ? t.buy : t.sell, key.first, key.second) = u16;
      return;
    case RULES_WEAPON:
      (field == 0 ? t.weapons[key.first].hp_regen_interval : t.weapons[key.first].mp_regen_interval) = u16;
      return;
    case RULES_ARMOUR: {
      QvArmorRecord& a = t.armour[key.first - QV_ITEM_IRON_MASK];
      (field == 0 ? a.hp_regen_interval : a.hp_drain_interval) = u16;
      return;
    }
  }
}

// The game's own value as mods read it: a drop that is no item reads as -1.
std::int64_t original_value(const RuleKey& key, std::uint64_t field) {
  // Only what mods see is turned into -1. lay_table uses read_field directly, so a captured drop
  // that is no item goes back as the exact number it was, not as 255.
  const std::int64_t value = read_field(captured_tables(), key, field);
  if (key.table == RULES_MONSTER && field == DROP_ITEM_FIELD && !item_id(value)) return -1;
  return value;
}

// Lists the records that lay_table rewrites. Monster keys carry the captured floor, so a rule for
// floor 5 stays stored but matches nothing while floor 3 is loaded. With no known floor the list
// is empty and no monster is touched.
std::vector<RuleKey> table_keys(RulesTable table) {
  std::vector<RuleKey> keys;
  switch (table) {
    case RULES_MONSTER:
      if (s_rules.captured.floor != 0)
        for (int kind = 0; kind < QV_ACTOR_DEFINITION_COUNT; ++kind) keys.push_back({table, s_rules.captured.floor, kind});
      break;
    case RULES_LEVEL:
      for (int level = 1; level <= QV_PLAYER_LEVEL_GROWTH_ROWS; ++level) keys.push_back({table, level, 0});
      break;
    case RULES_PRICE:
      for (int item = 0; item < QV_ITEM_PRICE_COUNT; ++item)
        if (item_id(item))
          for (int shop = 1; shop <= 2; ++shop) keys.push_back({table, item, shop});
      break;
    case RULES_WEAPON:
      for (int item = 0; item < QV_ITEM_IRON_MASK; ++item) keys.push_back({table, item, 0});
      break;
    case RULES_ARMOUR:
      for (int item = QV_ITEM_IRON_MASK; item <= 38; ++item) keys.push_back({table, item, 0});
      break;
  }
  return keys;
}

// Reads the live table, so it has to run before any rule is laid on freshly loaded data. Run after
// a lay, it would take a mod's numbers for the game's own, and they could no longer be undone.
void capture(RulesTable table) {
  Captured& c = s_rules.captured;
  switch (table) {
    case RULES_MONSTER: {
      std::memcpy(c.monsters, actor_state.definitions.entries, sizeof c.monsters);
      const std::int32_t floor = player_state.progress_state.current_floor;
      // A floor outside 1 to 21 becomes 0. No Lua key can have floor 0, so monster rules and
      // original_monster both do nothing until a real floor is captured.
      c.floor = floor >= 1 && floor <= 21 ? floor : 0;
      break;
    }
    case RULES_LEVEL: std::memcpy(c.levels, player_level_growth_table, sizeof c.levels); break;
    case RULES_PRICE:
      std::memcpy(c.buy, item_buy_prices, sizeof c.buy);
      std::memcpy(c.sell, item_sell_prices, sizeof c.sell);
      break;
    case RULES_WEAPON: c.weapons = weapon_records; break;
    case RULES_ARMOUR: c.armour = armor_records; break;
  }
  c.captured[table] = true;
}

void lay_table(RulesTable table) {
  // Without a capture the fallback values would be zeros, and laying them would wipe the game's
  // table.
  if (!s_rules.captured.captured[table]) return;
  const Tables game = game_tables(), captured = captured_tables();
  for (const RuleKey& key : table_keys(table)) {
    const std::map<std::uint64_t, std::int64_t>* values = s_rules.combined.find(key);
    // Writes all the fields, not just the ones mods set, so a value dropped since the last lay
    // returns to the captured number without tracking what changed. Laying twice gives the same
    // result.
    for (std::uint64_t field = 0; field < FIELDS[table].size(); ++field) {
      const auto it = values ? values->find(field) : decltype(values->end())();
      const bool set = values && it != values->end();
      write_field(game, key, field, set ? it->second : read_field(captured, key, field));
    }
  }
}

void lay_all() {
  for (int table = 0; table < TABLE_COUNT; ++table) lay_table(static_cast<RulesTable>(table));
}

// Lua: the key arguments, checked; raises the argument errors.
std::int32_t check_range(lua_State* lua, int arg, const char* name, lua_Integer low, lua_Integer high) {
  const lua_Integer value = luaL_checkinteger(lua, arg);
  if (value < low || value > high)
    luaL_argerror(lua, arg, lua_pushfstring(lua, "%s %I is not %d to %d", name, value, static_cast<int>(low),
                                            static_cast<int>(high)));
  return static_cast<std::int32_t>(value);
}

// Sets next to the argument index after the key, which is where a setter expects its table of
// values: 3 for monsters and prices, 2 for the others.
RuleKey check_key(lua_State* lua, RulesTable table, int& next) {
  switch (table) {
    case RULES_MONSTER: {
      const std::int32_t floor = check_range(lua, 1, "floor", 1, 21);
      const std::int32_t kind = check_range(lua, 2, "kind", 0, 31);
      next = 3;
      return {table, floor, kind};
    }
    case RULES_LEVEL: next = 2; return {table, check_range(lua, 1, "level", 1, 40), 0};
    case RULES_PRICE: {
      const std::int32_t item = check_range(lua, 1, "item", 0, 254);
      if (!item_id(item))
        luaL_argerror(lua, 1, lua_pushfstring(lua, "item %d is not an item id (0 to 79, or a mod's from 160)", item));
      next = 3;
      return {table, item, check_range(lua, 2, "shop", 1, 2)};
    }
    // Weapons and armour share one Lua function, so the table passed in is ignored and the item id
    // picks the real one. Callers must go on with key.table, not their template argument.
    default: {
      const std::int32_t item = check_range(lua, 1, "item", 0, 79);
      if (item > 38)
        luaL_argerror(lua, 1, lua_pushfstring(lua, "item %d has no weapon or armour record (0 to %d)", item, 38));
      next = 2;
      return {item < QV_ITEM_IRON_MASK ? RULES_WEAPON : RULES_ARMOUR, item, 0};
    }
  }
}

// Tells whether a name is the part before a dot in some field. "attack" is, while "att" is not,
// because the next character is no dot. The size test comes first so that the index stays inside
// the name.
bool group_name(std::span<const RuleField> fields, const std::string& name) {
  return std::any_of(fields.begin(), fields.end(), [&](const RuleField& f) {
    return f.name.size() > name.size() && f.name.starts_with(name) && f.name[name.size()] == '.';
  });
}

// Reads the table on top of the stack into field numbers and values. Any bad entry raises a Lua
// error naming the field, and arg is only used for that message.
void read_fields(lua_State* lua, int arg, std::span<const RuleField> fields, const std::string& prefix,
                 std::map<std::uint64_t, std::int64_t>& out) {
  // Made absolute because lua_next pushes a key and a value, after which -1 no longer means the
  // table.
  const int table = lua_absindex(lua, -1);
  lua_pushnil(lua);
  while (lua_next(lua, table) != 0) {
    // The key type must be tested before lua_tostring, which would turn a number key into a string
    // in place and confuse lua_next.
    if (lua_type(lua, -2) != LUA_TSTRING) luaL_argerror(lua, arg, "field names must be strings");
    const std::string name = prefix + lua_tostring(lua, -2);
    // A group is entered only from the top level, so nesting stops at one step. For attack =
    // {cutting = 5} the inner call gets the prefix "attack." and finds "attack.cutting", number 5.
    if (lua_type(lua, -1) == LUA_TTABLE && prefix.empty() && group_name(fields, name)) {
      read_fields(lua, arg, fields, name + ".", out);
    } else {
      if (group_name(fields, name))
        luaL_argerror(lua, arg, lua_pushfstring(lua, "field '%s' must be a table", name.c_str()));
      const auto field = std::find_if(fields.begin(), fields.end(), [&](const RuleField& f) { return f.name == name; });
      if (field == fields.end()) luaL_argerror(lua, arg, lua_pushfstring(lua, "there is no field '%s'", name.c_str()));
      int is_integer = 0;
      // Lua's own conversion applies: 5.0 and "5" are accepted as 5, while 5.5 is refused.
      const lua_Integer value = lua_tointegerx(lua, -1, &is_integer);
      if (!is_integer) luaL_argerror(lua, arg, lua_pushfstring(lua, "field '%s' must be an integer", name.c_str()));
      if (value < field->min || value > field->max)
        luaL_argerror(lua, arg,
                      lua_pushfstring(lua, "%s %I is out of range (%I to %I)", name.c_str(), value,
                                      static_cast<lua_Integer>(field->min), static_cast<lua_Integer>(field->max)));
      out[static_cast<std::uint64_t>(field - fields.begin())] = value;
    }
    // Drops the value but leaves the key, which lua_next needs for the next step.
    lua_pop(lua, 1);
  }
}

template <RulesTable table>
int set_rule(lua_State* lua) {
  int next = 0;
  const RuleKey key = check_key(lua, table, next);
  luaL_checktype(lua, next, LUA_TTABLE);
  // Cuts off extra arguments so that the values table is on top, where read_fields looks for it.
  lua_settop(lua, next);
  // Values are gathered here first, so an error in any field leaves the mod's stored rules as they
  // were.
  std::map<std::uint64_t, std::int64_t> values;
  // The regeneration functions take the weapon fields and armour's new one; an armour key reads
  // its own fields, where hp_drain_every is field 1.
  read_fields(lua, next, FIELDS[key.table], "", values);
  if (key.table == RULES_MONSTER)
    if (const auto drop = values.find(DROP_ITEM_FIELD); drop != values.end()) {
      if (drop->second != -1 && !item_id(drop->second))
        luaL_argerror(lua, next, "drop_item is not an item id (0 to 79, or a mod's from 160)");
      if (drop->second == 39) luaL_argerror(lua, next, "drop_item 39 is the gold coin; set gold instead");
    }
  s_rules.by_mod[std::string(quenlor::mod_id(lua))].set(key, values);
  // Marks the merged values as out of date. The game's tables change at the next rules_lay, not
  // here.
  ++s_rules.changes;
  return 0;
}

// Returns a new table shaped like the one the setter takes, filled from the capture rather than
// the live records. It gives nil when the table was never captured, or when a monster's floor is
// not the captured one.
template <RulesTable table>
int push_original(lua_State* lua) {
  int next = 0;
  const RuleKey key = check_key(lua, table, next);
  const Captured& c = s_rules.captured;
  if (!c.captured[key.table] || (key.table == RULES_MONSTER && key.first != c.floor)) {
    lua_pushnil(lua);
    return 1;
  }
  lua_newtable(lua);
  const std::span<const RuleField> fields = FIELDS[key.table];
  for (std::uint64_t field = 0; field < fields.size(); ++field) {
    const std::string_view name = fields[field].name;
    const std::size_t dot = name.find('.');
    if (dot == std::string_view::npos) {
      lua_pushinteger(lua, original_value(key, field));
      lua_setfield(lua, -2, std::string(name).c_str());
      continue;
    }
    const std::string group(name.substr(0, dot));
    // The first member of a group finds nothing here and creates the group's table. It is pushed
    // twice because lua_setfield pops one copy, and the other stays on top to receive the member.
    // Later members find the same table again.
    if (lua_getfield(lua, -1, group.c_str()) != LUA_TTABLE) {
      lua_pop(lua, 1);
      lua_newtable(lua);
      lua_pushvalue(lua, -1);
      lua_setfield(lua, -3, group.c_str());
    }
    lua_pushinteger(lua, original_value(key, field));
    lua_setfield(lua, -2, std::string(name.substr(dot + 1)).c_str());
    lua_pop(lua, 1);
  }
  return 1;
}

int clear_rules(lua_State* lua) {
  rules_forget(quenlor::mod_id(lua));
  return 0;
}

// "{name?: integer, group?: {member?: integer}}" of the fields.
std::string values_type(std::vector<RuleField> fields, bool optional) {
  const std::string mark = optional ? "?" : "";
  std::string text = "{";
  for (std::size_t i = 0; i < fields.size(); ++i) {
    const std::string_view name = fields[i].name;
    const std::size_t dot = name.find('.');
    if (i > 0) text += ", ";
    if (dot == std::string_view::npos) {
      text += std::string(name) + mark + ": integer";
      continue;
    }
    const std::string_view group = name.substr(0, dot);
    text += std::string(group) + mark + ": {";
    for (bool first = true; i < fields.size() && fields[i].name.starts_with(std::string(group) + "."); ++i, first = false)
      text += (first ? "" : ", ") + std::string(fields[i].name.substr(dot + 1)) + mark + ": integer";
    // The inner loop stops one past the group's last member, and the outer loop adds one again.
    // Without this step back, the field after each group would be missing from the text.
    --i;
    text += "}";
  }
  return text + "}";
}
}  // namespace

// Later values replace earlier ones field by field, and fields not named stay. An empty set adds
// no record.
void RuleValues::set(const RuleKey& key, const std::map<std::uint64_t, std::int64_t>& fields) {
  if (fields.empty()) return;
  std::map<std::uint64_t, std::int64_t>& kept = values[key];
  for (const auto& [field, value] : fields) kept[field] = value;
}

const std::map<std::uint64_t, std::int64_t>* RuleValues::find(const RuleKey& key) const {
  const auto it = values.find(key);
  return it == values.end() ? nullptr : &it->second;
}

// If one mod sets buy 100 and sell 50 for an item and a later mod sets buy 80, the result is buy
// 80 and sell 50.
RuleValues combine_rule_values(std::span<const RuleValues* const> values) {
  RuleValues combined;
  for (const RuleValues* one : values)
    for (const auto& [key, fields] : one->values) combined.set(key, fields);
  return combined;
}

void rules_forget(std::string_view id) {
  // Erases through the iterator because the search is by string_view while the map's keys are
  // strings.
  if (const auto it = s_rules.by_mod.find(id); it != s_rules.by_mod.end()) s_rules.by_mod.erase(it);
  ++s_rules.changes;
}

void rules_lay(std::span<const std::string> ids) {
  // A mod that is no longer running loses its stored values, so it must set them again if it comes
  // back.
  std::erase_if(s_rules.by_mod, [&](const auto& entry) { return std::find(ids.begin(), ids.end(), entry.first) == ids.end(); });
  // The order of the ids is compared too, since it decides which mod wins a field.
  if (s_rules.laid && std::equal(ids.begin(), ids.end(), s_rules.laid_ids.begin(), s_rules.laid_ids.end()) &&
      s_rules.changes == s_rules.changes_laid)
    return;
  std::vector<const RuleValues*> list;
  for (const std::string& id : ids)
    if (const auto it = s_rules.by_mod.find(id); it != s_rules.by_mod.end()) list.push_back(&it->second);
  s_rules.combined = combine_rule_values(list);
  s_rules.laid_ids.assign(ids.begin(), ids.end());
  s_rules.laid = true;
  s_rules.changes_laid = s_rules.changes;
  lay_all();
}

// Clears the merged values before laying, so each covered field falls back to its captured number.
// What the mods set stays in by_mod, and because laid is now false the next rules_lay puts it back
// even if nothing changed.
void rules_lay_originals() {
  if (!s_rules.laid) return;
  s_rules.laid_ids.clear();
  s_rules.laid = false;
  s_rules.combined = {};
  lay_all();
}

// Without this, the next lay would write the older captured numbers over the fields of the new
// definition.
void rules_definition_added(int kind) {
  if (kind >= 0 && kind < QV_ACTOR_DEFINITION_COUNT)
    s_rules.captured.monsters[kind] = actor_state.definitions.entries[kind];
}

// Only the bookkeeping is cleared and the game's tables are left as they are. Nothing can be laid
// again until a table has been captured anew.
void rules_reset() { s_rules = {}; }

quenlor::ModTable rules_table() {
  static const std::string monster = values_type({std::begin(MONSTER_FIELDS), std::end(MONSTER_FIELDS)}, true);
  static const std::string level = values_type({std::begin(LEVEL_FIELDS), std::end(LEVEL_FIELDS)}, true);
  static const std::string price = values_type({std::begin(PRICE_FIELDS), std::end(PRICE_FIELDS)}, true);
  // One type serves both kinds of item, so it joins the two weapon fields with armour's drain
  // field. The fields stay optional even for original_regen, as a weapon's result has no
  // hp_drain_every.
  static const std::string regen =
      values_type({WEAPON_FIELDS[0], WEAPON_FIELDS[1], ARMOUR_FIELDS[1]}, true);
  static const std::string monster_get = values_type({std::begin(MONSTER_FIELDS), std::end(MONSTER_FIELDS)}, false);
  static const std::string level_get = values_type({std::begin(LEVEL_FIELDS), std::end(LEVEL_FIELDS)}, false);
  static const std::string price_get = values_type({std::begin(PRICE_FIELDS), std::end(PRICE_FIELDS)}, false);
  // Matched to the functions below by index: 0 to 3 are the setters and 4 to 7 the getters. An
  // entry put in the middle shifts the ones after it.
  static const std::string texts[] = {
      "fun(floor: integer, kind: integer, values: " + monster + ")",
      "fun(level: integer, values: " + level + ")",
      "fun(item: integer, shop: integer, values: " + price + ")",
      "fun(item: integer, values: " + regen + ")",
      "fun(floor: integer, kind: integer): " + monster_get + "?",
      "fun(level: integer): " + level_get + "?",
      "fun(item: integer, shop: integer): " + price_get + "?",
      "fun(item: integer): " + regen + "?",
  };
  quenlor::ModTable table{"qv.rules",
                          "The calling mod's values for the game's rule tables, laid over the game's own when the "
                          "callback returns; per field, the last mod in load order wins.",
                          {},
                          {}};
  table.functions = {
      {"set_monster", texts[0], "A monster kind's numbers on a floor; an awake monster keeps the HP it woke with.",
       set_rule<RULES_MONSTER>},
      {"set_level", texts[1], "What reaching a level gives (1: a new game's start); later level-ups only.",
       set_rule<RULES_LEVEL>},
      {"set_price", texts[2], "An item's price in a shop (its stock bank, 1 or 2).", set_rule<RULES_PRICE>},
      {"set_regen", texts[3],
       "A weapon's or armour's updates between points: hp_every, mp_every (weapons), hp_drain_every (armour); 0 for "
       "none.",
       set_rule<RULES_WEAPON>},
      {"clear", "fun()", "Drops the calling mod's values.", clear_rules},
      {"original_monster", texts[4], "The game's own numbers for a kind, or nil when that floor is not the one loaded.",
       push_original<RULES_MONSTER>},
      {"original_level", texts[5], "The game's own numbers for a level.", push_original<RULES_LEVEL>},
      {"original_price", texts[6], "The game's own prices.", push_original<RULES_PRICE>},
      {"original_regen", texts[7],
       "The game's own intervals: a weapon's hp_every and mp_every, an armour's hp_every and hp_drain_every.",
       push_original<RULES_WEAPON>},
  };
  return table;
}
}  // namespace qv::ext

namespace qv {
// Call it after the game has refilled a table with its own data. The capture must come first,
// because the lay overwrites the numbers it copies. The merged values are reused as they are, so
// rules a mod set since the last rules_lay are not in yet.
void mods_rules_reapply(int table) {
  if (table < 0 || table >= ext::TABLE_COUNT) return;
  ext::capture(static_cast<RulesTable>(table));
  ext::lay_table(static_cast<RulesTable>(table));
}
}  // namespace qv
