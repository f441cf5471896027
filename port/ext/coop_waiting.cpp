// port/ext/coop_waiting.cpp: what the co-op view and forged messages read from the floor sharing,
// the hits and downs, answered from the session while those are not built.
#include "port/ext/coop_waiting.h"

#include "port/ext/coop_session.h"
#include "port/ext/coop_state.h"
#include "port/ext/coop_steps.h"
#include "port/ext/online.h"
#include "port/ext/settings.h"
#include "src/game/player.h"

namespace qv::ext {
// For now: the floor sharing keeps no roster of its own; the session's roster stands in for it.
std::vector<CoopRosterEntry> coop_floors_room() {
  if (coop.role == COOP_ROLE_GUEST) return coop.guest.roster;
  if (coop.role != COOP_ROLE_HOST) return {};
  std::vector<CoopRosterEntry> roster{{coop.own_id, online_self_peer(), coop.own_profile}};
  for (const auto& [peer, id] : coop.host.guests) roster.push_back({id, peer, coop_profile_of(id)});
  return roster;
}

// For now: without the floor sharing, the floor played in the room's world is the game's own.
std::int32_t coop_floors_floor() {
  const std::int32_t floor = player_state.progress_state.current_floor;
  return coop.in_play && floor >= 1 && floor <= 5 ? floor : 0;
}

// For now: the floor sharing is not there, so it has no part.
std::string coop_floors_part() { return {}; }

// For now: the floor sharing sends no snapshots to break.
void coop_floors_forge_snapshots() {}

// For now: the shared hits are not there, so none is felt.
std::string coop_hits_json() { return "\"swingsFelt\":0,\"hitsFelt\":0"; }

// For now: the downs stand-in knows only whether this player is down; nobody is watched or fighting.
std::string coop_death_json() {
  return std::string("\"down\":") + (coop_death_down() ? "true" : "false") + ",\"eyes\":\"\",\"fighting\":false";
}
}  // namespace qv::ext
