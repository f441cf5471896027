// port/ext/coop/coop_view.cpp: the co-op session as the agent shell sees it, and the broken or repeated
// messages the shell may send a room to watch them refused.
#include "port/ext/coop/coop_view.h"

#include <array>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "libquenlor/src/agent/agent_server.h"
#include "port/ext/coop/coop.h"
#include "port/ext/coop/identity.h"
#include "port/ext/coop/wire/refusals.h"
#include "port/ext/coop/coop_downs.h"
#include "port/ext/coop/coop_floor.h"
#include "port/ext/coop/coop_hits.h"
#include "port/ext/coop/coop_state.h"
#include "port/ext/core/layer_state.h"
#include "port/ext/online/online.h"
#include "port/ext/online/online_players.h"
#include "port/ext/online/online_sounds.h"
#include "port/ext/settings/settings_globals.h"
#include "src/game/items/item_stock.h"
#include "src/game/player/player.h"

namespace qv::ext {
namespace {
// Turns the co-op session into JSON text for the agent shell and sends forged messages on its
// request. coop_json gathers the shared `coop` record, the game's player state and the pieces
// other co-op parts supply into one run of members. coop_forge checks the kind, the shell and the
// room, then hands over to forge_send, which broadcasts to the room or writes to the host that
// welcomed this guest. Forged messages that must get past decoding are first encoded and decoded
// here, so that what refuses them is a later check.
constexpr std::int32_t CELL = 2000;
// How often the same save request is repeated in a row, to watch how the host deals with the
// repeats.
constexpr int SAVE_ASKS = 20;

const char* truth(bool value) { return value ? "true" : "false"; }

// A length above 1 means something follows the bracket, so a comma is due: 3 and 5 give [3,5], no
// numbers give []. Byte values come out as numbers, not characters.
template <typename Numbers>
std::string number_list(const Numbers& numbers) {
  std::string out = "[";
  for (const auto number : numbers) {
    if (out.size() > 1) out += ',';
    out += std::to_string(number);
  }
  return out + ']';
}

// The order is weapon, head, body, shield, arm, leg, accessory. The shell gets a bare list, so the
// position alone tells which item is which.
CoopWorn game_worn() {
  const QvPlayerState& p = player_state;
  return {p.equipped_weapon_id,   p.equipped_head_armor_id, p.equipped_body_armor_id,
          p.equipped_shield_id,   p.equipped_arm_armor_id,  p.equipped_leg_armor_id,
          p.equipped_accessory_id};
}

// The host reads its party, which also keeps characters of players who are away, hence the test
// for being here. A guest knows only the players of the last pack message it took. Without a role
// the list is empty.
std::vector<CoopWorn> others_worn() {
  std::vector<CoopWorn> worn;
  if (coop.role == COOP_ROLE_HOST) {
    const CoopParty& party = coop.host.world.current.party;
    for (const CoopCharacter& character : party.characters()) {
      if (character.player_id != coop.own_id && party.here(character.player_id)) {
        worn.push_back(character.worn);
      }
    }
  } else if (coop.role == COOP_ROLE_GUEST) {
    for (const CoopPackPlayer& player : coop.guest.players) {
      if (player.player_id != coop.own_id) worn.push_back(player.worn);
    }
  }
  return worn;
}

// Gives the four values without brackets, as in "A",2,1,3; coop_json puts each roster entry's
// brackets around them.
std::string profile_json(const CoopProfile& profile) {
  return quenlor::json_quote(profile.name) + ',' + std::to_string(profile.colour) + ',' +
         std::to_string(profile.helmet) + ',' + std::to_string(profile.symbol);
}

// Items the player has none of are left out, and item numbers are quoted because JSON keys must be
// strings: two of item 4 give {"4":2}.
std::string pack_json() {
  std::string out = "{";
  for (std::size_t item = 0; item < COOP_PACK_ITEMS; ++item) {
    const std::uint8_t count = item_stock[QV_ITEM_STOCK_PLAYER][item];
    if (count == 0) continue;
    if (out.size() > 1) out += ',';
    out += '"' + std::to_string(item) + "\":" + std::to_string(count);
  }
  return out + '}';
}

std::string feed_json() {
  std::string out = "[";
  // The text is always asked for in English, so what the shell reads does not depend on the
  // language of the game.
  for (const CoopFeedRow& row : coop_feed_view(Language::English)) {
    if (out.size() > 1) out += ',';
    out += '[' + quenlor::json_quote(row.text) + ',' + std::to_string(row.item) + ',' +
           quenlor::json_quote(row.after) + ']';
  }
  return out + ']';
}

std::string notices_json() {
  std::string out = "[";
  for (const CoopFeedRow& row : coop_notice_view(Language::English)) {
    if (out.size() > 1) out += ',';
    out += quenlor::json_quote(row.text);
  }
  return out + ']';
}

// A message's bytes only when they are what a real one would be, that the receivers decode.
std::optional<CoopBytes> decodable(const CoopMessage& message) {
  std::optional<CoopBytes> bytes = coop_message_encode(message);
  // Bytes that would not decode are dropped, and the callers then report that nothing was sent.
  if (bytes && !coop_message_decode(*bytes)) bytes.reset();
  return bytes;
}

// Sends to the host that welcomed this guest; false when this program is no such guest.
bool send_to_host(const CoopMessage& message, int times) {
  // 0 stands for no host: this program is not a guest, or no welcome has come yet.
  const std::uint64_t host = coop.role == COOP_ROLE_GUEST ? coop.guest.welcomed_by : 0;
  const std::optional<CoopBytes> bytes = decodable(message);
  if (host == 0 || !bytes) return false;
  // Each repeat carries the very same bytes, any sequence number included.
  for (int i = 0; i < times; ++i) online_send_control(host, *bytes);
  return true;
}

// Sends what the kind names; false when nothing could be sent.
// The stamp forged writes carry: of no player's key, and newer than any write of the floor, so every
// player takes them up and refuses them.
constexpr CoopFloorStamp FORGED_STAMP{std::uint64_t{1} << 40, 0xF0F0F0F0F0F0F0F0ull};

// Broken poses and frames go out as state, the other kinds built here as control messages. The
// last branch takes whatever is not named above it, which is "snapshots" as long as coop_forge
// lets only its listed kinds through.
bool forge_send(std::string_view kind) {
  static constexpr std::uint8_t BAD_POSE[] = {0xFE, 0xFE};
  static constexpr std::uint8_t BAD_FRAME[] = {0xF1};
  static constexpr std::uint8_t BAD_MESSAGE[] = {0xFF, 0xFF};
  if (kind == "pose") {
    online_broadcast_state(BAD_POSE);
  } else if (kind == "frame") {
    online_broadcast_state(BAD_FRAME);
  } else if (kind == "message") {
    online_broadcast_control(BAD_MESSAGE);
  } else if (kind == "writes") {
    const std::int32_t floor = coop_floors_floor();
    // Writes belong to a floor, so without a valid shared one there is nothing to forge.
    if (!coop_floor_valid(floor)) return false;
    const std::optional<CoopBytes> bytes =
        decodable(CoopFloorWrites{static_cast<std::uint8_t>(floor), false, {{0, FORGED_STAMP, {0xFF, 0xFF, 0xFF}}}});
    if (!bytes) return false;
    online_broadcast_control(*bytes);
  } else if (kind == "character") {
    // Tested before the sequence is raised, so that a refusal here uses up no number.
    if (coop.role != COOP_ROLE_GUEST || coop.guest.welcomed_by == 0) return false;
    // Takes the next number in the guest's own count, as a real update would, and real updates go
    // on counting from it.
    ++coop.guest.character_sequence;
    return send_to_host(CoopCharacterUpdate{coop.guest.character_sequence, {1, 2, 3}, 1}, 1);
  } else if (kind == "saves") {
    return send_to_host(CoopSaveRequest{coop_standing_here()}, SAVE_ASKS);
  } else {
    coop_floors_forge_snapshots();
  }
  return true;
}
}  // namespace

// The result has no braces around it: it is a run of members for the caller to place inside an
// object. The pieces from the hits, deaths and refusals bring their own keys and need only a comma
// before them.
std::string coop_json() {
  const char* roles[] = {"none", "host", "guest"};
  // Without a session the record holds no profile in use, so the player's own one is shown.
  const CoopProfile profile = coop.role == COOP_ROLE_NONE ? coop_own_profile() : coop.own_profile;
  const QvPlayerState& p = player_state;
  std::string out = "\"role\":\"";
  // The role is a plain number, so it is checked before it indexes the three names.
  out += coop.role <= COOP_ROLE_GUEST ? roles[coop.role] : "none";
  out += "\",\"inPlay\":";
  out += truth(coop.in_play);
  out += ",\"name\":" + quenlor::json_quote(profile.name);
  out += ",\"colour\":" + std::to_string(profile.colour);
  out += ",\"helmet\":" + std::to_string(profile.helmet);
  out += ",\"symbol\":" + std::to_string(profile.symbol);
  out += ",\"roster\":[";
  bool first = true;
  for (const CoopRosterEntry& entry : coop_floors_room()) {
    out += (first ? "[" : ",[") + profile_json(entry.profile) + ']';
    first = false;
  }
  out += "],\"pack\":" + pack_json();
  out += ",\"gold\":" + std::to_string(p.gold);
  out += ",\"worn\":" + number_list(game_worn());
  out += ",\"othersWear\":[";
  first = true;
  for (const CoopWorn& worn : others_worn()) {
    out += (first ? "" : ",") + number_list(worn);
    first = false;
  }
  out += "],\"feed\":" + feed_json() + ",\"notices\":" + notices_json();
  const auto highest = static_cast<std::uint8_t>(p.progress_state.highest_floor);
  // In play this is the party's highest floor when that is above the player's own.
  out += ",\"highestFloor\":" + std::to_string(coop_highest_floor(highest));
  out += ",\"floor\":" + std::to_string(p.progress_state.current_floor);
  // Division drops the place within the cell: 7000 / 2000 gives cell 3.
  out += ",\"cell\":[" + std::to_string(p.camera_position.vx / CELL) + ',' +
         std::to_string(p.camera_position.vz / CELL) + ']';
  out += ",\"floorPart\":" + quenlor::json_quote(coop_floors_part());
  out += ',' + coop_hits_json();
  out += ',' + coop_death_json();
  out += ",\"tickVblanks\":" + std::to_string(world_update_vblanks);
  out += ",\"reviveWaitS\":" + std::to_string(coop_revive_wait_s());
  out += ",\"messageStone\":";
  out += truth(messages_stone_offered());
  out += ",\"nameBarsDrawn\":" + std::to_string(online_name_bar_drawn);
  out += ",\"crownsDrawn\":" + std::to_string(online_crown_drawn);
  out += ",\"compassDotsDrawn\":" + std::to_string(online_compass_dot_drawn);
  out += ",\"life\":" + std::to_string(coop.life);
  out += ",\"soundsMade\":" + number_list(online_sounds_made());
  out += ",\"soundsHeard\":" + number_list(online_sounds_heard());
  out += ',' + coop_refused_json();
  return out;
}

// False means only that the kind is unknown. A known kind returns true even when nothing went out,
// and the log line tells which it was.
bool coop_forge(std::string_view kind) {
  // Has to match the branches of forge_send: a kind added only here would send snapshots.
  constexpr std::string_view KINDS[] = {"message",   "writes", "frame",    "pose",
                                        "character", "saves",  "snapshots"};
  bool known = false;
  for (const std::string_view k : KINDS) known = known || k == kind;
  if (!known) return false;
  // A string view need not end in a zero byte, which printf's %s relies on, so the name is copied.
  const std::string name(kind);
  if (!quenlor::agent_active() || !online_status().in_room) {
    std::printf("[coop] forged %s not sent: %s\n", name.c_str(),
                quenlor::agent_active() ? "not in a room" : "the agent shell is off");
    return true;
  }
  if (forge_send(kind)) {
    std::printf("[coop] forged %s sent\n", name.c_str());
  } else {
    std::printf("[coop] forged %s not sent: no floor shared or no host that welcomed this player\n",
                name.c_str());
  }
  return true;
}
}  // namespace qv::ext
