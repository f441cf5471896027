// port/ext/coop/coop_floor.h: the floor sharing of a co-op room: who runs each floor (the host's table
// and its orders), floors carried over between players by snapshots and records, floor writes and
// the runner's frames sent and shown, driven by the co-op session between and inside world updates.
#pragma once
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "port/ext/coop/wire/messages.h"
#include "port/ext/online/room_events.h"

namespace qv::ext {
// Play starts or stops; each resets the whole state. host_id 0: learnt from the first roster.
void coop_floors_start(std::uint64_t self_id, std::uint64_t host_id);
void coop_floors_stop();
void coop_floors_roster(const std::vector<CoopRosterEntry>& roster);
void coop_floors_gone(std::uint64_t id);  // a player left the room
// A floor control message (a floor's arrival, orders, record, snapshot, taking or writes).
bool coop_floors_message(const CoopMessage& message);  // whether it is one
void coop_floors_receive(std::uint64_t peer, const CoopMessage& message);
void coop_floors_between_updates();
void coop_floors_while_held();  // between frames while the game is held: a warp, a menu
void coop_floors_world_update();
void coop_floors_unloading();

std::uint64_t coop_floors_runner();  // watching: the watched id; running: self; else 0
std::int32_t coop_floors_floor();
std::uint64_t coop_floors_self();
std::uint64_t coop_floors_player(std::uint64_t peer);  // 0 when the peer is not in the roster
std::uint64_t coop_floors_player_online(std::uint32_t low);  // by the peer's low 32 bits
bool coop_floors_run_here();  // not active, or running
std::string coop_floors_part();  // "waiting", "running", "watching"; empty when not active
const std::vector<CoopRosterEntry>& coop_floors_room();
bool coop_floors_world_changed();  // true once after the host kept another player's record
void coop_floors_send(std::uint64_t id, const CoopMessage& message);
void coop_floors_forge_snapshots();  // test switch: every capture sent from now on is spoilt
}  // namespace qv::ext
