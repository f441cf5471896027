// generated/call_checks.cpp: the running-call counter, the argument checks and the binding guards.
#include "generated/call_checks.h"

#include <limits>

#include "generated/call_inline.h"
#include "port/ext/coop/wire/values.h"
#include "src/game/player/player.h"
#include "src/game/resources/floor_resources_extras.h"

namespace {
// A count and not a flag, so calls can nest: after two begins and one end it is 1, and a call
// still counts as running.
std::int32_t calls_running = 0;  // main thread only, as every mod call
constexpr std::string_view no_such_variant = "that floor has no such variant on the disc";

// Gives -1 for a missing value or one that holds another type. The floor, variant and span checks
// all refuse -1, so they need no separate test for absence.
std::int64_t integer_at(std::span<const quenlor::RawValue> values, std::size_t i) {
  return i < values.size() && values[i].index() == 0 ? std::get<std::int64_t>(values[i]) : -1;
}
}  // namespace

void qv_call_began() { ++calls_running; }
void qv_call_ended() { --calls_running; }
bool qv_call_running() { return calls_running > 0; }

// As in the other checks that return text, an empty result means the argument passes and anything
// else is the reason for refusal. The slot is used as an index unchecked, so it must already be in
// range.
std::string_view qv_call_actor_in_use(std::int64_t slot) {
  return actor_state.actors[slot].slot_state == QV_ACTOR_SLOT_FREE ? "that actor's slot is free" : "";
}

std::string_view qv_call_map_object_in_use(std::int64_t slot) {
  return map_object_state.objects[slot].object_id == 255 ? "that map object's slot is free" : "";
}

std::string_view qv_call_effect_in_use(std::int64_t slot) {
  return effect_state.records[slot].type == QV_EFFECT_SLOT_FREE ? "that effect's slot is free" : "";
}

// The low five bits pick the kind, and kinds 0 to 24 pass: code 56 gives 24 and passes, 57 gives
// 25 and is refused.
std::string_view qv_call_actor_profile_exists(std::int64_t effect_code) {
  return (effect_code & 31) > 24 ? "that effect code's kind has no action profile" : "";
}

std::string_view qv_call_weapon_or_none(std::int64_t item_id) {
  return qv::ext::coop_item_fits(0, static_cast<std::uint8_t>(item_id & 0xFF)) ? "" : "that item is not a weapon";
}

std::string_view qv_call_item(std::int64_t item_id) {
  return qv_call_item_id(item_id) ? "" : "that is not an item";
}

// The range test must come first, because the cast to 32 bits would turn 4294967301 into 5.
bool qv_call_item_id(std::int64_t item_id) {
  return item_id >= 0 && item_id <= 255 &&
         qv_call_inline::qv_item_id_valid(static_cast<std::int32_t>(item_id));
}

std::string_view qv_call_floor_and_variant_exist(std::span<const quenlor::RawValue> values) {
  const std::int64_t floor = integer_at(values, 0), variant = integer_at(values, 1);
  if (floor < 1 || floor > 5) return "that is not a floor";
  // Floor 5 has variants 1 to 3 and the other floors only variant 0, so floor 5 with variant 0 is
  // refused. After this both casts below keep their values.
  const bool exists = floor == 5 ? variant >= 1 && variant <= 3 : variant == 0;
  if (!exists) return no_such_variant;
  // Loading a floor whose files are missing would stop the program.
  return map_resources_present(static_cast<std::int32_t>(floor), static_cast<std::uint8_t>(variant))
             ? ""
             : "that floor's files are not in the game data";
}

std::string_view qv_call_variant_exists_here(std::span<const quenlor::RawValue> values) {
  if (player_state.progress_state.current_floor != 5) return "only floor 5 has variants to warp between";
  // Here the variant is the first value, not the second, as the floor comes from the player's
  // progress.
  const std::int64_t variant = integer_at(values, 0);
  return variant >= 1 && variant <= 3 ? "" : no_such_variant;
}

// The step multiplies the value by 64 and divides by the span plus one, all in 32 bits.
std::string_view qv_call_ratio_step_fits(std::span<const quenlor::RawValue> values) {
  const std::int64_t value = integer_at(values, 0), span = integer_at(values, 1);
  if (span == -1) return "a span of -1 divides by zero";
  if (span == std::numeric_limits<std::int32_t>::max()) return "the span plus one does not fit in 32 bits";
  // Worked out in 64 bits so that the overflow can be seen: 33554431 gives 2147483584, which fits,
  // while 33554432 gives 2147483648, one too many.
  const std::int64_t scaled = value * 64;
  if (scaled < std::numeric_limits<std::int32_t>::min() || scaled > std::numeric_limits<std::int32_t>::max())
    return "the value times 64 does not fit in 32 bits";
  // A span of -2 makes the divisor -1, and -2147483648 / -1 is 2147483648, beyond 32 bits. Only a
  // value of -33554432 gets here.
  if (scaled == std::numeric_limits<std::int32_t>::min() && span == -2) return "the quotient does not fit in 32 bits";
  return "";
}

// The member initialiser runs before the body, so the previous actor is saved before the new one
// is bound. Nested guards therefore unwind in order.
QvBoundActor::QvBoundActor(QvActor* actor) : saved_(actor_state.current_actor) { actor_bind_current(actor); }

QvBoundActor::~QvBoundActor() {
  // Destructors are noexcept by default, so an exception leaving this one would end the program.
  try {
    actor_bind_current(saved_);
  } catch (...) {
    qv_game_actor_bind_current(saved_);  // the watchers failed: bind without them
  }
}

QvBoundEffect::QvBoundEffect(QvEffectRecord* record)
    : saved_record_(effect_state.current_record), saved_magic_(effect_state.current_magic) {
  // A null record leaves the current effect bound, and the destructor still restores both saved
  // pointers.
  if (record) effect_pool_set_current(record);
}

QvBoundEffect::~QvBoundEffect() {
  effect_state.current_record = saved_record_;
  effect_state.current_magic = saved_magic_;
}
