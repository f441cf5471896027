// port/ext/coop.cpp: the co-op session as the host and the game see it: the game's hooks for a
// player's death and downs, and the rest of its co-op hooks while no floor is shared.
#include "port/ext/coop.h"

#include <cstdio>

#include "port/ext/coop_state.h"
#include "port/ext/coop_steps.h"
#include "src/game/collision.h"
#include "src/game/player.h"

namespace qv::ext {
namespace {
// For now: a stand-in for the downs of floor sharing: a player who went down stays down (nobody is
// watched and nobody comes back beside a friend) until the party is back at its save.
struct Downs {
  bool active = false;
  bool down = false;
};
Downs s_downs;
}  // namespace

void coop_death_start(std::uint64_t) { s_downs = {true, false}; }
void coop_death_stop() { s_downs = {}; }
void coop_death_went_down() {
  if (!s_downs.active || s_downs.down) return;
  s_downs.down = true;
  QvPlayerState& p = player_state;
  collision_adjust_cell_occupancy(p.motion_state.map_cell.x, p.motion_state.map_cell.z, -1);
  player_death_apply_visual_fade(&player_death_saved_color_matrix, 0);
  p.update_state = QV_PLAYER_UPDATE_NORMAL;
  p.vitals.current_hp = 0;
  p.status_effect_flags = {};
  p.weapon_attack_phase = -1;
  p.view_rotation_offset = {};
  p.view_bob_offset = 0;
  std::printf("[coop] down\n");
}
bool coop_death_down() { return s_downs.down; }
// For now: without the other players' poses, every other player back from the last save counts as
// down, so the party is down once this player is.
bool coop_death_party_down(const std::vector<std::uint64_t>&) {
  return s_downs.active && s_downs.down;
}
}  // namespace qv::ext

namespace qv {
bool coop_backs_out_of_menu() { return ext::coop.in_play && player_state.vitals.current_hp == 0; }
bool coop_player_down() { return ext::coop.in_play && ext::coop_death_down(); }
bool coop_player_died() {
  if (!ext::coop.in_play) return false;
  ext::coop_death_went_down();  // the player goes down instead of dying
  return true;
}
// For now: a single player is never watching, so a down update has nothing to do.
void coop_down_update(bool) {}
// For now: no party, so nobody is watched.
std::string coop_watching_text() { return {}; }
// For now: without co-op play no floor is shared, so leaving one tells nobody.
void coop_floor_unloading() {}
// For now: a single player runs every floor.
bool coop_runs_floor() { return true; }
// For now: without co-op play no party fight timer runs.
void coop_player_fought() {}
// For now: never called, since this peer runs every floor.
void coop_hit_actor_elsewhere(const CoopActorHitArgs&) {}
// For now: there is no party to tell of a kill.
void coop_actor_killed(std::uint16_t) {}
// For now: there are no other players to swing at.
void coop_swing_at_other(std::uint32_t, const CoopSwingArgs&) {}
// For now: there are no other players to hit.
void coop_hit_other_player(std::uint32_t, const CoopPlayerHitArgs&) {}
}  // namespace qv
