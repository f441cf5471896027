// port/ext/presence/place_seeds.cpp: the named seed cells of each floor that the presence's place map floods
// from.
#include "port/ext/presence/place_seeds.h"

#include <iterator>

namespace qv::ext {
namespace {
// Cells of the 100 by 100 floor grid: x across, y the world's z direction.
constexpr FloorPlaceSeed SEEDS[] = {
    {1, {15, 5, "Entrance"}},
    {1, {92, 94, "Dragon Temple"}},
    {1, {29, 12, "Dragon Spring"}},
    {1, {25, 56, "Arrow Trap Hall"}},
    {1, {69, 92, "Trap Switch"}},
    {1, {25, 41, "Pellam's Shop"}},
    {1, {8, 59, "Church"}},
    {1, {6, 49, "Tarvin's Chamber"}},
    {1, {78, 24, "Brannoc's Shop"}},
    {1, {34, 87, "Keeper's Map Room"}},
    {1, {64, 80, "Grave Robber's Tunnel"}},
    {2, {32, 62, "Udo Fenmark's Room"}},
    {2, {95, 6, "Sage's Cave"}},
    {2, {69, 87, "Corvel's Tunnel"}},
    {2, {33, 9, "Fairy's Grove"}},
    {2, {40, 74, "Iron Ball Trap"}},
    {2, {37, 33, "Dungeon Entrance"}},
    {2, {31, 17, "Portal to Floor 3"}},
    {2, {48, 54, "Treasure Room"}},
    {2, {43, 97, "Earth Seal Room"}},
    {2, {86, 92, "Northeast Save Room"}},
    {3, {65, 76, "Royal Treasury"}},
    {3, {16, 59, "Temple of Prayer"}},
    {3, {98, 58, "Old King's Chamber"}},
    {3, {33, 26, "Udo Fenmark's Room"}},
    {3, {32, 97, "Harp Bridge"}},
    {3, {43, 92, "Portal to Floor 4"}},
    {3, {33, 77, "Truth Mirror Ledge"}},
    {4, {16, 86, "Spider Room"}},
    {4, {16, 55, "Spider Room"}},
    {4, {85, 84, "Spider Room"}},
    {4, {85, 56, "Spider Room"}},
    {4, {7, 38, "Golem Chamber"}},
    {4, {38, 68, "Portal to Floor 5"}},
    {4, {53, 43, "Dark Magician's Lair"}},
    {4, {53, 69, "Great Hall"}},
    {5, {81, 45, "Dragon's Lair"}},
    {5, {39, 40, "Hall of Aldemar II"}},
    {5, {37, 11, "King's Chamber"}},
    {5, {14, 32, "Portal Chamber"}},
    {5, {39, 90, "Great Chamber"}},
};
// Makes a lost or added row stop the build until the number is changed with it. The rows are 11
// for floor 1, 10 for floor 2, 7 for floor 3, 8 for floor 4 and 5 for floor 5, together 41.
static_assert(std::size(SEEDS) == 41);
}  // namespace

// A view of the array above, not a copy; the array has static storage, so the view holds for the
// whole run. A const at namespace scope would be private to this source, and the header's extern
// declaration is what lets others link to it. Names are no unique key: floor 4 has four "Spider
// Room" rows, and floors 2 and 3 share a room name.
const std::span<const FloorPlaceSeed> place_seeds = SEEDS;
}  // namespace qv::ext
