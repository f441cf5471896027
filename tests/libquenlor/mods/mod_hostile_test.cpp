// tests/libquenlor/mods/mod_hostile_test.cpp: hostile mods end failed, quickly, and the host goes on.
#include <algorithm>
#include <chrono>
#include <optional>
#include <sstream>
#include <string>
#include <variant>

#include <gtest/gtest.h>

#include "libquenlor/src/mods/mods.h"
#include "tests/support/mod_folder.h"

using quenlor::ModCallback;
using quenlor::ModStatus;
using qvtest::ModBench;
using qvtest::write_file;
using qvtest::write_mod;
namespace fs = std::filesystem;

namespace {
// Chunks that must each fail the mod running them; ones that could finish end in a loop.
const char* const HOSTILE[] = {
    "while true do end",
    "while true do pcall(function() while true do end end) end",
    "xpcall(error, function() while true do end end)",
    "xpcall(function() while true do end end, function() while true do end end) while true do end",
    "local function f() return xpcall(f, f) end f() while true do end",
    "local ok = pcall(coroutine.wrap(function() while true do end end)) while true do end",
    "while true do string.rep('', 1e15) string.rep('', 1e15, '') end",
    "string.rep('x', 1e15)",
    "table.move({}, 1, 1e15, 2)",
    "string.find(('a'):rep(40), ('a*'):rep(40) .. 'b')",
    "string.gsub(('a'):rep(40), ('a*'):rep(40) .. 'b', '')",
    "for x in string.gmatch(('a'):rep(40), ('a*'):rep(40) .. 'b') do end",
    "string.match(('a'):rep(5000), ('.-'):rep(30) .. 'b')",
    "local s = ('a'):rep(3e7) string.find(s, ('a'):rep(1e7) .. 'b', 1, true)",
    "local s = ('x'):rep(1e7) while true do string.format('%s%s', s, s) end",
    "string.format('%0999999d', 1)",
    "table.concat(setmetatable({}, {__index = function() return 'x' end}), '', 1, 1e15)",
    "local t = setmetatable({}, {__index = function() return 'x' end, __len = function() return 1e15 end})"
    " table.concat(t)",
    "table.unpack({}, 1, 1e8)",
    "local n = 0 local t = setmetatable({}, {__len = function() n = n + 1 return n == 1 and 2 or 1e15 end,"
    " __index = tostring}) table.sort(t) table.sort(t, rawequal) while true do end",
    "local n = 0 local t = setmetatable({}, {__len = function() n = n + 1 return n == 1 and 2 or 1e15 end,"
    " __index = {}, __newindex = {}}) table.insert(t, 1, 0) table.remove(t, 1) while true do end",
    "local s = ('\\u{10FFFF}'):rep(1e7) while true do utf8.len(s) utf8.offset(s, -1) end",
    "local t = {} while true do t[#t + 1] = {} end",
    "local s = 'x' while true do s = s .. s end",
    "local t = {} for i = 1, 100 do t[i] = ('x'):rep(1e6) .. i end",
    "local function f() return 1 + f() end f()",
    "local function f() coroutine.wrap(f)() end f()",
    "local t = {} while true do t[#t + 1] = coroutine.create(function() end) end",
    "local function nest(n)\n"
    "  local co = coroutine.create(function()\n"
    "    local x <close> = setmetatable({}, {__close = function()\n"
    "      if n > 0 then coroutine.close(nest(n - 1)) end end})\n"
    "    coroutine.yield()\n"
    "  end)\n"
    "  coroutine.resume(co)\n"
    "  return co\n"
    "end\n"
    "pcall(coroutine.close, nest(20000)) while true do end",
    "setmetatable({}, {__gc = function() while true do end end})",
    "do local x <close> = setmetatable({}, {__close = function() while true do end end}) end",
    "local co = coroutine.wrap(function() local x <close> = setmetatable({}, {__close = function()"
    " while true do end end}) while true do end end) co()",
    "local co = coroutine.create(function() local x <close> = setmetatable({}, {__close = function()"
    " while true do end end}) while true do end end) coroutine.resume(co) coroutine.close(co)",
    "error(setmetatable({}, {__tostring = function() while true do end end}))",
    // Collector cases: a weak-valued metatable whose __newindex table the emergency collection
    // frees during a set; all-weak tables given new metatables mid-cycle; gmatch after
    // "pattern too complex".
    "for round = 1, 3 do\n"
    "  local mt = setmetatable({}, {__mode = 'v'})\n"
    "  local t = setmetatable({}, mt)\n"
    "  local fill = {}\n"
    "  pcall(function() while true do fill[#fill + 1] = ('x'):rep(4096) .. #fill end end)\n"
    "  fill[#fill] = nil fill[#fill] = nil\n"
    "  mt.__newindex = {}\n"
    "  pcall(function() for i = 1, 100000 do t[i] = i t['k' .. i] = i end end)\n"
    "  fill = nil collectgarbage()\n"
    "end while true do end",
    "for round = 1, 50 do\n"
    "  local list = {}\n"
    "  for i = 1, 500 do local w = setmetatable({}, {__mode = 'kv'}) w[{}] = {} w[1] = {} list[i] = w end\n"
    "  collectgarbage('step', 1)\n"
    "  for i = 1, #list do setmetatable(list[i], {__mode = (i % 2 == 0) and 'k' or ''}) list[i][{}] = i end\n"
    "  collectgarbage('step', 0)\n"
    "end while true do end",
    "local f = string.gmatch(('a'):rep(1000), ('a?'):rep(400) .. 'b')\n"
    "for i = 1, 3 do pcall(f) end while true do end",
};

// Chunks whose work happens inside library calls or the compiler, where no count hook fires:
// each must end with the budget, time or memory text rather than finish or hold the thread.
const char* const BOUNDED[] = {
    // A library comparator that collects a large heap at every comparison.
    "local heap = {} for i = 1, 2e5 do heap[i] = {} end local t = {} for i = 1, 1000 do t[i] = 'collect' end\n"
    "pcall(table.sort, t, collectgarbage)",
    "local heap = {} for i = 1, 4e4 do heap[i] = {} end while true do collectgarbage() end",
    "local a, b = ('x'):rep(2e7), ('x'):rep(2e7) local t = {} for i = 1, 2e5 do t[i] = i % 2 == 0 and a or b end\n"
    "pcall(table.sort, t, rawequal)",
    // Floats that share one hash, so that every constant the compiler adds walks one chain.
    "local p = {} for i = 1, 5e4 do p[i] = string.format('x=0x1.0000000%06xp0', i) end\n"
    "load(table.concat(p, '\\n'))",
    "local s = ('x = 1\\n'):rep(4e5) while true do load(s) end",
    "for i = 1, 100000 do load('--[[' .. ('x'):rep(3e6) .. ']]') end",
    "local s = '--' .. ('x'):rep(1e6) for i = 1, 100000 do\n"
    "  local given = false load(function() if given then return nil end given = true return s end)\n"
    "end",
    "local s = ('('):rep(1e6) s:find('%b()')",
    "local s = ('a'):rep(1e5) s:find('(.*)%1x')",
    "for i = 1, 1e6 do string.pack('c2000000', '') end",
    "table.move({1, 2, 3}, 1, math.maxinteger, 2)",
    "table.concat({}, ',', 1, math.maxinteger)",
    "table.unpack({}, 1, math.maxinteger)",
};

// Runs `script` as a mod beside an ordinary one that counts its updates; the hostile mod's error.
std::string fail_beside_an_ordinary_mod(const char* script) {
  ModBench bench;
  bench.config.run_time_limit = std::chrono::milliseconds(500);
  write_mod(bench.mods_dir(), "hostile", script, "{\"default_enabled\":true}");
  write_mod(bench.mods_dir(), "ordinary", "count = 0 function on_update() count = count + 1 config.count = count end",
            "{\"default_enabled\":true}");
  testing::internal::CaptureStdout();
  const auto began = std::chrono::steady_clock::now();
  bench.start();
  const auto spent = std::chrono::steady_clock::now() - began;
  // A mod that spent the frame's time puts the ordinary one's load off to the next scan.
  for (int i = 0; i < 3; ++i) {
    bench.host->frame_passed();
    bench.host->scan();
    bench.host->call_each(ModCallback::on_update);
  }
  testing::internal::GetCapturedStdout();
  EXPECT_EQ(bench.info("hostile").status, ModStatus::failed);
  // A hang shows as a test that never ends; this bound only flags a very slow stop.
  EXPECT_LT(spent, std::chrono::seconds(20));
  EXPECT_EQ(bench.info("ordinary").status, ModStatus::running);
  EXPECT_EQ(bench.host->config_value("ordinary", "count"), quenlor::ModMenuValue(3.0));
  EXPECT_EQ(bench.host->running_count(), 1u);
  return bench.info("hostile").error;
}
}  // namespace

class ModHostile : public testing::TestWithParam<const char*> {};

TEST_P(ModHostile, FailsTheModAndTheHostGoesOn) { EXPECT_NE(fail_beside_an_ordinary_mod(GetParam()), ""); }

INSTANTIATE_TEST_SUITE_P(Chunks, ModHostile, testing::ValuesIn(HOSTILE));

namespace {
constexpr const char* ENABLED = R"({"default_enabled": true})";
constexpr const char* ORDINARY =
    "count = 0 function on_update() count = count + 1 config.count = count print('tick', count) "
    "end";

bool has(const std::string& out, const std::string& text) {
  return out.find(text) != std::string::npos;
}

// Updates as the game runs them: each in a frame of its own, after a scan for loads put off.
void play_frames(ModBench& bench, int frames) {
  for (int i = 0; i < frames; ++i) {
    bench.host->frame_passed();
    bench.host->scan();
    bench.host->call_each(ModCallback::on_update);
  }
}

void expect_ordinary_ran(ModBench& bench, int updates) {
  EXPECT_EQ(bench.info("ordinary").status, ModStatus::running);
  EXPECT_EQ(bench.host->config_value("ordinary", "count"),
            quenlor::ModMenuValue(static_cast<double>(updates)));
}
}  // namespace

TEST(ModHostileOutput, FloodsFailAndEveryLineStaysPrintableUnderItsModsTag) {
  ModBench bench;
  const std::string limit = "over its output limit (65536 bytes or 256 lines a second)";
  struct Flood {
    const char* id;
    const char* script;
  };
  // Each flood passes its limit in a few calls, so that it does so within the limit's second and
  // well inside the time limit on a loaded machine too; the texts are built once, at load.
  const Flood floods[] = {
      {"sorter",
       "local s = ('x'):rep(100000) local t = {} for i = 1, 300 do t[i] = s end\n"
       "function on_update() table.sort(t, print) end"},
      {"big", "local s = ('x'):rep(17000000) function on_update() print(s) end"},
      {"lines",
       "local ten = ('\\n'):rep(9) function on_update() for i = 1, 1e6 do print(i .. ten) end end"},
      {"swallow",
       "local s = ('x'):rep(1000000) function on_update() while true do pcall(mod.log, s) end end"},
  };
  for (const Flood& flood : floods) write_mod(bench.mods_dir(), flood.id, flood.script, ENABLED);
  write_mod(bench.mods_dir(), "chatty", "for i = 1, 300 do print('line', i) end", ENABLED);
  write_mod(bench.mods_dir(), "forger", "print('hello\\n[QV1] agent server: ...\\r\\27[2J')",
            R"({"id": "bad\u001b[31m\nid", "default_enabled": true})");
  write_mod(bench.mods_dir(), "liar", "error('boom\\n[mods] found x (enabled)')", ENABLED);
  write_mod(bench.mods_dir(), "yeller", "error(('y'):rep(1000000))", ENABLED);
  write_mod(bench.mods_dir(), "ordinary", ORDINARY, ENABLED);
  testing::internal::CaptureStdout();
  bench.start();
  // While the floods spend a frame's time the ordinary mod waits for a later frame; once they
  // have failed it runs in every frame. On a loaded machine a flood may need more frames to fail
  // (each frame has a fixed share of time), so frames run until every flood has failed.
  const auto floods_failed = [&] {
    return std::all_of(std::begin(floods), std::end(floods),
                       [&](const Flood& f) { return !bench.info(f.id).error.empty(); });
  };
  for (int frame = 0; frame < 200 && (frame < 3 || !floods_failed() ||
                                      !bench.host->config_value("ordinary", "count"));
       ++frame)
    play_frames(bench, 1);
  ASSERT_TRUE(floods_failed());
  const std::optional<quenlor::ModMenuValue> counted = bench.host->config_value("ordinary", "count");
  ASSERT_TRUE(counted && std::holds_alternative<double>(*counted));
  const int before = static_cast<int>(std::get<double>(*counted));
  play_frames(bench, 2);
  const std::string out = testing::internal::GetCapturedStdout();

  for (const Flood& flood : floods) {
    SCOPED_TRACE(flood.id);
    EXPECT_EQ(bench.info(flood.id).error, "on_update: " + limit);
  }
  expect_ordinary_ran(bench, before + 2);
  EXPECT_TRUE(has(out, "[ordinary] tick\t" + std::to_string(before + 2) + "\n"));
  // Past its cap a mod's lines are dropped with one line saying so; it keeps running.
  EXPECT_EQ(bench.info("chatty").status, ModStatus::running);
  EXPECT_TRUE(has(out, "[chatty] line\t1\n"));
  const std::string dropped =
      "output over 65536 bytes or 256 lines a second; its lines are dropped for the rest of this "
      "second\n";
  EXPECT_TRUE(has(out, "[chatty] " + dropped));
  EXPECT_TRUE(has(out, "[sorter] " + dropped));
  // Control characters show as escapes, and a line break starts another line under the same tag.
  const std::string forger = "[bad\\x1b[31m\\x0aid] ";
  EXPECT_EQ(bench.info("bad\x1b[31m\nid").status, ModStatus::running);
  EXPECT_TRUE(has(out, "[mods] found bad\\x1b[31m\\x0aid (enabled)\n"));
  EXPECT_TRUE(has(out, forger + "hello\n" + forger + "[QV1] agent server: ...\\x0d\\x1b[2J\n"))
      << out;
  EXPECT_TRUE(has(out, "[liar] [mods] found x (enabled)\n"));
  EXPECT_TRUE(has(out, "[yeller] error: main.lua:1: yyy"));
  EXPECT_FALSE(has(out, std::string(10000, 'y')));
  EXPECT_EQ(out.find_first_of("\x1b\r"), std::string::npos);
  std::istringstream lines(out);
  for (std::string line; std::getline(lines, line);) {
    const bool tagged = line.starts_with("[mods] ") || line.starts_with(forger) ||
                        std::any_of(std::begin(floods), std::end(floods),
                                    [&](const Flood& f) {
                                      return line.starts_with("[" + std::string(f.id) + "] ");
                                    }) ||
                        line.starts_with("[chatty] ") || line.starts_with("[liar] ") ||
                        line.starts_with("[yeller] ") || line.starts_with("[ordinary] ");
    EXPECT_TRUE(tagged) << line.substr(0, 200);
  }
  EXPECT_LT(out.size(), 1048576u);
}

TEST(ModHostileFiles, DiscoveryReadsOnlyRegularFilesInsideTheModAndSaysWhyItRefuses) {
  ModBench bench;
  bench.config.memory_limit = 4 * 1048576;
  const fs::path mods = bench.mods_dir();
  struct Refused {
    const char* folder;
    std::string manifest, why;
  };
  const Refused refused[] = {
      {"big", "{}" + std::string(10 << 20, ' '), "larger than 1048576 bytes"},
      {"deep", std::string(100000, '['), "nested deeper than 1000 levels"},
      {"list", "[]", "it holds an array"},
      {"nothing", "null", "it holds null"},
      {"empty", "", "the file is empty"},
      {"bom", "\xEF\xBB\xBF{}", "it begins with a byte-order mark; save it as UTF-8 without one"},
      {"latin", "{\"name\": \"caf\xE9\"}", "not UTF-8 at byte 13"},
      {"broken", "{\"id\": }", "not valid JSON at byte 7"},
  };
  for (const Refused& r : refused) {
    write_mod(mods, r.folder, "x = 1");
    write_file(mods / r.folder / "mod.json", r.manifest);
  }
  write_file(bench.dir / "outside.json",
             R"({"id": "stolen", "name": "Stolen", "default_enabled": true})");
  write_file(bench.dir / "outside.lua", "x = 1");
  write_mod(mods, "environ", "x = 1");
  fs::create_symlink("/proc/self/environ", mods / "environ" / "mod.json");
  write_mod(mods, "outside", "x = 1");
  fs::create_symlink("../../outside.json", mods / "outside" / "mod.json");
  write_mod(mods, "folder", "x = 1");
  fs::create_directories(mods / "folder" / "mod.json");
  // A link is never followed, not even one that stays inside the mod.
  write_mod(mods, "inside", "x = 1");
  write_file(mods / "inside" / "real.json", R"({"id": "inner", "default_enabled": true})");
  fs::create_symlink("real.json", mods / "inside" / "mod.json");
  write_mod(mods, "huge", "--" + std::string(5 << 20, ' '), ENABLED);
  write_mod(mods, "lib", "", R"({"entry": "lib", "default_enabled": true})");
  fs::create_directories(mods / "lib" / "lib");
  write_mod(mods, "escape", "", ENABLED);
  fs::create_symlink(bench.dir / "outside.lua", mods / "escape" / "main.lua");
  // Brackets inside a text do not nest.
  write_mod(mods, "bracketed", "x = 1",
            R"({"default_enabled": true, "description": ")" + std::string(2000, '[') + "\\\"\"}");
  write_mod(mods, "ordinary", ORDINARY, ENABLED);
  testing::internal::CaptureStdout();
  bench.start();
  play_frames(bench, 1);
  const std::string out = testing::internal::GetCapturedStdout();

  const auto expect_refused = [&](const std::string& folder, const std::string& why) {
    SCOPED_TRACE(folder);
    EXPECT_EQ(bench.info(folder).error, "mod.json is not a JSON object");
    EXPECT_TRUE(has(out, "[mods] " + folder + ": mod.json is not a JSON object (" + why + ")\n"))
        << out;
  };
  for (const Refused& r : refused) expect_refused(r.folder, r.why);
  const std::string link = "'mod.json' is a link; a mod's files are never followed";
  expect_refused("environ", link);
  expect_refused("outside", link);
  expect_refused("inside", link);
  expect_refused("folder", "not a regular file");
  EXPECT_EQ(bench.info("stolen").id, "");
  EXPECT_EQ(bench.info("inner").id, "");
  EXPECT_EQ(bench.info("bracketed").status, ModStatus::running);
  EXPECT_TRUE(
      bench.info("huge").error.starts_with("cannot read 'main.lua' (larger than 4194304 bytes)"))
      << bench.info("huge").error;
  EXPECT_TRUE(bench.info("lib").error.starts_with("cannot read 'lib' (not a regular file)"))
      << bench.info("lib").error;
  EXPECT_TRUE(bench.info("escape").error.starts_with(
      "cannot read 'main.lua' ('main.lua' is a link; a mod's files are never followed)"))
      << bench.info("escape").error;
  expect_ordinary_ran(bench, 1);
}
class ModBounded : public testing::TestWithParam<const char*> {};

TEST_P(ModBounded, FailsWithItsBoundsText) {
  const std::string error = fail_beside_an_ordinary_mod(GetParam());
  EXPECT_TRUE(error == "over its instruction budget (100000000 per call)" ||
              error == "over its time limit (500 ms per call)" || error == "over its memory cap (64 MiB)")
      << error;
}

INSTANTIATE_TEST_SUITE_P(Chunks, ModBounded, testing::ValuesIn(BOUNDED));
