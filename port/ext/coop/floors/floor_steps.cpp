// port/ext/coop/floors/floor_steps.cpp: one game's part in sharing the floors of a room: the floor orders it
// obeys, the snapshots it gives and takes, the changes it merges, its asking again while it waits,
// and on the host the owners table's answers.
#include "port/ext/coop/floors/floor_steps.h"

#include <algorithm>
#include <iterator>

namespace qv::ext {
namespace {
// Messages kept from each other player but the host, whose orders are never dropped.
constexpr std::size_t QUEUE_MOST = 1024;
// The writes that go with orders, in bytes: past it, a floor's go on their own.
constexpr std::size_t ORDER_WRITES_BYTES = 32768;

const CoopFloorSteps::Holds NO_HOLDS{};
const CoopFloorSteps::Slots NO_SLOTS{};

std::vector<CoopFloorHeld> list_of(const CoopFloorSteps::Holds& holds) {
  std::vector<CoopFloorHeld> list;
  list.reserve(holds.size());
  for (const auto& [slot, stamp] : holds) list.push_back({slot, stamp});
  return list;
}

CoopFloorStamp stamp_in(const CoopFloorSteps::Holds& holds, std::uint16_t slot) {
  const auto found = holds.find(slot);
  return found != holds.end() ? found->second : CoopFloorStamp{};
}

// Whether a holds a newer write of some slot than b.
bool newer_somewhere(const CoopFloorSteps::Holds& a, const CoopFloorSteps::Holds& b) {
  return std::any_of(a.begin(), a.end(), [&](const auto& held) { return held.second > stamp_in(b, held.first); });
}

// A slot's bytes on the wire: its number, its stamp, its value's length and its value.
std::size_t bytes_of(const std::vector<CoopFloorSlot>& slots) {
  constexpr std::size_t SLOT_HEADER = 2 + 8 + 8 + 1;
  std::size_t bytes = 0;
  for (const CoopFloorSlot& slot : slots) bytes += SLOT_HEADER + slot.value.size();
  return bytes;
}

// A state's stamps, digested as their list on the wire is, without making the list.
void add_holds(CoopFloorDigest& d, const CoopFloorSteps::Holds& holds) {
  d.add(holds.size());
  for (const auto& [slot, stamp] : holds) {
    d.add(std::uint64_t{slot});
    d.add(stamp);
  }
}
}  // namespace

CoopFloorSteps::CoopFloorSteps(std::uint64_t self, std::uint64_t host, std::uint64_t maker)
    : m_active(true), m_self(self), m_host(host), m_maker(maker != 0 ? maker : self) {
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

CoopFloorSteps::Holds CoopFloorSteps::holds_of(const std::vector<CoopFloorHeld>& list) {
  Holds holds;
  for (const CoopFloorHeld& held : list) holds.emplace_hint(holds.end(), held.slot, held.stamp);
  return holds;
}

const CoopFloorSteps::Holds& CoopFloorSteps::holds(std::int32_t floor) const {
  return coop_floor_known(floor) ? m_holds[static_cast<std::size_t>(floor - 1)] : NO_HOLDS;
}

const CoopFloorSteps::Slots& CoopFloorSteps::slots(std::int32_t floor) const {
  return coop_floor_known(floor) ? m_slots[static_cast<std::size_t>(floor - 1)] : NO_SLOTS;
}

void CoopFloorSteps::receive(std::uint64_t sender, const CoopMessage& message) {
  if (!active()) return;
  if (sender != m_self && sender != m_host) {
    const std::size_t from_sender = static_cast<std::size_t>(
        std::count_if(m_queue.begin(), m_queue.end(), [&](const auto& entry) { return entry.first == sender; }));
    if (from_sender >= QUEUE_MOST) return;
  }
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

// A floor run from the host's record is given the newest record the host holds, with the newest
// writes it holds of the floor. The orders go with the stays the host had heard of, so each player
// can tell those meant for its present stay, and with the newest writes the host holds of each floor
// they name: whoever runs the floor next holds every write the host does.
void CoopFloorSteps::host_orders(CoopFloorIo& io, const CoopFloorOwners::Orders& orders) {
  if (orders.empty()) return;
  CoopFloorOrders message{orders, {}, {}};
  std::array<bool, COOP_FLOORS> named{};
  std::size_t bytes = 0;
  for (const CoopFloorOrder& order : orders) {
    const std::int32_t floor = std::visit([](const auto& o) { return std::int32_t{o.floor}; }, order);
    if (coop_floor_known(floor) && !std::exchange(named[floor - 1u], true) && !slots(floor).empty()) {
      CoopFloorWrites writes{coop_floor_byte(floor), true, newest(floor)};
      bytes += bytes_of(writes.slots);
      if (bytes <= ORDER_WRITES_BYTES) {
        message.writes.push_back(std::move(writes));
      } else {
        tell_everyone(io, writes);
      }
    }
    const auto* run = std::get_if<CoopRunFromRecord>(&order);
    if (run == nullptr || run->runner == m_self) continue;
    const auto kept = m_records.find(run->floor);
    const CoopFloorRecord record = kept != m_records.end() && kept->second.record.age > age(run->floor)
                                       ? kept->second.record
                                       : CoopFloorRecord{run->floor, io.record(run->floor), age(run->floor),
                                                         list_of(holds(run->floor)), newest(run->floor)};
    send_to(io, run->runner, record);
  }
  for (const CoopFloorOwners::Player& p : m_owners->players()) {
    if (message.heard.size() < COOP_FLOOR_HEARD_MOST) message.heard.push_back({p.id, p.stay});
  }
  tell_everyone(io, message);
}

std::vector<CoopFloorSlot> CoopFloorSteps::newest(std::int32_t floor, const Holds* than) const {
  std::vector<CoopFloorSlot> out;
  for (const auto& [slot, kept] : slots(floor)) {
    if (than == nullptr || kept.stamp > stamp_in(*than, slot)) out.push_back({slot, kept.stamp, kept.value});
  }
  return out;
}

void CoopFloorSteps::send_newer(CoopFloorIo& io, std::uint64_t id, std::int32_t floor, const Holds& than,
                                bool relayed) {
  std::vector<CoopFloorSlot> newer = newest(floor, &than);
  if (!newer.empty()) send_to(io, id, CoopFloorWrites{coop_floor_byte(floor), relayed, std::move(newer)});
}

// A player that left the room is never put back in the table: what it said of its floors and
// still waits in the queue is dropped, but for its records and writes, which are taken first (the
// snapshots it gave stay, as the floors' newest state).
void CoopFloorSteps::gone(CoopFloorIo& io, std::uint64_t id) {
  if (!active()) return;
  if (m_part == CoopFloorPart::Watching && m_watched == id) {
    // Its runner left: the host's orders tell it what next, and if none come it asks again.
    m_watched_gone = true;
    m_waiting_since = m_now;
  }
  if (!hosting()) {
    pass_on_writes_of(io, id);
    return;
  }
  for (auto it = m_queue.begin(); it != m_queue.end();) {
    if (it->first != id || (!std::holds_alternative<CoopFloorRecord>(it->second) &&
                            !std::holds_alternative<CoopFloorWrites>(it->second))) {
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
  pass_on_writes_of(io, id);
  host_orders(io, m_owners->gone(id));
}

// The writes a player that left the room sent may not reach those who heard first that it left: the
// host, which heard them, passes them on to everyone; a guest gives those it heard to the host,
// which passes them on to their floors' runners.
void CoopFloorSteps::pass_on_writes_of(CoopFloorIo& io, std::uint64_t id) {
  for (std::int32_t floor = 1; floor <= COOP_FLOORS; ++floor) {
    CoopFloorWrites writes{coop_floor_byte(floor), true, {}};
    for (const auto& [slot, kept] : slots(floor)) {
      if (kept.from == id) writes.slots.push_back({slot, kept.stamp, kept.value});
    }
    if (writes.slots.empty()) continue;
    if (hosting()) {
      io.broadcast(writes);
    } else {
      send_to(io, m_host, writes);
    }
  }
}

// Each state a runner sends is newer than any it sent before: its creatures have moved on.
void CoopFloorSteps::snapshot_to(CoopFloorIo& io, std::uint64_t id, CoopSnapshotKind kind, std::uint32_t term) {
  ++held_age();
  if (kind == CoopSnapshotKind::Shown) m_shown[id] = std::max(m_shown[id], term);
  send_to(io, id, state_now(io, kind, term));
}

CoopFloorSnapshot CoopFloorSteps::state_now(CoopFloorIo& io, CoopSnapshotKind kind, std::uint32_t term) {
  return {coop_floor_byte(m_floor), kind, io.record(m_floor), io.capture(), held_age(), term,
          list_of(held_stamps()),   newest(m_floor)};
}

CoopFloorRecord CoopFloorSteps::record_now(CoopFloorIo& io) {
  return {coop_floor_byte(m_floor), io.record(m_floor), held_age(), list_of(held_stamps()), newest(m_floor)};
}

// Writes heard of a floor: each newer than the one kept of its slot is kept, and put on the floor at
// once when the game stands on it with the floor loaded and holds an older one.
std::vector<CoopFloorSlot> CoopFloorSteps::take_writes(CoopFloorIo& io, std::uint64_t from, std::int32_t floor,
                                                       const std::vector<CoopFloorSlot>& slots) {
  if (!coop_floor_known(floor)) return {};
  const std::size_t f = floor - 1u;
  std::vector<CoopFloorSlot> newer;
  for (const CoopFloorSlot& slot : slots) {
    if (slot.slot >= COOP_FLOOR_SLOTS || slot.stamp.clock == 0) continue;
    m_clock[f] = std::max(m_clock[f], slot.stamp.clock);
    Kept& kept = m_slots[f][slot.slot];
    if (kept.stamp >= slot.stamp) continue;
    kept = {slot.stamp, slot.value, from};
    newer.push_back(slot);
  }
  if (floor != m_floor || m_unloaded) return {};
  std::erase_if(newer, [&](const CoopFloorSlot& slot) { return slot.stamp <= stamp_in(held_stamps(), slot.slot); });
  if (newer.empty() || !write_in(io, from, newer)) return {};
  return newer;
}

// A runner's floor goes on changing after the last state it sent: what it keeps is newer.
void CoopFloorSteps::stop_running() {
  if (m_part == CoopFloorPart::Running && coop_floor_known(m_floor)) ++held_age();
  m_shown.clear();
  m_watched_gone = false;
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
  m_part = CoopFloorPart::Running;
  m_watched = 0;
  record_dirty = true;
  // The writes it put on top of the state it runs from, which that state's other holders lack.
  CoopFloorWrites on_top{coop_floor_byte(m_floor), true, {}};
  std::sort(m_on_top.begin(), m_on_top.end());
  m_on_top.erase(std::unique(m_on_top.begin(), m_on_top.end()), m_on_top.end());
  for (const std::uint16_t slot : std::exchange(m_on_top, {})) {
    const auto kept = m_slots[row()].find(slot);
    if (kept != m_slots[row()].end()) on_top.slots.push_back({slot, kept->second.stamp, kept->second.value});
  }
  if (!on_top.slots.empty()) io.broadcast(on_top);
  for (const auto& [viewer, asked] : std::exchange(m_show_later, {})) {
    snapshot_to(io, viewer, CoopSnapshotKind::Shown, asked);
  }
}

bool CoopFloorSteps::named_runner() const {
  return m_heard && coop_floor_known(m_floor) && m_ownership[row()].runner == m_self;
}

bool CoopFloorSteps::reload(CoopFloorIo& io, std::span<const std::uint8_t> record,
                            std::span<const std::uint8_t> capture) {
  m_reloading = true;
  const bool reloaded = io.reload(record, capture);
  m_reloading = false;
  return reloaded;
}

// The game's own record put back: what it holds is what it held.
bool CoopFloorSteps::reload_own_record(CoopFloorIo& io, std::uint64_t id) {
  io.refused(CoopRefusal::FloorState, id);
  return reload(io, io.record(m_floor), {});
}

// Writes newer than what this game's floor holds of their slots are put on it, which then holds them.
bool CoopFloorSteps::write_in(CoopFloorIo& io, std::uint64_t from, const std::vector<CoopFloorSlot>& slots) {
  if (!io.writes_in(from, CoopFloorWrites{coop_floor_byte(m_floor), true, slots})) {
    // Writes the game refuses are kept no more: they would be refused again each time.
    for (const CoopFloorSlot& slot : slots) {
      const auto kept = m_slots[row()].find(slot.slot);
      if (kept != m_slots[row()].end() && kept->second.stamp == slot.stamp) m_slots[row()].erase(kept);
    }
    return false;
  }
  for (const CoopFloorSlot& slot : slots) held_stamps()[slot.slot] = slot.stamp;
  if (m_part == CoopFloorPart::Running) record_dirty = true;
  return true;
}

// Every write of the floor this game keeps that is newer than what its floor holds: a state put in
// never loses a write the game heard of. Each slot goes in alone, so a refused one keeps no other out.
void CoopFloorSteps::apply_kept(CoopFloorIo& io) {
  for (CoopFloorSlot& slot : newest(m_floor, &held_stamps())) {
    const std::uint16_t number = slot.slot;
    const std::uint64_t from = m_slots[row()].at(number).from;
    if (write_in(io, from, {std::move(slot)})) m_on_top.push_back(number);
  }
}

bool CoopFloorSteps::merge_in(CoopFloorIo& io, std::span<const std::uint8_t> record,
                              std::span<const std::uint8_t> capture, const std::vector<CoopFloorHeld>& holds,
                              std::uint64_t age) {
  if (!reload(io, record, capture)) return false;
  m_on_top.clear();
  held_stamps() = holds_of(holds);
  for (const CoopFloorHeld& held : holds) m_clock[row()] = std::max(m_clock[row()], held.stamp.clock);
  held_age() = std::max(held_age(), age);
  apply_kept(io);
  return true;
}

// A held snapshot is put in with the writes this game keeps on top.
bool CoopFloorSteps::load_held(CoopFloorIo& io, Held::iterator held) {
  const std::uint64_t sender = held->first.from;
  const CoopFloorSnapshot snapshot = std::move(held->second.snapshot);
  m_held.erase(held);
  answered(snapshot, sender);
  if (!merge_in(io, snapshot.record, snapshot.state, snapshot.holds, snapshot.age)) return false;
  PutIn& put_in = m_put_in[sender];
  put_in = {std::max(put_in.age, snapshot.age), holds_of(snapshot.holds)};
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
    if (snapshot.floor != m_floor || snapshot.age <= than) continue;
    if (given_only && snapshot.kind == CoopSnapshotKind::Shown) continue;
    if (newest == m_held.end() || snapshot.age > newest->second.snapshot.age) newest = it;
  }
  return newest;
}

void CoopFloorSteps::apply(CoopFloorIo& io, const CoopFloorOwnership& order, bool heard) {
  if (!coop_floor_known(order.floor)) return;
  const std::size_t r = order.floor - 1u;
  if (m_ownership[r].runner != order.runner) m_previous[r] = m_ownership[r];
  m_ownership[r] = order;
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
// snapshot it holds (a live hand-on the host could not count on, as when its giver left the room),
// with the writes it keeps on top. A game already running its floor keeps what it runs.
void CoopFloorSteps::apply(CoopFloorIo& io, const CoopRunFromRecord& order, bool heard) {
  if (order.runner == m_self && order.floor != m_floor && !hosting()) {
    // Named to run a floor it has left already: the host, which has the floor run from its record
    // next, is given the writes of it this game keeps (it may have had them from no one else).
    send_newer(io, m_host, order.floor, NO_HOLDS, true);
    return;
  }
  if (!heard || order.runner != m_self || order.floor != m_floor) return;
  m_pending.reset();
  if (m_part == CoopFloorPart::Running) return;
  // A guest's copy of the host's record, or on the host a runner's record it could not take into its
  // world while it stood on the floor.
  const auto host_record = m_records.find(m_floor);
  const std::uint64_t record_age = host_record != m_records.end() ? host_record->second.record.age : 0;
  // A snapshot newer than the state it holds, and at least as new as the host's record (at an equal
  // age a live state comes before a record); or the state it handed on as it left the floor, if it
  // loaded its floor again since.
  auto held = newest_held(std::max(held_age(), record_age > 0 ? record_age - 1 : 0), false);
  const auto own = m_held.find({m_self, CoopSnapshotKind::HandedOn, m_floor});
  if (held == m_held.end() && own != m_held.end() && own->second.snapshot.age >= held_age() &&
      own->second.snapshot.age >= record_age) {
    held = own;
  }
  if (held != m_held.end()) {
    take_floor(io, held, order.term);
    return;
  }
  const bool kept = host_record != m_records.end() && record_age > held_age();
  const bool gave = m_gave_to != 0 && m_watched == m_gave_to;
  if (m_part == CoopFloorPart::Watching && (gave || m_put_in.contains(m_watched)) && !kept) {
    // It gave its floor to a taker that never put it in (it left first): what it holds is still the
    // state it gave, creatures and all, which it runs again. Or it watches a runner whose live state
    // it put in, newer than the host's record: it runs the floor on from that.
    apply_kept(io);
    run_here(io, held_age(), true);
    io.say("[coop] running floor " + std::to_string(m_floor) + (gave ? " again\n" : " on from what it watched\n"));
    return;
  }
  if (!kept && held_age() > 0) {
    // About to run from a record: a live state as old as what it holds comes before it (another
    // runner's, made from the same state as the one it held).
    held = newest_held(held_age() - 1, false);
    if (held != m_held.end() && held->second.snapshot.age >= record_age) {
      take_floor(io, held, order.term);
      return;
    }
  }
  if (!hosting() || kept) {
    const CoopFloorRecord record = kept ? host_record->second.record : record_now(io);
    if (!merge_in(io, record.record, {}, record.holds, record.age)) {
      if (!reload_own_record(io, m_host)) return;
      // Refused, it still tells of a state a runner made: what this game runs is run after it.
      held_age() = std::max(held_age(), record.age);
    }
  } else {
    apply_kept(io);
  }
  run_here(io, held_age(), false);
  io.say("[coop] running floor " + std::to_string(m_floor) + " from its record\n");
}

// A snapshot of a floor taken over or handed on is put in, or the game's own record when it
// cannot be: the game runs the floor and tells the host it took it.
void CoopFloorSteps::take_floor(CoopFloorIo& io, Held::iterator held, std::uint32_t term, bool named) {
  const std::uint64_t sender = held->first.from;
  const CoopSnapshotKind kind = held->first.kind;
  const std::uint64_t age = held->second.snapshot.age;
  if (m_part != CoopFloorPart::Running && age < held_age() && !named) {
    // What it was given is older than what it holds (a later runner's state, which it watched): it
    // runs the floor from what it holds, with the writes it keeps on top, and shows it to a giver
    // that stays on the floor.
    m_held.erase(held);
    if (kind == CoopSnapshotKind::TakenOver) {
      std::uint32_t& asked = m_show_later[sender];
      asked = std::max(asked, term);
    }
    apply_kept(io);
    took(io, term, held_age(), true);
    return;
  }
  const bool live = load_held(io, held);
  if (!live && !reload_own_record(io, sender)) return;
  if (live && kind == CoopSnapshotKind::HandedOn) m_handed_by = sender;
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
      // It was shown a state made after this order already (one showing can answer several): what it
      // applied since goes to the runner.
      m_pending.reset();
      if (m_part != CoopFloorPart::Watching || m_watched != order.runner) watch(io, order.runner);
      const auto put_in = m_put_in.find(order.runner);
      if (put_in != m_put_in.end()) tell_runner(io, order.runner, put_in->second.holds);
      return;
    }
    wait_here(io);
    m_pending = Pending{m_floor, order.runner, CoopSnapshotKind::Shown, order.term};
  }
}

// A showing of the floor from the runner this game watches: the floor's creatures are the runner's,
// so it is put in unless the runner gave this game a later state already; the writes this game keeps
// go on top, and those the runner's state lacked go to the runner, which passes them on.
void CoopFloorSteps::put_in_shown(CoopFloorIo& io, Held::iterator held) {
  const std::uint64_t sender = held->first.from;
  const Holds shown = holds_of(held->second.snapshot.holds);
  const auto put_in = m_put_in.find(sender);
  if (put_in != m_put_in.end() && held->second.snapshot.age < put_in->second.age) {
    answered(held->second.snapshot, sender);
    m_held.erase(held);
  } else if (!load_held(io, held)) {
    io.refused(CoopRefusal::FloorState, sender);
    return;
  }
  tell_runner(io, sender, shown);
  m_on_top.clear();
}

// The writes this game holds of its floor newer than a state of its runner held go to the runner.
void CoopFloorSteps::tell_runner(CoopFloorIo& io, std::uint64_t runner, const Holds& runner_holds) {
  send_newer(io, runner, m_floor, runner_holds, false);
}

// What the game waits for is put in once it holds it: the showing or take-over its order asked
// for, made after the order; named the runner, the live hand-on of the floor's previous runner
// newer than what it holds (the host may have named that runner again after it left, so the
// hand-on may be older than the order that named it); running a floor, a live hand-on or take-over
// newer than what it took (or as old, when it took a record), as when a later hand-on of the same
// runner comes after an earlier one.
void CoopFloorSteps::put_in_held(CoopFloorIo& io) {
  if (!coop_floor_known(m_floor) || !m_heard) return;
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
    // The runner it watches showed it the floor again: it put in a newer state of the floor than
    // the one it showed before.
    const auto held = m_held.find({m_watched, CoopSnapshotKind::Shown, m_floor});
    if (held != m_held.end()) put_in_shown(io, held);
  }
  if (!named_runner()) return;
  if (m_part != CoopFloorPart::Running) {
    const CoopFloorOwnership& before = m_previous[row()];
    const auto held = m_held.find({before.runner, CoopSnapshotKind::HandedOn, m_floor});
    // The hand-on the host named this game for, as its giver said it gave it: an older one of the
    // same giver (it loaded its floor again and ran it since) is not the floor's newest state.
    const std::uint64_t due = m_ownership[row()].handed_age;
    if (due != 0 && before.runner != 0) {
      if (held != m_held.end() && held->second.snapshot.age >= due) {
        m_pending.reset();
        take_floor(io, held, m_ownership[row()].term, true);
      } else if (m_handed_by == before.runner && held_age() >= due) {
        m_pending.reset();
        took(io, m_ownership[row()].term, held_age(), true);
      }
      return;
    }
    if (before.runner != 0 && held != m_held.end() && held->second.snapshot.age >= held_age()) {
      // At an equal age the live state comes before what it holds, which may be a record.
      m_pending.reset();
      take_floor(io, held, m_ownership[row()].term);
    } else if (before.runner != 0 && held != m_held.end()) {
      // What it holds is newer than that hand-on (a later state of its own, which it gave to a taker
      // that left the floor before it put it in): it runs the floor from what it holds.
      m_held.erase(held);
      m_pending.reset();
      apply_kept(io);
      took(io, m_ownership[row()].term, held_age(), true);
    } else if (before.runner != 0 && m_handed_by == before.runner) {
      // It put that runner's hand-on in already, on this stay (it ran the floor from it before the
      // host named it): what it holds is that hand-on's floor.
      m_pending.reset();
      took(io, m_ownership[row()].term, held_age(), true);
    }
  } else {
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
    take_floor(io, held, m_ownership[row()].term);
  }
}

// The host's world takes a runner's record of a floor it does not stand on when the record holds
// every write the world's holds, and a newer write or a later state of the floor; it refuses a
// record it cannot read. A record that lacks a write the world's holds is not taken: the host keeps
// the record's newer writes, which go on top of the world's whenever the floor is given on, and has
// told the floor's runner what the record lacked.
bool CoopFloorSteps::take_record(CoopFloorIo& io, const CoopFloorRecord& record) {
  const std::size_t r = record.floor - 1u;
  const Holds holds = holds_of(record.holds);
  const bool brings = newer_somewhere(holds, m_holds[r]) || record.age > m_age[r];
  if (!brings || newer_somewhere(m_holds[r], holds)) return false;
  if (!io.keep_record(record)) {
    // Refused, it still tells of a state a runner made: what the world holds is run after it, so no
    // live state older than it goes before the world's.
    m_age[r] = std::max(m_age[r], record.age);
    return false;
  }
  m_holds[r] = holds;
  m_age[r] = std::max(m_age[r], record.age);
  return true;
}

void CoopFloorSteps::handle(CoopFloorIo& io, std::uint64_t sender, const CoopMessage& message) {
  if (const auto* at = std::get_if<CoopFloorAt>(&message)) {
    if (hosting()) {
      host_orders(io, m_owners->arrived(sender, at->floor, {at->handed_to, at->handed_age}, at->stay, at->age,
                                        at->held));
    }
  } else if (const auto* orders = std::get_if<CoopFloorOrders>(&message)) {
    if (sender != m_host) return;
    const bool heard = std::any_of(orders->heard.begin(), orders->heard.end(), [&](const CoopFloorHeard& h) {
      return h.id == m_self && h.stay == m_stay;
    });
    m_heard = m_heard || heard;
    for (const CoopFloorWrites& writes : orders->writes) take_writes(io, sender, writes.floor, writes.slots);
    for (const CoopFloorOrder& order : orders->orders) {
      std::visit([&](const auto& o) { apply(io, o, heard); }, order);
    }
  } else if (const auto* record = std::get_if<CoopFloorRecord>(&message)) {
    if (!coop_floor_known(record->floor)) return;
    if (sender != m_self) take_writes(io, sender, record->floor, record->slots);
    if (hosting()) {
      if (sender == m_self || !m_owners->records_kept_from(sender, record->floor)) return;
      // What the host holds of the floor newer than the record goes to the floor's runner, which
      // passes it on: its next record holds it.
      const std::optional<std::uint64_t> owner = m_owners->owner(record->floor);
      if (owner && *owner != m_self) send_newer(io, *owner, record->floor, holds_of(record->holds), false);
      if (record->floor != m_floor) {
        // Taken in, or dropped: a record the world refuses is never given on.
        if (take_record(io, *record)) m_records.erase(record->floor);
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
    if (sender == m_self || !coop_floor_known(snapshot->floor)) return;
    take_writes(io, sender, snapshot->floor, snapshot->slots);
    // One of a sender, kind and floor is kept: the newest.
    const HeldKey key{sender, snapshot->kind, snapshot->floor};
    const auto held = m_held.find(key);
    if (held == m_held.end() || snapshot->age >= held->second.snapshot.age) m_held[key] = HeldState{*snapshot};
  } else if (const auto* taken = std::get_if<CoopFloorTaken>(&message)) {
    if (hosting()) host_orders(io, m_owners->taken(sender, taken->floor, taken->term));
  } else if (const auto* writes = std::get_if<CoopFloorWrites>(&message)) {
    if (sender == m_self || !coop_floor_known(writes->floor)) return;
    std::vector<CoopFloorSlot> applied = take_writes(io, sender, writes->floor, writes->slots);
    if (hosting() && writes->floor != m_floor) {
      // Writes of a floor passed on by another player (their maker left the room), or from a player
      // not on it: the host passes them on to the floor's runner, which may have missed them.
      const std::optional<std::uint64_t> owner = m_owners->owner(writes->floor);
      if (owner && *owner != sender && *owner != m_self &&
          (writes->relayed || !m_owners->on_floor(sender, writes->floor))) {
        send_to(io, *owner, CoopFloorWrites{writes->floor, false, writes->slots});
      }
    }
    if (applied.empty()) return;
    // Passed on once to everyone: a player shown the floor before this runner had them (its roster
    // did not name their maker yet, or their maker's link to it closed) would miss them otherwise.
    // The host running the floor passes on relayed ones too: a guest passed them on to it alone.
    if (m_part == CoopFloorPart::Running && (!writes->relayed || hosting())) {
      io.broadcast(CoopFloorWrites{writes->floor, true, std::move(applied)});
    } else if (m_part == CoopFloorPart::Watching && sender != m_watched) {
      // And a watcher hands what reached it from another player to its runner, which may have missed
      // it the same way.
      send_to(io, m_watched, CoopFloorWrites{writes->floor, false, std::move(applied)});
    }
  }
}

void CoopFloorSteps::look(CoopFloorIo& io, std::int32_t game_floor, std::uint64_t now_ms, bool held) {
  m_now = now_ms;
  // A floor unloaded and loaded again is arrived on anew, as any other floor is.
  const bool unloaded = std::exchange(m_unloaded, false);
  if (!active()) return;
  if (game_floor == m_floor && !unloaded) {
    if (!held && std::exchange(m_told_held, false) && coop_floor_known(m_floor)) {
      send_to(io, m_host, CoopFloorAt{coop_floor_byte(m_floor), 0, m_stay, 0, age(m_floor), false});
    }
    return;
  }
  wait_here(io);
  m_floor = game_floor;
  if (hosting()) {
    // The records kept aside of the floor it left go into its world, or are dropped.
    for (auto it = m_records.begin(); it != m_records.end();) {
      if (it->first == m_floor) {
        ++it;
        continue;
      }
      take_record(io, it->second.record);
      it = m_records.erase(it);
    }
  }
  ++m_stay;
  m_heard = false;
  m_told_held = false;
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
  m_put_in.clear();
  m_on_top.clear();
  if (coop_floor_known(m_floor)) {
    // The writes it heard of the floor while away go on its own record of it.
    apply_kept(io);
    tell_everyone(io, CoopFloorAt{coop_floor_byte(m_floor), m_handed_to, m_stay, m_handed_age, age(m_floor), held});
    m_told_held = held;
  }
  m_handed_to = 0;
  m_handed_age = 0;
}

// A game that has waited on its floor for a while says again that it is there: the host answers
// from its table as it stands, so an order that went astray (one given to a runner that had just
// left, or overtaken by a later one) is made good instead of leaving the game waiting for ever. So
// does a game watching a runner that left the room.
void CoopFloorSteps::ask_again(CoopFloorIo& io) {
  const bool orphaned = m_part == CoopFloorPart::Watching && m_watched_gone;
  if ((m_part != CoopFloorPart::Waiting && !orphaned) || !coop_floor_known(m_floor) || m_host == 0) return;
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

void CoopFloorSteps::drain_held(CoopFloorIo& io, std::uint64_t now_ms) {
  m_now = now_ms;
  if (!active()) return;
  while (!m_queue.empty()) {
    std::vector<std::pair<std::uint64_t, CoopMessage>> taken;
    taken.swap(m_queue);
    const auto held_back = std::find_if(taken.begin(), taken.end(), [&](const auto& entry) {
      return loads_or_captures(entry.first, entry.second);
    });
    for (auto it = taken.begin(); it != held_back; ++it) handle(io, it->first, it->second);
    if (held_back != taken.end()) {
      // What waits goes first, before what its handling queued since.
      taken.erase(taken.begin(), held_back);
      std::move(m_queue.begin(), m_queue.end(), std::back_inserter(taken));
      m_queue = std::move(taken);
      break;
    }
  }
}

// The host's orders that have this game run, give or show its floor: it loads or captures it.
bool CoopFloorSteps::loads_or_captures(std::uint64_t sender, const CoopMessage& message) const {
  const auto* orders = std::get_if<CoopFloorOrders>(&message);
  if (orders == nullptr || sender != m_host) return false;
  return std::any_of(orders->orders.begin(), orders->orders.end(), [&](const CoopFloorOrder& order) {
    return !std::holds_alternative<CoopFloorOwnership>(order) &&
           std::visit([&](const auto& o) { return o.floor == m_floor && o.runner == m_self; }, order);
  });
}

// The game unloads its floor: running it, it hands it on.
void CoopFloorSteps::unloading(CoopFloorIo& io) {
  if (!active() || m_reloading) return;
  if (m_part == CoopFloorPart::Running && coop_floor_known(m_floor)) {
    hand_on(io);
  } else if (m_part == CoopFloorPart::Watching && m_gave_to != 0 && m_watched == m_gave_to && !hosting() &&
             coop_floor_known(m_floor)) {
    // It gave its floor to a taker, which may have left before it put the floor in: the host keeps
    // this record while the take-over is under way, or else the state given would stay here alone.
    send_to(io, m_host, record_now(io));
  }
  m_show_later.clear();
  m_unloaded = true;
  wait_here(io);
}

void CoopFloorSteps::leaving(CoopFloorIo& io) {
  if (!active() || m_part != CoopFloorPart::Running || !coop_floor_known(m_floor)) return;
  hand_on(io);
  wait_here(io);
}

// A runner leaving its floor leaves its state newer than any it sent, and sends that to the host
// and, live, to the floor's heir.
void CoopFloorSteps::hand_on(CoopFloorIo& io) {
  stop_running();
  m_part = CoopFloorPart::Waiting;
  const CoopFloorRecord record = record_now(io);
  if (!hosting()) send_to(io, m_host, record);
  const std::uint64_t heir = m_ownership[row()].heir;
  if (heir == 0 || heir == m_self) return;
  const CoopFloorSnapshot handed{coop_floor_byte(m_floor), CoopSnapshotKind::HandedOn, record.record,
                                 io.capture(), held_age(), 0, record.holds, record.slots};
  send_to(io, heir, handed);
  // Kept too: a runner that loads its floor again and is told to run it from its record runs it
  // from the state it handed on instead, which the floor's creatures went on from.
  m_held[{m_self, CoopSnapshotKind::HandedOn, m_floor}] = HeldState{handed};
  m_handed_to = heir;
  m_handed_age = held_age();
  io.say("[coop] handed floor " + std::to_string(m_floor) + " on live\n");
}

void CoopFloorSteps::keep_aside(std::uint64_t sender, const CoopFloorRecord& record) {
  const auto kept = m_records.find(record.floor);
  if (kept == m_records.end() || record.age >= kept->second.record.age) m_records[record.floor] = {record, sender};
}

// A change of the game's own: stamped after every write of the floor it saw, kept and sent to every
// other player.
void CoopFloorSteps::wrote(CoopFloorIo& io, std::vector<CoopFloorSlot> slots) {
  std::erase_if(slots, [](const CoopFloorSlot& slot) {
    return slot.slot >= COOP_FLOOR_SLOTS || slot.value.size() > COOP_FLOOR_SLOT_BYTES;
  });
  if (!active() || !coop_floor_known(m_floor) || slots.empty()) return;
  std::sort(slots.begin(), slots.end(), [](const auto& a, const auto& b) { return a.slot < b.slot; });
  const CoopFloorStamp stamp{++m_clock[row()], m_maker};
  for (CoopFloorSlot& slot : slots) {
    slot.stamp = stamp;
    m_slots[row()][slot.slot] = {stamp, slot.value, m_self};
    held_stamps()[slot.slot] = stamp;
  }
  if (m_part == CoopFloorPart::Running) record_dirty = true;
  io.broadcast(CoopFloorWrites{coop_floor_byte(m_floor), false, std::move(slots)});
}

void CoopFloorSteps::upload_record(CoopFloorIo& io) {
  if (!active() || hosting() || m_part != CoopFloorPart::Running || !record_dirty || !coop_floor_known(m_floor)) {
    return;
  }
  ++held_age();
  send_to(io, m_host, record_now(io));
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
    add(o->handed_age);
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

void CoopFloorDigest::add(const std::vector<CoopFloorHeld>& holds) {
  add(holds.size());
  for (const CoopFloorHeld& held : holds) {
    add(std::uint64_t{held.slot});
    add(held.stamp);
  }
}

void CoopFloorDigest::add(const std::vector<CoopFloorSlot>& slots) {
  add(slots.size());
  for (const CoopFloorSlot& slot : slots) {
    add(std::uint64_t{slot.slot});
    add(slot.stamp);
    add(slot.value);
  }
}

void CoopFloorDigest::add(const CoopFloorWrites& writes) {
  add(std::uint64_t{writes.floor});
  add(writes.relayed);
  add(writes.slots);
}

void CoopFloorDigest::add(const CoopFloorSnapshot& snapshot) {
  add(std::uint64_t{snapshot.floor});
  add(static_cast<std::uint64_t>(snapshot.kind));
  add(snapshot.age);
  add(snapshot.term);
  add(snapshot.record);
  add(snapshot.state);
  add(snapshot.holds);
  add(snapshot.slots);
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
    add(at->held);
  } else if (const auto* orders = std::get_if<CoopFloorOrders>(&message)) {
    add(orders->orders.size());
    for (const CoopFloorOrder& order : orders->orders) add(order);
    add(orders->heard.size());
    for (const CoopFloorHeard& heard : orders->heard) {
      add(heard.id);
      add(heard.stay);
    }
    add(orders->writes.size());
    for (const CoopFloorWrites& writes : orders->writes) add(writes);
  } else if (const auto* record = std::get_if<CoopFloorRecord>(&message)) {
    add(std::uint64_t{record->floor});
    add(record->age);
    add(record->record);
    add(record->holds);
    add(record->slots);
  } else if (const auto* snapshot = std::get_if<CoopFloorSnapshot>(&message)) {
    add(*snapshot);
  } else if (const auto* taken = std::get_if<CoopFloorTaken>(&message)) {
    add(std::uint64_t{taken->floor});
    add(taken->term);
  } else if (const auto* writes = std::get_if<CoopFloorWrites>(&message)) {
    add(*writes);
  } else {
    add(coop_message_encode(message).value_or(CoopBytes{}));
  }
}

std::uint64_t CoopFloorSteps::digest() const {
  CoopFloorDigest d;
  for (const std::uint64_t value : {std::uint64_t{m_active}, m_self, m_host, m_maker, std::uint64_t{record_dirty},
                                    std::uint64_t{m_reloading}, std::uint64_t{m_unloaded}, m_started,
                                    std::uint64_t{m_stay}, std::uint64_t{m_heard}, std::uint64_t{m_told_held}}) {
    d.add(value);
  }
  d.add(m_started_live);
  d.add(m_handed_by);
  d.add(m_gave_to);
  for (const auto* runners : {&m_shown_terms}) {
    d.add(runners->size());
    for (const auto& [id, term] : *runners) {
      d.add(id);
      d.add(term);
    }
  }
  d.add(m_on_top.size());
  for (const std::uint16_t slot : m_on_top) d.add(std::uint64_t{slot});
  d.add(m_put_in.size());
  for (const auto& [id, put_in] : m_put_in) {
    d.add(id);
    d.add(put_in.age);
    add_holds(d, put_in.holds);
  }
  d.add(m_watched_gone);
  if (m_owners) {
    for (const CoopFloorOwners::Player& p : m_owners->players()) {
      d.add(p.id);
      d.add(static_cast<std::uint64_t>(p.floor));
      d.add(p.stay);
      d.add(p.age);
    }
    for (const CoopFloorOwners::Row& r : m_owners->rows()) {
      for (const std::uint64_t value : {r.owner, r.heir, r.taking_from, r.handed_by, r.handed_age, r.reloaded_to,
                                        r.reloaded_age, std::uint64_t{r.term}, std::uint64_t{r.named}}) {
        d.add(value);
      }
    }
  }
  for (const CoopFloorOwnership& o : m_ownership) d.add(CoopFloorOrder{o});
  for (const CoopFloorOwnership& o : m_previous) d.add(CoopFloorOrder{o});
  for (std::size_t f = 0; f < COOP_FLOORS; ++f) {
    d.add(m_age[f]);
    add_holds(d, m_holds[f]);
    d.add(m_clock[f]);
    d.add(m_slots[f].size());
    for (const auto& [slot, kept] : m_slots[f]) {
      d.add(std::uint64_t{slot});
      d.add(kept.stamp);
      d.add(kept.value);
      d.add(kept.from);
    }
  }
  for (const std::uint64_t value : {static_cast<std::uint64_t>(m_floor), m_handed_to, m_handed_age,
                                    static_cast<std::uint64_t>(m_part), m_watched, m_now, m_waiting_since}) {
    d.add(value);
  }
  for (const auto& [key, held] : m_held) {
    d.add(key.from);
    d.add(held.snapshot);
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
    d.add(kept.record.holds);
    d.add(kept.record.slots);
    d.add(kept.from);
  }
  d.add(m_queue.size());
  for (const auto& [sender, message] : m_queue) {
    d.add(sender);
    d.add(message);
  }
  return d.value();
}
}  // namespace qv::ext
