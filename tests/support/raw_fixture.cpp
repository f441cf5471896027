// tests/support/raw_fixture.cpp: a small raw layer of fixture records and functions for the raw layer tests.
#include "tests/support/raw_fixture.h"

#include "libquenlor/src/raw/raw_leaves.h"

namespace qvtest {
using namespace quenlor;

// Describes a few plain globals and small functions to the raw, call and hook layers, so tests can
// drive all three without a game. Row tables at namespace scope hold types, fields, parameters and
// invokers, and the fx_*_layer functions wrap them on first use. A hookable function packs its
// arguments as RawValues and calls fire; a served answer is unpacked into its result, otherwise it
// runs its body directly. The globals and counters are shared by everything here, so a test calls
// fx_reset or use_fx_layers before relying on their values.
FxPlayer fx_player;
FxLocked fx_locked;
std::int32_t fx_counter;
std::int64_t fx_began, fx_ended, fx_frames_run, fx_add_bodies;
std::function<void()> fx_note_action;

namespace {
std::uint8_t s_deep_byte;
std::int32_t s_noted;

// A lambda without captures converts to a plain function pointer, which lets the field tables hold
// it. The pointer passed in must address a Struct, since the cast is unchecked.
#define FX_FIELD(Struct, member)                                                                          \
  [](void* structure) -> void* { return &static_cast<Struct*>(structure)->member; }

const RawType t_i16 = raw_integer_type<std::int16_t>();
const RawType t_i32 = raw_integer_type<std::int32_t>();
const RawType t_u8 = raw_integer_type<std::uint8_t>();
const RawType t_number = raw_number_type();
const RawType t_boolean = raw_boolean_type();
// The 7 is the size of FxPlayer's name array, closing zero included, and has to change with it.
const RawType t_name = raw_string_type<7>();
const RawEnumerator e_flags[] = {{"FX_FLAG_A", 1}, {"FX_FLAG_B", 4}};
const RawType t_flags = raw_enumeration_type<std::uint8_t>(RawKind::flags, "FxFlags", e_flags);
// The values have a gap: 2 and 3 have no enumerator, so a number between the named ones can be
// tried.
const RawEnumerator e_mode[] = {{"FX_MODE_IDLE", 0}, {"FX_MODE_WALK", 1}, {"FX_MODE_RUN", 4}};
const RawType t_mode = raw_enumeration_type<std::uint8_t>(RawKind::enumeration, "FxMode", e_mode);

// hp carries a range of 0 to 999, while hp_max has no range and carries a text in its place.
const RawField f_vitals[] = {
    {"hp", &t_i16, FX_FIELD(FxVitals, hp), {{0, 999}, true, {}, {}}},
    {"hp_max", &t_i16, FX_FIELD(FxVitals, hp_max), {{}, false, "the game sets it from the level", {}}},
    {"level", &t_u8, FX_FIELD(FxVitals, level), {}},
};
const RawType t_vitals = raw_struct_type("FxVitals", f_vitals);
const RawField f_vec[] = {
    {"x", &t_i32, FX_FIELD(FxVec, x), {}},
    {"y", &t_i32, FX_FIELD(FxVec, y), {}},
    {"z", &t_i32, FX_FIELD(FxVec, z), {}},
};
const RawType t_vec = raw_struct_type("FxVec", f_vec);
// The lengths here and in t_pair repeat FxPlayer's list[4] and pair[2]; a larger number would
// describe elements outside the member.
const RawType t_list = raw_array_type<std::int32_t>(&t_i32, 4);
const RawType t_pair = raw_array_type<FxVec>(&t_vec, 2);
const RawField f_player[] = {
    {"vitals", &t_vitals, FX_FIELD(FxPlayer, vitals), {}},
    {"pos", &t_vec, FX_FIELD(FxPlayer, pos), {}},
    {"list", &t_list, FX_FIELD(FxPlayer, list), {}},
    {"name", &t_name, FX_FIELD(FxPlayer, name), {}},
    {"speed", &t_number, FX_FIELD(FxPlayer, speed), {}},
    {"alive", &t_boolean, FX_FIELD(FxPlayer, alive), {}},
    {"flags", &t_flags, FX_FIELD(FxPlayer, flags), {}},
    {"mode", &t_mode, FX_FIELD(FxPlayer, mode), {}},
    {"pair", &t_pair, FX_FIELD(FxPlayer, pair), {}},
};
const RawType t_player = raw_struct_type("FxPlayer", f_player);
const RawField f_locked[] = {
    {"a", &t_i32, FX_FIELD(FxLocked, a), {}},
    {"inner", &t_vec, FX_FIELD(FxLocked, inner), {{}, false, "kept by the game", {}}},
};
const RawType t_locked = raw_struct_type("FxLocked", f_locked);

// 17 arrays of one element around one byte: a path one step deeper than a proxy can hold.
const RawType* deep_types() {
  // Each type points at the one before it, so the array is static to keep those addresses valid
  // after the return.
  static RawType types[18];
  types[0] = t_u8;
  for (int i = 1; i < 18; ++i) {
    types[i] = raw_array_type<std::uint8_t>(&types[i - 1], 1);
    // A one-element array starts where its element starts, so the same address is passed down
    // through all 17 levels to the byte.
    types[i].element_at = [](void* array, std::uint64_t) -> void* { return array; };
  }
  return &types[17];
}

const RawGlobal* globals() {
  static const RawGlobal list[] = {
      {"fx_player", &t_player, [] { return static_cast<void*>(&fx_player); }, {}},
      {"fx_locked", &t_locked, [] { return static_cast<void*>(&fx_locked); }, {}},
      {"fx_counter", &t_i32, [] { return static_cast<void*>(&fx_counter); }, {{0, 1000}, true, {}, {}}},
      {"fx_deep", deep_types(), [] { return static_cast<void*>(&s_deep_byte); }, {}},
  };
  return list;
}

std::int32_t add_body(std::int32_t a, std::int32_t b) {
  // Counts runs of the body itself, so a test can tell a call whose body ran from one that was
  // answered without it.
  ++fx_add_bodies;
  return a + b;
}

std::string_view slot_check(std::int64_t slot) { return slot == 3 ? "that actor's slot is free" : ""; }
std::string_view pair_check(std::span<const RawValue> values) {
  // Reads two values unchecked, so it fits only a function with two single-value parameters, as
  // p_pair lists. Arguments 5 and 5 give the message, 5 and 6 do not.
  return values[0] == values[1] ? "the two must differ" : "";
}

// fx_add's invoker: through its trampoline for the call layer, its body for the hook layer.
template <std::int32_t (*Add)(std::int32_t, std::int32_t)>
void invoke_add(RawCallSite& site) {
  std::int32_t a = 0, b = 0;
  site.take(0, &a);
  site.take(1, &b);
  // With fx_add this passes through fire and a hook may answer; with add_body it does not, so the
  // hook table's invoker cannot set off its own hook again.
  const std::int32_t result = Add(a, b);
  site.give(t_i32, &result);
}
// Writes the argument straight into the global. The 0 to 1000 range stands in p_set_counter and is
// not tested here.
void invoke_set_counter(RawCallSite& site) { site.take(0, &fx_counter); }
void invoke_run_frames(RawCallSite&) { ++fx_frames_run; }
void invoke_move(RawCallSite& site) {
  FxVec pos{};
  std::int32_t step = 0;
  site.take(0, &pos);
  site.take(1, &step);
  fx_move(pos, step);
  site.give_param(0, &pos);
  // step goes back as well, although p_move marks only pos as RAW_IN_OUT. fx_move takes it by
  // value, so it returns as it came.
  site.give_param(1, &step);
}
void invoke_slot(RawCallSite& site) {
  std::int32_t slot = 0;
  site.take(0, &slot);
  const std::int32_t result = fx_slot(slot);
  site.give(t_i32, &result);
}
void invoke_scale(RawCallSite& site) {
  float value = 0;
  site.take(0, &value);
  const float result = value * 2;
  site.give(t_number, &result);
}
void invoke_out(RawCallSite& site) {
  // count holds 7 unless take writes over it, and whatever it holds then goes back as the out
  // parameter.
  std::int32_t count = 7;
  const bool result = true;
  site.take(0, &count);
  site.give(t_boolean, &result);
  site.give_param(0, &count);
}
void invoke_pair(RawCallSite& site) {
  // The arguments are taken and nothing is given back, matching the null result type in the table;
  // comparing a with b is pair_check's work.
  std::int32_t a = 0, b = 0;
  site.take(0, &a);
  site.take(1, &b);
}
void invoke_note(RawCallSite& site) {
  std::int32_t value = 0;
  site.take(0, &value);
  fx_note(value);
}

const RawParam p_add[] = {{"a", &t_i32, {{0, 100}, true, {}, {}}}, {"b", &t_i32, {}}};
const RawParam p_set_counter[] = {{"value", &t_i32, {{0, 1000}, true, {}, {}}}};
const RawParam p_move[] = {{"pos", &t_vec, {}, RAW_IN_OUT}, {"step", &t_i32, {{-10, 10}, true, {}, {}}}};
const RawParam p_slot[] = {{"slot", &t_i32, {{0, 7}, true, {}, {}}, RAW_IN, slot_check, true}};
const RawParam p_scale[] = {{"value", &t_number, {}}};
const RawParam p_out[] = {{"count", &t_i32, {}, RAW_OUT}};
const RawParam p_pair[] = {{"a", &t_i32, {}}, {"b", &t_i32, {}}};
const RawParam p_note[] = {{"value", &t_i32, {}}};

// These four also have rows in hooks with the same parameter lists. The invokers differ: here they
// call the trampolines, there the bodies.
const RawFunction f_add{"fx_add", p_add, &t_i32, false, RAW_ANYWHERE, {}, invoke_add<fx_add>, nullptr};
const RawFunction f_move{"fx_move", p_move, nullptr, false, RAW_ANYWHERE, {}, invoke_move, nullptr};
const RawFunction f_note{"fx_note", p_note, nullptr, false, RAW_ANYWHERE, {}, invoke_note, nullptr};
const RawFunction f_slot{"fx_slot", p_slot, &t_i32, true, RAW_ANYWHERE, {}, invoke_slot, nullptr};

// The hook layer's invokers run the game's own bodies, not the trampolines.
void invoke_move_body(RawCallSite& site) {
  FxVec pos{};
  std::int32_t step = 0;
  site.take(0, &pos);
  site.take(1, &step);
  // The same move as `run` in fx_move, so a change to one belongs in both. Position {1, 2, 3} with
  // step 5 becomes {6, 2, 3}.
  pos.x += step;
  site.give_param(0, &pos);
}
void note_body(std::int32_t value) {
  s_noted = value;
  // Calling an empty std::function throws, and fx_reset leaves this one empty, hence the test.
  if (fx_note_action) fx_note_action();
}
void invoke_note_body(RawCallSite& site) {
  std::int32_t value = 0;
  site.take(0, &value);
  note_body(value);
}
void invoke_slot_body(RawCallSite& site) {
  std::int32_t slot = 0;
  site.take(0, &slot);
  site.give(t_i32, &slot);
}

// The rows stand in name order. The f_ rows are copied in, so they must be defined above this
// table.
const RawFunction call_functions[] = {
    f_add,
    f_move,
    f_note,
    {"fx_out", p_out, &t_boolean, false, RAW_ANYWHERE, {}, invoke_out, nullptr},
    {"fx_pair", p_pair, nullptr, false, RAW_ANYWHERE, {}, invoke_pair, pair_check},
    {"fx_run_frames", {}, nullptr, false, RAW_RUNS_FRAMES, {}, invoke_run_frames, nullptr},
    {"fx_scale", p_scale, &t_number, false, RAW_ANYWHERE, {}, invoke_scale, nullptr},
    {"fx_set_counter", p_set_counter, nullptr, false, RAW_CHANGES_STATE, {}, invoke_set_counter, nullptr},
    f_slot,
};

const RawParam result_i32{"result", &t_i32, {}};
// The range begins at -1, the value for no slot, whereas the slot parameter in p_slot begins at 0.
const RawParam result_slot{"result", &t_i32, {{-1, 7}, true, {}, {}}, RAW_IN, nullptr, true};
// A row's position is its hook index: fx_add passes 0 to fire, fx_move 1, fx_note 2 and fx_slot 3.
// Moving a row without changing those numbers would fire another function's hook.
const RawHook hooks[] = {
    {{"fx_add", p_add, &t_i32, false, RAW_ANYWHERE, {}, invoke_add<add_body>, nullptr}, RAW_REPLACEABLE, result_i32},
    {{"fx_move", p_move, nullptr, false, RAW_ANYWHERE, {}, invoke_move_body, nullptr}, RAW_ARGUMENTS_MAY_CHANGE, {}},
    {{"fx_note", p_note, nullptr, false, RAW_ANYWHERE, {}, invoke_note_body, nullptr}, RAW_WATCH_ONLY, {}},
    {{"fx_slot", p_slot, &t_i32, true, RAW_ANYWHERE, {}, invoke_slot_body, nullptr}, RAW_REPLACEABLE, result_slot},
};
// One flag per hook, sized from the table so that a new row gets its own.
std::atomic<std::uint8_t> s_active[std::size(hooks)];
RawHookDispatch s_dispatch;

void count_began() { ++fx_began; }
void count_ended() { ++fx_ended; }

// Fires a call; a served answer goes to `take` while the call's record lasts, and true comes back.
// False (nothing taken): the caller runs the body.
template <typename Body, typename Take>
bool fire(std::uint64_t index, std::span<const RawValue> arguments, Body& body, Take take) {
  // The body travels as an untyped pointer, and the lambda casts it back to the type it was made
  // with. Both the call and the body live on the caller's stack, so neither may be kept after fire
  // returns.
  RawHookCall call{&hooks[index], index, arguments,
                   [](void* context, std::vector<RawValue>& out) { (*static_cast<Body*>(context))(out); }, &body, {}, {}};
  const RawCallResult* answer = raw_hook_fire(fx_hook_layer(), call);
  // No answer and an answer with an error end alike: nothing is taken and the caller falls back to
  // its own body.
  if (!answer || !answer->error.empty()) return false;
  take(std::span<const RawValue>(answer->values));
  return true;
}
}  // namespace

void fx_reset() {
  fx_player = {{50, 100, 3}, {1, 2, 3}, {10, 11, 12, 13}, "abc", 1.5f, true, 1, FX_MODE_WALK, {{1, 2, 3}, {4, 5, 6}}};
  fx_locked = {7, {8, 9, 10}};
  fx_counter = 0;
  fx_began = fx_ended = fx_frames_run = fx_add_bodies = 0;
  s_noted = 0;
  fx_note_action = nullptr;
}

void use_fx_layers(ModHostConfig& config) {
  // The globals are shared, so preparing a second config also wipes what a first one changed.
  fx_reset();
  config.raw_layer = fx_raw_layer();
  config.call_layer = fx_call_layer();
  config.hook_layer = fx_hook_layer();
}

// Without a newline find gives npos, and substr then returns the whole text.
std::string first_line(const std::string& text) { return text.substr(0, text.find('\n')); }

const RawLayer& fx_raw_layer() {
  // globals() returns a bare pointer, so the 4 has to match the number of rows in its list.
  static const RawLayer layer{"qv.raw", "Fixture globals.", std::span(globals(), 4)};
  return layer;
}

const RawCallLayer& fx_call_layer() {
  static const RawCallLayer layer{"qv.call", "Fixture functions.", call_functions, 1000, count_began, count_ended, 1000000};
  return layer;
}

const RawHookLayer& fx_hook_layer() {
  static const RawHookLayer layer{"qv.hook", "Fixture hooks.", hooks, s_active, &s_dispatch, 1000};
  return layer;
}

std::int32_t fx_add(std::int32_t a, std::int32_t b) {
  const RawValue arguments[] = {std::int64_t{a}, std::int64_t{b}};
  // For a = 2 and b = 3 the body appends 5. A served answer is read from value 0 into result
  // instead, and may hold another number.
  auto body = [&](std::vector<RawValue>& out) { out.emplace_back(std::int64_t{add_body(a, b)}); };
  std::int32_t result = 0;
  if (fire(0, arguments, body, [&](std::span<const RawValue> values) { RawHookResults{values, 0}.take(t_i32, &result); }))
    return result;
  return add_body(a, b);
}

void fx_move(FxVec& pos, std::int32_t step) {
  // The position is flattened to its leaves, so two parameters become four values, in the x, y, z
  // order of f_vec.
  const RawValue arguments[] = {std::int64_t{pos.x}, std::int64_t{pos.y}, std::int64_t{pos.z}, std::int64_t{step}};
  auto run = [](FxVec& at, std::int32_t by) { at.x += by; };
  auto body = [&](std::vector<RawValue>& out) {
    // Moves the caller's position in place first, so the leaves loaded next are those after the
    // move. A served answer then overwrites pos.
    run(pos, step);
    raw_load_leaves(t_vec, &pos, out);
  };
  if (fire(1, arguments, body, [&](std::span<const RawValue> values) { RawHookResults{values, 0}.take(t_vec, &pos); }))
    return;
  run(pos, step);
}

void fx_note(std::int32_t value) {
  const RawValue arguments[] = {std::int64_t{value}};
  auto body = [&](std::vector<RawValue>&) { note_body(value); };
  // There is no result to unpack, so the take step is empty; a true return still keeps the body
  // below from running.
  if (fire(2, arguments, body, [](std::span<const RawValue>) {})) return;
  note_body(value);
}

std::int32_t fx_slot(std::int32_t slot) {
  const RawValue arguments[] = {std::int64_t{slot}};
  auto body = [&](std::vector<RawValue>& out) { out.emplace_back(std::int64_t{slot}); };
  std::int32_t result = 0;
  if (fire(3, arguments, body, [&](std::span<const RawValue> values) { RawHookResults{values, 0}.take(t_i32, &result); }))
    return result;
  return slot;
}
}  // namespace qvtest
