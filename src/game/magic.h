// src/game/magic.h: the magic table and casting.
#pragma once
#include <cstdint>

void magic_load_records(const std::uint8_t* data, std::uint64_t size);
