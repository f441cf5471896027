// tests/support/save_card_builder.h: synthetic saved games, card images and earlier save files for
// tests.
#pragma once
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "src/game/saves/save_card.h"

namespace qvtest {
// A game that passes every validity check: floor 2, nothing equipped, the given experience.
SavedGameState valid_saved_game(std::int32_t experience = 100);
// A visited floor's record that passes the checks: no talkers, no actors, no links, empty drops.
QvMapSavedFloor visited_floor_record();
// A card image (fresh header, no icons) holding each game under its slot, stored in order.
std::vector<std::uint8_t> card_image(std::vector<std::pair<int, SavedGameState>> games);
// An earlier-format save file: magic, version 1, payload length, CRC-32, compact payload.
std::string earlier_save_file(SavedGameState state);
}  // namespace qvtest
