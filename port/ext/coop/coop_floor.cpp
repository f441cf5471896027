// port/ext/coop/coop_floor.cpp: the floor sharing of a co-op room: who runs each floor (the host's table
// and its orders), floors carried over between players by snapshots and records, floor writes and
// the runner's frames sent and shown, driven by the co-op session between and inside world updates.
#include "port/ext/coop/coop_floor.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>
#include <deque>
#include <map>
#include <optional>
#include <utility>

#include "port/ext/coop/coop.h"
#include "port/ext/coop/coop_state.h"
#include "port/ext/coop/floors/floor_capture.h"
#include "port/ext/coop/floors/floor_frames.h"
#include "port/ext/coop/floors/floor_owners.h"
#include "port/ext/coop/floors/floor_records.h"
#include "port/ext/coop/floors/floor_reload.h"
#include "port/ext/coop/floors/floor_show.h"
#include "port/ext/coop/floors/floor_writes.h"
#include "port/ext/coop/wire/refusals.h"
#include "port/ext/online/online.h"
#include "src/game/player/player.h"

namespace qv::ext {
namespace {
constexpr std::size_t QUEUE_MOST = 1024;
constexpr std::uint64_t UPLOAD_EVERY_MS = 1000;

enum class FloorPart : std::uint8_t { Waiting = 0, Running = 1, Watching = 2 };

struct Pending {
  std::int32_t floor = 0;
  std::uint64_t from = 0;
  CoopSnapshotKind kind = CoopSnapshotKind::TakenOver;
};

struct Floors {
  bool active = false;
  std::uint64_t self = 0, host = 0;
  std::optional<CoopFloorOwners> owners;
  std::map<std::uint64_t, std::uint64_t> peer_of_id, id_of_peer;
  std::vector<CoopRosterEntry> roster;
  std::array<CoopFloorOwnership, COOP_FLOORS> ownership{};
  std::array<std::uint64_t, COOP_FLOORS> previous_owner{};
  std::int32_t floor = 0;
  std::uint64_t handed_to = 0;
  FloorPart part = FloorPart::Waiting;
  std::uint64_t watched = 0;
  std::map<std::uint64_t, CoopFloorSnapshot> held;
  std::optional<Pending> pending;
  // Players the host asked this game to show its floor to while it did not run the floor yet (it
  // was still taking the floor over or waiting for it live): shown as soon as it runs it.
  std::vector<std::uint64_t> show_later;
  std::map<std::int32_t, CoopBytes> records;
  std::deque<std::pair<std::uint64_t, CoopMessage>> queue;
  CoopFramePlayback playback{COOP_FRAME_DELAY};
  std::uint32_t frame_number = 0;
  bool record_dirty = false;
  std::uint64_t last_upload = 0;
  bool world_changed = false;
  bool reloading = false;
  bool forge = false;
};
Floors s;

std::uint64_t now_ms() {
  return static_cast<std::uint64_t>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                        std::chrono::steady_clock::now().time_since_epoch())
                                        .count());
}

bool floor_known(std::int32_t floor) { return floor >= 1 && floor <= COOP_FLOORS; }
std::int32_t game_floor() { return player_state.progress_state.current_floor; }
bool hosting() { return s.owners.has_value(); }
bool room_shared() { return s.roster.size() >= 2; }

std::uint64_t peer_of(std::uint64_t id) {
  const auto found = s.peer_of_id.find(id);
  return found != s.peer_of_id.end() ? found->second : 0;
}

void refuse(CoopRefusal kind, std::uint64_t id) { coop_refused(kind, peer_of(id)); }

void send_to(std::uint64_t id, const CoopMessage& message) {
  if (id == s.self) {
    s.queue.emplace_back(s.self, message);
    return;
  }
  const std::uint64_t peer = peer_of(id);
  if (peer == 0) {
    std::printf("[coop] a floor message to a player not in the room was dropped\n");
    return;
  }
  coop_send(peer, message);
}

void tell_everyone(const CoopMessage& message) {
  coop_broadcast(message);
  s.queue.emplace_back(s.self, message);
}

void host_orders(const CoopFloorOwners::Orders& orders) {
  if (orders.empty()) return;
  for (const CoopFloorOrder& order : orders) {
    const auto* run = std::get_if<CoopRunFromRecord>(&order);
    if (run != nullptr && run->runner != s.self) {
      send_to(run->runner, CoopFloorRecord{run->floor, coop_floor_record(run->floor)});
    }
  }
  tell_everyone(CoopFloorOrders{orders});
}

CoopBytes capture_to_send() {
  CoopBytes capture = coop_floor_capture();
  if (s.forge && !capture.empty()) capture[0] = static_cast<std::uint8_t>(~capture[0]);
  return capture;
}

void snapshot_to(std::uint64_t id, std::int32_t floor, CoopSnapshotKind kind) {
  send_to(id, CoopFloorSnapshot{static_cast<std::uint8_t>(floor), kind, coop_floor_record(floor),
                                capture_to_send()});
}

void wait_here() {
  coop_floor_hide_effects();
  s.part = FloorPart::Waiting;
  s.watched = 0;
}

void watch(std::uint64_t runner) {
  coop_floor_hide_effects();
  s.part = FloorPart::Watching;
  s.watched = runner;
  s.playback = CoopFramePlayback(COOP_FRAME_DELAY);
}

void run_here() {
  coop_floor_hide_effects();
  s.part = FloorPart::Running;
  s.watched = 0;
  s.record_dirty = true;
  for (const std::uint64_t viewer : std::exchange(s.show_later, {})) {
    snapshot_to(viewer, s.floor, CoopSnapshotKind::Shown);
  }
}

bool named_runner(std::int32_t floor) {
  return floor_known(floor) && s.ownership[static_cast<std::size_t>(floor - 1)].runner == s.self;
}

bool reload(std::span<const std::uint8_t> record, std::span<const std::uint8_t> capture) {
  s.reloading = true;
  const bool reloaded = coop_floor_reload(record, capture);
  s.reloading = false;
  return reloaded;
}

bool reload_own_record(std::uint64_t id) {
  refuse(CoopRefusal::FloorState, id);
  return reload(coop_floor_record(s.floor), {});
}

void apply(const CoopFloorOwnership& order) {
  if (!floor_known(order.floor)) return;
  const std::size_t row = order.floor - 1u;
  if (s.ownership[row].runner != order.runner) s.previous_owner[row] = s.ownership[row].runner;
  s.ownership[row] = order;
  if (order.floor != s.floor) return;
  if (order.runner != s.self) {
    // The host names another runner: a game still running the floor (it took a snapshot the
    // host had stopped counting on) stops, so the floor never has two runners.
    if (order.runner != 0 && (s.part == FloorPart::Running ||
                              (s.part == FloorPart::Watching && s.watched != order.runner))) {
      watch(order.runner);
    }
    if (order.runner != 0) {
      s.show_later.clear();
      std::erase_if(s.held, [&](const auto& held) {
        return held.second.floor == order.floor &&
               held.second.kind == CoopSnapshotKind::HandedOn && held.first != order.runner;
      });
    }
  } else if (s.part == FloorPart::Watching) {
    wait_here();
  }
}

void apply(const CoopRunFromRecord& order) {
  if (order.runner != s.self || order.floor != s.floor) return;
  s.held.clear();
  s.pending.reset();
  if (!hosting()) {
    const auto host_record = s.records.find(s.floor);
    const CoopBytes record =
        host_record != s.records.end() ? host_record->second : coop_floor_record(s.floor);
    if (!reload(record, {}) && !reload_own_record(s.host)) return;
  }
  run_here();
  std::printf("[coop] running floor %d from its record\n", s.floor);
}

void apply(const CoopTakeFloor& order) {
  if (order.floor != s.floor) return;
  if (order.runner == s.self && s.part == FloorPart::Running) {
    snapshot_to(order.taker, s.floor, CoopSnapshotKind::TakenOver);
    watch(order.taker);
    std::printf("[coop] gave floor %d to a more senior player\n", s.floor);
  } else if (order.taker == s.self) {
    wait_here();
    s.pending = Pending{s.floor, order.runner, CoopSnapshotKind::TakenOver};
  }
}

void apply(const CoopShowFloor& order) {
  if (order.floor != s.floor) return;
  if (order.runner == s.self && s.part == FloorPart::Running) {
    snapshot_to(order.shown_to, s.floor, CoopSnapshotKind::Shown);
  } else if (order.runner == s.self) {
    if (std::find(s.show_later.begin(), s.show_later.end(), order.shown_to) == s.show_later.end()) {
      s.show_later.push_back(order.shown_to);
    }
  } else if (order.shown_to == s.self) {
    wait_here();
    s.show_later.clear();
    s.pending = Pending{s.floor, order.runner, CoopSnapshotKind::Shown};
  }
}

bool owned_here(std::uint64_t sender, const CoopFloorSnapshot& snapshot) {
  return snapshot.kind == CoopSnapshotKind::HandedOn && named_runner(s.floor) &&
         sender == s.previous_owner[static_cast<std::size_t>(s.floor - 1)];
}

void put_in_held() {
  if (!floor_known(s.floor)) return;
  auto chosen = s.held.end();
  for (auto it = s.held.begin(); it != s.held.end(); ++it) {
    const CoopFloorSnapshot& snapshot = it->second;
    if (snapshot.floor != s.floor) continue;
    const bool pending_here = s.pending && s.pending->floor == s.floor;
    // A take-over's snapshot is put in only while the host still names this game the runner.
    const bool matches =
        owned_here(it->first, snapshot) ||
        (pending_here && snapshot.kind != CoopSnapshotKind::HandedOn &&
         it->first == s.pending->from && snapshot.kind == s.pending->kind &&
         (snapshot.kind != CoopSnapshotKind::TakenOver || named_runner(s.floor)));
    if (matches) {
      chosen = it;
      break;
    }
  }
  if (chosen == s.held.end()) return;
  const std::uint64_t sender = chosen->first;
  const CoopFloorSnapshot snapshot = std::move(chosen->second);
  s.held.erase(chosen);
  switch (snapshot.kind) {
    case CoopSnapshotKind::Shown:
      s.pending.reset();
      if (!reload(snapshot.record, snapshot.state)) refuse(CoopRefusal::FloorState, sender);
      watch(sender);
      break;
    case CoopSnapshotKind::TakenOver:
    case CoopSnapshotKind::HandedOn:
      if (snapshot.kind == CoopSnapshotKind::TakenOver) s.pending.reset();
      if (reload(snapshot.record, snapshot.state) || reload_own_record(sender)) {
        run_here();
        send_to(s.host, CoopFloorTaken{static_cast<std::uint8_t>(s.floor)});
        std::printf("[coop] took floor %d\n", s.floor);
      }
      break;
    default:
      s.pending.reset();
  }
}

void handle(std::uint64_t sender, const CoopMessage& message) {
  if (const auto* at = std::get_if<CoopFloorAt>(&message)) {
    if (hosting()) host_orders(s.owners->arrived(sender, at->floor, at->handed_to));
  } else if (const auto* orders = std::get_if<CoopFloorOrders>(&message)) {
    if (sender != s.host) return;
    for (const CoopFloorOrder& order : orders->orders) {
      std::visit([](const auto& o) { apply(o); }, order);
    }
  } else if (const auto* record = std::get_if<CoopFloorRecord>(&message)) {
    if (hosting()) {
      if (sender != s.self && s.owners->records_kept_from(sender, record->floor) &&
          coop_floor_record_floor(record->record) == record->floor &&
          coop_floor_keep_record(record->record)) {
        s.world_changed = true;
      }
    } else if (sender == s.host) {
      s.records[record->floor] = record->record;
    }
  } else if (const auto* snapshot = std::get_if<CoopFloorSnapshot>(&message)) {
    if (sender != s.self) s.held[sender] = *snapshot;
  } else if (const auto* taken = std::get_if<CoopFloorTaken>(&message)) {
    if (hosting()) s.owners->taken(sender, taken->floor);
  } else if (const auto* writes = std::get_if<CoopFloorWrites>(&message)) {
    if (sender == s.self || writes->floor != s.floor) return;
    if (coop_floor_writes_in(peer_of(sender), writes->writes) && s.part == FloorPart::Running) {
      s.record_dirty = true;
    }
  }
}

void floor_changed() {
  s.floor = game_floor();
  s.held.clear();
  s.pending.reset();
  s.show_later.clear();
  wait_here();
  if (floor_known(s.floor)) {
    tell_everyone(CoopFloorAt{static_cast<std::uint8_t>(s.floor), s.handed_to});
  }
  s.handed_to = 0;
}

void send_writes() {
  const CoopBytes writes = coop_floor_writes();
  if (writes.empty() || !room_shared() || !floor_known(s.floor)) return;
  if (s.part == FloorPart::Running) s.record_dirty = true;
  coop_broadcast(CoopFloorWrites{static_cast<std::uint8_t>(s.floor), writes});
}

void upload_record() {
  if (hosting() || s.part != FloorPart::Running || !s.record_dirty) return;
  const std::uint64_t now = now_ms();
  if (now - s.last_upload <= 999) return;
  send_to(s.host, CoopFloorRecord{static_cast<std::uint8_t>(s.floor), coop_floor_record(s.floor)});
  s.record_dirty = false;
  s.last_upload = now;
}
}  // namespace

void coop_floors_start(std::uint64_t self_id, std::uint64_t host_id) {
  s = Floors{};
  s.active = true;
  s.self = self_id;
  s.host = host_id;
  if (self_id == host_id) s.owners.emplace(host_id);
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
  if (!hosting() && !roster.empty()) s.host = roster.front().player_id;
}

void coop_floors_gone(std::uint64_t id) {
  if (s.active && hosting()) host_orders(s.owners->gone(id));
}

bool coop_floors_message(const CoopMessage& message) {
  return std::holds_alternative<CoopFloorAt>(message) ||
         std::holds_alternative<CoopFloorOrders>(message) ||
         std::holds_alternative<CoopFloorRecord>(message) ||
         std::holds_alternative<CoopFloorSnapshot>(message) ||
         std::holds_alternative<CoopFloorTaken>(message) ||
         std::holds_alternative<CoopFloorWrites>(message);
}

void coop_floors_receive(std::uint64_t peer, const CoopMessage& message) {
  if (!s.active) return;
  const auto id = s.id_of_peer.find(peer);
  if (id == s.id_of_peer.end() || s.queue.size() >= QUEUE_MOST) return;
  s.queue.emplace_back(id->second, message);
}

void coop_floors_state_packet(std::uint64_t peer, std::span<const std::uint8_t> bytes) {
  if (!s.active || s.part != FloorPart::Watching || coop_floors_player(peer) != s.watched) return;
  coop_floor_frame_in(peer, bytes, s.floor, s.playback);
}

void coop_floors_between_updates() {
  if (!s.active) return;
  if (game_floor() != s.floor) floor_changed();
  send_writes();
  while (!s.queue.empty()) {
    std::deque<std::pair<std::uint64_t, CoopMessage>> taken;
    taken.swap(s.queue);
    for (const auto& [sender, message] : taken) {
      handle(sender, message);
      put_in_held();
    }
  }
  put_in_held();
  upload_record();
}

void coop_floors_world_update() {
  if (!s.active || game_floor() != s.floor) return;
  ++s.frame_number;
  if (s.part == FloorPart::Watching) coop_floor_frame_step(peer_of(s.watched), s.playback);
  if (s.part == FloorPart::Running && room_shared() && floor_known(s.floor)) {
    for (const auto& packet : coop_frame_encode(s.floor, s.frame_number, coop_floor_frame())) {
      online_broadcast_state(packet);
    }
  }
}

void coop_floors_unloading() {
  if (!s.active || s.reloading) return;
  coop_floor_forget();
  if (s.part == FloorPart::Running && floor_known(s.floor)) {
    if (!hosting()) {
      send_to(s.host, CoopFloorRecord{static_cast<std::uint8_t>(s.floor), coop_floor_record(s.floor)});
    }
    const std::uint64_t heir = s.ownership[static_cast<std::size_t>(s.floor - 1)].heir;
    if (heir != 0 && heir != s.self) {
      snapshot_to(heir, s.floor, CoopSnapshotKind::HandedOn);
      s.handed_to = heir;
      std::printf("[coop] handed floor %d on live\n", s.floor);
    }
  }
  s.show_later.clear();
  wait_here();
}

std::uint64_t coop_floors_runner() {
  if (s.part == FloorPart::Watching) return s.watched;
  return s.part == FloorPart::Running ? s.self : 0;
}
std::int32_t coop_floors_floor() { return s.floor; }
std::uint64_t coop_floors_self() { return s.self; }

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

bool coop_floors_run_here() { return !s.active || s.part == FloorPart::Running; }

std::string coop_floors_part() {
  if (!s.active) return {};
  switch (s.part) {
    case FloorPart::Running:
      return "running";
    case FloorPart::Watching:
      return "watching";
    default:
      return "waiting";
  }
}

const std::vector<CoopRosterEntry>& coop_floors_room() { return s.roster; }

bool coop_floors_world_changed() { return std::exchange(s.world_changed, false); }

void coop_floors_send(std::uint64_t id, const CoopMessage& message) { send_to(id, message); }

void coop_floors_forge_snapshots() { s.forge = true; }
}  // namespace qv::ext

namespace qv {
bool coop_runs_floor() { return ext::coop_floors_run_here(); }
void coop_floor_unloading() { ext::coop_floors_unloading(); }
}  // namespace qv
