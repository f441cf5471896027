// port/ext/coop/coop_state.h: the co-op session's one record and the operations its two halves share
// (the messages it routes, and the steps between world updates).
#pragma once
#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "libquenlor/src/mods/pickup_feed.h"
#include "port/ext/coop/wire/messages.h"
#include "port/ext/coop/wire/party.h"
#include "port/ext/coop/wire/world_file.h"

namespace qv::ext {
enum CoopRole : std::uint32_t { COOP_ROLE_NONE = 0, COOP_ROLE_HOST = 1, COOP_ROLE_GUEST = 2 };

struct CoopEntering {
  CoopBytes character;
  CoopBytes world;
  CoopPackCounts pack{};
  std::uint32_t gold = 0;
  CoopWorn worn = COOP_NOTHING_WORN;
  std::optional<CoopSavePoint> start;
};

struct CoopHostSide {
  CoopWorldFile world;
  std::map<std::uint64_t, std::uint64_t> guests;  // peer id to player id
  std::map<std::uint64_t, CoopProfile> profiles;  // player id to its hello's profile
  std::map<std::uint64_t, std::uint32_t> pack_taken;
  std::map<std::uint64_t, std::uint32_t> wear_taken;
  std::vector<std::pair<std::uint64_t, CoopHello>> hellos;  // waiting for a welcome
  // Peer to the cell its welcome sent it to, held for it until its pose shows it there.
  std::map<std::uint64_t, CoopSavePoint> entries;
  std::array<std::uint64_t, 3> slots{};                     // 0: a free guest slot
  std::set<std::uint64_t> sent_away;
  bool party_changed = false;
  bool world_dirty = false;
  std::uint64_t last_write_ms = 0;
  CoopSaveAsks save_asks;           // party saves the guests asked for
  std::uint64_t play_clock_ms = 0;  // when play time was last counted
};

struct CoopGuestSide {
  std::uint64_t host_peer = 0;
  std::uint64_t welcomed_by = 0;  // every later host message must come from it
  std::uint64_t hello_ms = 0;     // when the hello went to the host; 0: not yet
  std::optional<CoopWelcome> welcome;
  std::optional<CoopWipe> wipe;  // a return to the party's save not yet carried out
  std::optional<CoopPack> pack;
  std::vector<CoopPackPlayer> players;  // the players of the last pack message taken
  std::int32_t highest_floor = 1;
  std::uint32_t character_sequence = 0;
  std::uint32_t wear_sequence = 0;
  std::vector<CoopRosterEntry> roster;
  std::optional<CoopRules> rules;
};

struct Coop {
  std::uint32_t role = COOP_ROLE_NONE;
  std::string room;
  std::uint64_t own_id = 0;
  CoopProfile own_profile;
  bool in_play = false;
  bool from_title = false;
  std::uint64_t from_title_ms = 0;  // when the title handed the session over
  bool enter_now = false;
  bool room_gone = false;
  CoopEntering entering;
  CoopBytes last_character;
  std::uint64_t last_character_ms = 0;
  CoopWorn last_worn = COOP_NOTHING_WORN;  // as last taken from or put into the game
  CoopHostSide host;
  CoopGuestSide guest;
  bool leftover_checked = false;
  // The party's finds: 3 lines, each shown 3000 ms and faded over 600 ms, repeats merged in 1500 ms.
  quenlor::PickupFeed feed{{3, 3000, 600, 1500}};
  CoopPackMirror mirror;         // the game's pack and gold as the party has them
  std::uint8_t pack_cause = 0;   // the cause of the game's next pack change: 1 bought, 2 sold
  std::vector<std::uint64_t> feed_players;  // a feed line's player is an index into this list
  std::uint32_t life = 0;  // raised by one at each return to the party's last save
  std::map<std::uint64_t, std::uint32_t> lives;  // the life each other player last reported
};
extern Coop coop;

std::uint64_t coop_now_ms();
void coop_reset_session();
void coop_send(std::uint64_t peer, const CoopMessage& message);
void coop_broadcast(const CoopMessage& message);
void coop_host_roster();
CoopRules coop_host_rules();
CoopProfile coop_profile_of(std::uint64_t player_id);
CoopSavePoint coop_standing_here();  // the player's floor and cell
void coop_fail(const std::string& text);
// The room's players, the host first: {player id, peer id}.
std::vector<std::pair<std::uint64_t, std::uint64_t>> coop_room_players();
// Gives every other player but the host a life entry of the current life when it has none, so it
// is not heard until it reports the next return to the party's save.
void coop_others_not_yet_back();
// Shows why the session ended on a line of the game screen for a few seconds, past the session's end;
// a session played from the title shows `title_note` (a title failure id) there instead.
void coop_ended_notice(std::string_view english, std::string_view japanese,
                       std::string_view title_note = {});
// The player's own game is back on the screen: a notice told before leaving the room's world starts
// its seconds again now.
void coop_ended_notice_from_now();
// The room's world was left for the title: the title, not the game's notice line, tells why.
void coop_ended_notice_on_title();
// A join the title handed over ended before its world was entered: the title tells why, on the
// page the join was made from.
void coop_join_failed_on_title();
// Adds a line about another player's pack change to the party's feed; the own finds are not told.
void coop_feed(std::uint64_t player_id, CoopCause cause, const CoopPackChange& change);
// Applies a pack change of a player to the party and tells everyone what it applied.
void coop_host_takes(std::uint64_t player_id, std::uint32_t sequence, const CoopPackChange& change,
                     CoopCause cause);  // logs, shows, and leaves the room with the text
}  // namespace qv::ext
