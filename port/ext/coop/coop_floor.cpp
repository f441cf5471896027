// port/ext/coop/coop_floor.cpp: the floor sharing of a co-op room: who runs each floor (the host's table
// and its orders), floors carried over between players by snapshots and records, floor writes and
// the runner's frames sent and shown, driven by the co-op session between and inside world updates.
#include "port/ext/coop/coop_floor.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <map>
#include <random>
#include <utility>

#include "port/ext/coop/coop.h"
#include "port/ext/coop/coop_state.h"
#include "port/ext/coop/floors/floor_capture.h"
#include "port/ext/coop/floors/floor_frames.h"
#include "port/ext/coop/floors/floor_owners.h"
#include "port/ext/coop/floors/floor_records.h"
#include "port/ext/coop/floors/floor_reload.h"
#include "port/ext/coop/floors/floor_show.h"
#include "port/ext/coop/floors/floor_steps.h"
#include "port/ext/coop/floors/floor_writes.h"
#include "port/ext/coop/wire/refusals.h"
#include "port/ext/online/online.h"
#include "src/game/player/player.h"

namespace qv::ext {
namespace {
constexpr std::uint64_t UPLOAD_EVERY_MS = 1000;
// Floor messages kept from players the roster does not name yet, per player and in all.
constexpr std::size_t UNNAMED_MESSAGES_MOST = 256;
constexpr std::size_t UNNAMED_PEERS_MOST = 8;

struct Floors {
  CoopFloorSteps steps;
  std::map<std::uint64_t, std::uint64_t> peer_of_id, id_of_peer;
  std::vector<CoopRosterEntry> roster;
  // A joiner's floor messages may come before the host's roster that names it: kept until it does.
  std::map<std::uint64_t, std::vector<CoopMessage>> unnamed;
  CoopFramePlayback playback{COOP_FRAME_DELAY};
  std::uint32_t frame_number = 0;
  std::uint64_t last_upload = 0;
  bool world_changed = false;
  bool forge = false;
};
Floors s;

std::uint64_t now_ms() {
  return static_cast<std::uint64_t>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                        std::chrono::steady_clock::now().time_since_epoch())
                                        .count());
}

std::int32_t game_floor() { return player_state.progress_state.current_floor; }
bool room_shared() { return s.roster.size() >= 2; }

std::uint64_t peer_of(std::uint64_t id) {
  const auto found = s.peer_of_id.find(id);
  return found != s.peer_of_id.end() ? found->second : 0;
}

// The game and the room as floor sharing reaches them.
class GameFloorIo final : public CoopFloorIo {
 public:
  void send(std::uint64_t id, const CoopMessage& message) override {
    const std::uint64_t peer = peer_of(id);
    if (peer == 0) {
      std::printf("[coop] a floor message to a player not in the room was dropped\n");
      return;
    }
    coop_send(peer, message);
  }
  void broadcast(const CoopMessage& message) override { coop_broadcast(message); }
  CoopBytes record(std::int32_t floor) override { return coop_floor_record(floor); }
  CoopBytes capture() override {
    CoopBytes capture = coop_floor_capture();
    if (s.forge && !capture.empty()) capture[0] = static_cast<std::uint8_t>(~capture[0]);
    return capture;
  }
  bool reload(std::span<const std::uint8_t> record, std::span<const std::uint8_t> capture) override {
    return coop_floor_reload(record, capture);
  }
  void hide_effects() override { coop_floor_hide_effects(); }
  void fresh_playback() override { s.playback = CoopFramePlayback(COOP_FRAME_DELAY); }
  void refused(CoopRefusal kind, std::uint64_t id) override { coop_refused(kind, peer_of(id)); }
  bool keep_record(const CoopFloorRecord& record) override {
    if (coop_floor_record_floor(record.record) != record.floor || !coop_floor_keep_record(record.record)) {
      return false;
    }
    s.world_changed = true;
    return true;
  }
  bool writes_in(std::uint64_t sender, const CoopFloorWrites& writes) override {
    const std::optional<CoopBytes> bytes = coop_floor_slot_writes(writes.slots);
    if (!bytes) {
      coop_refused(CoopRefusal::FloorWrites, peer_of(sender));
      return false;
    }
    return coop_floor_writes_in(peer_of(sender), *bytes);
  }
  void say(const std::string& line) override { std::fputs(line.c_str(), stdout); }
};
GameFloorIo io;

void send_writes() {
  const CoopBytes writes = coop_floor_writes();
  if (room_shared() && !writes.empty()) s.steps.wrote(io, coop_floor_write_slots(writes));
}

void upload_record(std::uint64_t now) {
  if (s.steps.hosting() || s.steps.part() != CoopFloorPart::Running || !s.steps.record_dirty) return;
  if (now - s.last_upload < UPLOAD_EVERY_MS) return;
  s.steps.upload_record(io);
  s.last_upload = now;
}
}  // namespace

// Each play in a room makes its changes under a key of its own: a player that comes back into the
// room starts its count of changes anew, which must not pass for the changes it made before.
void coop_floors_start(std::uint64_t self_id, std::uint64_t host_id) {
  s = Floors{};
  std::random_device random;
  std::uint64_t maker = 0;
  while (maker == 0) maker = std::uint64_t{random()} << 32 | random();
  s.steps = CoopFloorSteps(self_id, host_id, maker);
}

void coop_floors_stop() {
  coop_floor_hide_effects();
  s = Floors{};
}

void coop_floors_roster(const std::vector<CoopRosterEntry>& roster) {
  s.peer_of_id.clear();
  s.id_of_peer.clear();
  for (const CoopRosterEntry& entry : roster) {
    s.peer_of_id[entry.player_id] = entry.peer_id;
    s.id_of_peer[entry.peer_id] = entry.player_id;
  }
  s.roster = roster;
  if (!roster.empty()) s.steps.learn_host(roster.front().player_id);
  for (auto it = s.unnamed.begin(); it != s.unnamed.end();) {
    const auto id = s.id_of_peer.find(it->first);
    if (id == s.id_of_peer.end()) {
      ++it;
      continue;
    }
    for (const CoopMessage& message : it->second) s.steps.receive(id->second, message);
    it = s.unnamed.erase(it);
  }
}

void coop_floors_gone(std::uint64_t id) { s.steps.gone(io, id); }

bool coop_floors_message(const CoopMessage& message) {
  return std::holds_alternative<CoopFloorAt>(message) ||
         std::holds_alternative<CoopFloorOrders>(message) ||
         std::holds_alternative<CoopFloorRecord>(message) ||
         std::holds_alternative<CoopFloorSnapshot>(message) ||
         std::holds_alternative<CoopFloorTaken>(message) ||
         std::holds_alternative<CoopFloorWrites>(message);
}

void coop_floors_receive(std::uint64_t peer, const CoopMessage& message) {
  if (!s.steps.active()) return;
  const auto id = s.id_of_peer.find(peer);
  if (id != s.id_of_peer.end()) {
    s.steps.receive(id->second, message);
    return;
  }
  if (!s.unnamed.contains(peer) && s.unnamed.size() >= UNNAMED_PEERS_MOST) return;
  std::vector<CoopMessage>& kept = s.unnamed[peer];
  if (kept.size() < UNNAMED_MESSAGES_MOST) kept.push_back(message);
}

void coop_floors_state_packet(std::uint64_t peer, std::span<const std::uint8_t> bytes) {
  if (!s.steps.active() || s.steps.part() != CoopFloorPart::Watching ||
      coop_floors_player(peer) != s.steps.watched()) {
    return;
  }
  coop_floor_frame_in(peer, bytes, s.steps.floor(), s.playback);
}

void coop_floors_between_updates() {
  if (!s.steps.active()) return;
  const std::uint64_t now = now_ms();
  s.steps.look(io, game_floor(), now);
  send_writes();
  s.steps.drain(io, now);
  upload_record(now);
}

// A warp's shimmer or a menu holds the game between world updates: the floor messages go on being
// handled, but for the orders that would have it load or capture its floor, which wait for the next
// pass between updates.
void coop_floors_while_held() {
  if (!s.steps.active()) return;
  const std::uint64_t now = now_ms();
  s.steps.look(io, game_floor(), now, true);
  send_writes();
  s.steps.drain_held(io, now);
}

void coop_floors_world_update() {
  if (!s.steps.active() || game_floor() != s.steps.floor()) return;
  ++s.frame_number;
  if (s.steps.part() == CoopFloorPart::Watching) coop_floor_frame_step(peer_of(s.steps.watched()), s.playback);
  if (s.steps.part() == CoopFloorPart::Running && room_shared() && coop_floor_known(s.steps.floor())) {
    for (const auto& packet : coop_frame_encode(s.steps.floor(), s.frame_number, coop_floor_frame())) {
      online_broadcast_state(packet);
    }
  }
}

void coop_floors_unloading() {
  if (!s.steps.active() || s.steps.reloading()) return;
  coop_floor_forget();
  s.steps.unloading(io);
}

std::uint64_t coop_floors_runner() { return s.steps.runner(); }
std::int32_t coop_floors_floor() { return s.steps.floor(); }
std::uint64_t coop_floors_self() { return s.steps.self(); }

std::uint64_t coop_floors_player(std::uint64_t peer) {
  const auto found = s.id_of_peer.find(peer);
  return found != s.id_of_peer.end() ? found->second : 0;
}

std::uint64_t coop_floors_player_online(std::uint32_t low) {
  for (const CoopRosterEntry& entry : s.roster) {
    if (static_cast<std::uint32_t>(entry.peer_id) == low) return entry.player_id;
  }
  return 0;
}

bool coop_floors_run_here() { return !s.steps.active() || s.steps.part() == CoopFloorPart::Running; }

std::string coop_floors_part() {
  if (!s.steps.active()) return {};
  switch (s.steps.part()) {
    case CoopFloorPart::Running:
      return "running";
    case CoopFloorPart::Watching:
      return "watching";
    default:
      return "waiting";
  }
}

const std::vector<CoopRosterEntry>& coop_floors_room() { return s.roster; }

bool coop_floors_world_changed() { return std::exchange(s.world_changed, false); }

void coop_floors_send(std::uint64_t id, const CoopMessage& message) { s.steps.send_to(io, id, message); }

void coop_floors_forge_snapshots() { s.forge = true; }

// The writes wait for the next pass between updates and a floor is handed on only as it unloads:
// a game that leaves the room between the two would take them with it.
void coop_floors_leaving() {
  if (!s.steps.active()) return;
  send_writes();
  s.steps.leaving(io);
}
}  // namespace qv::ext

namespace qv {
bool coop_runs_floor() { return ext::coop_floors_run_here(); }
void coop_floor_unloading() { ext::coop_floors_unloading(); }
}  // namespace qv
