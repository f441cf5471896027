// port/ext/coop/coop_session.cpp: the co-op session's messages: joining and leaving a room, hellos,
// welcomes and refusals, the roster, and guests sent away.
#include "port/ext/coop/coop_session.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include "port/ext/coop/coop.h"
#include "port/ext/coop/identity.h"
#include "port/ext/coop/wire/profiles.h"
#include "port/ext/coop/wire/refusals.h"
#include "port/ext/coop/coop_floor.h"
#include "port/ext/coop/coop_hits.h"
#include "port/ext/coop/coop_state.h"
#include "port/ext/coop/coop_steps.h"
#include "port/ext/online/online.h"
#include "port/ext/online/online_room.h"
#include "port/ext/settings/settings.h"
#include "port/ext/settings/settings_apply.h"
#include "port/ext/settings/settings_services.h"
#include "port/ext/core/layer_state.h"
#include "port/platform/host/host.h"
#include "src/game/saves/save_system.h"

namespace qv::ext {
// The one session state that host, guest and title code share. coop_reset_session replaces it
// whole, so a new field starts at its default in each room unless it is carried over there.
Coop coop;

namespace {
// When null, coop_now_ms reads the steady clock; coop_session_use_clock puts another source in its
// place.
CoopClock s_clock = nullptr;

void host_receives(std::uint64_t peer, const CoopMessage& message);
void guest_receives(std::uint64_t peer, const CoopMessage& message);

// Being sent away counts first, even for a player the party knows. A closed room refuses only
// players without a character in the party, so earlier members can still return. No value means no
// refusal.
std::optional<std::uint8_t> refusal_of(std::uint64_t id) {
  if (coop.host.sent_away.contains(id)) return COOP_AWAY_SENT_AWAY;
  if (coop.host.world.current.party.find(id) == nullptr && !settings().room_open) {
    return COOP_AWAY_ROOM_CLOSED;
  }
  return std::nullopt;
}

void drop_hellos_of(std::uint64_t peer) {
  std::erase_if(coop.host.hellos, [&](const auto& waiting) { return waiting.first == peer; });
}

// A player id still held by a peer the room no longer has (its program quit or was ended before
// the leave reached us) is let go, so that the player can come back.
void forget_gone_holders(std::uint64_t id) {
  std::erase_if(coop.host.hellos, [&](const auto& waiting) {
    return waiting.second.player_id == id && !online_peer_known(waiting.first);
  });
  // The peers are collected first because coop_peer_closed erases from coop.host.guests, which
  // would break a loop still running over it.
  std::vector<std::uint64_t> gone;
  for (const auto& [peer, guest_id] : coop.host.guests) {
    if (guest_id == id && !online_peer_known(peer)) gone.push_back(peer);
  }
  for (const std::uint64_t peer : gone) coop_peer_closed(peer);
}

// Matches on either the peer or the player id. host_hello passes 0 for the one it is not asking
// about.
bool hello_waits_from(std::uint64_t peer, std::uint64_t id) {
  for (const auto& [waiting_peer, hello] : coop.host.hellos) {
    if (waiting_peer == peer || (id != 0 && hello.player_id == id)) return true;
  }
  return false;
}

// coop.host.guests is keyed by peer, so finding a player id takes a walk through it.
bool admitted(std::uint64_t id) {
  for (const auto& [peer, guest_id] : coop.host.guests) {
    if (guest_id == id) return true;
  }
  return false;
}

void host_hello(std::uint64_t peer, const CoopHello& hello) {
  // A hello repeated by the same peer, or one that carries the host's own id, is ignored without
  // an answer.
  if (hello.player_id == coop.own_id || coop.host.guests.contains(peer) ||
      hello_waits_from(peer, 0)) {
    return;
  }
  // Must come before the check below, or a player whose old peer is gone would be told that it is
  // already in the room.
  forget_gone_holders(hello.player_id);
  if (admitted(hello.player_id) || hello_waits_from(0, hello.player_id)) {
    coop_send(peer, CoopTurnedAway{COOP_AWAY_ALREADY_IN});  // one player cannot be in the room twice
    return;
  }
  if (const std::optional<std::uint8_t> refusal = refusal_of(hello.player_id)) {
    coop_send(peer, CoopTurnedAway{*refusal});
    return;
  }
  // The hello only waits here. Its peer is not among the guests yet, so host_receives ignores its
  // other messages until it is admitted.
  coop.host.hellos.emplace_back(peer, hello);
}

void host_receives(std::uint64_t peer, const CoopMessage& message) {
  if (const auto* hello = std::get_if<CoopHello>(&message)) {
    host_hello(peer, *hello);
    return;
  }
  const auto guest = coop.host.guests.find(peer);
  // Past this point only admitted guests are heard. The player id comes from the guest table and
  // not from the message, so a guest's update, pack change or worn items are booked to that guest.
  if (guest == coop.host.guests.end()) return;
  const std::uint64_t id = guest->second;
  if (const auto* update = std::get_if<CoopCharacterUpdate>(&message)) {
    // A character that fails the check is neither stored nor acknowledged; the one stored earlier
    // stays.
    if (!save_system_coop_character_valid(update->character)) {
      coop_refused(CoopRefusal::Character, peer, coop_now_ms());
      return;
    }
    coop.host.world.current.party.store(id, update->character, update->highest_floor);
    coop.host.party_changed = coop.host.world_dirty = true;
    // Returns the sequence of the update just stored, which tells the guest which of its
    // characters the host now holds.
    coop_send(peer, CoopAcknowledged{update->sequence});
  } else if (const auto* request = std::get_if<CoopPackRequest>(&message)) {
    coop_host_takes(id, request->sequence, request->change, request->cause);
  } else if (const auto* wear = std::get_if<CoopWearRequest>(&message)) {
    coop.host.world.current.party.wear(id, wear->worn);
    coop.host.wear_taken[id] = wear->sequence;
    coop.host.party_changed = true;
  } else if (const auto* save = std::get_if<CoopSaveRequest>(&message)) {
    // The ask is noted first and then tried at once. If it is not due yet it stays with save_asks,
    // and a later call of coop_make_asked_save can carry it out.
    coop.host.save_asks.ask(save->point);
    coop_make_asked_save();
  }
}

// A refusal's words and the failure the title shows for it.
std::pair<const char*, std::uint8_t> refusal_words(std::uint8_t reason) {
  // The number beside each text is the failure code handed to online_turned_away. A closed room,
  // and a reason this game does not know, both get the default.
  switch (reason) {
    case COOP_AWAY_SENT_AWAY:
      return {"The host sent you away.", 9};
    case COOP_AWAY_ALREADY_IN:
      return {"You are already in this room.", 11};
    default:
      return {"The host is not letting new players in.", 8};
  }
}

void guest_receives(std::uint64_t peer, const CoopMessage& message) {
  if (const auto* welcome = std::get_if<CoopWelcome>(&message)) {
    // Only the first welcome counts, only from the room's host and only before play, so a later
    // one cannot replace the state of a session under way.
    if (coop.guest.welcomed_by != 0 || coop.in_play || peer != coop.guest.host_peer) return;
    coop.guest.welcomed_by = peer;
    coop.guest.welcome = *welcome;
    coop.enter_now = true;
    return;
  }
  if (const auto* away = std::get_if<CoopTurnedAway>(&message)) {
    // Checked against host_peer and not welcomed_by, since a guest turned away at the door never
    // had a welcome.
    if (peer != coop.guest.host_peer) return;
    const auto [text, failure] = refusal_words(away->reason);
    std::printf("[coop] %s\n", text);
    host_show_message(text);
    online_turned_away(text, failure);
    return;
  }
  // The rest is heard only from the peer that welcomed this guest. Before the welcome, welcomed_by
  // is 0, so an early pack or roster is dropped.
  if (peer != coop.guest.welcomed_by) return;
  if (const auto* pack = std::get_if<CoopPack>(&message)) {
    coop.guest.pack = *pack;
  } else if (const auto* roster = std::get_if<CoopRoster>(&message)) {
    coop.guest.roster = roster->players;
    coop_floors_roster(roster->players);
  } else if (const auto* rules = std::get_if<CoopRules>(&message)) {
    coop.guest.rules = *rules;
    // Applied again at once because coop_room_tick_rate now returns the host's rate.
    apply_control_settings();
  } else if (const auto* line = std::get_if<CoopFeedLine>(&message)) {
    coop_feed(line->player_id, line->cause, line->change);
  } else if (const auto* wipe = std::get_if<CoopWipe>(&message)) {
    // Only kept here, not carried out. The life must be higher than this game's, so at life 3 a
    // repeated wipe to 3 is dropped and one to 4 is kept.
    if (wipe->life > coop.life) coop.guest.wipe = *wipe;
  }
}

// A player who has not yet reported its return to the party's last save is not heard.
bool behind(std::uint64_t id) {
  const auto players = coop_room_players();
  // The host, first in the list, is always heard, since its wipes and welcomes must get through.
  // An id of 0, such as a peer still saying hello, is not behind either, nor is a player without
  // an entry in coop.lives.
  if (id == 0 || players.empty() || players.front().first == id) return false;
  const auto life = coop.lives.find(id);
  return life != coop.lives.end() && life->second < coop.life;
}
}  // namespace

std::uint64_t coop_now_ms() {
  if (s_clock != nullptr) return s_clock();
  return static_cast<std::uint64_t>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                        std::chrono::steady_clock::now().time_since_epoch())
                                        .count());
}

void coop_session_use_clock(CoopClock clock) { s_clock = clock; }

// Only the player's identity and the leftover check outlive the session. They are copied into the
// fresh state before it replaces the old one; role, room, guests and lives all start over.
void coop_reset_session() {
  Coop fresh;
  fresh.own_id = coop.own_id;
  fresh.own_profile = coop.own_profile;
  fresh.leftover_checked = coop.leftover_checked;
  coop = std::move(fresh);
  apply_control_settings();  // the room's tick rate no longer applies
}

void coop_send(std::uint64_t peer, const CoopMessage& message) {
  const std::optional<CoopBytes> bytes = coop_message_encode(message);
  if (!bytes) {
    std::printf("[coop] a message too big to send was dropped\n");
    return;
  }
  online_send_control(peer, *bytes);
}

void coop_broadcast(const CoopMessage& message) {
  if (const std::optional<CoopBytes> bytes = coop_message_encode(message)) {
    online_broadcast_control(*bytes);
  }
}

// Looks at this player, then at the host's stored profiles, then at the roster a guest received.
// An id found in none of them still gets a default profile, so callers need no failure case.
CoopProfile coop_profile_of(std::uint64_t id) {
  if (id == coop.own_id) return coop.own_profile;
  if (const auto found = coop.host.profiles.find(id); found != coop.host.profiles.end()) {
    return found->second;
  }
  for (const CoopRosterEntry& entry : coop.guest.roster) {
    if (entry.player_id == id) return entry.profile;
  }
  return coop_profile_default(id);
}

// The one path for pack changes, the host's own included. The party returns the amount it really
// applied, and that is what everyone is told: if 3 are asked for and 1 is applied, the line says
// 1.
void coop_host_takes(std::uint64_t id, std::uint32_t sequence, const CoopPackChange& change,
                     CoopCause cause) {
  const std::int64_t applied = coop.host.world.current.party.apply(id, change);
  // Noted before the check for 0, so a guest's request that changed nothing still counts as taken.
  if (id != coop.own_id) coop.host.pack_taken[id] = sequence;
  coop.host.party_changed = coop.host.world_dirty = true;
  if (applied == 0) return;
  const CoopPackChange told{change.slot, static_cast<std::int32_t>(applied)};
  coop_feed(id, cause, told);
  coop_broadcast(CoopFeedLine{id, cause, told});
}

void coop_host_roster() {
  CoopRoster roster;
  // The host goes in first. behind() and coop_others_not_yet_back rely on that order, on guests as
  // well, whose lists are built from this roster.
  roster.players.push_back({coop.own_id, online_self_peer(), coop.own_profile});
  for (const auto& [peer, id] : coop.host.guests) {
    roster.players.push_back({id, peer, coop_profile_of(id)});
  }
  coop_broadcast(roster);
  coop_floors_roster(roster.players);
}

// Pairs of player id and peer, host first. The list is empty outside a room, and on a guest until
// the roster arrives.
std::vector<std::pair<std::uint64_t, std::uint64_t>> coop_room_players() {
  std::vector<std::pair<std::uint64_t, std::uint64_t>> players;
  if (coop.role == COOP_ROLE_HOST) {
    players.emplace_back(coop.own_id, online_self_peer());
    for (const auto& [peer, id] : coop.host.guests) players.emplace_back(id, peer);
  }
  if (coop.role == COOP_ROLE_GUEST) {
    for (const CoopRosterEntry& entry : coop.guest.roster) {
      players.emplace_back(entry.player_id, entry.peer_id);
    }
  }
  return players;
}

CoopRules coop_host_rules() {
  return {static_cast<std::uint8_t>(effective_settings()->tick_rate),
          static_cast<std::uint8_t>(settings().revive_wait_s)};
}

void coop_fail(const std::string& text) {
  std::printf("[coop] %s\n", text.c_str());
  host_show_message(text.c_str());
  online_leave_room(text);
  if (coop.from_title) title_return();
}

void coop_room_joined(std::string_view room, std::uint64_t host_peer) {
  // Identity is set before the reset, which carries it over; room, role and host peer are set
  // after it, or the reset would clear them. A host_peer of 0 means this game hosts and may enter
  // at once, while a guest waits for its welcome.
  coop.own_id = coop_own_id();
  coop.own_profile = coop_own_profile();
  coop_reset_session();
  coop_refused_forget();
  coop.room = room;
  coop.enter_now = host_peer == 0;
  coop.role = host_peer != 0 ? COOP_ROLE_GUEST : COOP_ROLE_HOST;
  coop.guest.host_peer = host_peer;
  std::printf("[coop] in room %s as %s (%s)\n", coop.room.c_str(), coop.own_profile.name.c_str(),
              host_peer != 0 ? "guest" : "host");
}

// Only a guest speaks first, to its host and until it is welcomed. The time noted starts the wait
// that coop_waiting_for_host measures.
void coop_peer_open(std::uint64_t peer) {
  if (coop.role == COOP_ROLE_GUEST && peer == coop.guest.host_peer && coop.guest.welcomed_by == 0) {
    coop_send(peer, CoopHello{coop.own_id, coop.own_profile});
    coop.guest.hello_ms = coop_now_ms();
  }
}

void coop_peer_closed(std::uint64_t peer) {
  if (coop.role == COOP_ROLE_HOST) {
    // A hello waiting for its welcome leaves with its peer: the player never entered.
    drop_hellos_of(peer);
    const auto guest = coop.host.guests.find(peer);
    if (guest == coop.host.guests.end()) return;
    // The id is copied before the erase below, which makes the iterator invalid.
    const std::uint64_t id = guest->second;
    coop.host.world.current.party.leave(id);
    coop.host.guests.erase(guest);
    for (std::uint64_t& slot : coop.host.slots) {
      if (slot == peer) slot = 0;
    }
    // The table and slots are cleaned before the roster goes out, so the player who left is no
    // longer in it.
    coop.host.party_changed = coop.host.world_dirty = true;
    coop_host_roster();
    coop_floors_gone(id);
  } else if (coop.role == COOP_ROLE_GUEST && peer != coop.guest.welcomed_by) {
    // Another guest's link closed: only the floors let the player go here, and the session goes
    // on. The branch below is for the host that welcomed this guest, whose leaving ends the
    // session.
    if (const std::uint64_t id = coop_floors_player(peer); id != 0) coop_floors_gone(id);
  } else if (coop.role == COOP_ROLE_GUEST) {
    const char* text = "The host left, so the session ended.";
    std::printf("[coop] %s\n", text);
    coop_ended_notice(text, "ホストが ぬけたので セッションが おわりました", "host_left");
    online_leave_room(text);
  }
}

void coop_room_lost(std::string_view english) {
  // Without play under way or an entry from the title there is no session to report as ended.
  if (!coop.in_play && !coop.from_title) return;
  coop_ended_notice(english, "サービスとの つながりが きれたので セッションが おわりました",
                    "service_lost");
}

// Entry point for the room's control bytes. A decoded message passes the report of a return, then
// the check for players behind, then goes to floors, to hits or to the role's own handler, and
// stops at the first that claims it.
void coop_control_packet(std::uint64_t peer, std::span<const std::uint8_t> bytes) {
  const std::optional<CoopMessage> message = coop_message_decode(bytes);
  if (!message) {
    coop_refused(CoopRefusal::Message, peer, coop_now_ms());
    return;
  }
  std::uint64_t id = 0;
  // Finds the player behind the peer. An id of 0 means that the peer is not in the roster.
  for (const auto& [player, player_peer] : coop_room_players()) {
    if (player_peer == peer) id = player;
  }
  // Handled before behind(), since this is the very message that ends being behind. The max keeps
  // a late, older report from lowering the life: 4 followed by 3 stays 4.
  if (const auto* wiped = std::get_if<CoopWiped>(&*message)) {
    if (id != 0) coop.lives[id] = std::max(coop.lives[id], wiped->life);
    return;
  }
  if (behind(id)) return;
  if (coop_floors_message(*message)) {
    coop_floors_receive(peer, *message);
    return;
  }
  if (coop_hits_message(*message)) {
    // A peer the floors do not know gives sender 0, which coop_hits_receive drops.
    coop_hits_receive(coop_floors_player(peer), *message);
    return;
  }
  if (coop.role == COOP_ROLE_GUEST) guest_receives(peer, *message);
  if (coop.role == COOP_ROLE_HOST) host_receives(peer, *message);
}

std::uint64_t coop_room_host_peer() {
  return coop.role == COOP_ROLE_GUEST ? coop.guest.host_peer : 0;
}

// A host finds the peer in its guest table, a guest in the roster. For an unknown peer the default
// profile is made from the peer id, as no player id is at hand.
CoopProfile coop_profile_of_peer(std::uint64_t peer) {
  if (const auto guest = coop.host.guests.find(peer); guest != coop.host.guests.end()) {
    return coop_profile_of(guest->second);
  }
  for (const CoopRosterEntry& entry : coop.guest.roster) {
    if (entry.peer_id == peer) return entry.profile;
  }
  return coop_profile_default(peer);
}

bool coop_hosting() { return coop.role == COOP_ROLE_HOST; }
bool coop_follows_host() { return coop.role == COOP_ROLE_GUEST; }

// No value means that no rate from a host applies: for a host, outside a room, and for a guest
// until the rules arrive.
std::optional<int> coop_room_tick_rate() {
  if (coop.role != COOP_ROLE_GUEST || !coop.guest.rules) return std::nullopt;
  return coop.guest.rules->tick_rate;
}

void coop_room_settings_changed() {
  if (coop.role == COOP_ROLE_HOST && coop.in_play) coop_broadcast(coop_host_rules());
}

// A free slot holds 0, which is looked up like a peer and not found, so its name comes back empty.
std::string coop_guest_name(std::size_t slot) {
  if (coop.role != COOP_ROLE_HOST || slot >= coop.host.slots.size()) return {};
  const auto guest = coop.host.guests.find(coop.host.slots[slot]);
  if (guest == coop.host.guests.end()) return {};
  return coop_profile_of(guest->second).name;
}

void coop_send_away(std::size_t slot) {
  if (coop.role != COOP_ROLE_HOST || slot >= coop.host.slots.size()) return;
  const std::uint64_t peer = coop.host.slots[slot];
  const auto guest = coop.host.guests.find(peer);
  if (guest == coop.host.guests.end()) return;
  // The player id is remembered, not the peer, so refusal_of still refuses this player when it
  // returns over a new connection. The set lasts until the session is reset.
  coop.host.sent_away.insert(guest->second);
  coop_send(peer, CoopTurnedAway{COOP_AWAY_SENT_AWAY});
  std::printf("[coop] sent %s away\n", coop_profile_of(guest->second).name.c_str());
  // Comes last because it erases the guest entry that the lines above still read. It is called
  // directly, so the guest leaves the party and the roster without waiting for its link to close.
  coop_peer_closed(peer);
}

// A host can start at once, while a guest must first hold its welcome, which carries the state it
// enters with.
bool coop_ready_from_title() {
  return coop.role == COOP_ROLE_HOST || (coop.role == COOP_ROLE_GUEST && coop.guest.welcome);
}

// True once a hello has gone 3000 ms without a welcome: sent at 10000, it counts from 13000 on. A
// hello_ms of 0 means that none was sent.
bool coop_waiting_for_host() {
  constexpr std::uint64_t BUSY_AFTER_MS = 3000;
  return coop.role == COOP_ROLE_GUEST && coop.guest.welcomed_by == 0 && coop.guest.hello_ms != 0 &&
         coop_now_ms() - coop.guest.hello_ms >= BUSY_AFTER_MS;
}

void coop_start_from_title() {
  coop.from_title = coop.enter_now = coop.leftover_checked = true;
  coop.from_title_ms = coop_now_ms();
  std::printf("[coop] entering room %s from the title\n", coop.room.c_str());
}

void coop_keep_leftover_aside() { coop.leftover_checked = true; }
}  // namespace qv::ext
