// tests/ext/mods/mod_rules_test.cpp: qv.rules: mods' values laid over the game's tables in load order.
#include "port/ext/mods/mod_rules.h"

#include <gtest/gtest.h>

#include "port/ext/mods/mod_content.h"
#include "src/game/actors/actor_pool.h"
#include "src/game/items/equipment.h"
#include "src/game/menus/menu_resources.h"
#include "src/game/player/player.h"
#include "tests/support/mod_folder.h"

namespace {
// Lets the mods written by the fixture run without a stored setting that enables them.
constexpr const char* ENABLED = R"({"default_enabled": true})";

// An item's two shop prices as one number: the first shop's in the low half.
std::uint32_t prices(const std::uint16_t (&pair)[QV_ITEM_PRICE_SHOPS]) {
  return pair[0] | (static_cast<std::uint32_t>(pair[1]) << 16);
}
// The inverse of prices(): 100 | (200u << 16) gives 100 in the first shop and 200 in the second,
// and a plain 50 gives 50 and 0.
void set_prices(std::uint16_t (&pair)[QV_ITEM_PRICE_SHOPS], std::uint32_t both) {
  pair[0] = static_cast<std::uint16_t>(both);
  pair[1] = static_cast<std::uint16_t>(both >> 16);
}

// Runs real mod scripts against the game's own global tables. SetUp gives a few entries known
// values and has them taken as the originals; a test then calls start() to run the scripts and
// lay() to put their values into the tables.
class ModRules : public testing::Test {
 protected:
  void SetUp() override {
    // Drops what an earlier test recorded, since the rules and the tables they write to outlive
    // one fixture.
    qv::ext::rules_reset();
    // The scripts reach qv.rules through this table, so it has to be in the config before start()
    // runs them.
    bench.config.tables = {qv::ext::rules_table()};
    set_prices(item_buy_prices[5], 100 | (200u << 16));
    set_prices(item_sell_prices[5], 50);
    // Each reapply comes after the writes to its own table, so that the values just written count
    // as the game's originals. In the other order, stopping a mod would put back older values.
    qv::mods_rules_reapply(qv::MOD_RULES_PRICES);
    // Monster definitions belong to the current floor, so it is set before they are reapplied. The
    // scripts' set_monster(3, 4, ...) then means floor 3 and entry 4.
    player_state.progress_state.current_floor = static_cast<QvFloorId>(3);
    actor_state.definitions.entries[4].initial_health = 40;
    actor_state.definitions.entries[4].action_parameters.drop_object = static_cast<QvObjectId>(7);
    actor_state.definitions.entries[4].attack_components[0] = 11;
    qv::mods_rules_reapply(qv::RULES_MONSTER);
    // Entry 2 of the armour records is what the scripts call item 15.
    armor_records.entries[2].hp_drain_interval = 9;
    qv::mods_rules_reapply(qv::RULES_ARMOUR);
  }
  void TearDown() override { qv::ext::rules_reset(); }

  // Writes the mods a, b, ... in load order, each with its script, and starts the host.
  void start(const std::vector<std::string>& scripts) {
    char name = 'a';
    // The ids are single letters counted up from 'a', so a test can name a mod by its place in the
    // list.
    for (const std::string& script : scripts)
      qvtest::write_mod(bench.mods_dir(), std::string(1, name++), script, ENABLED);
    testing::internal::CaptureStdout();
    bench.start();
    testing::internal::GetCapturedStdout();
  }
  // Passes the running mods in the host's order, which decides who wins where two set the same
  // field. A mod that has stopped or failed is left out, and its values leave the tables with it.
  void lay() {
    std::vector<std::string> running;
    for (const quenlor::ModInfo& info : bench.host->mods())
      if (bench.host->is_running(info.id)) running.push_back(info.id);
    qv::ext::rules_lay(running);
  }
  // Disabling goes with a new lay(), because the tables take their values from the list of running
  // mods passed there.
  void disable(const char* id) {
    testing::internal::CaptureStdout();
    bench.host->disable(id);
    testing::internal::GetCapturedStdout();
    lay();
  }

  qvtest::ModBench bench;
};
}  // namespace

TEST_F(ModRules, LastModWinsAndStoppingPutsValuesBack) {
  // Both mods set the same price and monster, and "b" loads last. Its second set_price adds a sell
  // price without losing the buy price of the first. The string '7' is taken as a number, and
  // 'attack.cutting' names the same field as the nested table in "a".
  start(
      {"qv.rules.set_price(5, 1, {buy = 300}) qv.rules.set_monster(3, 4, {hp = 90, attack = "
       "{cutting = 5}})",
       "qv.rules.set_price(5, 1, {buy = 400}) qv.rules.set_price(5, 1, {sell = '7'})"
       " qv.rules.set_monster(3, 4, {['attack.cutting'] = 6, drop_item = -1})"});
  lay();
  // Only shop 1 was named, so the second shop keeps the game's 200 in the high half.
  EXPECT_EQ(prices(item_buy_prices[5]), 400u | (200u << 16));
  EXPECT_EQ(prices(item_sell_prices[5]), 7u);
  // A reference into the live table, so the checks after each disable() see the new values without
  // fetching the entry again.
  const QvActorDefinition& kind = actor_state.definitions.entries[4];
  EXPECT_EQ(kind.initial_health, 90);
  EXPECT_EQ(kind.attack_components[0], 6);
  // The script's drop_item of -1 is stored as 255.
  EXPECT_EQ(kind.action_parameters.drop_object, 255);
  disable("b");
  // Without "b", its fields fall back one layer: to what "a" set where it did (300 and 5), and to
  // the game's own values where it did not (50 and 7).
  EXPECT_EQ(prices(item_buy_prices[5]), 300u | (200u << 16));
  EXPECT_EQ(prices(item_sell_prices[5]), 50u);
  EXPECT_EQ(kind.attack_components[0], 5);
  EXPECT_EQ(kind.action_parameters.drop_object, 7);
  disable("a");
  EXPECT_EQ(prices(item_buy_prices[5]), 100u | (200u << 16));
  EXPECT_EQ(kind.initial_health, 40);
  // A reload of the table keeps the mods' values; putting back the originals lays the game's.
  disable("a");
  testing::internal::CaptureStdout();
  bench.host->enable("a");
  testing::internal::GetCapturedStdout();
  lay();
  // Writing the game's prices over the mod's stands for a table loaded afresh; the reapply must
  // then lay 300 over it again.
  set_prices(item_buy_prices[5], 100 | (200u << 16));
  qv::mods_rules_reapply(qv::MOD_RULES_PRICES);
  EXPECT_EQ(prices(item_buy_prices[5]), 300u | (200u << 16));
  qv::ext::rules_lay_originals();
  EXPECT_EQ(prices(item_buy_prices[5]), 100u | (200u << 16));
  lay();
  EXPECT_EQ(prices(item_buy_prices[5]), 300u | (200u << 16));
}

// A mod's level may give lower maxima than the player has: the level-up holds HP and MP to them.
TEST_F(ModRules, ALevelWithLowerMaximaHoldsHpAndMpAtTheLevelUp) {
  // SetUp does not reapply the level table, so this test does it before the mod's values are laid.
  qv::mods_rules_reapply(qv::RULES_LEVEL);
  start({"qv.rules.set_level(2, {max_hp = 200, max_mp = 120, experience = 5000})"});
  lay();
  QvPlayerState& p = player_state;
  // Level 1 with a threshold of 1 means a single point of experience reaches level 2. All four
  // vitals start at 257, above the mod's 200 and 120, so both the maxima and the current values
  // have to come down.
  p.progress_state.level = 1;
  p.vitals = {257, 257, 257, 257};
  p.experience = 0;
  p.next_level_experience = 1;
  player_add_experience(1);
  ASSERT_EQ(p.progress_state.level, 2);
  EXPECT_EQ(p.next_level_experience, 5000);
  EXPECT_EQ(p.vitals.maximum_hp, 200);
  EXPECT_EQ(p.vitals.current_hp, 200);
  EXPECT_EQ(p.vitals.maximum_mp, 120);
  EXPECT_EQ(p.vitals.current_mp, 120);
  qv::ext::rules_lay_originals();
}

TEST_F(ModRules, ClearAndOriginals) {
  // The original_ calls must give the game's values and not the mod's: hp_drain_every reads 9
  // although the same script has just set it to 3.
  start(
      {"qv.rules.set_regen(15, {hp_drain_every = 3}) function on_update() qv.rules.clear() end"
       " local o = qv.rules.original_monster(3, 4)"
       " assert(o.hp == 40 and o.drop_item == 7 and o.attack.cutting == 11 and o.defense.fire == 0)"
       " assert(qv.rules.original_monster(2, 4) == nil and qv.rules.original_level(1) == nil)"
       " local r = qv.rules.original_regen(15) assert(r.hp_drain_every == 9 and r.hp_every == 0 "
       "and r.mp_every == nil)"
       " assert(qv.rules.original_price(5, 2).buy == 200)"});
  // A failed assert in the script would stop the mod and leave its message here, so an empty error
  // means that they all held.
  EXPECT_EQ(bench.info("a").error, "");
  lay();
  EXPECT_EQ(armor_records.entries[2].hp_drain_interval, 3);
  // The update runs clear(), and the laying after it no longer finds the 3, so the original 9
  // returns.
  bench.host->call_each(quenlor::ModCallback::on_update);
  lay();
  EXPECT_EQ(armor_records.entries[2].hp_drain_interval, 9);
}

TEST_F(ModRules, RefusesBadKeysAndValues) {
  struct Case {
    const char* call;
    const char* error;
  };
  const Case cases[] = {
      {"set_level(41, {})", "bad argument #1 to 'set_level' (level 41 is not 1 to 40)"},
      // A maximum MP of 0 would make every save fail after the level-up.
      {"set_level(2, {max_mp = 0})", "(max_mp 0 is out of range (1 to 9999))"},
      {"set_price(100, 1, {})",
       "bad argument #1 to 'set_price' (item 100 is not an item id (0 to 79, or a mod's from "
       "160))"},
      {"set_price(5, 3, {})", "(shop 3 is not 1 to 2)"},
      {"set_regen(40, {})", "(item 40 has no weapon or armour record (0 to 38))"},
      {"set_monster(3, 4, {attack = 50})", "(field 'attack' must be a table)"},
      {"set_monster(3, 4, {hp = 2.5})", "(field 'hp' must be an integer)"},
      {"set_monster(3, 4, {hp = 0})", "(hp 0 is out of range (1 to 65535))"},
      {"set_monster(3, 4, {speed = 1})", "(there is no field 'speed')"},
      {"set_monster(3, 4, {[1] = 1})", "(field names must be strings)"},
      {"set_monster(3, 4, {drop_item = 100})",
       "(drop_item is not an item id (0 to 79, or a mod's from 160))"},
      {"set_monster(3, 4, {drop_item = 39})", "(drop_item 39 is the gold coin; set gold instead)"},
  };
  std::vector<std::string> scripts;
  // Each call gets a mod of its own, since an error ends a script and would keep later calls from
  // running.
  for (const Case& c : cases) scripts.push_back(std::string("qv.rules.") + c.call);
  start(scripts);
  char id = 'a';
  // The ids follow the order of the cases, as start() gave them out.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.call);
    const std::string error = bench.info(std::string(1, id++)).error;
    // Only a part of the message has to match, so a case can give just the reason.
    EXPECT_NE(error.find(c.error), std::string::npos) << error;
  }
  lay();
  // A refused drop_item must leave nothing behind: after laying, the entry still has the game's 7.
  EXPECT_EQ(actor_state.definitions.entries[4].action_parameters.drop_object, 7);
}
