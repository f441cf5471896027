// src/lib/random.cpp: the game's one random generator, a linear congruential sequence.
#include "src/lib/random.h"

namespace qv {
std::uint32_t random_state = 1;

int random_next() {
  random_state = random_state * 1103515245u + 12345u;
  return static_cast<int>((random_state >> 16) & 32767);
}

void random_seed(std::uint32_t state) { random_state = state; }

std::uint32_t random_peek() { return random_state; }
}  // namespace qv
