// src/game/magic.cpp: the magic table and casting.
#include "src/game/magic.h"

// For now: the magic table is not kept yet.
void magic_load_records(const std::uint8_t*, std::uint64_t) {}
