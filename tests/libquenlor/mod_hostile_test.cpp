// tests/libquenlor/mod_hostile_test.cpp: hostile mods end failed, quickly, and the host goes on.
#include <chrono>
#include <string>

#include <gtest/gtest.h>

#include "libquenlor/src/mods.h"
#include "tests/support/mod_folder.h"

using quenlor::ModCallback;
using quenlor::ModStatus;
using qvtest::ModBench;
using qvtest::write_mod;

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

class ModBounded : public testing::TestWithParam<const char*> {};

TEST_P(ModBounded, FailsWithItsBoundsText) {
  const std::string error = fail_beside_an_ordinary_mod(GetParam());
  EXPECT_TRUE(error == "over its instruction budget (100000000 per call)" ||
              error == "over its time limit (500 ms per call)" || error == "over its memory cap (64 MiB)")
      << error;
}

INSTANTIATE_TEST_SUITE_P(Chunks, ModBounded, testing::ValuesIn(BOUNDED));
