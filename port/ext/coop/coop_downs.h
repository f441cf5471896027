// port/ext/coop/coop_downs.h: going down in a co-op room and coming back: the down state, whose eyes a
// down player looks through (following that player from floor to floor), coming back beside that
// player after a wait, the fight timer other players see, and whether the whole party is down.
#pragma once
#include <cstdint>
#include <vector>
#include <string>

#include "port/ext/coop/wire/values.h"
#include "port/ext/online/room_events.h"

namespace qv::ext {
void coop_death_start(std::uint64_t self_id);
void coop_death_stop();
void coop_death_went_down();                     // the game's death in a room
void coop_death_down_update(bool switch_eyes);   // each player update while down
void coop_death_world_update();                  // keeps the fight timer
void coop_death_fought();                        // the player's blow landed
std::string coop_death_eyes_name();              // while down, the watched player's name
// Whether the whole party is down; players in `behind` (not back from the last wipe) count as up.
bool coop_death_party_down(const std::vector<std::uint64_t>& behind);
std::string coop_death_json();  // "down":..,"eyes":"..","fighting":..
// Where a guest welcomed now enters: the nearest free cell beside the player (its own cell when
// none is free), so that no two players stand inside each other. The cells where the room's other
// players stand, and those in `held`, are taken.
CoopSavePoint coop_entry_beside_here(const std::vector<CoopSavePoint>& held);
// A player who has just arrived on a floor (or entered the room's world) and still stands where it
// arrived, on the cell of a player before it in the room's roster, steps to the nearest free cell
// as a guest's entry is found. Between world updates.
void coop_arrival_between_updates();
// Whether the peer's pose shows it standing on that floor and cell.
bool coop_peer_stands_on(std::uint64_t peer, const CoopSavePoint& cell);
void coop_face_as(std::uint64_t peer);  // turns the player the way that peer faces, on one floor
}  // namespace qv::ext
