// tests/e2e/hook_play_test.cpp: hooks on the game's own calls in the real program, headless on the
// synthetic world: a mod's handlers change a hit's damage and a charge step, and handlers that change
// nothing, or that were removed, or the fuzzer's hook drill leave the state trace as it is without them.
#include <filesystem>
#include <regex>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/support/agent_client.h"
#include "tests/support/fuzz_options.h"
#include "tests/support/mod_folder.h"
#include "tests/support/process.h"
#include "tests/support/temp_dir.h"
#include "tests/support/world_builder.h"

namespace {
using namespace std::chrono_literals;

// Handed to write_mod with each script. No test here switches a mod on by hand, so the mod has to
// start enabled.
constexpr const char* ENABLED = R"({"default_enabled": true})";

std::filesystem::path mods_of(const qvtest::TempDir& dir) { return dir / "user" / "Quenlor" / "Quenlor1" / "mods"; }

// The world tree's path has to stay the last argument: HookTrace::fuzz overwrites args.back() to
// point the run at another tree.
std::vector<std::string> args_for(const qvtest::TempDir& dir) { return qvtest::headless_world_args(dir / "tree"); }

// The script does its work in one on_between_updates call. It sets step to 1 before the first hit,
// so later updates return at once, and the after handler sets it to 2, so only the first charge
// step is printed. Each hit is measured as the hit points lost across a direct call of
// player_apply_damage.
TEST(HookPlay, HandlersChangeAHitsDamageAndAChargeStepOfTheGamesOwnCalls) {
  qvtest::TempDir dir;
  qvtest::make_world_tree(dir / "tree", qvtest::TreeLanguage::English);
  const int port = qvtest::free_loopback_port();
  // One hit of 1 cutting: as the game reckons it, with a handler that drops the defence and the power
  // and doubles the attack (20 + 20 * 20 / 2 = 220, so 22 hit points), and again once it is removed.
  qvtest::write_mod(mods_of(dir), "hitter",
                    "local step = 0\n"
                    "local function hit()\n"
                    "  local hp = qv.player.hp\n"
                    "  qv.call.player_apply_damage(1, 0, 0, 0, 0, 0, 4096, 10)\n"
                    "  return hp - qv.player.hp\n"
                    "end\n"
                    "function on_between_updates()\n"
                    "  if step ~= 0 or qv.context() ~= 'gameplay' or qv.player.hp <= 30 then return end\n"
                    "  step = 1\n"
                    "  local plain = hit()\n"
                    "  qv.hook.before.player_calculate_damage_component(function(power, defense, attack)\n"
                    "    return 0, 0, attack * 2 end)\n"
                    "  local changed = hit()\n"
                    "  qv.hook.before.player_calculate_damage_component(nil)\n"
                    "  print('hit ' .. plain .. ' ' .. changed .. ' ' .. hit())\n"
                    "  qv.hook.before.fixed6_ratio_step(function(value, span) return value, 63 end)\n"
                    "  qv.hook.after.fixed6_ratio_step(function(result, value, span)\n"
                    "    if step == 1 then step = 2 print('step ' .. result .. ' ' .. value .. ' ' .. span) end\n"
                    "  end)\n"
                    "  qv.call.player_select_magic(0)\n"
                    "end\n",
                    ENABLED);
  qvtest::ProcessOptions options = qvtest::fuzz_options(dir);
  options.env["QV_SHELL"] = std::to_string(port);
  options.env["QV_TEST_INPUT"] = "0:up:10";
  qvtest::Child child(QUENLOR_PROGRAM, args_for(dir), options);
  // The script prints its hit line before it sets the charge step handlers, so once a step line is
  // out the hit line is out too.
  ASSERT_TRUE(child.wait_for_output("[hitter] step ", 90s)) << child.out() << child.err();
  qvtest::AgentClient client;
  ASSERT_TRUE(client.connect(port));
  // Nothing in the script ends the program, so the shell asks it to quit, and finish then gives
  // the output searched below.
  EXPECT_EQ(client.command("quit"), R"({"ok":true,"cmd":"quit"})");
  const qvtest::ProcessResult result = child.finish(20s);
  EXPECT_EQ(result.exit_code, 0) << result.err;
  // These matches hold iterators into result.out, not copies, so result must outlive them.
  std::smatch hit, step;
  ASSERT_TRUE(std::regex_search(result.out, hit, std::regex(R"(\[hitter\] hit (\d+) (\d+) (\d+)\n)"))) << result.out;
  EXPECT_EQ(hit[2], "22") << result.out;
  // The first and third hits are the ones without a handler. Equal losses show that setting the
  // handler to nil took it away completely.
  EXPECT_EQ(hit[1], hit[3]) << result.out;
  // Were the plain hit 22 as well, the check for 22 would pass even with a handler that did
  // nothing.
  EXPECT_NE(hit[1], hit[2]) << result.out;
  // The game's own charge step took the changed span: value * 64 / (63 + 1) + 1.
  ASSERT_TRUE(std::regex_search(result.out, step, std::regex(R"(\[hitter\] step (\d+) (\d+) 63\n)"))) << result.out;
  // With value 10 that is 10 * 64 / 64 + 1 = 11, one more than the value. The 63 in the pattern
  // shows that the after handler is given the span as the before handler changed it.
  EXPECT_EQ(std::stoi(step[1]), std::stoi(step[2]) + 1) << result.out;
  EXPECT_EQ(result.out.find("[hitter] error"), std::string::npos) << result.out;
}

// A switch's effect answered as none would leave the floor unloadable: the answer is refused, the mod
// stopped with its reason, and the fuzzer plays on through the floors it loads.
TEST(HookPlay, AModAnsweringNoSlotForTheFloorsSwitchIsStoppedAndTheGameGoesOn) {
  qvtest::TempDir dir;
  qvtest::make_world_tree(dir / "tree", qvtest::TreeLanguage::English, 6);
  // The hook is set as the script loads, so it is in place without waiting for an
  // on_between_updates call.
  qvtest::write_mod(mods_of(dir), "noslot", "qv.hook.replace.effect_spawn_map_switch(function() return nil end)\n",
                    ENABLED);
  qvtest::ProcessOptions options = qvtest::fuzz_options(dir);
  // The seed, ticks, area, kit and coverage settings are the same as in HookTrace::fuzz.
  options.env["QV_FUZZ"] = "7";
  options.env["QV_FUZZ_TICKS"] = "3000";
  options.env["QV_FUZZ_AREA"] = "2";
  options.env["QV_FUZZ_KIT"] = "1";
  options.env["QV_FUZZ_COVERAGE"] = "0";
  const qvtest::ProcessResult run = qvtest::run_quenlor(args_for(dir), options);
  ASSERT_EQ(run.exit_code, 0) << run.err << run.out;
  EXPECT_NE(run.out.find("[noslot] error: hook replace effect_spawn_map_switch: effect_spawn_map_switch's "
                         "replacement may not give nil: the game cannot go on without its slot\n"),
            std::string::npos)
      << run.out;
  std::smatch end;
  // The [^\n]* keeps the match on one line, so the count read is the end event's own and not that
  // of a later event.
  ASSERT_TRUE(std::regex_search(run.out, end, std::regex(R"(\{"event":"end","code":0,[^\n]*"updates":(\d+))")))
      << run.out;
  // An exit code of 0 alone would not show that play went on after the mod was stopped, so the run
  // must also count at least 300 updates.
  EXPECT_GE(std::stoi(end[1]), 300) << end[0];
  EXPECT_NE(run.out.find("\"name\":\"warp\",\"args\":\"2\""), std::string::npos) << run.out;
}

// A fixed-seed fuzz run, traced; the same run is traced again under `change`, and the traces compare.
class HookTrace : public ::testing::Test {
 protected:
  // Runs once, before the suite's first test, and records the trace without mods that the tests
  // compare with. base_ must be set before fuzz is called, as fuzz takes the world tree from it.
  static void SetUpTestSuite() {
    base_ = new qvtest::TempDir;
    qvtest::make_world_tree(*base_ / "tree", qvtest::TreeLanguage::English, 6);
    const qvtest::ProcessResult run = fuzz(*base_, *base_ / "plain.trace", {});
    ASSERT_EQ(run.exit_code, 0) << run.err;
  }
  static void TearDownTestSuite() {
    delete base_;
    base_ = nullptr;
  }
  // dir gives the run its own user folder and mods, while the world always comes from base_.
  static qvtest::ProcessResult fuzz(const qvtest::TempDir& dir, const std::filesystem::path& trace,
                                    const std::vector<std::pair<std::string, std::string>>& extra) {
    qvtest::ProcessOptions options = qvtest::fuzz_options(dir);
    options.env["QV_FUZZ"] = "7";
    options.env["QV_FUZZ_TICKS"] = "3000";
    options.env["QV_FUZZ_AREA"] = "2";
    options.env["QV_FUZZ_KIT"] = "1";
    options.env["QV_FUZZ_COVERAGE"] = "0";
    options.env["QV_TRACE"] = trace.string();
    // Applied last, so an extra setting replaces a default of the same name.
    for (const auto& [name, value] : extra) options.env[name] = value;
    std::vector<std::string> args = args_for(dir);
    // A test's own dir has no tree. Playing the one in base_ gives each run the same world, so a
    // difference in the traces can't come from the data.
    args.back() = (*base_ / "tree").string();
    return qvtest::run_quenlor(args, options);
  }
  static void expect_same_trace(const std::filesystem::path& trace) {
    const qvtest::ProcessResult compared = qvtest::compare_traces(*base_, *base_ / "plain.trace", trace);
    // Searching backwards from position 0 can match only at the very start, so this is a prefix
    // test, and whatever follows the two flags is left free.
    EXPECT_EQ(compared.out.rfind("{\"ok\":true,\"equal\":true,", 0), 0u) << compared.out;
  }
  static qvtest::TempDir* base_;
};
qvtest::TempDir* HookTrace::base_ = nullptr;

TEST_F(HookTrace, HandlersThatChangeNothingOrWereRemovedLeaveTheTraceAsWithoutMods) {
  qvtest::TempDir dir;
  // The two handlers that would change damage and charge steps are set at load and cleared in the
  // first on_between_updates call. The others return nothing, which leaves arguments and results
  // alone. The mod prints its line once, when the after handlers have counted more than 1000
  // calls.
  qvtest::write_mod(mods_of(dir), "watcher",
                    "local seen = 0\n"
                    "for name, set in pairs(qv.hook.after) do set(function() seen = seen + 1 end) end\n"
                    "for name, set in pairs(qv.hook.before) do\n"
                    "  if name ~= 'game_main_loop' and name ~= 'game_play' then set(function() end) end\n"
                    "end\n"
                    "qv.hook.before.player_calculate_damage_component(function(p, d, a) return 0, 0, a * 2 end)\n"
                    "qv.hook.before.fixed6_ratio_step(function(value, span) return value, 63 end)\n"
                    "local removed, told = false, false\n"
                    "function on_between_updates()\n"
                    "  if not removed then\n"
                    "    removed = true\n"
                    "    qv.hook.before.player_calculate_damage_component(nil)\n"
                    "    qv.hook.before.fixed6_ratio_step(nil)\n"
                    "  elseif not told and seen > 1000 then\n"
                    "    told = true\n"
                    "    print('watched')\n"
                    "  end\n"
                    "end\n",
                    ENABLED);
  const qvtest::ProcessResult run = fuzz(dir, dir / "mod.trace", {});
  ASSERT_EQ(run.exit_code, 0) << run.err;
  EXPECT_EQ(run.out.find("[watcher] error"), std::string::npos) << run.out;
  // A mod that never ran would leave an equal trace too. This line proves that the handlers were
  // really called.
  EXPECT_NE(run.out.find("[watcher] watched\n"), std::string::npos) << run.out;
  expect_same_trace(dir / "mod.trace");
}

TEST_F(HookTrace, TheFuzzersHookDrillPassesEveryCallThroughAndTracesAlike) {
  qvtest::TempDir dir;
  // No mod is written here, so the drill's settings are all that sets this run apart from the
  // plain one.
  const qvtest::ProcessResult run =
      fuzz(dir, dir / "drill.trace", {{"QV_FUZZ_HOOK", "10000"}, {"QV_TEST_HOOK_PASS", "1"}});
  ASSERT_EQ(run.exit_code, 0) << run.err;
  // The count is part of the expected text, so this line must change whenever the number of
  // hookable functions does.
  EXPECT_NE(run.out.find("[fuzz] hook drill: every call of the 272 hookable functions passes through it\n"),
            std::string::npos)
      << run.out;
  EXPECT_EQ(run.out.find("\"event\":\"violation\""), std::string::npos) << run.out;
  expect_same_trace(dir / "drill.trace");
}
}  // namespace
