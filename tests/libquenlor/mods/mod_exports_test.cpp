// tests/libquenlor/mods/mod_exports_test.cpp: mods.get: other mods' exports copied across, with their limits.
#include <gtest/gtest.h>

#include "libquenlor/src/mods/mods.h"
#include "tests/support/mod_folder.h"

using qvtest::ModBench;
using qvtest::write_mod;

namespace {
constexpr const char* ENABLED = "{\"default_enabled\":true}";

// Starts the mods "a" (the exporter) and "b" (the reader), loaded in that order.
void start(ModBench& bench, const std::string& exporter, const std::string& reader) {
  write_mod(bench.mods_dir(), "a", exporter, ENABLED);
  write_mod(bench.mods_dir(), "b", reader, ENABLED);
  testing::internal::CaptureStdout();
  bench.start();
  testing::internal::GetCapturedStdout();
}

// deep16 is one table plus 15 nested in it, exactly the 16 levels that may cross, so wrapping it
// once more is refused. swap replaces itself with a number when called, so a second call finds no
// function. boom passes level 0 to error, which keeps the position out of the message.
const char* EXPORTER =
    "exports.n = 5 exports.s = 'hi' exports.t = {x = {1, 2}}\n"
    "exports.add = function(a, b) return a + b, 'sum' end\n"
    "exports.boom = function() error('broken', 0) end\n"
    "exports.swap = function() exports.swap = 3 return 1 end\n"
    "local deep = {} local at = deep for i = 1, 15 do at.next = {} at = at.next end exports.deep16 = deep\n"
    "exports.pass = function(v) return v end\n";
}  // namespace

TEST(ModExports, ReadsAndCallsCopyValuesAcross) {
  ModBench bench;
  // The order matters: boom fails mod a, so the checks on a stopped exporter come last. Tables are
  // copied at each read, which is why changing t1 leaves a.t alone. A value that cannot cross
  // raises an error in the caller, while a failure on the exporter's side comes back as nil and a
  // reason.
  start(bench, EXPORTER,
        "local a = mods.get('a')\n"
        "assert(mods.get('nobody') == nil and select('#', mods.get('nobody')) == 1 and "
        "type(mods.get('x')) == 'nil')\n"
        "assert(getmetatable(a) == 'locked')\n"
        "assert(a.n == 5 and a.s == 'hi' and a.missing == nil and a[1] == nil)\n"
        "local t1, t2 = a.t, a.t assert(t1 ~= t2 and t1.x[2] == 2) t1.x[2] = 9 assert(a.t.x[2] == "
        "2)\n"
        "local add = a.add local sum, text = add(2, 3) assert(sum == 5 and text == 'sum')\n"
        "assert(not pcall(function() a.n = 1 end) and not pcall(pairs, a))\n"
        "local ok, e = pcall(a.pass, print) assert(e:find('a function cannot cross between mods'), "
        "e)\n"
        "ok, e = pcall(a.pass, {[{}] = 1}) assert(e:find('a table as a key cannot cross between "
        "mods'), e)\n"
        "assert(type(a.pass(a.deep16)) == 'table')\n"
        "ok, e = pcall(a.pass, {a.deep16}) assert(e:find('tables nested too deep'), e)\n"
        "local swap = a.swap assert(swap() == 1) local v, why = swap()\n"
        "assert(v == nil and why == \"mod 'a' exports no function 'swap'\", why)\n"
        "v, why = a.boom() assert(v == nil and why:find('^broken'), why)\n"
        "v, why = add(1, 2) assert(v == nil and why == \"mod 'a' is not running\", why)\n"
        "assert(type(mods.get('a')) == 'nil')\n");
  EXPECT_EQ(bench.info("b").error, "");
  EXPECT_EQ(bench.info("a").error.rfind("exports.boom: broken", 0), 0u) << bench.info("a").error;
}

TEST(ModExports, AnExportHoldingItselfFailsTheExporter) {
  ModBench bench;
  // Copying a table that holds itself would never end; the depth limit stops it. The reader just
  // gets nil, and the blame falls on the mod that exported the table.
  start(bench, "exports.loop = {} exports.loop.self = exports.loop",
        "assert(mods.get('a').loop == nil)");
  EXPECT_EQ(bench.info("b").error, "");
  EXPECT_EQ(bench.info("a").error.rfind("exports.loop: tables nested too deep to cross between mods", 0), 0u)
      << bench.info("a").error;
}

TEST(ModExports, ChainsStopAtTheNestingLimit) {
  ModBench bench;
  // Each ping calls the other mod's with n + 1. The call from ping 16 is refused with nil and a
  // reason, so that ping returns 16, and those above it hand the 16 back unchanged.
  const std::string ping =
      "exports.ping = function(n) local other = mods.get(mod.id == 'a' and 'b' or 'a')\n"
      "  local r, why = other.ping(n + 1) if r == nil and why then return n, why end return r, why end\n";
  start(bench, ping, ping + "local depth, why = mods.get('a').ping(1)\n"
                             "assert(depth == 16 and why == 'calls between mods are nested too deep', tostring(depth))\n");
  EXPECT_EQ(bench.info("b").error, "");
  EXPECT_EQ(bench.info("a").error, "");
}

TEST(ModExports, CallsAreChargedToTheCaller) {
  ModBench bench;
  // f itself costs next to nothing, so the test rests on a charge for each crossing: 50 must fit
  // in 200000 and 250 must not, which puts one between about 800 and 4000 instructions.
  bench.config.instruction_budget = 200000;
  start(bench, "exports.f = function() return 1 end",
        "function on_update() local f = mods.get('a').f for i = 1, 50 do f() end end\n"
        "function on_draw() local f = mods.get('a').f for i = 1, 250 do f() end end\n");
  testing::internal::CaptureStdout();
  bench.host->call_each(quenlor::ModCallback::on_update);
  EXPECT_EQ(bench.info("b").error, "");
  bench.host->call_each(quenlor::ModCallback::on_draw);
  testing::internal::GetCapturedStdout();
  EXPECT_EQ(bench.info("b").error.rfind("on_draw: over its instruction budget", 0), 0u) << bench.info("b").error;
  EXPECT_EQ(bench.info("a").error, "");
}

// Each mod alone may nest about 200 C calls; sixteen of them, each deep in recursion before calling
// the next, would run the thread's stack out. The chain holds one limit: the mod whose call would
// pass it gets a Lua error, which it may catch.
TEST(ModExports, AChainOfDeepRecursionsIsRefusedWithALuaError) {
  // The mods form a ring, m01 to m02 and on to m16, which leads back to m01. The pcall turns a
  // refusal into a text naming the mod that was refused, and the mods before it pass that text
  // back as an ordinary result.
  const std::string onward =
      "local n = tonumber(mod.id:sub(2)) local after = string.format('m%02d', n % 16 + 1)\n"
      "local function onward() local peer = mods.get(after)\n"
      "  local ok, result, why = pcall(function() return peer.dive() end)\n"
      "  if not ok then return mod.id .. ' refused: ' .. result end\n"
      "  return result or (mod.id .. ' told: ' .. tostring(why)) end\n";
  // Each about as deep as one mod may nest alone: a level of gsub is two nested calls.
  const std::string recursions[] = {
      "local deep = setmetatable({}, {__index = function(self, k)\n"
      "  if k == 0 then return onward() end return self[k - 1] end})\n"
      "local function down() return deep[190] end\n",
      "local function dive(k) if k == 0 then return onward() end\n"
      "  local r string.gsub('x', 'x', function() r = dive(k - 1) end) return r end\n"
      "local function down() return dive(95) end\n",
  };
  for (const std::string& recursion : recursions) {
    SCOPED_TRACE(recursion);
    ModBench bench;
    for (int n = 1; n <= 16; ++n) {
      const std::string id = (n < 10 ? "m0" : "m") + std::to_string(n);
      // The pieces share one chunk, and onward has to come first because the recursion uses it as
      // a local. Only m01 starts the chain, and the refusal must already come at m01 or m02, long
      // before sixteen deep stacks add up.
      write_mod(bench.mods_dir(), id,
                onward + recursion +
                    "exports.dive = function() return down() end\n"
                    "function on_update() if n ~= 1 then return end local r = exports.dive()\n"
                    "  assert(r:find('^m0[12] refused: .*calls between mods are nested too deep for the "
                    "stack'), r) end\n",
                ENABLED);
    }
    testing::internal::CaptureStdout();
    bench.start();
    bench.host->call_each(quenlor::ModCallback::on_update);
    testing::internal::GetCapturedStdout();
    // The refusal was caught as a Lua error, so no mod in the ring may have failed, the refused
    // one included.
    for (int n = 1; n <= 16; ++n) {
      const std::string id = (n < 10 ? "m0" : "m") + std::to_string(n);
      EXPECT_EQ(bench.info(id).error, "") << id;
    }
  }
}
