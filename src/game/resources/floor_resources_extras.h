// src/game/resources/floor_resources_extras.h: whether the game data holds a floor's files, so a warp
// to a floor the data lacks is refused instead of stopping the program.
#pragma once
#include <cstdint>

// True when the floor's "MIX.TIM", "MIXA.DAT" and "MIXB.DAT" (and the variant's models, for a
// variant above 0) can be opened, mods' replacements included; for a mod's floor (6 and above),
// when a running mod holds it with its files. Opens nothing else and changes no game state.
bool map_resources_present(std::int32_t floor, std::uint8_t variant);
