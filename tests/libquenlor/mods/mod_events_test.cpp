// tests/libquenlor/mods/mod_events_test.cpp: game events raised into the mods' handlers and read back.
#include <chrono>
#include <cstdint>

#include <gtest/gtest.h>

#include "libquenlor/src/mods/mods.h"
#include "tests/support/mod_folder.h"

using quenlor::ModEventValue;
using qvtest::ModBench;
using qvtest::write_mod;

namespace {
constexpr const char* ENABLED = "{\"default_enabled\":true}";
// raise_inner is a plain Lua C function with no room for a context argument, so it reaches the
// host through this pointer. It is null except in the test of nested raises, and handlers
// elsewhere must not call game.raise_inner.
quenlor::ModHost* s_raising_host = nullptr;

// A game function a handler may reach that raises a game event of its own.
int raise_inner(lua_State*) {
  // Values go by position and must match the event's fields in number and kind. The name "inner"
  // lets a handler tell this raise from the "player" one, so it would not call back without end.
  ModEventValue values[] = {std::string_view("inner"), std::int64_t{1}, false};
  s_raising_host->raise("hit", values);
  return 0;
}

// Has to run before the bench starts. Of the writable fields only amount has a range to check, 0
// to 100.
void configure(ModBench& bench) {
  bench.config.events = {{"hit",
                          "A blow.",
                          {{"who", "string", "Who.", true, 0, 0},
                           {"amount", "integer", "HP.", true, 0, 100},
                           {"cancel", "boolean", "Keeps it off.", true, 0, 0}}},
                         {"quiet", "Read-only.", {{"level", "integer", "Level.", false, 0, 0}}}};
  bench.config.tables = {{"game", "Test game.", {{"raise_inner", "fun()", "Raises.", raise_inner}}, {}}};
}

// Raises "hit" with ("player", 40, false) and gives the values as the handlers left them.
std::tuple<std::string, std::int64_t, bool> raise_hit(ModBench& bench) {
  // The array is both input and output: the host writes accepted changes back into it. The string
  // is copied out of its view before returning. Google Test allows one stdout capture at a time,
  // so callers must have ended theirs before calling this.
  ModEventValue values[] = {std::string_view("player"), std::int64_t{40}, false};
  testing::internal::CaptureStdout();
  bench.host->raise("hit", values);
  testing::internal::GetCapturedStdout();
  return {std::string(std::get<std::string_view>(values[0])), std::get<std::int64_t>(values[1]),
          std::get<bool>(values[2])};
}
}  // namespace

TEST(ModEvents, HandlersChangeWritableFieldsWithinTheirChecks) {
  struct Case {
    std::string handler;
    std::int64_t amount;
    bool cancel;
    std::string error;  // the start of the mod's error after "hit: ", empty when it keeps running
  };
  // A float with a whole value passes as an integer, so 2.0 gives 2, but 2.5 and the string '5'
  // are refused without conversion. Any refusal fails the mod and leaves the values as they were
  // raised.
  const Case cases[] = {
      {"f.amount = f.amount // 2", 20, false, ""},
      {"f.amount = 2.0 f.cancel = true", 2, true, ""},
      {"f.amount = 2.5", 40, false, "field 'amount' must be an integer from 0 to 100"},
      {"f.amount = 101", 40, false, "field 'amount' must be an integer from 0 to 100"},
      {"f.amount = '5'", 40, false, "field 'amount' must be an integer from 0 to 100"},
      {"f.cancel = nil", 40, false, "field 'cancel' must be a boolean"},
      {"f.amount = 10 f.cancel = 0", 40, false, "field 'cancel' must be a boolean"},  // no half-applied amount
      {"f.who = 'actor'", 40, false, ""},                                               // strings are not read back
      {"error('boom')", 40, false, "main.lua:1: boom"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.handler);
    // Each case gets its own bench, since a mod that failed in one would not handle the next.
    ModBench bench;
    configure(bench);
    // The handler stays on one line so that the position in the boom error is main.lua:1.
    write_mod(bench.mods_dir(), "m", "function hit(f) " + c.handler + " end", ENABLED);
    testing::internal::CaptureStdout();
    bench.start();
    testing::internal::GetCapturedStdout();
    const auto [who, amount, cancel] = raise_hit(bench);
    EXPECT_EQ(who, "player");
    EXPECT_EQ(amount, c.amount);
    EXPECT_EQ(cancel, c.cancel);
    const std::string error = bench.info("m").error;
    if (c.error.empty()) EXPECT_EQ(error, "");
    else EXPECT_EQ(error.rfind("hit: " + c.error, 0), 0u) << error;
  }
}

TEST(ModEvents, EachHandlerSeesTheLastOnesValuesAndFailuresAreSkipped) {
  ModBench bench;
  configure(bench);
  write_mod(bench.mods_dir(), "a", "function hit(f) f.amount = f.amount + 1 end", ENABLED);
  write_mod(bench.mods_dir(), "b", "function hit(f) f.amount = 100 error('late') end", ENABLED);
  write_mod(bench.mods_dir(), "c", "hit = {} ", ENABLED);  // not a function: skipped
  write_mod(bench.mods_dir(), "d", "function hit(f) f.amount = f.amount * 2 end", ENABLED);
  testing::internal::CaptureStdout();
  bench.start();
  testing::internal::GetCapturedStdout();
  // a makes 40 into 41, b's 100 is thrown away with its error, c has no function to call, and d
  // doubles 41 to 82. Had b's write stayed, d would have asked for 200, outside the range.
  EXPECT_EQ(std::get<1>(raise_hit(bench)), 82);
  EXPECT_EQ(bench.info("b").status, quenlor::ModStatus::failed);
  EXPECT_EQ(bench.info("c").status, quenlor::ModStatus::running);
}

TEST(ModEvents, MismatchedAndNestedRaisesAreDropped) {
  ModBench bench;
  configure(bench);
  // count is global to the mod and so records how often its handlers ran over the whole test: 1
  // for a hit, 10 for a quiet.
  write_mod(bench.mods_dir(), "m",
            "count = 0 function hit(f) count = count + 1 f.amount = count if f.who == 'player' then "
            "game.raise_inner() end end function quiet(f) f.level = 9 count = count + 10 end",
            ENABLED);
  testing::internal::CaptureStdout();
  bench.start();
  testing::internal::GetCapturedStdout();
  // Set before the first hit, because the handler calls raise_inner as soon as it sees "player".
  s_raising_host = bench.host.get();
  EXPECT_EQ(std::get<1>(raise_hit(bench)), 1);  // the inner raise changed nothing
  // Three raises that must reach no handler: an integer where who needs a string, two values for
  // three fields, and an event the config does not list.
  ModEventValue wrong_kind[] = {std::int64_t{1}, std::int64_t{40}, false};
  bench.host->raise("hit", wrong_kind);
  ModEventValue too_few[] = {std::string_view("player"), std::int64_t{40}};
  bench.host->raise("hit", too_few);
  ModEventValue unknown[] = {std::int64_t{1}};
  bench.host->raise("nothing", unknown);
  EXPECT_EQ(std::get<std::int64_t>(wrong_kind[1]), 40);
  ModEventValue level[] = {std::int64_t{3}};
  bench.host->raise("quiet", level);
  EXPECT_EQ(std::get<std::int64_t>(level[0]), 3);  // read-only
  // The handler sets f.amount before it raises the inner hit, so an inner run would not show in
  // the first result of 1. It would show here: 1 + 10 + 1 = 12 leaves no room for another run.
  EXPECT_EQ(std::get<1>(raise_hit(bench)), 12);  // one hit, one quiet, this hit: nothing else ran
  s_raising_host = nullptr;
}

TEST(ModEvents, ModEventsReachSubscribersInLoadOrder) {
  ModBench bench;
  // Events between mods need no entry in the config, and raise returns the fields as the
  // subscribers left them. With n = 1, b stores 1 and raises n to 2, c then stores 2, and d fails,
  // which gives "1,2,2".
  write_mod(bench.mods_dir(), "a",
            "function on_update() "
            "  local empty = mod.raise('nobody') assert(next(empty) == nil) "
            "  local got = mod.raise('ping', {n = 1}) "
            "  result = (got.b or 'nil') .. ',' .. (got.c or 'nil') .. ',' .. got.n "
            "  print(result) "
            "end",
            ENABLED);
  write_mod(bench.mods_dir(), "b", "function on_load() mods.on('a', 'ping', function(f) f.b = f.n f.n = f.n + 1 end) end",
            ENABLED);
  // A nil handler takes a subscription back, and c may also pass nil for a mod that does not
  // exist.
  write_mod(bench.mods_dir(), "c",
            "function on_load() mods.on('a', 'ping', function(f) f.c = f.n end) "
            "mods.on('a', 'gone', function(f) f.x = 1 end) mods.on('a', 'gone', nil) mods.on('z', 'never', nil) end",
            ENABLED);
  write_mod(bench.mods_dir(), "d", "function on_load() mods.on('a', 'ping', function(f) error('no') end) end", ENABLED);
  testing::internal::CaptureStdout();
  bench.start();
  // The raise waits for on_update because the other mods load after a and subscribe in their
  // on_load.
  bench.host->call_each(quenlor::ModCallback::on_update);
  const std::string out = testing::internal::GetCapturedStdout();
  EXPECT_NE(out.find("[a] 1,2,2\n"), std::string::npos) << out;  // d failed and left the fields alone
  const std::string error = bench.info("d").error;
  EXPECT_EQ(error.rfind("event a:ping: ", 0), 0u) << error;
  EXPECT_EQ(error.find('\0'), std::string::npos);
  EXPECT_EQ(bench.info("a").status, quenlor::ModStatus::running);
}

TEST(ModEvents, ASubscriberRaisingItsOwnEventStopsAtTheNestingLimit) {
  ModBench bench;
  // depth goes up on entry and down after the inner raise returns, so deepest is the number of
  // handlers running inside one another.
  write_mod(bench.mods_dir(), "a",
            "depth = 0 deepest = 0 "
            "function on_load() mods.on('a', 'again', function(f) depth = depth + 1 "
            "  if depth > deepest then deepest = depth end mod.raise('again') depth = depth - 1 end) end "
            "function on_update() mod.raise('again') print('deepest', deepest) end",
            ENABLED);
  testing::internal::CaptureStdout();
  bench.start();
  bench.host->call_each(quenlor::ModCallback::on_update);
  const std::string out = testing::internal::GetCapturedStdout();
  EXPECT_NE(out.find("[a] deepest\t16\n"), std::string::npos) << out;
  // The raise past level 16 runs no handler and throws nothing. An error there would skip the
  // lines that bring depth down and fail the mod.
  EXPECT_EQ(bench.info("a").error, "");
}

TEST(ModEvents, ASubscriberRunsToTheRaisersDeadline) {
  ModBench bench;
  bench.config.run_time_limit = std::chrono::milliseconds(1000);
  // With the instruction budget out of the way, only the clock can stop the busy loops.
  bench.config.instruction_budget = INT64_MAX;
  // Each side alone fits in the limit; together they pass it, so the subscriber, which runs
  // inside the raiser's run, stops at the raiser's deadline.
  const std::string busy = "local function busy(s) local t = mod.time() while mod.time() - t < s do end end ";
  write_mod(bench.mods_dir(), "a", busy + "function on_update() busy(0.6) mod.raise('ping') end", ENABLED);
  write_mod(bench.mods_dir(), "b", busy + "function on_load() mods.on('a', 'ping', function() busy(0.6) end) end",
            ENABLED);
  testing::internal::CaptureStdout();
  bench.start();
  bench.host->call_each(quenlor::ModCallback::on_update);
  testing::internal::GetCapturedStdout();
  // a uses 0.6 s before raising, which leaves b about 0.4 s of the shared second for its own 0.6 s
  // loop. The error goes to b, whose code was running when the time ran out.
  EXPECT_EQ(bench.info("b").error, "event a:ping: over its time limit (1000 ms per call)");
}
