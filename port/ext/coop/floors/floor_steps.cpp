// port/ext/coop/floors/floor_steps.cpp: one game's part in sharing the floors of a room: the floor orders it
// obeys, the snapshots it gives and takes, its asking again while it waits, and on the host the
// owners table's answers.
#include "port/ext/coop/floors/floor_steps.h"

#include <algorithm>

namespace qv::ext {
namespace {
constexpr std::size_t QUEUE_MOST = 1024;
}  // namespace

CoopFloorSteps::CoopFloorSteps(std::uint64_t self, std::uint64_t host)
    : m_active(true), m_self(self), m_host(host) {
  if (self == host) m_owners.emplace(host);
}

void CoopFloorSteps::learn_host(std::uint64_t host) {
  if (!hosting()) m_host = host;
}

std::uint64_t CoopFloorSteps::runner() const {
  if (m_part == CoopFloorPart::Watching) return m_watched;
  return m_part == CoopFloorPart::Running ? m_self : 0;
}

void CoopFloorSteps::receive(std::uint64_t sender, const CoopMessage& message) {
  if (!active() || (sender != m_self && m_queue.size() >= QUEUE_MOST)) return;
  m_queue.emplace_back(sender, message);
}

void CoopFloorSteps::send_to(CoopFloorIo& io, std::uint64_t id, const CoopMessage& message) {
  if (id == m_self) {
    m_queue.emplace_back(m_self, message);
  } else {
    io.send(id, message);
  }
}

void CoopFloorSteps::tell_everyone(CoopFloorIo& io, const CoopMessage& message) {
  io.broadcast(message);
  m_queue.emplace_back(m_self, message);
}

void CoopFloorSteps::host_orders(CoopFloorIo& io, const CoopFloorOwners::Orders& orders) {
  if (orders.empty()) return;
  for (const CoopFloorOrder& order : orders) {
    const auto* run = std::get_if<CoopRunFromRecord>(&order);
    if (run != nullptr && run->runner != m_self) {
      send_to(io, run->runner, CoopFloorRecord{run->floor, io.record(run->floor)});
    }
  }
  tell_everyone(io, CoopFloorOrders{orders});
}

// A player that left the room is never put back in the table: what it said of its floors and
// still waits in the queue is dropped (the snapshots it gave stay, as the floors' newest state).
void CoopFloorSteps::gone(CoopFloorIo& io, std::uint64_t id) {
  if (!active() || !hosting()) return;
  std::erase_if(m_queue, [&](const auto& entry) {
    return entry.first == id && (std::holds_alternative<CoopFloorAt>(entry.second) ||
                                 std::holds_alternative<CoopFloorTaken>(entry.second));
  });
  host_orders(io, m_owners->gone(id));
}

void CoopFloorSteps::snapshot_to(CoopFloorIo& io, std::uint64_t id, CoopSnapshotKind kind) {
  send_to(io, id, CoopFloorSnapshot{coop_floor_byte(m_floor), kind, io.record(m_floor), io.capture()});
}

void CoopFloorSteps::wait_here(CoopFloorIo& io) {
  io.hide_effects();
  m_part = CoopFloorPart::Waiting;
  m_watched = 0;
  m_waiting_since = m_now;
}

void CoopFloorSteps::watch(CoopFloorIo& io, std::uint64_t runner) {
  io.hide_effects();
  m_part = CoopFloorPart::Watching;
  m_watched = runner;
  io.fresh_playback();
}

void CoopFloorSteps::run_here(CoopFloorIo& io) {
  io.hide_effects();
  m_from_old = false;
  m_run_from = 0;
  m_part = CoopFloorPart::Running;
  m_watched = 0;
  record_dirty = true;
  for (const std::uint64_t viewer : std::exchange(m_show_later, {})) {
    snapshot_to(io, viewer, CoopSnapshotKind::Shown);
  }
}

bool CoopFloorSteps::named_runner() const {
  return coop_floor_known(m_floor) && m_ownership[static_cast<std::size_t>(m_floor - 1)].runner == m_self;
}

bool CoopFloorSteps::reload(CoopFloorIo& io, std::span<const std::uint8_t> record,
                            std::span<const std::uint8_t> capture) {
  m_reloading = true;
  const bool reloaded = io.reload(record, capture);
  m_reloading = false;
  return reloaded;
}

bool CoopFloorSteps::reload_own_record(CoopFloorIo& io, std::uint64_t id) {
  io.refused(CoopRefusal::FloorState, id);
  return reload(io, io.record(m_floor), {});
}

void CoopFloorSteps::apply(CoopFloorIo& io, const CoopFloorOwnership& order) {
  if (!coop_floor_known(order.floor)) return;
  const std::size_t row = order.floor - 1u;
  if (m_ownership[row].runner != order.runner) m_previous_owner[row] = m_ownership[row].runner;
  m_ownership[row] = order;
  // A hand-on stays held whoever the host names: the order may be older than the hand-on, which
  // came on another player's link. Only the named runner puts in one, and only its previous runner's.
  if (order.floor != m_floor) return;
  if (order.runner != m_self) {
    // The host names another runner: a game still running the floor (it took a snapshot the
    // host had stopped counting on) stops, so the floor never has two runners.
    if (order.runner != 0 && (m_part == CoopFloorPart::Running ||
                              (m_part == CoopFloorPart::Watching && m_watched != order.runner))) {
      watch(io, order.runner);
    }
    if (order.runner != 0) m_show_later.clear();
  } else if (m_part == CoopFloorPart::Watching) {
    wait_here(io);
  }
}

void CoopFloorSteps::apply(CoopFloorIo& io, const CoopRunFromRecord& order) {
  if (order.runner != m_self || order.floor != m_floor) return;
  m_pending.reset();
  // A game already running its floor (it took it live since it came) keeps what it runs: the
  // record is older.
  if (m_part == CoopFloorPart::Running) return;
  // The floor's last runner handed it on live to this game before the host could count on it (it
  // left the room, or a take-over was under way): that hand-on is the floor's newest state.
  const std::size_t row = m_floor - 1u;
  const std::uint64_t named = m_ownership[row].runner;
  const std::uint64_t giver = named != m_self && named != 0 ? named : m_previous_owner[row];
  const auto fresh = [&](const auto& held) {
    return held.second.floor == m_floor && held.second.kind == CoopSnapshotKind::HandedOn &&
           !m_used_hand_ons.contains(held.first.first);
  };
  auto handed = m_held.find({giver, CoopSnapshotKind::HandedOn});
  if (handed == m_held.end() || !fresh(*handed)) {
    // The host may have named a runner that never ran the floor after the hand-on was given (a
    // take-over that did not happen): any hand-on of this floor is newer than its record.
    handed = std::find_if(m_held.begin(), m_held.end(), fresh);
  }
  if (handed != m_held.end()) {
    take_hand_on(io, handed->first.first, handed->second);
    return;
  }
  if (!hosting()) {
    const auto host_record = m_records.find(m_floor);
    const CoopBytes record = host_record != m_records.end() ? host_record->second : io.record(m_floor);
    if (!reload(io, record, {}) && !reload_own_record(io, m_host)) return;
  }
  run_here(io);
  m_from_old = true;
  io.say("[coop] running floor " + std::to_string(m_floor) + " from its record\n");
}

// A snapshot of a floor taken over or handed on is put in, or the game's own record when it
// cannot be: the game runs the floor and tells the host it took it.
void CoopFloorSteps::take_floor(CoopFloorIo& io, std::uint64_t sender, const CoopFloorSnapshot& snapshot) {
  if (reload(io, snapshot.record, snapshot.state) || reload_own_record(io, sender)) {
    run_here(io);
    send_to(io, m_host, CoopFloorTaken{coop_floor_byte(m_floor)});
    io.say("[coop] took floor " + std::to_string(m_floor) + "\n");
  }
}

// A hand-on is put in and stays held, marked put in: put in again, it leaves the floor open to a
// newer one, as does a later one of the same sender.
void CoopFloorSteps::take_hand_on(CoopFloorIo& io, std::uint64_t sender, const CoopFloorSnapshot& snapshot) {
  const bool again = !m_used_hand_ons.insert(sender).second;
  take_floor(io, sender, snapshot);
  m_from_old = again;
  m_run_from = sender;
}

void CoopFloorSteps::apply(CoopFloorIo& io, const CoopTakeFloor& order) {
  if (order.floor != m_floor) return;
  if (order.runner == m_self && m_part == CoopFloorPart::Running) {
    snapshot_to(io, order.taker, CoopSnapshotKind::TakenOver);
    watch(io, order.taker);
    io.say("[coop] gave floor " + std::to_string(m_floor) + " to a more senior player\n");
  } else if (order.taker == m_self) {
    wait_here(io);
    m_pending = Pending{m_floor, order.runner, CoopSnapshotKind::TakenOver};
  }
}

void CoopFloorSteps::apply(CoopFloorIo& io, const CoopShowFloor& order) {
  if (order.floor != m_floor) return;
  if (order.runner == m_self && m_part == CoopFloorPart::Running) {
    snapshot_to(io, order.shown_to, CoopSnapshotKind::Shown);
  } else if (order.runner == m_self) {
    if (std::find(m_show_later.begin(), m_show_later.end(), order.shown_to) == m_show_later.end()) {
      m_show_later.push_back(order.shown_to);
    }
  } else if (order.shown_to == m_self && (m_part != CoopFloorPart::Watching || m_watched != order.runner)) {
    // A game already watching that runner has been shown the floor: a second showing may never
    // come (the runner shows a player once however often it was asked before it ran the floor).
    wait_here(io);
    m_show_later.clear();
    m_pending = Pending{m_floor, order.runner, CoopSnapshotKind::Shown};
  }
}

// A hand-on is put in by the named runner: its previous runner's while it does not run the floor
// (again, if it had put it in before and watched another since); while it runs the floor, one
// newer than what it runs: any that came after it ran the floor from its record or from a hand-on
// put in again, or a later one of the player whose hand-on it runs.
bool CoopFloorSteps::owned_here(std::uint64_t sender, const CoopFloorSnapshot& snapshot) const {
  if (snapshot.kind != CoopSnapshotKind::HandedOn || !named_runner()) return false;
  if (m_part != CoopFloorPart::Running) return sender == m_previous_owner[static_cast<std::size_t>(m_floor - 1)];
  return (m_from_old || sender == m_run_from) && !m_used_hand_ons.contains(sender);
}

void CoopFloorSteps::put_in_held(CoopFloorIo& io) {
  if (!coop_floor_known(m_floor)) return;
  auto chosen = m_held.end();
  for (auto it = m_held.begin(); it != m_held.end(); ++it) {
    const CoopFloorSnapshot& snapshot = it->second;
    if (snapshot.floor != m_floor) continue;
    const bool pending_here = m_pending && m_pending->floor == m_floor;
    // A take-over's snapshot is put in only while the host still names this game the runner.
    const bool matches =
        owned_here(it->first.first, snapshot) ||
        (pending_here && snapshot.kind != CoopSnapshotKind::HandedOn && it->first.first == m_pending->from &&
         snapshot.kind == m_pending->kind &&
         (snapshot.kind != CoopSnapshotKind::TakenOver || named_runner()));
    if (matches) {
      chosen = it;
      break;
    }
  }
  if (chosen == m_held.end()) return;
  const std::uint64_t sender = chosen->first.first;
  // A showing stays held while this game is on the floor: a later order to be shown the floor by
  // the same runner (the host may give it more than once as runners change) is answered by it, as
  // the runner shows a player once however often it was asked before it ran the floor.
  // So does a hand-on, which the host may name this game the runner by again.
  const CoopFloorSnapshot snapshot = chosen->second;
  if (snapshot.kind == CoopSnapshotKind::TakenOver) m_held.erase(chosen);
  switch (snapshot.kind) {
    case CoopSnapshotKind::Shown:
      m_pending.reset();
      if (!reload(io, snapshot.record, snapshot.state)) io.refused(CoopRefusal::FloorState, sender);
      watch(io, sender);
      break;
    case CoopSnapshotKind::TakenOver:
      m_pending.reset();
      take_floor(io, sender, snapshot);
      break;
    case CoopSnapshotKind::HandedOn:
      take_hand_on(io, sender, snapshot);
      break;
    default:
      m_pending.reset();
  }
}

void CoopFloorSteps::handle(CoopFloorIo& io, std::uint64_t sender, const CoopMessage& message) {
  if (const auto* at = std::get_if<CoopFloorAt>(&message)) {
    if (hosting()) host_orders(io, m_owners->arrived(sender, at->floor, at->handed_to));
  } else if (const auto* orders = std::get_if<CoopFloorOrders>(&message)) {
    if (sender != m_host) return;
    for (const CoopFloorOrder& order : orders->orders) {
      std::visit([&](const auto& o) { apply(io, o); }, order);
    }
  } else if (const auto* record = std::get_if<CoopFloorRecord>(&message)) {
    if (hosting()) {
      if (sender != m_self && m_owners->records_kept_from(sender, record->floor)) io.keep_record(*record);
    } else if (sender == m_host) {
      m_records[record->floor] = record->record;
    }
  } else if (const auto* snapshot = std::get_if<CoopFloorSnapshot>(&message)) {
    if (sender == m_self) return;
    m_held[{sender, snapshot->kind}] = *snapshot;
    if (snapshot->kind == CoopSnapshotKind::HandedOn) m_used_hand_ons.erase(sender);
  } else if (const auto* taken = std::get_if<CoopFloorTaken>(&message)) {
    if (hosting()) m_owners->taken(sender, taken->floor);
  } else if (const auto* writes = std::get_if<CoopFloorWrites>(&message)) {
    if (sender == m_self || writes->floor != m_floor) return;
    if (io.writes_in(sender, *writes) && m_part == CoopFloorPart::Running) record_dirty = true;
  }
}

void CoopFloorSteps::look(CoopFloorIo& io, std::int32_t game_floor, std::uint64_t now_ms) {
  m_now = now_ms;
  // A floor unloaded and loaded again is arrived on anew, as any other floor is.
  const bool unloaded = std::exchange(m_unloaded, false);
  if (!active() || (game_floor == m_floor && !unloaded)) return;
  m_floor = game_floor;
  // A floor handed on live and not yet put in stays held: this game may be named its runner on
  // coming back to it.
  std::erase_if(m_held, [&](const auto& held) {
    return held.second.kind != CoopSnapshotKind::HandedOn || m_used_hand_ons.contains(held.first.first);
  });
  m_used_hand_ons.clear();
  m_pending.reset();
  m_show_later.clear();
  wait_here(io);
  if (coop_floor_known(m_floor)) tell_everyone(io, CoopFloorAt{coop_floor_byte(m_floor), m_handed_to});
  m_handed_to = 0;
}

// A game that has waited on its floor for a while says again that it is there: the host answers
// from its table as it stands, so an order that went astray (one given to a runner that had just
// left, or overtaken by a later one) is made good instead of leaving the game waiting for ever.
void CoopFloorSteps::ask_again(CoopFloorIo& io) {
  if (m_part != CoopFloorPart::Waiting || !coop_floor_known(m_floor) || m_host == 0) return;
  if (m_now - m_waiting_since < COOP_FLOOR_ASK_AGAIN_MS) return;
  m_waiting_since = m_now;
  io.say("[coop] still waiting on floor " + std::to_string(m_floor) + "; asking the host again\n");
  send_to(io, m_host, CoopFloorAt{coop_floor_byte(m_floor), 0});
}

void CoopFloorSteps::drain(CoopFloorIo& io, std::uint64_t now_ms) {
  m_now = now_ms;
  if (!active()) return;
  while (!m_queue.empty()) {
    std::vector<std::pair<std::uint64_t, CoopMessage>> taken;
    taken.swap(m_queue);
    for (const auto& [sender, message] : taken) {
      handle(io, sender, message);
      put_in_held(io);
    }
  }
  put_in_held(io);
  ask_again(io);
}

void CoopFloorSteps::unloading(CoopFloorIo& io) {
  if (!active() || m_reloading) return;
  if (m_part == CoopFloorPart::Running && coop_floor_known(m_floor)) {
    if (!hosting()) send_to(io, m_host, CoopFloorRecord{coop_floor_byte(m_floor), io.record(m_floor)});
    const std::uint64_t heir = m_ownership[static_cast<std::size_t>(m_floor - 1)].heir;
    if (heir != 0 && heir != m_self) {
      snapshot_to(io, heir, CoopSnapshotKind::HandedOn);
      m_handed_to = heir;
      io.say("[coop] handed floor " + std::to_string(m_floor) + " on live\n");
    }
  }
  m_show_later.clear();
  m_unloaded = true;
  wait_here(io);
}

void CoopFloorDigest::add(std::uint64_t value) {
  m_value = (m_value ^ value) * 0x9E3779B97F4A7C15ull;
  m_value ^= m_value >> 29;
}

void CoopFloorDigest::add(std::span<const std::uint8_t> bytes) {
  add(bytes.size());
  for (const std::uint8_t byte : bytes) add(std::uint64_t{byte});
}

void CoopFloorDigest::add(const CoopFloorOrder& order) {
  add(order.index());
  std::visit([&](const auto& o) { add(std::uint64_t{o.floor}); }, order);
  if (const auto* o = std::get_if<CoopFloorOwnership>(&order)) {
    add(o->runner);
    add(o->heir);
  } else if (const auto* r = std::get_if<CoopRunFromRecord>(&order)) {
    add(r->runner);
  } else if (const auto* t = std::get_if<CoopTakeFloor>(&order)) {
    add(t->runner);
    add(t->taker);
  } else if (const auto* v = std::get_if<CoopShowFloor>(&order)) {
    add(v->runner);
    add(v->shown_to);
  }
}

void CoopFloorDigest::add(const CoopFloorSnapshot& snapshot) {
  add(std::uint64_t{snapshot.floor});
  add(static_cast<std::uint64_t>(snapshot.kind));
  add(snapshot.record);
  add(snapshot.state);
}

// The floor messages by their fields; any other message by its bytes.
void CoopFloorDigest::add(const CoopMessage& message) {
  add(message.index());
  if (const auto* at = std::get_if<CoopFloorAt>(&message)) {
    add(std::uint64_t{at->floor});
    add(at->handed_to);
  } else if (const auto* orders = std::get_if<CoopFloorOrders>(&message)) {
    add(orders->orders.size());
    for (const CoopFloorOrder& order : orders->orders) add(order);
  } else if (const auto* record = std::get_if<CoopFloorRecord>(&message)) {
    add(std::uint64_t{record->floor});
    add(record->record);
  } else if (const auto* snapshot = std::get_if<CoopFloorSnapshot>(&message)) {
    add(*snapshot);
  } else if (const auto* taken = std::get_if<CoopFloorTaken>(&message)) {
    add(std::uint64_t{taken->floor});
  } else if (const auto* writes = std::get_if<CoopFloorWrites>(&message)) {
    add(std::uint64_t{writes->floor});
    add(writes->writes);
  } else {
    add(coop_message_encode(message).value_or(CoopBytes{}));
  }
}

std::uint64_t CoopFloorSteps::digest() const {
  CoopFloorDigest d;
  for (const std::uint64_t value : {std::uint64_t{m_active}, m_self, m_host, std::uint64_t{record_dirty},
                                    std::uint64_t{m_from_old}, m_run_from,
                                    std::uint64_t{m_reloading}, std::uint64_t{m_unloaded}}) {
    d.add(value);
  }
  if (m_owners) {
    for (const CoopFloorOwners::Player& p : m_owners->players()) {
      d.add(p.id);
      d.add(static_cast<std::uint64_t>(p.floor));
    }
    for (const CoopFloorOwners::Row& r : m_owners->rows()) {
      for (const std::uint64_t value : {r.owner, r.heir, r.taking_from, r.handed_by}) d.add(value);
    }
  }
  for (const CoopFloorOwnership& o : m_ownership) d.add(CoopFloorOrder{o});
  for (const std::uint64_t id : m_previous_owner) d.add(id);
  for (const std::uint64_t value : {static_cast<std::uint64_t>(m_floor), m_handed_to,
                                    static_cast<std::uint64_t>(m_part), m_watched, m_now, m_waiting_since}) {
    d.add(value);
  }
  for (const auto& [key, snapshot] : m_held) {
    d.add(key.first);
    d.add(snapshot);
  }
  d.add(m_pending.has_value());
  if (m_pending) {
    for (const std::uint64_t value : {static_cast<std::uint64_t>(m_pending->floor), m_pending->from,
                                      static_cast<std::uint64_t>(m_pending->kind)}) {
      d.add(value);
    }
  }
  d.add(m_used_hand_ons.size());
  for (const std::uint64_t id : m_used_hand_ons) d.add(id);
  d.add(m_show_later.size());
  for (const std::uint64_t id : m_show_later) d.add(id);
  for (const auto& [floor, record] : m_records) {
    d.add(static_cast<std::uint64_t>(floor));
    d.add(record);
  }
  d.add(m_queue.size());
  for (const auto& [sender, message] : m_queue) {
    d.add(sender);
    d.add(message);
  }
  return d.value();
}
}  // namespace qv::ext
