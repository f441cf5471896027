// port/ext/coop/floors/floor_steps.cpp: one game's part in sharing the floors of a room: the floor orders it
// obeys, the snapshots it gives and takes, its asking again while it waits, and on the host the
// owners table's answers.
#include "port/ext/coop/floors/floor_steps.h"

#include <algorithm>

namespace qv::ext {
namespace {
constexpr std::size_t QUEUE_MOST = 1024;
// Writes kept after a state this game keeps, or received while it runs its floor: a state whose
// sender wrote more since is dropped (the game falls back to newer states).
constexpr std::size_t LATER_WRITES_MOST = 1024;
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

const CoopFloorSteps::KeptRecord* CoopFloorSteps::kept(std::int32_t floor) const {
  const auto found = m_records.find(floor);
  return found != m_records.end() ? &found->second : nullptr;
}

std::uint64_t CoopFloorSteps::age(std::int32_t floor) const {
  return coop_floor_known(floor) ? m_age[static_cast<std::size_t>(floor - 1)] : 0;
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

// The orders go with the stays the host had heard of, so each player can tell those meant for its
// present stay.
void CoopFloorSteps::host_orders(CoopFloorIo& io, const CoopFloorOwners::Orders& orders) {
  if (orders.empty()) return;
  for (const CoopFloorOrder& order : orders) {
    const auto* run = std::get_if<CoopRunFromRecord>(&order);
    if (run == nullptr || run->runner == m_self) continue;
    const auto kept = m_records.find(run->floor);
    if (kept != m_records.end() && kept->second.after.age > age(run->floor)) {
      // With the writes its sender sent after it, which the runner applies once it runs from it.
      send_to(io, run->runner, kept->second.record);
      for (const CoopBytes& writes : kept->second.after.writes) {
        send_to(io, run->runner, CoopFloorWrites{coop_floor_byte(run->floor), writes, true, kept->second.after.age});
      }
    } else {
      send_to(io, run->runner, CoopFloorRecord{run->floor, io.record(run->floor), age(run->floor)});
    }
  }
  CoopFloorOrders message{orders, {}};
  for (const CoopFloorOwners::Player& p : m_owners->players()) {
    if (message.heard.size() < COOP_FLOOR_HEARD_MOST) message.heard.push_back({p.id, p.stay});
  }
  tell_everyone(io, message);
}

// A player that left the room is never put back in the table: what it said of its floors and
// still waits in the queue is dropped (the snapshots it gave stay, as the floors' newest state).
void CoopFloorSteps::gone(CoopFloorIo& io, std::uint64_t id) {
  if (!active() || !hosting()) return;
  // The records and writes it sent of its floors before it left are the floors' newest: kept while
  // the table still names it (the writes are applied to the floor the game stands on at its next
  // drain, once it looked at where it is).
  for (const auto& [sender, message] : m_queue) {
    if (const auto* writes = std::get_if<CoopFloorWrites>(&message); writes != nullptr && sender == id) {
      keep_writes(io, id, *writes, true);
    }
  }
  for (auto it = m_queue.begin(); it != m_queue.end();) {
    if (it->first != id || !std::holds_alternative<CoopFloorRecord>(it->second)) {
      ++it;
      continue;
    }
    const CoopMessage message = std::move(it->second);
    it = m_queue.erase(it);
    handle(io, id, message);
  }
  std::erase_if(m_queue, [&](const auto& entry) {
    return entry.first == id && (std::holds_alternative<CoopFloorAt>(entry.second) ||
                                 std::holds_alternative<CoopFloorTaken>(entry.second));
  });
  host_orders(io, m_owners->gone(id));
}

// Each state a runner sends is newer than any it sent before: its creatures have moved on.
void CoopFloorSteps::snapshot_to(CoopFloorIo& io, std::uint64_t id, CoopSnapshotKind kind, std::uint32_t term) {
  ++held_age();
  if (kind == CoopSnapshotKind::Shown) m_shown[id] = std::max(m_shown[id], term);
  send_to(io, id, state_now(io, kind, term));
}

CoopFloorSnapshot CoopFloorSteps::state_now(CoopFloorIo& io, CoopSnapshotKind kind, std::uint32_t term) {
  return {coop_floor_byte(m_floor), kind, io.record(m_floor), io.capture(), held_age(), term};
}

// A runner's floor goes on changing after the last state it sent: what it keeps is newer.
void CoopFloorSteps::stop_running() {
  if (m_part == CoopFloorPart::Running && coop_floor_known(m_floor)) ++held_age();
  m_shown.clear();
}

void CoopFloorSteps::wait_here(CoopFloorIo& io) {
  stop_running();
  io.hide_effects();
  m_part = CoopFloorPart::Waiting;
  m_watched = 0;
  m_waiting_since = m_now;
}

void CoopFloorSteps::watch(CoopFloorIo& io, std::uint64_t runner) {
  stop_running();
  io.hide_effects();
  m_part = CoopFloorPart::Watching;
  m_watched = runner;
  io.fresh_playback();
}

// The game runs its floor from the state of that age it holds; live: a snapshot's, with the floor's
// creatures as they were, not a record's.
void CoopFloorSteps::run_here(CoopFloorIo& io, std::uint64_t started, bool live) {
  io.hide_effects();
  m_gave_to = 0;
  m_started = started;
  m_started_live = live;
  // A game already running the floor keeps what others wrote since it first took it.
  if (m_part != CoopFloorPart::Running) {
    m_changed = false;
    m_received.clear();
    m_applied.clear();
  }
  m_part = CoopFloorPart::Running;
  m_watched = 0;
  record_dirty = true;
  for (const auto& [viewer, asked] : std::exchange(m_show_later, {})) {
    snapshot_to(io, viewer, CoopSnapshotKind::Shown, asked);
  }
}

bool CoopFloorSteps::named_runner() const {
  return m_heard && coop_floor_known(m_floor) &&
         m_ownership[static_cast<std::size_t>(m_floor - 1)].runner == m_self;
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

bool CoopFloorSteps::load(CoopFloorIo& io, const CoopFloorSnapshot& snapshot) {
  if (!reload(io, snapshot.record, snapshot.state)) return false;
  held_age() = std::max(held_age(), snapshot.age);
  return true;
}

// The writes this game applied on its stay that a state it loaded of that age does not hold are
// applied again over it: a state put in never loses a change the game held.
void CoopFloorSteps::apply_again(CoopFloorIo& io, std::uint64_t loaded) {
  for (const auto& [sender, writes] : m_applied) {
    if (coop_floor_holds(loaded, writes.age)) continue;
    io.writes_in(sender, writes);
    held_age() = coop_floor_written(held_age(), writes.age);
  }
}

// A held snapshot is put in with the writes its sender sent after it: it had made them after the
// capture, and they may have reached this game before the order to put the snapshot in.
bool CoopFloorSteps::load_held(CoopFloorIo& io, Held::iterator held) {
  const std::uint64_t sender = held->first.from;
  const HeldState state = std::move(held->second);
  m_held.erase(held);
  answered(state.snapshot, sender);
  if (!load(io, state.snapshot)) return false;
  state.after.apply(io, sender, state.snapshot.floor);
  held_age() = std::max(held_age(), state.after.age);
  apply_again(io, state.after.age);
  return true;
}

// A showing answers its order and those before it, whether it is put in or found older.
void CoopFloorSteps::answered(const CoopFloorSnapshot& snapshot, std::uint64_t sender) {
  if (snapshot.kind != CoopSnapshotKind::Shown) return;
  std::uint32_t& shown = m_shown_terms[sender];
  shown = std::max(shown, snapshot.term);
}

// The held snapshot of the current floor newer than `than` and than any other, if any; given_only:
// a floor given to this game (handed on or taken over), not one shown to it.
CoopFloorSteps::Held::iterator CoopFloorSteps::newest_held(std::uint64_t than, bool given_only) {
  auto newest = m_held.end();
  for (auto it = m_held.begin(); it != m_held.end(); ++it) {
    const CoopFloorSnapshot& snapshot = it->second.snapshot;
    if (snapshot.floor != m_floor || it->second.after.age <= than) continue;
    if (given_only && snapshot.kind == CoopSnapshotKind::Shown) continue;
    if (newest == m_held.end() || it->second.after.age > newest->second.after.age) newest = it;
  }
  return newest;
}

void CoopFloorSteps::apply(CoopFloorIo& io, const CoopFloorOwnership& order, bool heard) {
  if (!coop_floor_known(order.floor)) return;
  const std::size_t row = order.floor - 1u;
  if (m_ownership[row].runner != order.runner) m_previous[row] = m_ownership[row];
  m_ownership[row] = order;
  if (order.floor != m_floor || !heard) return;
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

// The game runs its floor from the newest state it knows of it: its own, the host's record, or a
// snapshot it holds (a live hand-on the host could not count on, as when its giver left the room).
// A game already running its floor keeps what it runs.
void CoopFloorSteps::apply(CoopFloorIo& io, const CoopRunFromRecord& order, bool heard) {
  if (!heard || order.runner != m_self || order.floor != m_floor) return;
  m_pending.reset();
  if (m_part == CoopFloorPart::Running) return;
  // A guest's copy of the host's record, or on the host a runner's record it could not take into its
  // world while it stood on the floor.
  const auto host_record = m_records.find(m_floor);
  const std::uint64_t record_age = host_record != m_records.end() ? host_record->second.after.age : 0;
  // A snapshot newer than the state it holds, and at least as new as the host's record (at an equal
  // age a live state comes before a record).
  const auto held = newest_held(std::max(held_age(), record_age > 0 ? record_age - 1 : 0), false);
  if (held != m_held.end()) {
    take_floor(io, held, order.term);
    return;
  }
  const bool kept = host_record != m_records.end() && record_age > held_age();
  if (!hosting() || kept) {
    const CoopBytes record = kept ? host_record->second.record.record : io.record(m_floor);
    if (!reload(io, record, {}) && !reload_own_record(io, m_host)) return;
    if (kept) {
      host_record->second.after.apply(io, host_record->second.from, coop_floor_byte(m_floor));
      held_age() = record_age;
      apply_again(io, record_age);
    }
  }
  run_here(io, held_age(), false);
  io.say("[coop] running floor " + std::to_string(m_floor) + " from its record\n");
}

// A snapshot of a floor taken over or handed on is put in, or the game's own record when it
// cannot be: the game runs the floor and tells the host it took it. A game already running the
// floor applies over it what other players wrote since it took it.
void CoopFloorSteps::take_floor(CoopFloorIo& io, Held::iterator held, std::uint32_t term) {
  const std::uint64_t sender = held->first.from;
  const CoopSnapshotKind kind = held->first.kind;
  const std::uint64_t age = held->second.after.age;
  if (m_part != CoopFloorPart::Running && age < held_age()) {
    // What it was given is older than what it holds (it applied writes its giver's state lacks): it
    // runs the floor from what it holds, and shows it to a giver that stays on the floor.
    m_held.erase(held);
    if (kind == CoopSnapshotKind::TakenOver) {
      std::uint32_t& asked = m_show_later[sender];
      asked = std::max(asked, term);
    }
    took(io, term, held_age(), true);
    return;
  }
  const bool live = load_held(io, held);
  if (!live && !reload_own_record(io, sender)) return;
  if (live && kind == CoopSnapshotKind::HandedOn) m_handed_by = sender;
  if (m_part == CoopFloorPart::Running) {
    for (const auto& [from, writes] : m_received) {
      io.writes_in(from, CoopFloorWrites{coop_floor_byte(m_floor), writes, true});
    }
  }
  took(io, term, live ? age : held_age(), live);
}

// The game runs the floor it took and tells the host so.
void CoopFloorSteps::took(CoopFloorIo& io, std::uint32_t term, std::uint64_t started, bool live) {
  run_here(io, started, live);
  send_to(io, m_host, CoopFloorTaken{coop_floor_byte(m_floor), term});
  io.say("[coop] took floor " + std::to_string(m_floor) + "\n");
}

void CoopFloorSteps::apply(CoopFloorIo& io, const CoopTakeFloor& order, bool heard) {
  if (!heard || order.floor != m_floor) return;
  if (order.runner == m_self && m_part == CoopFloorPart::Running) {
    // What it keeps is the state it gave, in the taker's term: raised again, it would pass for
    // one of the taker's.
    snapshot_to(io, order.taker, CoopSnapshotKind::TakenOver, order.term);
    m_part = CoopFloorPart::Waiting;
    watch(io, order.taker);
    m_gave_to = order.taker;
    io.say("[coop] gave floor " + std::to_string(m_floor) + " to a more senior player\n");
  } else if (order.runner == m_self && m_part == CoopFloorPart::Watching && m_gave_to != 0 &&
             m_watched == m_gave_to) {
    // The taker loaded its floor again, or left it, before it put in what this game gave: what this
    // game holds is still that state, given again as old as it was to the taker named now.
    send_to(io, order.taker, state_now(io, CoopSnapshotKind::TakenOver, order.term));
    if (m_watched != order.taker) watch(io, order.taker);
    m_gave_to = order.taker;
  } else if (order.taker == m_self) {
    wait_here(io);
    m_pending = Pending{m_floor, order.runner, CoopSnapshotKind::TakenOver, order.term};
  }
}

void CoopFloorSteps::apply(CoopFloorIo& io, const CoopShowFloor& order, bool heard) {
  if (!heard || order.floor != m_floor) return;
  if (order.runner == m_self && m_part == CoopFloorPart::Running) {
    snapshot_to(io, order.shown_to, CoopSnapshotKind::Shown, order.term);
  } else if (order.runner == m_self) {
    std::uint32_t& asked = m_show_later[order.shown_to];
    asked = std::max(asked, order.term);
  } else if (order.shown_to == m_self) {
    m_show_later.clear();
    const auto shown = m_shown_terms.find(order.runner);
    if (m_part != CoopFloorPart::Running && shown != m_shown_terms.end() && shown->second >= order.term) {
      // It was shown a state made after this order already (one showing can answer several).
      m_pending.reset();
      if (m_part != CoopFloorPart::Watching || m_watched != order.runner) watch(io, order.runner);
      return;
    }
    wait_here(io);
    m_pending = Pending{m_floor, order.runner, CoopSnapshotKind::Shown, order.term};
  }
}

// A showing of the floor from the runner this game watches, put in unless it is older than what
// the game holds. Older, the game holds changes the runner lacks (writes of an earlier runner that
// left, or a state given to a taker that never put it in): it hands what it holds to the runner,
// which puts it in with the changes it made since and shows the floor again.
void CoopFloorSteps::put_in_shown(CoopFloorIo& io, Held::iterator held) {
  const std::uint64_t sender = held->first.from;
  if (held->second.after.age < held_age()) {
    answered(held->second.snapshot, sender);
    m_held.erase(held);
    send_to(io, sender, state_now(io, CoopSnapshotKind::HandedOn, 0));
    io.say("[coop] handed floor " + std::to_string(m_floor) + " to its runner: it held a newer state\n");
  } else if (!load_held(io, held)) {
    io.refused(CoopRefusal::FloorState, sender);
  }
}

// What the game waits for is put in once it holds it: the showing or take-over its order asked
// for, made after the order; named the runner, the live hand-on of the floor's previous runner
// newer than what it holds (the host may have named that runner again after it left, so the
// hand-on may be older than the order that named it); running a floor it has not changed yet, a
// live hand-on or take-over newer than what it took (or as old, when it took a record), as when a
// later hand-on of the same runner comes after an earlier one.
void CoopFloorSteps::put_in_held(CoopFloorIo& io) {
  if (!coop_floor_known(m_floor) || !m_heard) return;
  const std::size_t row = static_cast<std::size_t>(m_floor - 1);
  if (m_pending && m_pending->floor == m_floor) {
    const auto held = m_held.find({m_pending->from, m_pending->kind, m_floor});
    const bool due = held != m_held.end() && held->second.snapshot.term >= m_pending->term &&
                     (m_pending->kind != CoopSnapshotKind::TakenOver || named_runner());
    if (due && m_pending->kind == CoopSnapshotKind::Shown) {
      const std::uint64_t sender = held->first.from;
      m_pending.reset();
      watch(io, sender);
      put_in_shown(io, held);
      return;
    }
    if (due) {
      const std::uint32_t term = m_pending->term;
      m_pending.reset();
      take_floor(io, held, term);
      return;
    }
  }
  if (m_part == CoopFloorPart::Watching && !m_pending) {
    // The runner it watches showed it the floor again, newer than what it holds: it put in a newer
    // state of the floor than the one it showed before.
    const auto held = m_held.find({m_watched, CoopSnapshotKind::Shown, m_floor});
    if (held != m_held.end()) put_in_shown(io, held);
  }
  if (!named_runner()) return;
  if (m_part != CoopFloorPart::Running) {
    const CoopFloorOwnership& before = m_previous[row];
    const auto held = m_held.find({before.runner, CoopSnapshotKind::HandedOn, m_floor});
    if (before.runner != 0 && held != m_held.end() && held->second.after.age > held_age()) {
      m_pending.reset();
      take_floor(io, held, m_ownership[row].term);
    } else if (before.runner != 0 && held != m_held.end() && held->second.after.age == held_age()) {
      // What it holds is as new as that hand-on (it watched its giver, writes and all), with the
      // floor's creatures as they were later: it runs the floor from what it holds.
      m_held.erase(held);
      m_pending.reset();
      took(io, m_ownership[row].term, held_age(), true);
    } else if (before.runner != 0 && m_handed_by == before.runner) {
      // It put that runner's hand-on in already, on this stay (it ran the floor from it before the
      // host named it): what it holds is that hand-on's floor.
      m_pending.reset();
      took(io, m_ownership[row].term, held_age(), true);
    }
  } else if (!m_changed) {
    // A floor given late (a take-over whose snapshot came after the host gave up waiting for it
    // and named this game again) is newer than the record it runs from; one as old as the record
    // holds the floor's creatures besides.
    const auto held = newest_held(m_started - (m_started_live || m_started == 0 ? 0 : 1), true);
    if (held == m_held.end()) return;
    // Those it showed the floor to hold the older state: they are shown the newer one.
    for (const auto& [viewer, asked] : std::exchange(m_shown, {})) {
      std::uint32_t& later = m_show_later[viewer];
      later = std::max(later, asked);
    }
    take_floor(io, held, m_ownership[row].term);
  }
}

void CoopFloorSteps::handle(CoopFloorIo& io, std::uint64_t sender, const CoopMessage& message) {
  if (const auto* at = std::get_if<CoopFloorAt>(&message)) {
    if (hosting()) {
      host_orders(io, m_owners->arrived(sender, at->floor, {at->handed_to, at->handed_age}, at->stay, at->age));
    }
  } else if (const auto* orders = std::get_if<CoopFloorOrders>(&message)) {
    if (sender != m_host) return;
    const bool heard = std::any_of(orders->heard.begin(), orders->heard.end(), [&](const CoopFloorHeard& h) {
      return h.id == m_self && h.stay == m_stay;
    });
    m_heard = m_heard || heard;
    for (const CoopFloorOrder& order : orders->orders) {
      std::visit([&](const auto& o) { apply(io, o, heard); }, order);
    }
  } else if (const auto* record = std::get_if<CoopFloorRecord>(&message)) {
    if (!coop_floor_known(record->floor)) return;
    std::uint64_t& held = m_age[record->floor - 1u];
    if (hosting()) {
      if (sender == m_self || !m_owners->records_kept_from(sender, record->floor) || record->age < held) return;
      const auto kept = m_records.find(record->floor);
      if (kept != m_records.end() && record->age < kept->second.after.age) return;
      if (record->floor != m_floor && io.keep_record(*record)) {
        held = record->age;
        m_records.erase(record->floor);
      } else {
        // The world takes no record of the floor the host stands on (or is loading): kept aside, it
        // is run from if it is still the newest when the host runs the floor, or taken in once the
        // host leaves, and dropped if the world refuses it then.
        keep_aside(sender, *record);
      }
    } else if (sender == m_host) {
      keep_aside(sender, *record);
    }
  } else if (const auto* snapshot = std::get_if<CoopFloorSnapshot>(&message)) {
    if (sender == m_self) return;
    // One of a sender, kind and floor is kept: the newest.
    const HeldKey key{sender, snapshot->kind, snapshot->floor};
    const auto held = m_held.find(key);
    if (held == m_held.end() || snapshot->age >= held->second.after.age) {
      m_held[key] = HeldState{*snapshot, {{}, snapshot->age}};
    }
  } else if (const auto* taken = std::get_if<CoopFloorTaken>(&message)) {
    if (hosting()) host_orders(io, m_owners->taken(sender, taken->floor, taken->term));
  } else if (const auto* writes = std::get_if<CoopFloorWrites>(&message)) {
    if (sender == m_self) return;
    keep_writes(io, sender, *writes, writes->floor != m_floor);
    for (auto it = m_held.begin(); it != m_held.end();) {
      const bool theirs = it->first.from == sender && it->first.floor == writes->floor;
      it = theirs && !it->second.after.add(*writes) ? m_held.erase(it) : std::next(it);
    }
    if (writes->floor != m_floor || !io.writes_in(sender, *writes)) return;
    // Every change a game applies makes its state newer: the runner's is a change of its own.
    if (m_part != CoopFloorPart::Running) {
      held_age() = coop_floor_written(held_age(), writes->age);
      if (m_applied.size() < LATER_WRITES_MOST) m_applied.emplace_back(sender, *writes);
    } else {
      held_age() = coop_floor_changed(held_age());
      record_dirty = true;
      keep_written(sender, writes->writes);
      // Passed on once to everyone: a player shown the floor before this runner had them (it was on
      // another floor when they were sent) would miss them otherwise.
      if (!writes->relayed) io.broadcast(CoopFloorWrites{writes->floor, writes->writes, true, held_age()});
    }
  }
}

void CoopFloorSteps::look(CoopFloorIo& io, std::int32_t game_floor, std::uint64_t now_ms) {
  m_now = now_ms;
  // A floor unloaded and loaded again is arrived on anew, as any other floor is.
  const bool unloaded = std::exchange(m_unloaded, false);
  if (!active() || (game_floor == m_floor && !unloaded)) return;
  wait_here(io);
  m_floor = game_floor;
  if (hosting()) {
    // The records kept aside of the floor it left go into its world, but one with writes after it,
    // which the world cannot take into a record: that one stays aside, the floor's newest state, and
    // goes with its writes to the floor's next runner.
    for (auto it = m_records.begin(); it != m_records.end();) {
      const KeptRecord& kept = it->second;
      const bool newer = kept.after.age > age(it->first);
      if (it->first == m_floor || (newer && !kept.after.writes.empty())) {
        ++it;
        continue;
      }
      if (newer && io.keep_record(kept.record)) m_age[it->first - 1u] = kept.record.age;
      it = m_records.erase(it);
    }
  }
  ++m_stay;
  m_heard = false;
  // Only a live hand-on may serve a later stay: one not older than what this game holds of its
  // floor (as old: the record sent with it, which lacks the floor's creatures).
  std::erase_if(m_held, [&](const auto& held) {
    return held.first.kind != CoopSnapshotKind::HandedOn || held.second.snapshot.age < age(held.first.floor);
  });
  m_pending.reset();
  m_show_later.clear();
  m_handed_by = 0;
  m_gave_to = 0;
  m_shown_terms.clear();
  m_applied.clear();
  if (coop_floor_known(m_floor)) {
    tell_everyone(io, CoopFloorAt{coop_floor_byte(m_floor), m_handed_to, m_stay, m_handed_age, age(m_floor)});
  }
  m_handed_to = 0;
  m_handed_age = 0;
}

// A game that has waited on its floor for a while says again that it is there: the host answers
// from its table as it stands, so an order that went astray (one given to a runner that had just
// left, or overtaken by a later one) is made good instead of leaving the game waiting for ever.
void CoopFloorSteps::ask_again(CoopFloorIo& io) {
  if (m_part != CoopFloorPart::Waiting || !coop_floor_known(m_floor) || m_host == 0) return;
  if (m_now - m_waiting_since < COOP_FLOOR_ASK_AGAIN_MS) return;
  m_waiting_since = m_now;
  io.say("[coop] still waiting on floor " + std::to_string(m_floor) + "; asking the host again\n");
  send_to(io, m_host, CoopFloorAt{coop_floor_byte(m_floor), 0, m_stay, 0, age(m_floor)});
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

// A runner leaving its floor leaves its state newer than any it sent, and sends that to the host
// and, live, to the floor's heir.
void CoopFloorSteps::unloading(CoopFloorIo& io) {
  if (!active() || m_reloading) return;
  if (m_part == CoopFloorPart::Running && coop_floor_known(m_floor)) {
    stop_running();
    m_part = CoopFloorPart::Waiting;
    const CoopBytes record = io.record(m_floor);
    if (!hosting()) send_to(io, m_host, CoopFloorRecord{coop_floor_byte(m_floor), record, held_age()});
    const std::uint64_t heir = m_ownership[static_cast<std::size_t>(m_floor - 1)].heir;
    if (heir != 0 && heir != m_self) {
      send_to(io, heir,
              CoopFloorSnapshot{coop_floor_byte(m_floor), CoopSnapshotKind::HandedOn, record, io.capture(), held_age(), 0});
      m_handed_to = heir;
      m_handed_age = held_age();
      io.say("[coop] handed floor " + std::to_string(m_floor) + " on live\n");
    }
  } else if (m_part == CoopFloorPart::Watching && m_gave_to != 0 && m_watched == m_gave_to && !hosting() &&
             coop_floor_known(m_floor)) {
    // It gave its floor to a taker, which may have left before it put the floor in: the host keeps
    // this record while the take-over is under way, or else the state given would stay here alone.
    send_to(io, m_host, CoopFloorRecord{coop_floor_byte(m_floor), io.record(m_floor), held_age()});
  }
  m_show_later.clear();
  m_unloaded = true;
  wait_here(io);
}

bool CoopFloorSteps::WritesAfter::add(const CoopFloorWrites& more) {
  if (coop_floor_holds(age, more.age)) return true;  // sent again
  writes.push_back(more.writes);
  age = coop_floor_written(age, more.age);
  return writes.size() <= LATER_WRITES_MOST;
}

void CoopFloorSteps::WritesAfter::apply(CoopFloorIo& io, std::uint64_t sender, std::uint8_t floor) const {
  for (const CoopBytes& w : writes) io.writes_in(sender, CoopFloorWrites{floor, w, true});
}

// Writes are kept with the record they were made after. On the host, a runner's writes of a floor
// it is not on (away), newer than its record of the floor, are kept with that record until the
// runner sends a newer one: it may leave the room first.
void CoopFloorSteps::keep_writes(CoopFloorIo& io, std::uint64_t sender, const CoopFloorWrites& writes, bool away) {
  const bool host_keeps = hosting() && away && writes.age > age(writes.floor) &&
                          m_owners->records_kept_from(sender, writes.floor);
  auto kept = m_records.find(writes.floor);
  if (kept == m_records.end() && host_keeps) {
    const CoopFloorRecord record{writes.floor, io.record(writes.floor), age(writes.floor)};
    kept = m_records.emplace(writes.floor, KeptRecord{record, sender, {{}, record.age}}).first;
  }
  if (kept == m_records.end() || (kept->second.from != sender && !host_keeps)) return;
  kept->second.from = sender;
  if (!kept->second.after.add(writes)) m_records.erase(kept);
}

void CoopFloorSteps::keep_aside(std::uint64_t sender, const CoopFloorRecord& record) {
  const auto kept = m_records.find(record.floor);
  if (kept == m_records.end() || record.age >= kept->second.after.age) {
    m_records[record.floor] = {record, sender, {{}, record.age}};
  }
}

void CoopFloorSteps::wrote(CoopFloorIo& io, const CoopBytes& writes) {
  if (!active() || !coop_floor_known(m_floor) || writes.empty()) return;
  held_age() = coop_floor_changed(held_age());
  std::uint64_t age = 0;  // a runner's writes carry the age of its state with them in
  if (m_part == CoopFloorPart::Running) {
    record_dirty = true;
    keep_written(m_self, writes);
    age = held_age();
  }
  io.broadcast(CoopFloorWrites{coop_floor_byte(m_floor), writes, false, age});
}

// A runner keeps the writes made to its floor since it took it, its own and others', to apply again
// over a newer state it puts in; too many to keep, it puts in no newer state.
void CoopFloorSteps::keep_written(std::uint64_t from, const CoopBytes& writes) {
  if (m_received.size() < LATER_WRITES_MOST) {
    m_received.emplace_back(from, writes);
  } else {
    m_changed = true;
  }
}

void CoopFloorSteps::upload_record(CoopFloorIo& io) {
  if (!active() || hosting() || m_part != CoopFloorPart::Running || !record_dirty || !coop_floor_known(m_floor)) {
    return;
  }
  ++held_age();
  send_to(io, m_host, CoopFloorRecord{coop_floor_byte(m_floor), io.record(m_floor), held_age()});
  record_dirty = false;
}

void CoopFloorDigest::add(std::span<const std::uint8_t> bytes) {
  add(bytes.size());
  for (const std::uint8_t byte : bytes) add(std::uint64_t{byte});
}

void CoopFloorDigest::add(const CoopFloorOrder& order) {
  add(order.index());
  std::visit([&](const auto& o) {
    add(std::uint64_t{o.floor});
    add(std::uint64_t{o.term});
  }, order);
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
  add(snapshot.age);
  add(snapshot.term);
  add(snapshot.record);
  add(snapshot.state);
}

// The floor messages by their fields; any other message by its bytes.
void CoopFloorDigest::add(const CoopMessage& message) {
  add(message.index());
  if (const auto* at = std::get_if<CoopFloorAt>(&message)) {
    add(std::uint64_t{at->floor});
    add(at->handed_to);
    add(at->stay);
    add(at->handed_age);
    add(at->age);
  } else if (const auto* orders = std::get_if<CoopFloorOrders>(&message)) {
    add(orders->orders.size());
    for (const CoopFloorOrder& order : orders->orders) add(order);
    add(orders->heard.size());
    for (const CoopFloorHeard& heard : orders->heard) {
      add(heard.id);
      add(heard.stay);
    }
  } else if (const auto* record = std::get_if<CoopFloorRecord>(&message)) {
    add(std::uint64_t{record->floor});
    add(record->age);
    add(record->record);
  } else if (const auto* snapshot = std::get_if<CoopFloorSnapshot>(&message)) {
    add(*snapshot);
  } else if (const auto* taken = std::get_if<CoopFloorTaken>(&message)) {
    add(std::uint64_t{taken->floor});
    add(taken->term);
  } else if (const auto* writes = std::get_if<CoopFloorWrites>(&message)) {
    add(std::uint64_t{writes->floor});
    add(writes->writes);
    add(writes->relayed);
    add(writes->age);
  } else {
    add(coop_message_encode(message).value_or(CoopBytes{}));
  }
}

std::uint64_t CoopFloorSteps::digest() const {
  CoopFloorDigest d;
  for (const std::uint64_t value : {std::uint64_t{m_active}, m_self, m_host, std::uint64_t{record_dirty},
                                    std::uint64_t{m_reloading}, std::uint64_t{m_unloaded}, m_started,
                                    std::uint64_t{m_changed}, std::uint64_t{m_stay}, std::uint64_t{m_heard}}) {
    d.add(value);
  }
  d.add(m_started_live);
  d.add(m_handed_by);
  d.add(m_applied.size());
  for (const auto& [from, writes] : m_applied) {
    d.add(from);
    d.add(CoopMessage{writes});
  }
  d.add(m_received.size());
  for (const auto& [from, writes] : m_received) {
    d.add(from);
    d.add(writes);
  }
  d.add(m_gave_to);
  d.add(m_shown_terms.size());
  for (const auto& [id, term] : m_shown_terms) {
    d.add(id);
    d.add(term);
  }
  if (m_owners) {
    for (const CoopFloorOwners::Player& p : m_owners->players()) {
      d.add(p.id);
      d.add(static_cast<std::uint64_t>(p.floor));
      d.add(p.stay);
      d.add(p.age);
    }
    for (const CoopFloorOwners::Row& r : m_owners->rows()) {
      for (const std::uint64_t value : {r.owner, r.heir, r.taking_from, r.handed_by, std::uint64_t{r.term},
                                        std::uint64_t{r.named}}) {
        d.add(value);
      }
    }
  }
  for (const CoopFloorOwnership& o : m_ownership) d.add(CoopFloorOrder{o});
  for (const CoopFloorOwnership& o : m_previous) d.add(CoopFloorOrder{o});
  for (const std::uint64_t age : m_age) d.add(age);
  for (const std::uint64_t value : {static_cast<std::uint64_t>(m_floor), m_handed_to, m_handed_age,
                                    static_cast<std::uint64_t>(m_part), m_watched, m_now, m_waiting_since}) {
    d.add(value);
  }
  for (const auto& [key, held] : m_held) {
    d.add(key.from);
    d.add(held.after.age);
    d.add(held.snapshot);
    d.add(held.after.writes.size());
    for (const CoopBytes& writes : held.after.writes) d.add(writes);
  }
  d.add(m_pending.has_value());
  if (m_pending) {
    for (const std::uint64_t value : {static_cast<std::uint64_t>(m_pending->floor), m_pending->from,
                                      static_cast<std::uint64_t>(m_pending->kind), std::uint64_t{m_pending->term}}) {
      d.add(value);
    }
  }
  for (const auto* viewers : {&m_show_later, &m_shown}) {
    d.add(viewers->size());
    for (const auto& [id, term] : *viewers) {
      d.add(id);
      d.add(term);
    }
  }
  for (const auto& [floor, kept] : m_records) {
    d.add(static_cast<std::uint64_t>(floor));
    d.add(kept.record.age);
    d.add(kept.record.record);
    d.add(kept.from);
    d.add(kept.after.age);
    d.add(kept.after.writes.size());
    for (const CoopBytes& writes : kept.after.writes) d.add(writes);
  }
  d.add(m_queue.size());
  for (const auto& [sender, message] : m_queue) {
    d.add(sender);
    d.add(message);
  }
  return d.value();
}
}  // namespace qv::ext
