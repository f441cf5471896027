// generated/hook_list.cpp: the installed-hook flags that every trampoline tests, and qv.hook, whose entries
// are built once from the function list in hook-index order (generated/hook_list_build.h).
#include "generated/hook_list.h"

#include <string_view>
#include <utility>

#include "generated/hook_list_slices.h"

std::atomic<std::uint8_t> qv_hook_active[QV_HOOK_COUNT];
quenlor::RawHookDispatch qv_hook_dispatch;

namespace {
quenlor::RawHook points[QV_HOOK_COUNT];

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
  [&]<int... Slice>(std::integer_sequence<int, Slice...>) {
    (qv_hook_build_slice<Slice>(points), ...);
  }(std::make_integer_sequence<int, QV_HOOK_SLICES>{});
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
