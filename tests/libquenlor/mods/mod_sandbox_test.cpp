// tests/libquenlor/mods/mod_sandbox_test.cpp: what a mod's Lua state offers, and where it stops.
#include <chrono>
#include <cmath>
#include <filesystem>
#include <iterator>

#include <gtest/gtest.h>

#include "libquenlor/src/mods/mods.h"
#include "tests/support/mod_folder.h"

using quenlor::ModCallback;
using quenlor::ModStatus;
using qvtest::ModBench;
using qvtest::write_file;
using qvtest::write_mod;

namespace {
constexpr const char* ENABLED = "{\"default_enabled\":true}";

// Loads one mod with `script` as its main.lua; its error text, empty when it runs.
std::string run_script(ModBench& bench, const std::string& script) {
  // Numbered per bench, so each test's first script is "m1" whichever tests ran before it.
  std::error_code error;
  // With the error code, a folder that does not exist yet counts as 0 entries instead of throwing,
  // which gives "m1". Files count as well as folders, so later numbers can skip but do not repeat
  // while nothing is removed.
  const auto existing = std::distance(std::filesystem::directory_iterator(bench.mods_dir(), error),
                                      std::filesystem::directory_iterator());
  const std::string folder = "m" + std::to_string(existing + 1);
  write_mod(bench.mods_dir(), folder, script, ENABLED);
  testing::internal::CaptureStdout();
  // Loading time is counted per frame, so a new frame begins before the scan; otherwise time spent
  // by an earlier script could put this load off.
  if (bench.host) bench.host->frame_passed();
  if (!bench.host) bench.start();
  else bench.host->scan();
  testing::internal::GetCapturedStdout();
  return bench.info(folder).error;
}
}  // namespace

// One mod, m1, is loaded again for each script, so the cases share its folder and the helper files
// in it. A script checks itself with assert: a failed assert becomes the mod's error text, which
// the loop compares with the expected one.
TEST(ModSandbox, OffersTheReducedLibrary) {
  ModBench bench;
  // The endless-loop case expects this number in its error text, so the two must change together.
  bench.config.instruction_budget = 1000000;
  // The global runs counts how often the file's body ran, and the returned name is the argument
  // the loader passed. The require case can so tell a cached module from one run twice, and the
  // loadfile case can see the count land in its own env table.
  write_file(bench.mods_dir() / "m1" / "a" / "b.lua", "runs = (runs or 0) + 1 return {name = ...}");
  write_file(bench.mods_dir() / "m1" / "c" / "init.lua", "return nil");
  // This file does exist, so the refusals of '../outside.lua' come from the folder rule and not
  // from a failed read.
  write_file(bench.dir / "outside.lua", "return 1");
  struct Case {
    std::string script, error;  // error: the start of the mod's error text, empty when it runs
  };
  // Some cases rest on small sums. The sort case reads 3, 2, 1 through __index; 2 is already in
  // place, so only positions 1 and 3 are checked as raw values. The memory case holds 40000000
  // bytes and asks for 40000001 more, past the 67108864 of 64 MiB, and its pcall must not hide the
  // stop. Character 27 followed by 'Lua' begins a precompiled chunk, which load must refuse.
  const Case cases[] = {
      {"assert(io == nil and os == nil and package == nil and string.dump == nil)", ""},
      {"for k in pairs(debug) do assert(k == 'traceback') end assert(debug.traceback)", ""},
      {"assert(load('return 1')() == 1) local f, e = load(string.char(27) .. 'Lua') assert(not f)", ""},
      {"local f, e = loadfile('../outside.lua') assert(e == \"'../outside.lua' is outside the mod's folder\")", ""},
      {"local f, e = loadfile('/etc/passwd') assert(not f)", ""},
      {"local env = {} local f = loadfile('a/b.lua', 'b', env) f() assert(env.runs == 1)", ""},
      {"assert(require('a.b').name == 'a.b') require('a.b') assert(runs == 1) assert(require('c') == true)", ""},
      {"require('a..b')", "main.lua:1: require: 'a..b' is not a module name in the mod's folder"},
      {"require('.a')", "main.lua:1: require: '.a' is not a module name"},
      {"require('a/b')", "main.lua:1: require: 'a/b' is not a module name"},
      {"require('nothere')", "main.lua:1: require: cannot read 'nothere.lua'"},
      {"dofile('../outside.lua')", "main.lua:1: '../outside.lua' is outside the mod's folder"},
      {"mod.id = 'x'", "main.lua:1: mod.id is read-only"},
      {"local x = mod.nothing", "main.lua:1: mod has no field 'nothing'"},
      {"assert(mod.api_version == '1.1' and getmetatable(mod) == 'locked' and mod.time() >= 0)", ""},
      {"setmetatable({}, {__gc = function() end})", "main.lua:1: setmetatable: a metatable with __gc is not allowed"},
      {"local ok, m = xpcall(error, function(e) return 'handled ' .. e end, 'x') assert(m == 'handled x')", ""},
      {"local co = coroutine.wrap(function(a) local b = coroutine.yield(a + 1) return b * 2 end)"
       " assert(co(1) == 2 and co(5) == 10)",
       ""},
      {"local t = {3, 1, 2} table.sort(t) table.insert(t, 1, 0) assert(table.remove(t) == 3)"
       " assert(table.concat(t, ',') == '0,1,2' and select('#', table.unpack(t)) == 3)",
       ""},
      {"local t = setmetatable({}, {__len = function() return 3 end, __index = function(_, i) return 4 - i end})"
       " table.sort(t) assert(rawget(t, 1) == 1 and rawget(t, 3) == 3)",
       ""},
      {"assert(('ab'):rep(3, '-') == 'ab-ab-ab' and string.format('%d-%s', 1, 'x') == '1-x')", ""},
      {"assert(utf8.len('\\u{3042}') == 1 and string.find('hello', 'l+') == 3)", ""},
      {"while true do end", "over its instruction budget (1000000 per call)"},
      {"pcall(function() local a = ('x'):rep(40000000) local b = a .. 'y' end)",
       "over its memory cap (64 MiB)"},
      {"print(string.format('%099999d', 1))", "invalid conversion"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.script);
    std::filesystem::remove_all(bench.mods_dir() / "m1" / "main.lua");
    write_file(bench.mods_dir() / "m1" / "main.lua", c.script);
    write_file(bench.mods_dir() / "m1" / "mod.json", ENABLED);
    testing::internal::CaptureStdout();
    if (!bench.host) {
      bench.start();
    } else {
      bench.host->frame_passed();  // a later frame: the last case's time does not put this load off
      // The mod may have failed in the case before; reload_all runs its new main.lua all the same.
      bench.host->reload_all();
    }
    testing::internal::GetCapturedStdout();
    const std::string error = bench.info("m1").error;
    if (c.error.empty()) {
      EXPECT_EQ(error, "");
    } else {
      // Only the start is compared, because runtime errors go on with a stack traceback. A text
      // shorter than expected still fails, as substr then returns the whole of it.
      EXPECT_EQ(error.substr(0, c.error.size()), c.error) << error;
    }
  }
}

TEST(ModSandbox, BudgetRefillsPerCallback) {
  ModBench bench;
  bench.config.instruction_budget = 2000000;
  // Each update spends most of the budget; a budget shared between updates would run out.
  EXPECT_EQ(run_script(bench, "function on_update() for i = 1, 150000 do end end"), "");
  // A mod that fails in a callback leaves the running state, so one check after the loop covers
  // all five updates.
  for (int i = 0; i < 5; ++i) bench.host->call_each(ModCallback::on_update);
  EXPECT_EQ(bench.info("m1").status, ModStatus::running);
}

TEST(ModSandbox, ConfigAndSaveRoundTrip) {
  ModBench bench;
  // The stored flag enables the mod, as its manifest has no default_enabled. The script then
  // checks what comes through: 3 stays an integer, the list is left out, the empty object stays a
  // table, and speed, which has no stored value, takes the menu entry's minimum of 2.
  bench.stored["m1"] = {true,
                        "{\"volume\":3,\"ratio\":0.5,\"on\":true,\"name\":\"x\",\"list\":[1,2],\"deep\":{}}"};
  write_mod(bench.mods_dir(), "m1",
            "assert(math.type(config.volume) == 'integer' and config.ratio == 0.5 and config.on and"
            " config.name == 'x' and config.list == nil and next(config.deep) == nil)\n"
            "assert(config.speed == 2)\n"
            "function on_update() config.fresh = 'yes' end\n"
            "function on_between_updates() save = {1, 2, t = {a = {b = {c = {d = {e = {f = {g = {h = 1}}}}}}}}} end",
            "{\"menu\":[{\"key\":\"speed\",\"label\":\"S\",\"type\":\"number\",\"min\":2,\"max\":4,\"step\":1}]}");
  testing::internal::CaptureStdout();
  bench.start();
  ASSERT_EQ(bench.info("m1").error, "");
  bench.host->call_each(ModCallback::on_update);
  // The script set this without calling mod.save_config(), so the value is read from the running
  // mod's config.
  EXPECT_EQ(bench.host->config_value("m1", "fresh"), quenlor::ModMenuValue(std::string("yes")));
  // JSON has no way to write NaN, so the host turns the value down before it can reach the stored
  // text.
  EXPECT_FALSE(bench.host->set_config_value("m1", "x", std::nan("")));
  EXPECT_TRUE(bench.host->set_config_value("m1", "whole", 2.0));
  EXPECT_EQ(bench.host->config_value("m1", "whole"), quenlor::ModMenuValue(2.0));
  // A value set from the host goes into the stored text at once; the script takes no part in it.
  EXPECT_NE(bench.stored["m1"].config_text.find("\"whole\":2"), std::string::npos);
  bench.host->call_each(ModCallback::on_between_updates);
  // Integer keys are dropped; the eighth level keeps its table, the ninth level is dropped.
  const std::string tables = bench.host->save_tables();
  // Counting save itself as level one, t is the second and f the eighth. So f stays as an empty
  // table, and g, the ninth, is gone together with h.
  EXPECT_EQ(tables, "{\"m1\":{\"t\":{\"a\":{\"b\":{\"c\":{\"d\":{\"e\":{\"f\":{}}}}}}}}}");
  // Loading replaces what the mod had: m1 is not named in the new text, so its table becomes empty
  // and does not keep the old one.
  bench.host->load_save_tables("{}");
  EXPECT_EQ(bench.host->save_tables(), "{\"m1\":{}}");
  bench.host->load_save_tables(tables);
  EXPECT_EQ(bench.host->save_tables(), tables);
  // Valid JSON of the wrong shape is reported with one line and treated as no tables at all.
  bench.host->load_save_tables("[1]");
  const std::string out = testing::internal::GetCapturedStdout();
  EXPECT_NE(out.find("[mods] save tables are not a JSON object; starting empty\n"), std::string::npos);

  // This mod is neither enabled nor has a readable config. Setting a value still works: it starts
  // from an empty config, and the unreadable text is replaced by an object with just the new key.
  bench.stored["m2"] = {false, "not json"};
  write_file(bench.mods_dir() / "m2" / "main.lua", "");
  testing::internal::CaptureStdout();
  bench.host->scan();
  testing::internal::GetCapturedStdout();
  EXPECT_TRUE(bench.host->set_config_value("m2", "k", true));
  EXPECT_EQ(bench.stored["m2"].config_text, "{\"k\":true}");
}

// Each of 40 tables holds the one below it under 26 keys, so the Lua side stays small while
// written-out JSON multiplies by 26 per level. Even the eight levels a save table may have would
// give 26^7, about 8 billion, tables at the last level. The writer must therefore give up on size
// and not rely on the depth limit alone.
TEST(ModSandbox, RefusesTablesThatExplodeAsJson) {
  ModBench bench;
  const std::string bomb =
      "local t = {} for i = 1, 40 do local u = {} for c = 97, 122 do u[string.char(c)] = t end t = u end ";
  write_mod(bench.mods_dir(), "m1",
            bomb + "save = t function on_update() config.bomb = t mod.save_config() end", ENABLED);
  testing::internal::CaptureStdout();
  bench.start();
  bench.host->call_each(ModCallback::on_update);
  const std::string tables = bench.host->save_tables();
  const std::string out = testing::internal::GetCapturedStdout();
  // A refused save table leaves the mod's key out altogether, unlike an empty one, which is kept
  // as {}.
  EXPECT_EQ(tables, "{}");
  EXPECT_NE(out.find("[m1] cannot keep its save table: save holds a value that cannot be saved"), std::string::npos);
  EXPECT_NE(out.find("[m1] cannot save config: config holds a value that cannot be saved"), std::string::npos);
  EXPECT_EQ(bench.info("m1").status, ModStatus::running);
}

TEST(ModSandbox, CallbacksAreTheModsOwnGlobals) {
  ModBench bench;
  // Names that only an __index on the globals answers are no callbacks.
  EXPECT_EQ(run_script(bench, "setmetatable(_G, {__index = function(_, name)\n"
                              "  if name == 'on_update' or name == 'on_settings' or name == 'on_frame' then\n"
                              "    return function() error('called') end end end})"),
            "");
  // Had the host looked the name up through the metatable, it would have found a function that
  // raises 'called', and the mod would be failed below. In the same way on_settings would have
  // turned has_settings on.
  bench.host->call_each(ModCallback::on_update);
  // The script's folder is numbered across the tests run before this one.
  ASSERT_EQ(bench.host->mods().size(), 1u);
  const std::string id = bench.host->mods().front().id;
  EXPECT_EQ(bench.info(id).status, ModStatus::running);
  EXPECT_FALSE(bench.info(id).has_settings);
}

TEST(ModSandbox, SlowModsLoadOneFrameAfterAnother) {
  ModBench bench;
  bench.config.run_time_limit = std::chrono::milliseconds(200);
  // With the instruction budget out of reach, only the time limit can end the endless loops.
  bench.config.instruction_budget = INT64_MAX;
  for (const char* id : {"a", "b", "c"}) write_mod(bench.mods_dir(), id, "while true do end", ENABLED);
  write_mod(bench.mods_dir(), "d", "function on_update() updated = true print('updated') end", ENABLED);
  const auto failed = [&] {
    int count = 0;
    for (const quenlor::ModInfo& info : bench.host->mods()) count += info.status == ModStatus::failed;
    return count;
  };
  testing::internal::CaptureStdout();
  bench.start_one_frame();
  // The first slow mod spends the frame's time: the others wait for a scan in a later frame.
  EXPECT_EQ(failed(), 1);
  // No error yet means that b was put off and not tried; a mod that waits for its turn is not a
  // failed one.
  EXPECT_EQ(bench.info("b").error, "");
  // Each endless loop uses up the frame it runs in: b fails in the first of these frames, c in the
  // second, and d gets its turn in the third. The fourth is to spare.
  for (int frame = 0; frame < 4; ++frame) {
    bench.host->frame_passed();
    bench.host->scan();
  }
  EXPECT_EQ(failed(), 3);
  EXPECT_EQ(bench.info("a").error, "over its time limit (200 ms per call)");
  // A fresh frame keeps the time spent on loading from counting against the callback.
  bench.host->frame_passed();
  bench.host->call_each(ModCallback::on_update);
  EXPECT_NE(testing::internal::GetCapturedStdout().find("[d] updated\n"), std::string::npos);
}

// Each repeat is 10 bytes, so the text has 200000, with one bracket group and one quoted part per
// repeat. The script counts both by itself, and a wrong count or a stop by one of the host's
// limits would show as its error text.
TEST(ModSandbox, BalancedAndBackReferencePatternsRunOnLongTexts) {
  ModBench bench;
  // Short groups and one-byte captures cost little per step, however long the text.
  EXPECT_EQ(run_script(bench, "local text = ('(a \"b\" c) '):rep(20000)\n"
                              "local groups, quoted = 0, 0\n"
                              "for _ in text:gmatch('%b()') do groups = groups + 1 end\n"
                              "for _, inner in text:gmatch('([\"\\'])(.-)%1') do quoted = quoted + 1 end\n"
                              "assert(groups == 20000 and quoted == 20000)\n"
                              "assert(select(2, text:gsub('%b()', '')) == 20000)"),
            "");
}
