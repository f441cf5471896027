// tests/generated/hook_firing_test.cpp: the trampolines firing into a dispatcher: which calls fire, the
// values a dispatcher sees, the answers that decide results, and the bindings of the current record.
#include <cmath>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "generated/game_functions.h"
#include "generated/hook_trampoline.h"

using namespace quenlor;

namespace {
// One recorded firing. It owns copies of the hook's name and argument values, so a test can
// inspect them after the call and its argument storage are gone.
struct Seen {
  std::uint64_t index;
  std::string name;
  std::vector<RawValue> arguments;
};

// Records every firing; answers by `answer` when set, else runs the game with the call's arguments.
struct Recorder {
  // In order of entry: a firing is added before it is answered, so firings nested inside its body
  // follow it.
  std::vector<Seen> seen;
  // Left empty, the call passes through to the game. That differs from a function returning
  // nullopt, which gives the trampoline no answer at all.
  std::function<std::optional<RawCallResult>(RawHookCall&)> answer;

  // The dispatcher installed by SetUp, with `user` pointing at the fixture's recorder. A null
  // return means no answer; otherwise the pointer refers to storage owned by `call`, so it stays
  // valid after this function returns.
  static const RawCallResult* fire(void* user, RawHookCall& call) {
    Recorder& self = *static_cast<Recorder*>(user);
    // Recording comes before answering, so the entry exists even when the answer throws, and it
    // keeps the arguments the call arrived with, whatever a handler then passes to call_game.
    self.seen.push_back({call.index, std::string(call.hook->function.name), {call.arguments.begin(), call.arguments.end()}});
    std::optional<RawCallResult> answer = self.answer ? self.answer(call) : call.call_game(call.arguments);
    if (!answer) return nullptr;
    // The local optional dies at return, so the result moves into the call before its address is
    // handed out.
    call.answer = std::make_unique<RawCallResult>(std::move(*answer));
    return call.answer.get();
  }
  std::vector<std::uint64_t> indexes() const {
    std::vector<std::uint64_t> out;
    for (const Seen& s : seen) out.push_back(s.index);
    return out;
  }
};

// Builds a successful answer: the empty first member means no error, where a non-empty one makes
// the trampoline fall back to the body.
std::optional<RawCallResult> served(std::vector<RawValue> values) { return RawCallResult{{}, std::move(values)}; }

// Puts the flags, the dispatcher and the current-record pointers into a known state around each
// test. The hooks read these globals, so anything left over would change which calls fire and with
// which subject.
class HookFiring : public ::testing::Test {
 protected:
  void SetUp() override {
    clear_flags();
    actor_state.actors[0] = {};
    actor_state.current_actor = nullptr;
    effect_state.current_record = nullptr;
    effect_state.current_magic = nullptr;
    // With every slot free, the pool search yields records[0], which several tests use as the sign
    // that the body ran.
    for (QvEffectRecord& record : effect_state.records) record.type = QV_EFFECT_SLOT_FREE;
    // The user pointer is stored before the function, so on this thread an installed dispatcher
    // has its recorder already. TearDown takes them away in the opposite order.
    qv_hook_dispatch.user.store(&recorder, std::memory_order_relaxed);
    qv_hook_dispatch.function.store(&Recorder::fire, std::memory_order_relaxed);
  }
  void TearDown() override {
    // The recorder is a member of the fixture and dies with it, so the dispatcher must not stay
    // installed past this point.
    qv_hook_dispatch.function.store(nullptr, std::memory_order_relaxed);
    qv_hook_dispatch.user.store(nullptr, std::memory_order_relaxed);
    clear_flags();
  }
  static void clear_flags() {
    for (auto& flag : qv_hook_active) flag.store(0, std::memory_order_relaxed);
  }
  // Routes one function through the dispatcher. The name must be in the hook list: the lookup
  // gives -1 for an unknown name, which is no valid index here.
  static void hook(std::string_view name) { qv_hook_active[qv_hook_index(name)].store(1, std::memory_order_relaxed); }
  Recorder recorder;
};

// Widens to 64-bit integer values. RawValue equality also compares the kind held, so ints({1})
// equals neither {true} nor {1.0}.
std::vector<RawValue> ints(std::initializer_list<std::int64_t> list) { return {list.begin(), list.end()}; }

// Expands the definition list twice, first into trampoline addresses and then into checks on the
// subject hooks. A listed hook without a trampoline fails to compile, and a list of the wrong
// length fails the static_assert.
TEST_F(HookFiring, EveryHookHasItsTrampolineAndItsEntryUnderItsIndex) {
  const void* trampolines[] = {
#define QV_HOOK(name, ...) reinterpret_cast<const void*>(&name),
#define QV_SUBJECT_HOOK(name, ...) reinterpret_cast<const void*>(&name),
#define QV_CALL(...)
#include "generated/game_functions.def"
#undef QV_HOOK
#undef QV_SUBJECT_HOOK
#undef QV_CALL
  };
  static_assert(std::size(trampolines) == QV_HOOK_COUNT);
  const RawHookLayer& layer = qv_hook_layer();
  ASSERT_EQ(layer.hooks.size(), static_cast<std::size_t>(QV_HOOK_COUNT));
  int subjects = 0;
  for (int i = 0; i < QV_HOOK_COUNT; ++i) {
    EXPECT_EQ(layer.hooks[i].function.name, qv_hook_names[i]);
    // The first name has no predecessor. The strict comparison rules out duplicates as well as
    // disorder.
    if (i > 0) {
      EXPECT_LT(qv_hook_names[i - 1], qv_hook_names[i]);
    }
  }
// In this second pass plain hooks and calls expand to nothing, while each subject hook becomes
// statements in this function: it is counted, must have a non-void bound type and must name its
// first parameter "subject".
#define QV_HOOK(...)
#define QV_CALL(...)
#define QV_SUBJECT_HOOK(hook_name, ...)                                                            \
  ++subjects;                                                                                       \
  static_assert(!std::is_void_v<QvHookSubject<qv_hook_index(#hook_name)>::Bound>);                  \
  EXPECT_EQ(layer.hooks[qv_hook_index(#hook_name)].function.params[0].name, "subject") << #hook_name;
#include "generated/game_functions.def"
#undef QV_HOOK
#undef QV_SUBJECT_HOOK
#undef QV_CALL
  EXPECT_EQ(subjects, 18);
  // actor_bind_current is an ordinary hook without a subject; it is the setter that fires when an
  // actor subject is bound.
  static_assert(std::is_void_v<QvHookSubject<qv_hook_index("actor_bind_current")>::Bound>);
  // One of these names is a prefix of the other, so the lookup has to match whole names to tell
  // 165 from 166.
  static_assert(qv_hook_index("menu_draw_window") == 165 && qv_hook_index("menu_draw_window_backdrop") == 166);
  static_assert(qv_hook_index("audio_stop_sequence_master_fade") == 46);
}

TEST_F(HookFiring, FiresOnlyWithItsFlagAndADispatcherPresent) {
  EXPECT_EQ(fixed6_ratio_step(640, 2), qv_game_fixed6_ratio_step(640, 2));
  EXPECT_TRUE(recorder.seen.empty());  // flag clear, dispatcher set

  hook("fixed6_ratio_step");
  // The dispatcher is still installed here but this function's own flag is clear, so the empty
  // record checked below covers this call too.
  effect_pool_find_free();
  qv_hook_dispatch.function.store(nullptr, std::memory_order_relaxed);
  EXPECT_EQ(fixed6_ratio_step(640, 2), qv_game_fixed6_ratio_step(640, 2));  // flag set, no dispatcher
  EXPECT_TRUE(recorder.seen.empty());

  qv_hook_dispatch.function.store(&Recorder::fire, std::memory_order_relaxed);
  EXPECT_EQ(fixed6_ratio_step(640, 2), qv_game_fixed6_ratio_step(640, 2));
  ASSERT_EQ(recorder.seen.size(), 1u);  // the one flag routes only its own hook
  EXPECT_EQ(recorder.seen[0].index, 96u);
  EXPECT_EQ(recorder.seen[0].name, "fixed6_ratio_step");
  EXPECT_EQ(recorder.seen[0].arguments, ints({640, 2}));
}

// The values each kind of parameter gives; void hooks are answered served so their bodies do not run.
TEST_F(HookFiring, GivesTheFlatValuesOfEachParameterKind) {
  // Distinct values, some negative, make a swapped, dropped or wrongly signed component show up in
  // the flattened list.
  const VECTOR position{1, -2, 3, 77};
  const SVECTOR direction{-4, 5, -6, 7}, rotation{8, 9, 10, -11};
  QvWeaponRecord weapon{};
  // The record flattens in field order, with arrays spread out: charge_rate lands at position 1,
  // and attack_components starts at position 2, so element 4 lands at position 6. The record fills
  // 27 values and the separate argument 12 comes last.
  weapon.charge_rate = 200;
  weapon.attack_components[4] = 65535;
  weapon.unknown_14[7] = 9;
  weapon.render_rotation.pad = -3;
  QvOtherPlayer other{};
  // Too large for a signed 32-bit integer, so it arrives as positive 4000000000 only if the field
  // is read as unsigned.
  other.id = 4000000000u;
  other.camera_position = {10, 20, 30, 40};
  other.foot_height = -50;
  struct Case {
    const char* name;
    std::function<void()> call;
    std::vector<RawValue> expected;
    // Must fit the function's result, one value here for the functions that return something and
    // none for void ones, since an answer of the wrong shape would run the body.
    std::vector<RawValue> answer;
  };
  // A pool pointer is given as its slot number, so &records[47] becomes 47 and a null record
  // becomes -1. Floats widen to double, which is why 0.1f is expected as 0.10000000149011612.
  const Case cases[] = {
      {"effect_pool_find_free", [] { effect_pool_find_free(); }, {}, ints({-1})},
      {"effect_spawn_homing_projectile",
       [&] { effect_spawn_homing_projectile(3, QvEffectType{0x81}, position, direction, 2, rotation, 1, 5); },
       ints({3, 129, 1, -2, 3, 77, -4, 5, -6, 7, 2, 8, 9, 10, -11, 1, 5}), ints({-1})},
      {"render_weapon_model", [&] { render_weapon_model(weapon, 12); },
       ints({0, 200, 0, 0, 0, 0, 65535, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 9, 0, 0, 0, 0, 0, 0, 0, -3, 12}), {}},
      {"player_other_distance_to_point", [&] { player_other_distance_to_point(other, 1, 2, 3, 4, -5); },
       ints({4000000000, 10, 20, 30, 40, -50, 1, 2, 3, 4, -5}), ints({0})},
      {"effect_spawn_ground_branch", [] { effect_spawn_ground_branch(1, nullptr, -5, 65535); },
       ints({1, -1, -5, 65535}), {}},
      {"effect_spawn_ground_branch", [] { effect_spawn_ground_branch(1, &effect_state.records[47], 0, 0); },
       ints({1, 47, 0, 0}), {}},
      {"map_event_set_current", [] { map_event_set_current(&map_runtime_state.events[7]); }, ints({7}), {}},
      {"render_actor", [] { render_actor(&actor_state.actors[127]); }, ints({127}), {}},
      {"render_publish_light", [] { render_publish_light(1, 2, 3, 0.1f, NAN, 0, 0, 0); },
       {std::int64_t{1}, std::int64_t{2}, std::int64_t{3}, 0.10000000149011612, NAN, 0.0, 0.0, 0.0}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    clear_flags();
    hook(c.name);
    recorder.seen.clear();
    recorder.answer = [&](RawHookCall&) { return served(c.answer); };
    c.call();
    ASSERT_EQ(recorder.seen.size(), 1u);
    EXPECT_EQ(recorder.seen[0].index, static_cast<std::uint64_t>(qv_hook_index(c.name)));
    const std::vector<RawValue>& got = recorder.seen[0].arguments;
    // Stops the test on a length mismatch, which keeps the indexing into `expected` below within
    // bounds.
    ASSERT_EQ(got.size(), c.expected.size());
    for (std::size_t i = 0; i < got.size(); ++i) {
      // NaN compares unequal to itself, so the plain comparison would fail on a correct value.
      // Alternative 2 of RawValue is the double.
      if (got[i].index() == 2 && std::isnan(std::get<double>(got[i]))) {
        EXPECT_TRUE(std::isnan(std::get<double>(c.expected[i]))) << i;
      } else {
        EXPECT_EQ(got[i], c.expected[i]) << i;
      }
    }
  }
}

// A call can fire only if its pointers can be turned into values. A pool pointer becomes a slot
// number, with null allowed as -1, and a pointer into the middle of a slot is still accepted. A
// struct pointer is given as the values it points at, so null leaves nothing to read.
TEST_F(HookFiring, APoolPointerOutsideItsPoolOrANullStructPointerRunsTheBodyUnhooked) {
  using raw_detail::may_fire;
  QvActor* const actors = actor_state.actors;
  EXPECT_TRUE(may_fire<QvActor*>(nullptr));
  EXPECT_TRUE(may_fire<QvActor*>(actors));
  EXPECT_TRUE(may_fire<QvActor*>(actors + 127));
  EXPECT_TRUE(may_fire<QvActor*>(reinterpret_cast<QvActor*>(reinterpret_cast<char*>(actors + 3) + 5)));
  EXPECT_FALSE(may_fire<QvActor*>(actors + 128));
  EXPECT_FALSE(may_fire<QvActor*>(actors - 1));
  EXPECT_FALSE(may_fire<VECTOR*>(nullptr));
  EXPECT_TRUE(may_fire<const VECTOR*>(&actor_state.player_position));

  hook("actor_animation_crossed_phase");
  // This actor lives on the stack and has no slot number. The flag is set, yet the body runs
  // directly and nothing is recorded; the same contents placed in slot 0 then fire with {0, 7}.
  QvActor copy{};
  copy.animation_phase = 10;
  copy.animation_step = 5;
  EXPECT_TRUE(actor_animation_crossed_phase(&copy, 7));
  EXPECT_TRUE(recorder.seen.empty());
  actor_state.actors[0] = copy;
  EXPECT_TRUE(actor_animation_crossed_phase(&actor_state.actors[0], 7));
  ASSERT_EQ(recorder.seen.size(), 1u);
  EXPECT_EQ(recorder.seen[0].arguments, ints({0, 7}));
}

// None, an error or an answer not of the function's shape run the body; a served answer decides.
TEST_F(HookFiring, AnswersDecideResultsOnlyWhenServedAndWhole) {
  // With these values the body answers true, so a served false can be told apart from a fallback
  // to the body.
  actor_state.actors[0].animation_phase = 10;
  actor_state.actors[0].animation_step = 5;
  player_state.camera_position = {100, 200, 300, 0};
  const auto none = [](RawHookCall&) -> std::optional<RawCallResult> { return std::nullopt; };
  // Carries four values, exactly the shape actor_player_eyes needs, so in that case it is the
  // error text alone that rejects the answer.
  const auto error = [](RawHookCall&) -> std::optional<RawCallResult> { return RawCallResult{"no", ints({1, 2, 3, 4})}; };
  const auto answer = [](std::vector<RawValue> values) {
    return [values](RawHookCall&) { return served(values); };
  };
  struct Case {
    const char* hook;
    std::function<std::optional<RawCallResult>(RawHookCall&)> answer;
    std::function<void()> check;
  };
  // Calls the game's function directly, past the trampoline, so the expected value comes without a
  // firing.
  const int body = qv_game_fixed6_ratio_step(640, 2);
  const auto ratio = [&](int expected) { return [=] { EXPECT_EQ(fixed6_ratio_step(640, 2), expected); }; };
  const auto crossed = [](bool expected) {
    return [=] { EXPECT_EQ(actor_animation_crossed_phase(&actor_state.actors[0], 7), expected); };
  };
  const auto eyes = [](VECTOR expected) {
    return [=] {
      const VECTOR got = actor_player_eyes(0);
      EXPECT_EQ(std::vector<int>({got.vx, got.vy, got.vz, got.pad}),
                std::vector<int>({expected.vx, expected.vy, expected.vz, expected.pad}));
    };
  };
  const auto free_record = [](QvEffectRecord* expected) { return [=] { EXPECT_EQ(effect_pool_find_free(), expected); }; };
  // Kind matters as much as count: a bool is refused for an int result, and an int for a bool
  // result. A served slot number outside the pool, such as 48, still decides the result and gives
  // null, whereas the body would give records[0]. The byte-sized map attribute keeps the low 8
  // bits: 300 - 256 = 44.
  const Case cases[] = {
      {"fixed6_ratio_step", none, ratio(body)},
      {"fixed6_ratio_step", error, ratio(body)},
      {"fixed6_ratio_step", answer({}), ratio(body)},
      {"fixed6_ratio_step", answer({true}), ratio(body)},
      {"fixed6_ratio_step", answer(ints({5, 6})), ratio(body)},
      {"fixed6_ratio_step", answer(ints({-77})), ratio(-77)},
      {"actor_animation_crossed_phase", none, crossed(true)},
      {"actor_animation_crossed_phase", answer(ints({0})), crossed(true)},
      {"actor_animation_crossed_phase", answer({false}), crossed(false)},
      {"actor_player_eyes", error, eyes({100, 200, 300, 0})},
      {"actor_player_eyes", answer(ints({1, 2, 3})), eyes({100, 200, 300, 0})},
      {"actor_player_eyes", answer(ints({1, 2, 3, 4})), eyes({1, 2, 3, 4})},
      {"effect_pool_find_free", none, free_record(&effect_state.records[0])},
      {"effect_pool_find_free", answer(ints({-1})), free_record(nullptr)},
      {"effect_pool_find_free", answer(ints({47})), free_record(&effect_state.records[47])},
      {"effect_pool_find_free", answer(ints({48})), free_record(nullptr)},
      {"effect_pool_find_free", answer({1.0}), free_record(&effect_state.records[0])},
      {"player_current_map_attribute", answer(ints({300})), [] { EXPECT_EQ(player_current_map_attribute(), 44); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.hook);
    clear_flags();
    hook(c.hook);
    recorder.seen.clear();
    recorder.answer = c.answer;
    c.check();
    // The hook fires once even where the answer is refused; falling back to the body does not fire
    // it again.
    EXPECT_EQ(recorder.seen.size(), 1u);
  }
}

// The in-out vector: served answers write it back, other answers leave the body's own.
TEST_F(HookFiring, AServedAnswerWritesTheInOutVectorBack) {
  hook("effect_map_collision");
  effect_state.current_record = &effect_state.records[2];
  VECTOR position{-1, 0, 0, 0};  // off the map: the body answers a hit without writing
  // The body's own result, taken without firing, is the reference for the two fallback checks
  // below.
  const QvCollisionResult hit = qv_game_effect_map_collision(&position, 5);
  // Six values: 9 and 7 form the collision result, and 1 to 4 are written back into the vector.
  recorder.answer = [](RawHookCall&) { return served(ints({9, 7, 1, 2, 3, 4})); };
  EXPECT_EQ(effect_map_collision(&position, 5), collision_result(QvCollisionKind::CellFlags, 7));
  EXPECT_EQ(std::vector<int>({position.vx, position.vy, position.vz, position.pad}), std::vector<int>({1, 2, 3, 4}));
  ASSERT_EQ(recorder.seen.size(), 1u);
  EXPECT_EQ(recorder.seen[0].arguments, ints({2, -1, 0, 0, 0, 5}));

  position = {-1, 0, 0, 0};
  // Five of the six values are present, but nothing is applied in part: both the result and the
  // vector stay the body's.
  recorder.answer = [](RawHookCall&) { return served(ints({9, 7, 1, 2, 3})); };  // one leaf short
  EXPECT_EQ(effect_map_collision(&position, 5), hit);
  EXPECT_EQ(position.vx, -1);

  recorder.answer = nullptr;  // passing through: the body's values come back
  EXPECT_EQ(effect_map_collision(&position, 5), hit);
  EXPECT_EQ(position.vx, -1);
  EXPECT_EQ(effect_state.current_record, &effect_state.records[2]);
}

TEST_F(HookFiring, ASubjectHookBindsItsRecordAroundEachBodyRun) {
  // The setter is hooked as well, so binding and restoring the actor show up as firings of their
  // own.
  hook("actor_targets_this_player");
  hook("actor_bind_current");
  actor_state.current_actor = &actor_state.actors[3];
  EXPECT_EQ(actor_targets_this_player(), qv_game_actor_targets_this_player());
  // Hook 24 once, and the binding around its body fires hook 7 with the subject and then again.
  EXPECT_EQ(recorder.indexes(), (std::vector<std::uint64_t>{24, 7, 7}));
  EXPECT_EQ(recorder.seen[0].arguments, ints({3}));
  EXPECT_EQ(recorder.seen[1].arguments, ints({3}));
  EXPECT_EQ(actor_state.current_actor, &actor_state.actors[3]);

  // A handler that moves the subject runs the body with that actor current, then restores.
  actor_state.actors[5].slot_state = QV_ACTOR_SLOT_PERSISTENT;
  recorder.seen.clear();
  recorder.answer = [](RawHookCall& call) -> std::optional<RawCallResult> {
    // Replaces the subject 3 with 5. The expected order is hook 24 with 3, the setter with 5, the
    // body, then the setter with 3 again.
    if (call.index == 24) return call.call_game(ints({5}));
    return call.call_game(call.arguments);
  };
  actor_targets_this_player();
  EXPECT_EQ(recorder.indexes(), (std::vector<std::uint64_t>{24, 7, 7}));
  EXPECT_EQ(recorder.seen[1].arguments, ints({5}));
  EXPECT_EQ(recorder.seen[2].arguments, ints({3}));
  EXPECT_EQ(actor_state.current_actor, &actor_state.actors[3]);

  // No current actor: the call fires with subject -1.
  recorder.seen.clear();
  recorder.answer = [](RawHookCall& call) -> std::optional<RawCallResult> {
    // Serving hook 24 skips its body, and with it the binding, so no firing of the setter follows.
    return call.index == 24 ? served({true}) : call.call_game(call.arguments);
  };
  actor_state.current_actor = nullptr;
  EXPECT_TRUE(actor_targets_this_player());
  EXPECT_EQ(recorder.indexes(), (std::vector<std::uint64_t>{24}));
  EXPECT_EQ(recorder.seen[0].arguments, ints({-1}));
}

TEST_F(HookFiring, AnEffectSubjectHookBindsThroughItsSetterAndRestoresWithoutCalls) {
  hook("effect_map_collision");
  hook("effect_pool_set_current");
  effect_state.current_record = &effect_state.records[4];
  VECTOR position{-1, 0, 0, 0};
  effect_map_collision(&position, 1);
  // One setter firing (67) for the binding, where the actor case has two: the previous record is
  // put back without going through the hooked setter.
  EXPECT_EQ(recorder.indexes(), (std::vector<std::uint64_t>{64, 67}));
  EXPECT_EQ(effect_state.current_record, &effect_state.records[4]);

  // No current effect: the call fires with subject -1 and binds nothing.
  recorder.seen.clear();
  effect_state.current_record = nullptr;
  effect_map_collision(&position, 1);
  // The recorder passes this call through, so the body does run; the absent 67 shows that subject
  // -1 binds nothing.
  EXPECT_EQ(recorder.indexes(), (std::vector<std::uint64_t>{64}));
  EXPECT_EQ(recorder.seen[0].arguments[0], RawValue{std::int64_t{-1}});
  EXPECT_EQ(effect_state.current_record, nullptr);
}

TEST_F(HookFiring, ADispatcherMayRunTheBodyTwiceAndTheFlagIsReadOnce) {
  hook("effect_pool_find_free");
  // Counts handler runs, not body runs. call_game reaches the body without firing the hook again,
  // so two body runs still leave one handler run and one record.
  int runs = 0;
  recorder.answer = [&](RawHookCall& call) {
    ++runs;
    call.call_game(call.arguments);
    clear_flags();  // a handler unhooking inside the call changes nothing of this call
    return call.call_game(call.arguments);
  };
  EXPECT_EQ(effect_pool_find_free(), &effect_state.records[0]);
  EXPECT_EQ(runs, 1);
  EXPECT_EQ(recorder.seen.size(), 1u);
}
}  // namespace

// What a dispatcher throws reaches the caller and the body is not run again: once when the dispatcher
// ran it before the throw, not at all when it threw first.
TEST_F(HookFiring, AThrowingDispatcherLeavesTheBodyUnrunAndTheCallerGetsTheException) {
  hook("player_adjust_hp");
  player_state.vitals.maximum_hp = 100;
  for (const bool ran_first : {true, false}) {
    SCOPED_TRACE(ran_first);
    // Reset for each pass, so the final value tells how often the body ran: 10 for not at all, 11
    // for once, while 12 would mean it ran again after the throw.
    player_state.vitals.current_hp = 10;
    recorder.seen.clear();
    recorder.answer = [&](RawHookCall& call) -> std::optional<RawCallResult> {
      if (ran_first) call.call_game(call.arguments);
      throw std::runtime_error("dispatcher fault");
    };
    EXPECT_THROW(player_adjust_hp(1), std::runtime_error);
    EXPECT_EQ(player_state.vitals.current_hp, ran_first ? 11 : 10);
    EXPECT_EQ(recorder.seen.size(), 1u);
  }
}
