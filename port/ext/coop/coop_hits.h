// port/ext/coop/coop_hits.h: the blows that cross players in a co-op room: hits on creatures sent to the
// floor's runner, swings and hits sent to the player they reach, kills that share their experience,
// queued as they arrive and applied inside the next world update.
#pragma once
#include <cstdint>
#include <string>

#include "port/ext/coop/wire/messages.h"

namespace qv::ext {
bool coop_hits_message(const CoopMessage& message);  // a hit, aim, kill, swing or player hit
// Queued when the sender is in the roster and floor sharing is on; dropped otherwise.
void coop_hits_receive(std::uint64_t sender_id, const CoopMessage& message);
void coop_hits_world_update();
void coop_hits_stop();
std::string coop_hits_json();  // "swingsFelt":N,"hitsFelt":N
}  // namespace qv::ext
