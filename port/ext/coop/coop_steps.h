// port/ext/coop/coop_steps.h: what the co-op steps between world updates share: where the player stands,
// its worn items, the room's world file, party saves and the return to the last save.
#pragma once
#include <cstdint>
#include <vector>

#include "port/ext/coop/wire/messages.h"
#include "port/ext/coop/coop_downs.h"

namespace qv::ext {
std::uint8_t coop_player_highest_floor();  // 1 to 5
CoopWorn coop_game_worn();                 // weapon, head, body, shield, arm, leg, accessory
void coop_put_on(const CoopWorn& worn);    // equips what differs from the game's
// Persists the floor, counts the time played and writes the room's world file.
void coop_write_world_file();
// Loads the room's world again from what `coop.entering` holds; false when it would not load, and
// the room is then left.
bool coop_enter_again();
// The host's party save at a save point: the party and world as they are now become the save.
void coop_host_save(const CoopSavePoint& point);
void coop_make_asked_save();  // a save a guest asked for, when one is due
bool coop_party_down();       // the whole party is down (the host asks each pass)
void coop_host_wipe();        // everyone fell: the host takes the party back to its last save
void coop_guest_wipe(CoopWipe wipe);  // the host took the party back to its last save
}  // namespace qv::ext
