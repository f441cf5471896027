// port/ext/coop.cpp: the co-op session as the host and the game see it.
#include "port/ext/coop.h"

namespace qv {
// For now: a single player's game, with no co-op work between updates.
void coop_between_updates() {}
// For now: a single player's game never backs out of a menu.
bool coop_backs_out_of_menu() { return false; }
// For now: without co-op play the local player is never down.
bool coop_player_down() { return false; }
// For now: without a co-op session a dead player always restarts.
bool coop_player_died() { return false; }
// For now: a single player is never down, so there is nothing to update.
void coop_down_update(bool) {}
// For now: no co-op world is ever in play.
bool coop_world_in_play() { return false; }
// For now: no party, so no feed rows.
std::vector<CoopFeedRow> coop_feed_view() { return {}; }
// For now: no party, so nobody is watched.
std::string coop_watching_text() { return {}; }
// For now: a single player's highest floor is their own.
std::uint8_t coop_highest_floor(std::uint8_t floor) { return floor; }
// For now: without co-op play no floor is shared, so leaving one tells nobody.
void coop_floor_unloading() {}
// For now: without co-op play the game opens its own save menu.
bool coop_save_point() { return false; }
// For now: a single player runs every floor.
bool coop_runs_floor() { return true; }
// For now: without co-op play there is nothing to step.
void coop_update() {}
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

namespace qv::ext {
// For now: this game never hosts nor follows a co-op room.
bool coop_hosting() { return false; }
bool coop_follows_host() { return false; }
// For now: without a hosted room there are no guests to tell.
void coop_room_settings_changed() {}
// For now: no guest holds any slot.
std::string coop_guest_name(std::size_t) { return {}; }
// For now: there is no guest to send away.
void coop_send_away(std::size_t) {}
// For now: no co-op session sets a game aside, so nothing is kept.
void coop_keep_leftover_aside() {}
// For now: no room is ever entered, so co-op is never ready to start.
bool coop_ready_from_title() { return false; }
// For now: there is no co-op session to start.
void coop_start_from_title() {}
}  // namespace qv::ext
