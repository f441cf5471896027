// port/ext/mods/pool_tables.h: qv.actors, qv.items and qv.magic: the floor's monsters, the pack and
// the player's spells.
#pragma once
#include <cstdint>
#include <string>

#include "libquenlor/src/mods.h"

namespace qv::ext {
quenlor::ModTable actors_table();
quenlor::ModTable items_table();
quenlor::ModTable magic_table();
// An item id's English name (below 80), its English description, and a mod item's name (from 80);
// empty when there is none.
std::string item_english_name(std::uint8_t item);
std::string item_english_description(std::uint8_t item);
std::string mod_item_name(std::uint8_t item);
}  // namespace qv::ext
