// src/game/magic.cpp: the magic table of the common file and the casting of the player's spells.
#include "src/game/magic.h"

#include <cstring>

#include "src/game/effect_pool.h"

void magic_load_records(const QvMagicTable* table) {
  std::memcpy(&effect_state.magic, table, sizeof(QvMagicTable));
}
