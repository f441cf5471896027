// port/ext/coop/coop.h: the co-op session as the host and the game see it.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "port/platform/files/language.h"

namespace qv {
// A hit on a creature of a floor that another peer runs, sent to that peer.
struct CoopActorHitArgs {
  std::uint16_t slot;
  std::uint8_t definition_id;
  std::uint16_t power;
  std::uint16_t components[5];
  std::uint16_t multiplier;
  bool by_player;
};
// A creature's swing at another peer's player, checked by that peer.
struct CoopSwingArgs {
  std::uint16_t slot;
  std::uint8_t definition_id;
  std::uint16_t least_distance;
  std::uint16_t reach;
  std::int16_t yaw_offset;
  std::int16_t tolerance;
  std::uint8_t status;
};
// A hit on another peer's player: the damage values of a blow on the player.
struct CoopPlayerHitArgs {
  std::uint16_t cutting, striking, piercing, status, magic, fire, scale, multiplier;
};

// A row of the party's pickup feed: the words before the item's picture, the item (255: none), the
// words after it, and the row's opacity.
struct CoopFeedRow {
  std::string text;
  std::uint8_t item = 255;
  std::string after;
  float alpha = 1.0f;
};

void coop_between_updates();
// A play session started from the title into a room enters the room's world here, once its floor
// is loaded and before the game shows the player arriving, so that the arrival is in that world.
void coop_enter_on_arrival();
std::vector<CoopFeedRow> coop_feed_view(Language language);
std::vector<CoopFeedRow> coop_notice_view(Language language);  // why the last session ended, a while
std::string coop_watching_text(Language language);  // empty unless down and watching someone
bool coop_backs_out_of_menu();  // true while co-op wants the open game menu closed
bool coop_player_down();        // true while the local player is down in co-op play
bool coop_player_died();        // true when the co-op session keeps the dead player down (no restart)
void coop_down_update(bool pressed);  // one update of a downed player; pressed: attack or interact
bool coop_world_in_play();      // whether a co-op room's world is being played
// A session has ended and its room's world is still to be left, or why it ended is still told.
bool coop_session_ending();
// Outside a co-op world the floor given; in one, the larger of it and the party's highest floor.
std::uint8_t coop_highest_floor(std::uint8_t floor);
void coop_floor_unloading();    // the floor sharing hears that the current floor is being left
bool coop_save_point();         // true when co-op handled a save point's save for the party
void coop_update();            // the co-op layer's step inside each world update
// The session's steps that do not wait for the game to go on, taken while its menu, pause screen,
// map or a menu's prompt holds it: a host welcomes the players waiting to come in.
void coop_while_held();
bool coop_runs_floor();         // whether this peer runs the current floor's creatures and objects
void coop_player_fought();      // the local player hit or was hit
void coop_hit_actor_elsewhere(const CoopActorHitArgs& hit);
void coop_actor_killed(std::uint16_t experience);
void coop_swing_at_other(std::uint32_t player_id, const CoopSwingArgs& swing);
void coop_hit_other_player(std::uint32_t player_id, const CoopPlayerHitArgs& hit);
}  // namespace qv

namespace qv::ext {
bool coop_hosting();                // this game hosts a co-op room
bool coop_follows_host();           // a guest that follows the host's world and tick rate
void coop_room_settings_changed();  // a host in play sends the room settings to its guests
std::string coop_guest_name(std::size_t slot);  // roster slot 0 to 2 while hosting; empty: none
void coop_send_away(std::size_t slot);          // sends that guest out of the room
void coop_keep_leftover_aside();
bool coop_ready_from_title();
// A guest whose hello the host has had for a few seconds without letting it in: the host's game is
// held by something the welcome waits for, and lets the guest in once it goes on.
bool coop_waiting_for_host();
void coop_start_from_title();
std::string coop_player_name_of(std::uint64_t player_id);
std::uint32_t coop_revive_wait_s();  // the most a player who went down waits to come back
// Why the session last played from the title ended, for the title to tell once.
struct CoopTitleNote {
  std::string id;            // a title failure id; empty: none, or the join's online failure tells
  bool join_failed = false;  // it ended on its way into the room: told where the join was made
};
CoopTitleNote coop_title_note_take();
}  // namespace qv::ext
