// generated/trampolines_player.cpp: trampolines of the player's hookable functions.
#include "generated/hook_list.h"
#include "src/game/player.h"

QV_TRAMPOLINE(int, player_distance_to_point,
              (std::int32_t x, std::int32_t y, std::int32_t z, std::int32_t range, std::int32_t height),
              (x, y, z, range, height))
QV_TRAMPOLINE(int, player_other_distance_to_point,
              (const QvOtherPlayer& other, std::int32_t x, std::int32_t y, std::int32_t z, std::int32_t range,
               std::int32_t height),
              (other, x, y, z, range, height))
