// tests/support/effect_builder.h: an open floor with an empty effect pool, a magic table of known
// damage values and a player far from everything, for the effect tests.
#pragma once
#include <cstdint>

#include "src/game/effects/effect_pool.h"

struct QvActor;

namespace qvtest {
constexpr int EFFECT_PLAYER_HP = 30000;

// Resets the collision, creature and effect modules; every cell is walkable floor at height 0
// with no ceiling; magic entry n deals components (10 + n, 20 + n, 30 + n, 0).
void reset_effect_world();
// Loads the plain walking creature definitions and spawns one active creature at the point.
QvActor* spawn_test_creature(int x, int y, int z);
// Puts the player's eye at the point, feet 1500 below it.
void place_effect_player(int x, int eye_y, int z);
// Runs `count` pool passes.
void run_effect_updates(int count);
// How many running records have the kind.
int count_effect_kind(std::uint8_t kind);
// The first running record of the kind, or null.
QvEffectRecord* find_effect_kind(std::uint8_t kind);
}  // namespace qvtest
