// generated/trampolines_item_use.cpp: trampolines of item use, warps and the transformation scene.
#include "generated/hook_trampoline.h"
#include "src/game/items/item_use.h"

// Lets item use, the warps and one creature's transformation be hooked. Watch the position of
// variant: it comes second, after floor, when changing floor, but first, before column and row, on
// the same floor. Since integers convert implicitly, mixing up the two orders would still compile.
QV_TRAMPOLINE(void, player_use_item, (QvObjectId id), (id))
QV_TRAMPOLINE(void, player_warp_shimmer, (QvWarpShimmerMode mode, VECTOR* point), (mode, point))
QV_TRAMPOLINE(void, player_warp_change_floor, (std::int32_t floor, std::uint8_t variant), (floor, variant))
QV_TRAMPOLINE(void, player_warp_same_floor, (std::uint8_t variant, std::int32_t column, std::int32_t row),
              (variant, column, row))
QV_TRAMPOLINE(void, player_warp_to_floor_entry, (), ())
QV_TRAMPOLINE(bool, player_warp_trigger_update, (), ())
QV_TRAMPOLINE(void, actor_transform_definition5_to6, (QvActor * actor), (actor))
