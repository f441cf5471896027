// tests/e2e/mod_halt_test.cpp: mods whose replacements lead the game to its fatal stop, in the real
// program on the six-floor synthetic world: the mods are stopped with their reason and play goes
// on, the program ending only by itself with status 0; every replaceable hook replaced by an empty
// function, one mod each.
#include <algorithm>
#include <filesystem>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "generated/hook_list.h"
#include "tests/support/agent_client.h"
#include "tests/support/fuzz_options.h"
#include "tests/support/mod_folder.h"
#include "tests/support/process.h"
#include "tests/support/temp_dir.h"
#include "tests/support/world_builder.h"

namespace {
using namespace std::chrono_literals;

// Given as a mod's settings so that it starts switched on; a mod without them is found but left
// off, and its replacement would go untested.
constexpr const char* ENABLED = R"({"default_enabled": true})";

// The path lies inside the test's own temporary directory, so one test's mods do not reach another
// test's run.
std::filesystem::path mods_of(const qvtest::TempDir& dir) {
  return dir / "user" / "Quenlor" / "Quenlor1" / "mods";
}

// The hook's name serves as the mod's id and as the function replaced, so an output line tagged
// "[effect_pool_reset]" points straight to the replacement behind it.
void write_empty_replacement(const qvtest::TempDir& dir, const std::string& hook) {
  qvtest::write_mod(mods_of(dir), hook, "qv.hook.replace." + hook + "(function() end)\n", ENABLED);
}

// Seed and length are the only values that differ between callers, and they travel through the
// environment as text. A failing run is repeated by using the same seed, ticks and set of mods.
qvtest::ProcessOptions fuzz_run(const qvtest::TempDir& dir, int seed, int ticks) {
  qvtest::ProcessOptions options = qvtest::fuzz_options(dir);
  options.env["QV_FUZZ"] = std::to_string(seed);
  options.env["QV_FUZZ_TICKS"] = std::to_string(ticks);
  options.env["QV_FUZZ_KIT"] = "1";
  options.env["QV_FUZZ_AREA"] = "random";
  options.env["QV_FUZZ_COVERAGE"] = "0";
  return options;
}

// Every halt line's stopped mods, each with its error line naming the game's text; none twice.
void expect_halts_stopped_their_mods(const std::string& out) {
  // Group 1 is the game's own text, group 2 the list of stopped ids. Excluding newlines keeps each
  // match on one line: "stopped a, b, going on with a new game" gives "a, b".
  static const std::regex halt(
      R"(\[mods\] the game stopped \(([^\n]*)\) after mods changed its course; stopped ([^\n]*), going on [^\n]*\n)");
  // Kept across all halt lines, so a mod named in two different halts fails the check just as one
  // named twice in a single line does.
  std::set<std::string> stopped;
  for (std::sregex_iterator it(out.begin(), out.end(), halt), end; it != end; ++it) {
    const std::string message = (*it)[1];
    std::stringstream ids((*it)[2].str());
    for (std::string id; std::getline(ids, id, ',');) {
      // Splitting "a, b" at the comma leaves " b"; the leading space must go or neither the set
      // nor the "[b]" search would match.
      id.erase(0, id.find_first_not_of(' '));
      // A halt may name no mod as stopped, and then there is no error line to look for.
      if (id == "no mod") continue;
      EXPECT_TRUE(stopped.insert(id).second) << id << " stopped twice\n" << out;
      // The whole output is searched, so the mod's error line may stand before or after the halt
      // line.
      EXPECT_NE(out.find("[" + id + "] error: the game could not go on after its replacement of "),
                std::string::npos)
          << id << "\n"
          << out;
      EXPECT_NE(out.find(" ran: " + message + "\n"), std::string::npos) << message << "\n" << out;
    }
  }
}

// The halt is awaited first and the state asked for only afterwards, so the gameplay seen here
// belongs to the game that went on after the stop.
TEST(ModHalt, AModSkippingTheEffectPoolResetAtEveryStartIsStoppedAndTheGamePlaysOn) {
  qvtest::TempDir dir;
  qvtest::make_world_tree(dir / "tree", qvtest::TreeLanguage::English, 6);
  write_empty_replacement(dir, "effect_pool_reset");
  const int port = qvtest::free_loopback_port();
  qvtest::ProcessOptions options = qvtest::fuzz_options(dir);
  options.env["QV_SHELL"] = std::to_string(port);
  qvtest::Child child(QUENLOR_PROGRAM, qvtest::headless_world_args(dir / "tree"), options);
  // An assertion, because without a halt the later checks would say nothing about recovery.
  ASSERT_TRUE(child.wait_for_output("[mods] the game stopped", 90s)) << child.out() << child.err();
  qvtest::AgentClient client;
  ASSERT_TRUE(client.connect(port));
  const std::regex playing(
      R"re(^\{"ok":true,"cmd":"state","state":\{"context":"gameplay","inGame":true)re");
  std::string state;
  const auto deadline = std::chrono::steady_clock::now() + 60s;
  // Asks at least once and keeps the last reply, so a run that misses the deadline fails below
  // with the state it was stuck in.
  do {
    state = client.command("state");
  } while (!std::regex_search(state, playing) && std::chrono::steady_clock::now() < deadline);
  EXPECT_TRUE(std::regex_search(state, playing)) << state;
  EXPECT_EQ(client.command("quit"), R"({"ok":true,"cmd":"quit"})");
  const qvtest::ProcessResult result = child.finish(20s);
  EXPECT_EQ(result.exit_code, 0) << result.err;
  EXPECT_NE(result.out.find(
                "[effect_pool_reset] error: the game could not go on after its replacement of "
                "effect_pool_reset ran: No effect slot available for a map hazard.\n"),
            std::string::npos)
      << result.out;
  EXPECT_NE(
      result.out.find(
          "[mods] the game stopped (No effect slot available for a map hazard.) after mods changed "
          "its course; stopped effect_pool_reset, going on with a new game\n"),
      std::string::npos)
      << result.out;
  // The notice uses the id because this mod is given no name of its own.
  EXPECT_NE(result.out.find("effect_pool_reset stopped: see F1 \u2192 Mods\n"), std::string::npos)
      << result.out;
  // A halt the mods caused is reported on standard output; its text on the error stream would mean
  // the game had ended on it.
  EXPECT_EQ(result.err.find("No effect slot"), std::string::npos) << result.err;
}

TEST(ModHalt, EmptyReplacementsOfTheWeaponEquipAndTheFloorChangeAreStoppedAndTheRunEnds) {
  qvtest::TempDir dir;
  qvtest::make_world_tree(dir / "tree", qvtest::TreeLanguage::English, 6);
  write_empty_replacement(dir, "player_equip_weapon");
  write_empty_replacement(dir, "player_warp_change_floor");
  const qvtest::ProcessResult run =
      qvtest::run_quenlor(qvtest::headless_world_args(dir / "tree"), fuzz_run(dir, 7, 6000));
  ASSERT_EQ(run.exit_code, 0) << run.err << run.out;
  // Exit status 0 alone does not show that the run was played through, so its closing event is
  // looked for too.
  EXPECT_NE(run.out.find("{\"event\":\"end\",\"code\":0,"), std::string::npos) << run.out;
  EXPECT_NE(run.out.find("[mods] the game stopped (Unregistered model asset)"), std::string::npos)
      << run.out;
  EXPECT_NE(
      run.out.find("[player_equip_weapon] error: the game could not go on after its replacement of "
                   "player_equip_weapon ran: Unregistered model asset\n"),
      std::string::npos)
      << run.out;
  // Covers the floor change as well, without demanding that it halts the game: whichever mods the
  // halt lines name must have their error lines.
  expect_halts_stopped_their_mods(run.out);
}

// Every replaceable hook replaced by an empty function, one mod each, a share of them per run over
// a few seeds: each run plays to its end, and every mod the game could not go on with is stopped
// with the game's text.
struct TableShare {
  // Index of the first hook taken, from 0 to SHARES - 1.
  int share;
  int seed;
};
// With 112 hooks this makes 7 mods a run, and with three seeds 48 runs.
constexpr int SHARES = 16;
constexpr int TABLE_TICKS = 2400;

// The list's order decides which share a hook falls into, so a hook added in the middle moves the
// later ones to other runs.
std::vector<std::string> replaceable_hooks() {
  std::vector<std::string> names;
  for (const quenlor::RawHook& hook : qv_hook_layer().hooks)
    if (hook.allowance == quenlor::RAW_REPLACEABLE) names.emplace_back(hook.function.name);
  return names;
}

class ModHaltTable : public testing::TestWithParam<TableShare> {};

TEST_P(ModHaltTable, EveryRunEndsByItselfWithTheBrokenModsStopped) {
  const std::vector<std::string> hooks = replaceable_hooks();
  // An exact count, so that a change to the hook list is noticed here and not silently tested
  // less; it must be updated along with the list.
  ASSERT_EQ(hooks.size(), 112u);
  qvtest::TempDir dir;
  qvtest::make_world_tree(dir / "tree", qvtest::TreeLanguage::English, 6);
  std::vector<std::string> share;
  // Share 3 takes hooks 3, 19, 35, 51, 67, 83 and 99; the 16 shares together cover each hook once
  // per seed.
  for (std::size_t i = static_cast<std::size_t>(GetParam().share); i < hooks.size(); i += SHARES)
    share.push_back(hooks[i]);
  for (const std::string& hook : share) write_empty_replacement(dir, hook);
  const qvtest::ProcessResult run =
      qvtest::run_quenlor(qvtest::headless_world_args(dir / "tree"), fuzz_run(dir, GetParam().seed, TABLE_TICKS));
  ASSERT_EQ(run.exit_code, 0) << run.err << run.out;
  EXPECT_NE(run.out.find("{\"event\":\"end\",\"code\":0,"), std::string::npos) << run.out;
  expect_halts_stopped_their_mods(run.out);
  // A mod stopped for any other reason has its line too: a non-void function's empty answer.
  for (const std::string& hook : share) {
    const std::size_t error = run.out.find("[" + hook + "] error: ");
    // No error is a valid result: the run may not have called the hook, or the game could do
    // without it.
    if (error == std::string::npos) continue;
    EXPECT_NE(run.out.find(hook + " stopped: see F1 \u2192 Mods\n"), std::string::npos)
        << hook << "\n"
        << run.out;
  }
}

std::vector<TableShare> table_shares() {
  std::vector<TableShare> shares;
  for (int seed : {7, 11, 23})
    for (int share = 0; share < SHARES; ++share) shares.push_back({share, seed});
  return shares;
}

INSTANTIATE_TEST_SUITE_P(Shares, ModHaltTable, testing::ValuesIn(table_shares()),
                         [](const testing::TestParamInfo<TableShare>& info) {
                           // GoogleTest allows no spaces or dashes in these names and needs them
                           // unique; the words between the numbers keep them apart, as in
                           // Seed7Share0 and Seed11Share15.
                           return "Seed" + std::to_string(info.param.seed) + "Share" +
                                  std::to_string(info.param.share);
                         });
}  // namespace
