// tests/libquenlor/mods/mod_hooks_test.cpp: mods' before, after and replace handlers on the fixture's hooked functions.
#include <stdexcept>
#include <thread>

#include <gtest/gtest.h>

#include "tests/support/mod_folder.h"
#include "tests/support/raw_fixture.h"

using namespace quenlor;
using qvtest::fx_add;
using qvtest::ModBench;

namespace {
// The manifest that add uses unless a test passes its own, as the one for the enhancement mod
// does.
constexpr const char* ENABLED = "{\"default_enabled\":true}";

// A ModBench whose host hooks the fixture's functions. Mods are written to disk by add and loaded
// by start, so add comes first. The hook layer is shared by the tests, which is why the destructor
// ends the host: handlers left active would reach into the next test.
struct HookBench {
  ModBench bench;
  HookBench() { qvtest::use_fx_layers(bench.config); }
  ~HookBench() { stop(); }
  void add(const std::string& id, const std::string& script, const std::string& manifest = ENABLED) {
    qvtest::write_mod(bench.mods_dir(), id, script, manifest);
  }
  void start() {
    testing::internal::CaptureStdout();
    bench.start();
    testing::internal::GetCapturedStdout();
  }
  // Ends the host and keeps what it prints off the output. Calling it again, or after a test has
  // already reset the host, does no harm, since resetting an empty pointer does nothing; the
  // destructor relies on that.
  void stop() {
    testing::internal::CaptureStdout();
    bench.host.reset();
    testing::internal::GetCapturedStdout();
  }
  std::string error(const std::string& id) const { return qvtest::first_line(bench.info(id).error); }
  // Nonzero while some handler is set for the function. The index is its place in the fixture's
  // layer: the tests use 0 for fx_add, 1 for fx_move and 2 for fx_note.
  std::uint8_t active(std::size_t index) const { return qvtest::fx_hook_layer().active[index].load(); }
};

// Calls a hooked function with the mods' lines kept off the test's output.
template <typename F>
auto quietly(F f) {
  // The function passed in must return a value, so callers of void functions return 0. It must not
  // throw or start a capture of its own: an exception would skip the closing call, and GoogleTest
  // does not nest captures.
  testing::internal::CaptureStdout();
  auto result = f();
  testing::internal::GetCapturedStdout();
  return result;
}

std::int32_t add_quietly(std::int32_t a, std::int32_t b) {
  return quietly([&] { return fx_add(a, b); });
}
}  // namespace

TEST(ModHooks, OffersKindsByAllowanceAndRefusesOtherValues) {
  HookBench hooks;
  // fx_add and fx_slot may be replaced, fx_move and fx_note can only get before and after
  // handlers. Removing a handler takes an explicit nil, so a call with no argument is refused just
  // like a table, a number, a string or two functions.
  hooks.add("a", R"(
    assert(qv.hook.replace.fx_add and qv.hook.replace.fx_slot)
    assert(qv.hook.replace.fx_move == nil and qv.hook.replace.fx_note == nil)
    for _, name in ipairs({'fx_add', 'fx_move', 'fx_note', 'fx_slot'}) do
      assert(qv.hook.before[name] and qv.hook.after[name])
    end
    for _, bad in ipairs({{}, 1, 'f'}) do
      local ok, e = pcall(qv.hook.before.fx_add, bad)
      assert(e == 'a hook takes one function, or nil to remove it')
    end
    local ok, e = pcall(qv.hook.before.fx_add)
    assert(e == 'a hook takes one function, or nil to remove it')
    ok, e = pcall(qv.hook.before.fx_add, print, print)
    assert(e == 'a hook takes one function, or nil to remove it')
  )");
  hooks.start();
  EXPECT_EQ(hooks.error("a"), "");
}

TEST(ModHooks, BeforesChangeArgumentsInLoadOrderAndAftersRunInReverse) {
  HookBench hooks;
  // Mod a loads first. Its before turns 1 into 11 and b's doubles that to 22, so the body gives 22
  // + 2 = 24. The after handler here sees the changed arguments, not the caller's 1.
  hooks.add("a", R"(
    qv.hook.before.fx_add(function(a, b) return a + 10, b end)
    qv.hook.after.fx_add(function(result, a, b)
      assert(result == 24 and a == 22 and b == 2)
      qv.raw.fx_counter = qv.raw.fx_counter * 10 + 1
    end)
  )");
  // Mod b's after runs first and makes the counter 0 * 10 + 2 = 2, then a's makes it 2 * 10 + 1 =
  // 21; the other order would give 12. The handler on fx_note returns its argument unchanged,
  // which is allowed even though fx_note may only be watched.
  hooks.add("b", R"(
    qv.hook.before.fx_add(function(a, b) assert(a == 11) return a * 2, b end)
    qv.hook.after.fx_add(function(result) qv.raw.fx_counter = qv.raw.fx_counter * 10 + 2 end)
    qv.hook.before.fx_note(function(v) return v end)
  )");
  hooks.start();
  EXPECT_EQ(add_quietly(1, 2), 24);
  EXPECT_EQ(qvtest::fx_counter, 21);
  quietly([] {
    qvtest::fx_note(5);
    return 0;
  });
  EXPECT_EQ(hooks.error("a"), "");
  EXPECT_EQ(hooks.error("b"), "");
}

TEST(ModHooks, AFailingHandlerFailsItsModAndTheCallRunsOn) {
  struct Case {
    std::string script;
    std::int32_t result;  // of fx_add(1, 2)
    std::string error;
  };
  // A result of 3 means the game's own body answered with the caller's arguments. This holds when
  // a before returns bad values, when a replacement returns none, too many or the wrong type, and
  // when it passes original a value out of range. An after that fails leaves the finished result
  // alone. The fx_note and fx_move scripts call the function themselves, so their handlers fail
  // while the mod is still loading.
  const Case cases[] = {
      {"qv.hook.before.fx_add(function(a, b) return a end)", 3, "hook before fx_add: fx_add takes 2 arguments, not 1"},
      {"qv.hook.before.fx_add(function(a, b) return 500, b end)", 3,
       "hook before fx_add: 500 is out of range for fx_add(a) (0 to 100)"},
      {"qv.hook.before.fx_note(function(v) return v + 1 end) qv.call.fx_note(1)", 3,
       "hook before fx_note: fx_note may only be watched: its arguments cannot change"},
      {"qv.hook.before.fx_move(function(p, s) return p, 11 end) qv.call.fx_move({x = 1, y = 2, z = 3}, 1)", 3,
       "hook before fx_move: 11 is out of range for fx_move(step) (-10 to 10)"},
      {"qv.hook.before.fx_add(function() error('boom', 0) end)", 3, "hook before fx_add: boom"},
      {"qv.hook.after.fx_add(function() error('late', 0) end)", 3, "hook after fx_add: late"},
      {"qv.hook.replace.fx_add(function(original, a, b) end)", 3,
       "hook replace fx_add: fx_add's replacement returned too few values: 0"},
      {"qv.hook.replace.fx_add(function(original, a, b) return 1, 2 end)", 3,
       "hook replace fx_add: fx_add's replacement returned too many values: 2"},
      {"qv.hook.replace.fx_add(function(original, a, b) return 'x' end)", 3,
       "hook replace fx_add: fx_add(result) needs an integer, not a string"},
      // A replacement failing after `original` leaves the call what `original` gave.
      {"qv.hook.replace.fx_add(function(original, a, b) local r = original(a, 40) error('after', 0) end)", 41,
       "hook replace fx_add: after"},
      {"qv.hook.replace.fx_add(function(original, a, b) return original(400, b) end)", 3,
       "hook replace fx_add: 400 is out of range for fx_add(a) (0 to 100)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.script);
    // A fresh host and mod folder for each case; both end with the round, which also clears the
    // shared hook layer.
    HookBench hooks;
    hooks.add("a", c.script);
    hooks.start();
    EXPECT_EQ(add_quietly(1, 2), c.result);
    // Compares the beginning only, so an expected text may leave out what follows it on the line.
    EXPECT_EQ(hooks.error("a").substr(0, c.error.size()), c.error);
    // Once the only mod with handlers has failed, the function must be marked as unhooked again.
    EXPECT_EQ(hooks.active(0), 0);
    EXPECT_EQ(add_quietly(1, 2), 3);  // the failed mod takes no part any more
  }
}

TEST(ModHooks, ReplacementsChainThroughOriginal) {
  HookBench hooks;
  // The first mod loaded is the outermost. a passes on (1, 102), b gets that and calls the body,
  // which gives 103; b doubles it to 206 and a adds 1 for 207. With the order reversed, b's assert
  // on 102 would fail.
  hooks.add("a", R"(
    qv.hook.replace.fx_add(function(original, a, b) return original(a, b + 100) + 1 end)
    qv.hook.replace.fx_slot(function(original, slot) return nil end)
  )");
  hooks.add("b", "qv.hook.replace.fx_add(function(original, a, b) assert(b == 102) return original(a, b) * 2 end)");
  hooks.start();
  EXPECT_EQ(add_quietly(1, 2), 207);
  // Two replacements, but each calls original once, so the game's body runs a single time.
  EXPECT_EQ(qvtest::fx_add_bodies, 1);
  // The replacement's nil for a slot reaches the C++ caller as -1.
  EXPECT_EQ(quietly([] { return qvtest::fx_slot(2); }), -1);
  EXPECT_EQ(hooks.error("a"), "");
  EXPECT_EQ(hooks.error("b"), "");
}

TEST(ModHooks, AReplacementThatSkipsOriginalKeepsTheGameBodyAndLaterReplacersOut) {
  HookBench hooks;
  // Being outermost, this replacement decides whether anything further in runs. It returns without
  // calling original, so neither b's 5 nor the game's body comes into play.
  hooks.add("a", "qv.hook.replace.fx_add(function(original, a, b) return 77 end)");
  hooks.add("b", "qv.hook.replace.fx_add(function(original, a, b) return 5 end)");
  hooks.start();
  EXPECT_EQ(add_quietly(1, 2), 77);
  EXPECT_EQ(qvtest::fx_add_bodies, 0);
}

TEST(ModHooks, OriginalWorksOnlyInsideItsRunOnTheMainThread) {
  HookBench hooks;
  // The script keeps original in a global so that on_update can try it after the run has ended.
  // Inside the run, the call from a coroutine is refused and the error is caught by resume, so the
  // mod goes on and calls original twice directly.
  hooks.add("a", R"(
    qv.hook.replace.fx_add(function(original, a, b)
      kept = original
      local co = coroutine.create(function() return original(a, b) end)
      local ok, e = coroutine.resume(co)
      assert(not ok and e == "fx_add's original may not be called inside a coroutine", e)
      local first = original(a, 10)
      return original(a, b)
    end)
    function on_update() kept(1, 2) end
  )");
  hooks.start();
  // The result is that of the last call, 1 + 2; the first call's 11 is dropped.
  EXPECT_EQ(add_quietly(1, 2), 3);
  EXPECT_EQ(qvtest::fx_add_bodies, 2);  // `original` called twice runs the chain twice
  EXPECT_EQ(hooks.error("a"), "");
  quietly([&] {
    // Here nothing catches the error, so the late call fails the mod.
    hooks.bench.host->call("a", ModCallback::on_update);
    return 0;
  });
  EXPECT_EQ(hooks.error("a"), "on_update: original may be called only while its replacement runs");
}

TEST(ModHooks, ABeforeMaySetAReplacementForTheSameFiring) {
  HookBench hooks;
  // The befores run ahead of the choice of replacement, so one set by a before already takes part
  // in the call being made.
  hooks.add("a", R"(
    qv.hook.before.fx_add(function(a, b)
      qv.hook.replace.fx_add(function(original, a, b) return 50 end)
    end)
  )");
  hooks.start();
  EXPECT_EQ(add_quietly(1, 2), 50);
}

TEST(ModHooks, HandlersOutsideTheModsOwnRunsShareOneBudgetPerFrame) {
  for (const std::string kind : {"before", "after"}) {
    SCOPED_TRACE(kind);
    HookBench hooks;
    // Small enough that eight calls of an empty handler fit in a frame and twelve do not.
    hooks.bench.config.instruction_budget = 10000;
    hooks.add("a", "qv.hook." + kind + ".fx_add(function(a, b) end)");
    hooks.start();
    for (int i = 0; i < 8; ++i) EXPECT_EQ(add_quietly(1, 2), 3);
    EXPECT_EQ(hooks.error("a"), "");
    // Renews the budget. Without it, the next eight calls would bring the total to sixteen, more
    // than the twelve that fail below.
    hooks.bench.host->frame_passed();
    for (int i = 0; i < 8; ++i) add_quietly(1, 2);
    EXPECT_EQ(hooks.error("a"), "");
    // These four add to the eight since the last frame. Each call alone is cheap, so the error can
    // only come from adding them up.
    for (int i = 0; i < 4; ++i) add_quietly(1, 2);
    EXPECT_EQ(hooks.error("a"), "hook " + kind + " fx_add: over its instruction budget (10000 per call)");
  }
}

TEST(ModHooks, ASlowHandlersTimeCountsAgainstTheFrame) {
  HookBench hooks;
  // A tenth of this is 100 ms. The handler below spins for 150 ms, more than that share but well
  // under the limit itself.
  hooks.bench.config.run_time_limit = std::chrono::milliseconds(1000);
  // Keeps the busy loop from being stopped for its number of instructions, so that time alone is
  // tested.
  hooks.bench.config.instruction_budget = INT64_MAX;
  hooks.add("a", "qv.hook.after.fx_add(function() local t = mod.time() while mod.time() - t < 0.15 do end end)");
  // Copies its count into config.count, which the test can read from outside to see whether and
  // how often on_update ran.
  hooks.add("b", "count = 0 function on_update() count = count + 1 config.count = count end");
  hooks.start();
  hooks.bench.host->frame_passed();
  EXPECT_EQ(add_quietly(1, 2), 3);
  // The handler spent more than a tenth of the limit: the update waits for the next frame.
  quietly([&] { hooks.bench.host->call_each(ModCallback::on_update); return 0; });
  // No value at all: on_update has not run in this frame.
  EXPECT_EQ(hooks.bench.host->config_value("b", "count"), std::nullopt);
  hooks.bench.host->frame_passed();
  quietly([&] { hooks.bench.host->call_each(ModCallback::on_update); return 0; });
  // One run, not two: the update that was put off is not made up for later. Mod a is slow but
  // still without an error.
  EXPECT_EQ(hooks.bench.host->config_value("b", "count"), ModMenuValue(1.0));
  EXPECT_EQ(hooks.error("a"), "");
}

TEST(ModHooks, CallsFromAnotherThreadRunUnhooked) {
  HookBench hooks;
  hooks.add("a", "qv.hook.replace.fx_add(function(original, a, b) return 99 end)");
  hooks.start();
  std::int32_t elsewhere = 0;
  // join comes before the read of elsewhere, so the two threads do not touch it at the same time.
  std::thread([&] { elsewhere = fx_add(1, 2); }).join();
  EXPECT_EQ(elsewhere, 3);
  // The same function is still hooked for the thread that started the host.
  EXPECT_EQ(add_quietly(1, 2), 99);
}

TEST(ModHooks, ActiveBytesFollowSetRemoveHoldAndUnload) {
  HookBench hooks;
  // Gives each step of the test its own trigger: loading sets the handler on fx_add, on_update
  // removes it with nil, and on_between_updates sets one on fx_move.
  hooks.add("a", R"(
    qv.hook.before.fx_add(function() end)
    function on_update() qv.hook.before.fx_add(nil) end
    function on_between_updates() qv.hook.after.fx_move(function() end) end
  )");
  hooks.add("e", "qv.hook.after.fx_note(function() end)", "{\"default_enabled\":true,\"enhancement\":true}");
  hooks.start();
  EXPECT_EQ(hooks.active(0), 1);
  EXPECT_EQ(hooks.active(1), 0);
  EXPECT_EQ(hooks.active(2), 1);
  hooks.bench.host->call("a", ModCallback::on_update);
  EXPECT_EQ(hooks.active(0), 0);
  hooks.bench.host->call("a", ModCallback::on_between_updates);
  EXPECT_EQ(hooks.active(1), 1);
  hooks.bench.host->hold_enhancements();
  // Holding enhancements takes the handlers of mod e out of play without unloading it; the release
  // below brings them back without a reload.
  EXPECT_EQ(hooks.active(2), 0);
  hooks.bench.host->release_enhancements();
  EXPECT_EQ(hooks.active(2), 1);
  quietly([&] {
    hooks.bench.host->disable("a");
    return 0;
  });
  // Disabling a mod drops the handler it set after loading as well.
  EXPECT_EQ(hooks.active(1), 0);
  hooks.stop();
  EXPECT_EQ(hooks.active(2), 0);
  // With the host gone, function and user must both be empty, or the next hooked call would use a
  // pointer to a destroyed host.
  EXPECT_EQ(qvtest::fx_hook_layer().dispatcher->function.load(), nullptr);
  EXPECT_EQ(qvtest::fx_hook_layer().dispatcher->user.load(), nullptr);
}

TEST(ModHooks, AModFailedInAHookIsForgottenByTheGameAtTheNextBetweenUpdates) {
  HookBench hooks;
  hooks.add("a", "qv.hook.before.fx_add(function() error('boom', 0) end)");
  hooks.start();
  add_quietly(1, 2);
  EXPECT_EQ(hooks.error("a"), "hook before fx_add: boom");
  // The error is recorded during the hooked call, but the game is told later: forgetting waits
  // until the host next makes the on_between_updates round, when no hooked call is under way.
  EXPECT_TRUE(hooks.bench.forgotten.empty());
  hooks.bench.host->call_each(ModCallback::on_between_updates);
  EXPECT_EQ(hooks.bench.forgotten, std::vector<std::string>{"a"});
}

TEST(ModHooks, TheHostDestroyedInsideAHookedCallEndsWhenTheFiringDoes) {
  HookBench hooks;
  hooks.add("a", R"(
    qv.hook.before.fx_note(function(v) end)
    qv.hook.after.fx_note(function(v) qv.raw.fx_counter = 5 end)
  )");
  hooks.start();
  // The action runs in the body of fx_note, between the before and the after. Resetting the host
  // there drops the bench's hold on it while the firing is still using it.
  qvtest::fx_note_action = [&] { hooks.bench.host.reset(); };
  quietly([] {
    qvtest::fx_note(1);
    return 0;
  });
  EXPECT_EQ(qvtest::fx_counter, 5);  // the after still ran, on the host kept for the firing
  // By the time fx_note returns the host has ended for good: the mod is forgotten, the dispatcher
  // is empty and the active byte is 0.
  EXPECT_EQ(hooks.bench.forgotten, std::vector<std::string>{"a"});
  EXPECT_EQ(qvtest::fx_hook_layer().dispatcher->function.load(), nullptr);
  EXPECT_EQ(hooks.active(2), 0);
}

TEST(ModHooks, ATrampolineTakesOnlyAnAnswerOfTheFunctionsShape) {
  // No HookBench here: the test fills the dispatcher by hand, so it has to reset the fixture first
  // and clear what it set at the end.
  qvtest::fx_reset();
  const RawHookLayer& layer = qvtest::fx_hook_layer();
  // Static because the dispatcher holds a plain function pointer: the lambda below cannot capture,
  // and the pointer it returns must stay valid after it ends.
  static std::optional<RawCallResult> s_answer;
  static bool s_throws = false;
  // The active byte, the owner thread and the function must all be set for a call to reach the
  // dispatcher.
  layer.active[0].store(1);
  layer.dispatcher->user.store(&s_answer);
  layer.dispatcher->owner.store(std::this_thread::get_id());
  layer.dispatcher->function.store([](void*, RawHookCall&) -> const RawCallResult* {
    if (s_throws) throw std::runtime_error("thrown");
    // A null answer means that nobody answered, and the game's body runs.
    return s_answer ? &*s_answer : nullptr;
  });
  struct Case {
    std::optional<RawCallResult> answer;
    std::int32_t result;
  };
  // Only one value of type int64 with an empty error text replaces the body's 3. No values, two
  // values, a string, the floating-point 9.0 and a value that comes with an error text are all
  // ignored; nothing is converted.
  const Case cases[] = {
      {RawCallResult{"", {std::int64_t{9}}}, 9},
      {RawCallResult{"", {}}, 3},
      {RawCallResult{"", {std::int64_t{9}, std::int64_t{9}}}, 3},
      {RawCallResult{"", {std::string("9")}}, 3},
      {RawCallResult{"", {9.0}}, 3},
      {RawCallResult{"refused", {std::int64_t{9}}}, 3},
      {std::nullopt, 3},
  };
  for (const Case& c : cases) {
    s_answer = c.answer;
    EXPECT_EQ(fx_add(1, 2), c.result);
  }
  // A dispatcher that throws has no answer for the caller: the exception is the caller's.
  s_answer = RawCallResult{"", {std::int64_t{9}}};
  s_throws = true;
  EXPECT_THROW(fx_add(1, 2), std::runtime_error);
  s_throws = false;
  s_answer = std::nullopt;
  layer.dispatcher->owner.store({});
  EXPECT_EQ(fx_add(1, 2), 3);  // a slot owned by no thread here is not called
  // The layer outlives this test, so the slot is emptied again before the next one uses it.
  layer.dispatcher->function.store(nullptr);
  layer.dispatcher->user.store(nullptr);
  layer.active[0].store(0);
}

// The game's fatal stop under a mod's call (a GameHalt) fails that mod, however it guards the call,
// and leaves the host for the host loop; under a hooked call it leaves the call too, the body run once.
TEST(ModHooks, AGameHaltUnderModCodeFailsTheModAndLeavesForTheHostLoop) {
  HookBench hooks;
  // The counter would become 5 if pcall caught the halt like an ordinary Lua error and let the
  // script go on.
  hooks.add("guarded", "function on_between_updates() pcall(qv.call.fx_note, 1) qv.raw.fx_counter = 5 end");
  hooks.add("watcher", "qv.hook.after.fx_note(function() end)");
  hooks.start();
  int bodies = 0;
  // Stands in for a game body that hits a fatal stop, counting how often it was entered.
  qvtest::fx_note_action = [&] {
    ++bodies;
    throw GameHalt{"Broken data"};
  };
  EXPECT_FALSE(hooks.bench.host->fatal_may_come_from_mods());
  // Captured by hand rather than with quietly, because the calls below throw and EXPECT_THROW has
  // to catch that before the capture is closed.
  testing::internal::CaptureStdout();
  EXPECT_THROW(hooks.bench.host->call_each(ModCallback::on_between_updates), GameHalt);
  EXPECT_EQ(bodies, 1);
  // Called by the game, not by a mod: the halt passes through the hooked call to the caller, and
  // the body is not tried a second time.
  EXPECT_THROW(qvtest::fx_note(2), GameHalt);
  testing::internal::GetCapturedStdout();
  // The action refers to the local bodies, so it is removed before that goes out of scope.
  qvtest::fx_note_action = nullptr;
  EXPECT_EQ(bodies, 2);
  EXPECT_EQ(qvtest::fx_counter, 0);
  EXPECT_EQ(hooks.error("guarded"), "on_between_updates: the game could not go on: Broken data");
  // The watcher had a handler on the function that halted, but the halt came from the body, so the
  // watcher is not blamed.
  EXPECT_EQ(hooks.error("watcher"), "");
}

// Replacements that ran since the last fatal stop make the next one the mods' to answer for: their
// mods are stopped with the game's text and the hooks, and the count starts afresh.
TEST(ModHooks, AFatalStopAfterReplacementsRanStopsTheirModsWithTheReason) {
  HookBench hooks;
  // Replaces without calling original, unlike slotter, which passes its call on unchanged. Both
  // count as replacements once they have run.
  hooks.add("skipper", "qv.hook.replace.fx_add(function(original, a, b) return 7 end)");
  hooks.add("slotter", "qv.hook.replace.fx_slot(function(original, slot) return original(slot) end)");
  hooks.add("bystander", "qv.hook.after.fx_add(function() end)");
  hooks.start();
  ModHost& host = *hooks.bench.host;
  EXPECT_FALSE(host.fatal_may_come_from_mods());
  EXPECT_EQ(add_quietly(1, 2), 7);
  EXPECT_TRUE(host.fatal_may_come_from_mods());
  const std::vector<std::string> stopped = quietly([&] { return host.stop_for_fatal("Unregistered model asset"); });
  // Only fx_add has been called so far, so slotter's replacement has not run and it stays.
  // bystander did run, but an after handler is not held to account.
  EXPECT_EQ(stopped, std::vector<std::string>{"skipper"});
  EXPECT_EQ(hooks.error("skipper"), "the game could not go on after its replacement of fx_add ran: Unregistered model asset");
  EXPECT_EQ(hooks.error("slotter"), "");
  EXPECT_EQ(hooks.error("bystander"), "");
  EXPECT_FALSE(host.fatal_may_come_from_mods());
  // skipper's replacement is gone, so the game's own body answers again.
  EXPECT_EQ(add_quietly(1, 2), 3);
  EXPECT_EQ(quietly([] { return qvtest::fx_slot(2); }), 2);
  // Names slotter alone, since its replacement ran in the line above. skipper is not reported
  // again because the first stop cleared the record.
  EXPECT_EQ(quietly([&] { return host.stop_for_fatal("Truncated TMD"); }), std::vector<std::string>{"slotter"});
}
