// src/lib/random.h: the game's one random generator, a linear congruential sequence.
#pragma once
#include <cstdint>

namespace qv {
// 1 when the program starts; no module reset touches it, only random_seed.
extern std::uint32_t random_state;

// The next number, 0 to 32767.
int random_next();
void random_seed(std::uint32_t state);
std::uint32_t random_peek();
}  // namespace qv
