// port/ext/coop_waiting.h: what the co-op view and forged messages read from the floor sharing,
// the hits and downs: the roster, the floor and its part, the hit and down counts, and the
// forge switch of the floor snapshots.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "port/ext/coop/messages.h"

namespace qv::ext {
std::vector<CoopRosterEntry> coop_floors_room();  // the room's players, the host first
std::int32_t coop_floors_floor();                 // the shared floor; 0 when not sharing
std::string coop_floors_part();      // "waiting", "running" or "watching"; empty when not sharing
void coop_floors_forge_snapshots();  // the floors send broken snapshots (agent test hook)
std::string coop_hits_json();        // "swingsFelt" and "hitsFelt", without braces
std::string coop_death_json();       // "down", "eyes" and "fighting", without braces
}  // namespace qv::ext
