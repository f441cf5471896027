// tests/libquenlor/raw/raw_call_test.cpp: qv.call over the fixture layer: where calls may run, what they cost, what they refuse.
#include <gtest/gtest.h>

#include "tests/support/mod_folder.h"
#include "tests/support/raw_fixture.h"

using namespace quenlor;
using qvtest::ModBench;

namespace {
constexpr const char* ENABLED = "{\"default_enabled\":true}";

// Holds one host with the fixture layers and a single mod "m". Use it in order: construct it,
// change bench.config if needed, load the script, run a callback, then read the error. The
// configuration must be settled before load, because load starts the host.
struct CallBench {
  ModBench bench;
  CallBench() { qvtest::use_fx_layers(bench.config); }
  // Loads one mod "m" running `script`.
  void load(const std::string& script) {
    qvtest::write_mod(bench.mods_dir(), "m", script, ENABLED);
    // GoogleTest allows one stdout capture at a time, so each start needs its matching get, even
    // though the captured text is thrown away.
    testing::internal::CaptureStdout();
    bench.start();
    testing::internal::GetCapturedStdout();
  }
  // The callback runs in a frame of its own, so a slow load (a loaded machine) leaves it its time.
  void call(ModCallback callback) {
    testing::internal::CaptureStdout();
    bench.host->frame_passed();
    bench.host->call("m", callback);
    testing::internal::GetCapturedStdout();
  }
  // Only the first line is compared, which keeps anything the error carries below its message out
  // of the expected texts.
  std::string error() const { return qvtest::first_line(bench.info("m").error); }
};
}  // namespace

TEST(RawCall, ChecksArgumentsAndGivesResultsBack) {
  struct Case {
    std::string script, error;
  };
  // These scripts do their work while loading, so the errors carry no callback name in front. In
  // fx_move only x moves: 1 plus a step of 2 gives 3, y stays 2, and the extra w is dropped. For
  // fx_slot, nil and -1 both mean none, 8 fails the range 0 to 7, and 3 passes the range but is
  // refused because its slot is free.
  const Case cases[] = {
      {"assert(qv.call.fx_add(1, 2) == 3 and qv.call.fx_add(2.0, 1) == 3)", ""},
      {"qv.call.fx_add(1)", "fx_add takes 2 arguments, not 1"},
      {"qv.call.fx_add(1, 2, nil)", "fx_add takes 2 arguments, not 3"},
      {"qv.call.fx_add(101, 2)", "101 is out of range for fx_add(a) (0 to 100)"},
      {"qv.call.fx_add(1.5, 2)", "fx_add(a) needs an integer, not a number"},
      {"qv.call.fx_add('1', 2)", "fx_add(a) needs an integer, not a string"},
      {"qv.call.fx_add({}, 2)", "fx_add(a) needs an integer, not table"},
      {"qv.call.fx_move(5, 1)", "fx_move(pos) needs a table, not number"},
      {"qv.call.fx_move({x = 1, y = 2}, 1)", "fx_move(pos) is missing a part of its signed table"},
      {"local p = qv.call.fx_move({x = 1, y = 2, z = 3, w = 9}, 2) assert(p.x == 3 and p.y == 2 and p.w == nil)", ""},
      {"qv.call.fx_move({x = 1, y = 2.5, z = 3}, 1)", "fx_move(pos).y needs an integer, not a number"},
      {"qv.call.fx_move({x = 1, y = 2, z = 3}, 11)", "11 is out of range for fx_move(step) (-10 to 10)"},
      {"assert(qv.call.fx_slot(nil) == nil and qv.call.fx_slot(-1) == nil and qv.call.fx_slot(2) == 2)", ""},
      {"qv.call.fx_slot(3)", "fx_slot(slot): that actor's slot is free"},
      {"qv.call.fx_slot(8)", "8 is out of range for fx_slot(slot) (0 to 7)"},
      {"local v = qv.call.fx_scale(2) assert(v == 4 and math.type(v) == 'float')", ""},
      {"local ok, n = qv.call.fx_out() assert(ok == true and n == 7)", ""},
      {"qv.call.fx_pair(1, 1)", "fx_pair: the two must differ"},
      {"qv.call.fx_pair(1, 2)", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.script);
    // A new bench for each script means the error read below can only come from that script.
    CallBench call;
    call.load(c.script);
    EXPECT_EQ(call.error(), c.error);
  }
}

TEST(RawCall, RunsEachModeOnlyWhereItMay) {
  // The shared tail of the refusals. Each row puts the callback and function names in front of it,
  // so the wording is kept in one place.
  const std::string refused =
      " may be called only directly in on_between_updates, on the mod's main thread: elsewhere the game may be "
      "walking what it changes";
  struct Case {
    std::string script;
    ModCallback callback;
    std::string error;
    // `began` counts calls bracketed by the fixture's begin and end. It stays 0 for a refused
    // call, and also for fx_run_frames, which runs a frame without that bracket.
    std::int64_t counter, frames, began;
  };
  // Being inside on_between_updates is not enough: the last row calls from a coroutine there and
  // is refused, with nothing changed. Its error has main.lua:1 in front because coroutine.wrap
  // adds a position when it passes an error on.
  const Case cases[] = {
      {"function on_between_updates() qv.call.fx_set_counter(5) end", ModCallback::on_between_updates, "", 5, 0, 1},
      {"function on_between_updates() qv.call.fx_run_frames() end", ModCallback::on_between_updates, "", 0, 1, 0},
      {"function on_between_updates() qv.call.fx_add(1, 1) end", ModCallback::on_between_updates, "", 0, 0, 1},
      {"function on_update() qv.call.fx_add(1, 1) end", ModCallback::on_update, "", 0, 0, 1},
      {"function on_update() qv.call.fx_set_counter(5) end", ModCallback::on_update,
       "on_update: fx_set_counter" + refused, 0, 0, 0},
      {"function on_update() qv.call.fx_run_frames() end", ModCallback::on_update,
       "on_update: fx_run_frames" + refused, 0, 0, 0},
      {"function on_between_updates() coroutine.wrap(function() qv.call.fx_set_counter(5) end)() end",
       ModCallback::on_between_updates, "on_between_updates: main.lua:1: fx_set_counter" + refused, 0, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.script);
    CallBench call;
    call.load(c.script);
    call.call(c.callback);
    EXPECT_EQ(call.error(), c.error);
    EXPECT_EQ(qvtest::fx_counter, c.counter);
    EXPECT_EQ(qvtest::fx_frames_run, c.frames);
    EXPECT_EQ(qvtest::fx_began, c.began);
    // There is no separate expectation for the end count: whatever began must also have ended, so
    // a call left open fails here.
    EXPECT_EQ(qvtest::fx_ended, c.began);
  }
}

TEST(RawCall, ChargesTheCostBeforeTheArgumentChecks) {
  struct Case {
    std::string script, error;
  };
  // In the second row each call costs 1000 although 500 is out of range, so two calls spend 2000
  // and the third would reach 3000, over 2500. The pcall around each call doesn't stop that error
  // from ending the callback. In the first row five refused calls at the same price would have
  // gone over too, so an empty error shows that they were free.
  const Case cases[] = {
      // Refused by the place rule: nothing spent.
      {"function on_update() for i = 1, 5 do pcall(qv.call.fx_set_counter, 1) end end", ""},
      // Refused arguments still spend 1000 each: the third is over a budget of 2500.
      {"function on_update() for i = 1, 3 do pcall(qv.call.fx_add, 500, 1) end end",
       "on_update: over its instruction budget (2500 per call)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.script);
    CallBench call;
    // Set before load, since the host is started there with this configuration.
    call.bench.config.instruction_budget = 2500;
    call.load(c.script);
    call.call(ModCallback::on_update);
    EXPECT_EQ(call.error(), c.error);
  }
}

TEST(RawCall, HostCallsAnswerWithTheirTexts) {
  // No bench is built in this test, so the fixture's counters are cleared by hand. The totals at
  // the end depend on it.
  qvtest::fx_reset();
  const RawCallLayer& layer = qvtest::fx_call_layer();
  EXPECT_EQ(raw_call(layer, "nope", {}).error, "no function named 'nope'");
  // Values arrive flat, without tables or names, so the count is checked against values and the
  // message says "values" where the script side says "arguments".
  const RawValue one[] = {std::int64_t{1}};
  EXPECT_EQ(raw_call(layer, "fx_add", one).error, "fx_add takes 2 values, not 1");
  const RawValue three[] = {std::int64_t{1}, std::int64_t{2}, std::int64_t{3}};
  EXPECT_EQ(raw_call(layer, "fx_add", three).error, "fx_add takes 2 values, not 3");
  const RawValue counter[] = {std::int64_t{9}};
  const RawCallResult set = raw_call(layer, "fx_set_counter", counter);  // no place rule on the host side
  EXPECT_EQ(set.error, "");
  EXPECT_EQ(qvtest::fx_counter, 9);
  // The structure takes three values, x, y and z, and the step is the fourth. The result is the
  // moved structure, again flat: 1 + 4 gives 5, with 2 and 3 unchanged.
  const RawValue move[] = {std::int64_t{1}, std::int64_t{2}, std::int64_t{3}, std::int64_t{4}};
  const RawCallResult moved = raw_call(layer, "fx_move", move);
  ASSERT_EQ(moved.error, "");
  EXPECT_EQ(moved.values, (std::vector<RawValue>{std::int64_t{5}, std::int64_t{2}, std::int64_t{3}}));
  // Only fx_set_counter and fx_move got as far as running. The unknown name and the two wrong
  // counts were refused before the bracket opened.
  EXPECT_EQ(qvtest::fx_began, 2);
  EXPECT_EQ(qvtest::fx_ended, 2);
}
