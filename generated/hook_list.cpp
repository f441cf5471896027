// generated/hook_list.cpp: the installed-hook flags that every trampoline tests, and qv.hook's entries, built
// once from the function list in hook-index order.
#include "generated/hook_list.h"

#include "generated/game_functions.h"

using quenlor::raw_detail::OnSubject;

std::atomic<std::uint8_t> qv_hook_active[QV_HOOK_COUNT];
quenlor::RawHookDispatch qv_hook_dispatch;

namespace {
quenlor::RawHook points[QV_HOOK_COUNT];

// An entry: the body's description, the allowance, and the result as a parameter named "result". A
// pool record's result is its slot, or -1 for none, which a replacement may answer as the body can.
template <auto Body>
quenlor::RawHook entry(const quenlor::RawFunction& function, std::uint8_t allowance) {
  using namespace quenlor::raw_detail;
  using Result = std::tuple_element_t<0, signature_t<Body>>;
  quenlor::RawParam result{"result", function.result, {}};
  if constexpr (is_slot<Result>()) {
    using Record = pointee_t<Result>;
    result.limits = quenlor::raw_range(0, static_cast<std::int64_t>(quenlor::RawPoolRecord<Record>::count) - 1);
    result.nil_for_none = true;
    if constexpr (std::is_same_v<Record, QvMapObject>) result.check = qv_call_map_object_in_use;
  }
  return {function, allowance, result};
}

// Results a replacement may not give as none unless the body did: the map's switches and swinging or
// orbiting hazards bind the effect that runs them as a floor loads, and the floor cannot load without
// it; the effects they spawn take their record from effect_pool_find_free, whose every caller is a
// spawner.
constexpr std::string_view needs_a_slot[] = {
    "effect_pool_find_free",
    "effect_spawn_map_switch",
    "effect_spawn_orbiting_projectile",
    "effect_spawn_swinging_hazard_long",
    "effect_spawn_swinging_hazard_short",
};
static_assert([] {
  for (std::string_view name : needs_a_slot)
    if (qv_hook_index(name) < 0) return false;
  return true;
}(), "every hook that needs a slot is in the list");

void build() {
  using namespace quenlor;
  std::size_t i = 0;
  // A hook runs the game's body, never the trampoline, so running it fires nothing again.
#define QV_HOOK(name, place, mode, allowance, check, ...)                                              \
  points[i++] = entry<&qv_game_##name>(                                                              \
      quenlor::raw_function<&qv_game_##name>(#name, raw_rows(__VA_ARGS__), {mode, {}, check}), allowance);
#define QV_SUBJECT_HOOK(name, bound, place, mode, allowance, ...)                                        \
  points[i++] = entry<&OnSubject<&qv_game_##name, bound>::call>(                                         \
      quenlor::raw_function<&OnSubject<&qv_game_##name, bound>::call>(#name, raw_rows(__VA_ARGS__),      \
                                                                       {mode, {}, nullptr}),            \
      allowance);
#define QV_CALL(...)
#include "generated/game_functions.def"
#undef QV_HOOK
#undef QV_SUBJECT_HOOK
#undef QV_CALL
  for (std::string_view name : needs_a_slot) points[qv_hook_index(name)].result_param.nil_for_none = false;
}
}  // namespace

const quenlor::RawHookLayer& qv_hook_layer() {
  static const bool built = (build(), true);
  (void)built;
  static const quenlor::RawHookLayer layer{
      "qv.hook",
      "The hook layer: a mod's code before, after or in place of the game's functions, whoever calls them. The "
      "names are the game code's and follow its renames: nothing here is stable. A handler runs inside whatever the "
      "game is doing, so it may not make a qv.call that changes state. What a handler changes is checked as a "
      "qv.call's arguments are. What a replacement leaves out of step is the mod's to manage.",
      points,
      std::span<std::atomic<std::uint8_t>>(qv_hook_active, QV_HOOK_COUNT),
      &qv_hook_dispatch,
      1000};
  return layer;
}
