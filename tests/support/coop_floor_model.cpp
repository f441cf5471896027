// tests/support/coop_floor_model.cpp: a room of games sharing floors, run in one process.
#include "tests/support/coop_floor_model.h"

#include <algorithm>
#include <cstdio>
#include <unordered_map>

namespace qv::ext::floor_model {
namespace {
std::uint8_t bit(Id id) { return static_cast<std::uint8_t>(1u << id); }

// A floor's state is the floor and its value; a record adds the age of the state it was made from;
// a capture adds the game it was made by and its count of captures there, so the state a floor was
// loaded from can be followed from game to game, and the age it was given.
CoopBytes value_bytes(std::int32_t floor, Value value) {
  return {static_cast<std::uint8_t>(floor), static_cast<std::uint8_t>(value), static_cast<std::uint8_t>(value >> 8),
          static_cast<std::uint8_t>(value >> 16), static_cast<std::uint8_t>(value >> 24)};
}
void add_word(CoopBytes& bytes, std::uint64_t word) {
  for (int shift = 56; shift >= 0; shift -= 8) bytes.push_back(static_cast<std::uint8_t>(word >> shift));
}
std::uint64_t word_at(std::span<const std::uint8_t> bytes, std::size_t at) {
  std::uint64_t word = 0;
  for (std::size_t i = at; i < at + 8; ++i) word = word << 8 | bytes[i];
  return word;
}
CoopBytes record_of(std::int32_t floor, Value value, std::uint64_t age) {
  CoopBytes bytes = value_bytes(floor, value);
  add_word(bytes, age);
  return bytes;
}
std::uint64_t record_age(std::span<const std::uint8_t> record) { return record.size() >= 13 ? word_at(record, 5) : 0; }
// A record the host's world cannot read: one byte more.
constexpr std::uint8_t UNREADABLE = 0xEE;
bool unreadable(std::span<const std::uint8_t> record) { return record.size() == 14 && record[13] == UNREADABLE; }
Value value_of(std::span<const std::uint8_t> bytes) {
  if (bytes.size() < 5) return 0;
  return static_cast<Value>(bytes[1]) | static_cast<Value>(bytes[2]) << 8 | static_cast<Value>(bytes[3]) << 16 |
         static_cast<Value>(bytes[4]) << 24;
}
CoopBytes capture_of(std::int32_t floor, Value value, std::uint64_t state, std::uint64_t age) {
  CoopBytes bytes = value_bytes(floor, value);
  add_word(bytes, state);
  add_word(bytes, age);
  return bytes;
}
std::uint64_t state_of(std::span<const std::uint8_t> capture) { return capture.size() == 21 ? word_at(capture, 5) : 0; }
std::uint64_t capture_age(std::span<const std::uint8_t> capture) {
  return capture.size() == 21 ? word_at(capture, 13) : 0;
}
// How new the creatures of a state are: by its age, and at an equal age a live state's (a capture's)
// before a record's, which has none.
std::uint64_t creatures_of_record(std::uint64_t age) { return 2 * age; }
std::uint64_t creatures_of_capture(std::uint64_t age) { return 2 * age + 1; }
bool known(std::int32_t floor) { return coop_floor_known(floor); }
std::string hex(Value value);

// A slot's value as a write leaves it: the floor and the write's number.
CoopBytes slot_value(std::int32_t floor, Write write) {
  return {static_cast<std::uint8_t>(floor), static_cast<std::uint8_t>(write), static_cast<std::uint8_t>(write >> 8)};
}
Write write_of(std::span<const std::uint8_t> value) {
  return value.size() == 3 ? Write{value[1]} | Write{value[2]} << 8 : 0;
}

// While a failing path is told: what its games log, with each step.
std::string* g_said = nullptr;

// The floor a message carries a state or writes of: records, snapshots and writes.
std::int32_t carried(const CoopMessage& message) {
  if (const auto* record = std::get_if<CoopFloorRecord>(&message)) return record->floor;
  if (const auto* snapshot = std::get_if<CoopFloorSnapshot>(&message)) return snapshot->floor;
  if (const auto* writes = std::get_if<CoopFloorWrites>(&message)) return writes->floor;
  return 0;
}

// The writes held of a floor's slots somewhere: those followed, and the slots that hold one made
// before them.
struct Holding {
  Writes writes = 0;
  std::uint8_t earlier = 0;  // a bit a slot
};
void hold(const World& world, Holding& held, std::size_t slot, Write write) {
  if (write == 0 || slot >= SLOTS) return;
  if (write >= world.first) {
    held.writes |= world.bit(write);
  } else {
    held.earlier |= static_cast<std::uint8_t>(1u << slot);
  }
}
void hold(const World& world, Holding& held, Value value) {
  for (std::size_t slot = 0; slot < SLOTS; ++slot) hold(world, held, slot, write_in(value, slot));
}
void hold(const World& world, Holding& held, const std::vector<CoopFloorSlot>& slots) {
  for (const CoopFloorSlot& slot : slots) hold(world, held, slot.slot, write_of(slot.value));
}
// What a message on its way holds of a floor: a state, and the writes that go with it.
void hold(const World& world, Holding& held, const CoopMessage& message, std::int32_t floor) {
  if (const auto* record = std::get_if<CoopFloorRecord>(&message); record != nullptr && record->floor == floor) {
    hold(world, held, value_of(record->record));
    hold(world, held, record->slots);
  } else if (const auto* snapshot = std::get_if<CoopFloorSnapshot>(&message);
             snapshot != nullptr && snapshot->floor == floor) {
    hold(world, held, value_of(snapshot->state));
    hold(world, held, snapshot->slots);
  } else if (const auto* writes = std::get_if<CoopFloorWrites>(&message); writes != nullptr && writes->floor == floor) {
    hold(world, held, writes->slots);
  } else if (const auto* orders = std::get_if<CoopFloorOrders>(&message)) {
    for (const CoopFloorWrites& w : orders->writes) {
      if (w.floor == floor) hold(world, held, w.slots);
    }
  }
}
// The writes a state holds and every write they came after: what a write made on it comes after.
Writes history(const World& world, Value value) {
  Writes out = 0;
  for (std::size_t slot = 0; slot < SLOTS; ++slot) {
    const Write write = write_in(value, slot);
    if (write >= world.first) out |= world.bit(write) | world.before[write - world.first];
  }
  return out;
}
// The first slot of a state whose write is older than a write of it held elsewhere, and what it
// holds instead; empty when none is.
std::string older_than(const World& world, Value value, const Holding& held) {
  for (std::size_t slot = 0; slot < SLOTS; ++slot) {
    const Write write = write_in(value, slot);
    const auto says = [&](const std::string& newer) {
      return "slot " + std::to_string(slot) + " holds write " + std::to_string(write) + " though " + newer +
             " is held";
    };
    if (write == 0 && (held.earlier >> slot & 1u) != 0) return says("an earlier write of it");
    for (Writes rest = held.writes; rest != 0; rest &= rest - 1) {
      const Write other = world.first + static_cast<Write>(__builtin_ctz(rest));
      if (slot_of(other) == slot && world.older(write, other)) return says("write " + std::to_string(other));
    }
  }
  return {};
}
// A state a game would put in: a record or a live state, as its stamps say it holds each slot, with
// the newer writes the games keep on top.
Value with_kept(Value value, const CoopFloorSteps::Holds& holds,
                std::initializer_list<const CoopFloorSteps::Slots*> kept) {
  for (std::size_t slot = 0; slot < SLOTS; ++slot) {
    const auto held = holds.find(static_cast<std::uint16_t>(slot));
    CoopFloorStamp stamp = held != holds.end() ? held->second : CoopFloorStamp{};
    for (const CoopFloorSteps::Slots* slots : kept) {
      const auto found = slots->find(static_cast<std::uint16_t>(slot));
      if (found == slots->end() || found->second.stamp <= stamp) continue;
      stamp = found->second.stamp;
      value = with_write(value, slot, write_of(found->second.value));
    }
  }
  return value;
}

// What one game's step did besides changing the game: the messages it sent, in order, and the
// faults it showed.
struct Trace {
  std::vector<std::pair<Id, Shared<Sent>>> sent;
  std::vector<std::string> faults;
};

// The game and the room as one game of the world sees them. Records and captures name the floor
// they were made on, so a reload of another floor's data is caught.
class ModelIo final : public CoopFloorIo {
 public:
  ModelIo(World& world, Game& game, Trace* trace = nullptr) : m_world(world), m_game(game), m_trace(trace) {}
  // Sent to one player only through the roster: a player it does not hold is not reached.
  void send(Id id, const CoopMessage& message) override {
    if (m_game.hears(id)) put(id, Sent{message});
  }
  // The room reaches every player whose link is open, whatever the sender's roster holds.
  void broadcast(const CoopMessage& message) override {
    const bool arrival = std::holds_alternative<CoopFloorAt>(message);
    Shared<Sent> sent;
    for (Id id = H; id < PLAYERS; ++id) {
      // Guests ignore a floor arrival: only the host is told of one, which keeps the orders few.
      if (id == m_game.id || (m_game.cut >> id & 1u) != 0 || (arrival && id != H)) continue;
      if (sent.empty()) sent = Sent{message};
      put(id, sent);
    }
  }
  CoopBytes record(std::int32_t floor) override {
    if (!known(floor)) return {};
    return record_of(floor, floor == m_game.floor ? m_game.live : m_game.records[static_cast<std::size_t>(floor)],
                     m_game.steps->age(floor));
  }
  CoopBytes capture() override {
    // Each capture holds the floor's creatures as they were then: the game that made it and its
    // count of captures made running (the creatures move only on a runner) tell it apart from every
    // other, and a later one of a game from an earlier.
    // A runner's creatures go on from the state it captures, as old as the state it sends.
    const std::uint64_t age = m_game.steps->age(m_game.floor);
    if (m_game.steps->part() == CoopFloorPart::Running) {
      ++m_game.captures;
      m_game.creatures = creatures_of_capture(age);
      m_game.own_creatures = true;
    }
    return capture_of(m_game.floor, m_game.live, m_game.id << 56 | m_game.captures, age);
  }
  bool reload(std::span<const std::uint8_t> record, std::span<const std::uint8_t> capture) override {
    if (unreadable(record)) {
      // The host may run its floor from a record it kept aside, which its world then refuses; no
      // other player is ever given one.
      if (m_game.id != H) {
        fault("put in a record of floor " + std::to_string(m_game.floor) + " the host's world refused");
      }
      m_refusing = m_refused = true;
      return false;
    }
    if (record.empty() || record[0] != m_game.floor || (!capture.empty() && capture[0] != m_game.floor)) {
      fault("reloaded another floor's data on floor " + std::to_string(m_game.floor));
    }
    if (const std::uint64_t made = state_of(capture);
        made != 0 && made >> 56 == m_game.state >> 56 && made < m_game.state) {
      fault("put in an older capture of player " + std::to_string(made >> 56) + " than the one it held");
    }
    // Nor does one step put in a record and then a live state it held all along: the floor's
    // creatures would go back and forth (but where the record it put in was its own, the one it ran
    // from refused).
    if (!capture.empty() && m_loaded_record && !m_refused) {
      fault("loaded floor " + std::to_string(m_game.floor) + " from a record and then from a live state at once");
    }
    m_loaded_record = capture.empty();
    m_game.live = value_of(capture.empty() ? record : capture);
    m_game.state = state_of(capture);
    m_game.creatures =
        capture.empty() ? creatures_of_record(record_age(record)) : creatures_of_capture(capture_age(capture));
    m_game.own_creatures = false;
    // A snapshot put in is held no more.
    if (!capture.empty()) m_game.held.erase_if([&](const Held& h) { return h.state == m_game.state; });
    return true;
  }
  void hide_effects() override {}
  void fresh_playback() override {}
  void refused(CoopRefusal, Id id) override {
    if (!std::exchange(m_refusing, false)) fault("refused a floor state from " + std::to_string(id));
  }
  // The host's world takes a record of any floor but the one it stands on, as the game does.
  bool keep_record(const CoopFloorRecord& record) override {
    if (m_game.id != H || record.record.empty() || record.record[0] != record.floor) {
      fault("was given a record to keep of floor " + std::to_string(record.floor));
    }
    if (!known(record.floor) || record.floor == m_game.floor || unreadable(record.record)) return false;
    const Value own = m_game.records[record.floor], taken = value_of(record.record);
    for (std::size_t slot = 0; slot < SLOTS; ++slot) {
      if (m_world.older(write_in(taken, slot), write_in(own, slot))) {
        fault("took in a record of floor " + std::to_string(record.floor) + " " + hex(taken) + " older than its own " +
              hex(own) + " in slot " + std::to_string(slot));
        break;
      }
    }
    m_game.records[record.floor] = value_of(record.record);
    return true;
  }
  bool writes_in(Id, const CoopFloorWrites& writes) override {
    if (writes.floor != m_game.floor) fault("took writes of floor " + std::to_string(writes.floor));
    for (const CoopFloorSlot& slot : writes.slots) {
      if (slot.slot >= SLOTS || slot.value.size() != 3 || slot.value[0] != m_game.floor) {
        fault("took a write of another floor or slot on floor " + std::to_string(m_game.floor));
        continue;
      }
      m_game.live = with_write(m_game.live, slot.slot, write_of(slot.value));
    }
    return true;
  }
  // A game's step never drops a write of the floor it stays on: no slot of a state it loads holds a
  // write older than the one it held.
  void kept(std::int32_t floor, Value live) {
    if (m_game.in_room && known(floor) && m_game.floor == floor) {
      for (std::size_t slot = 0; slot < SLOTS; ++slot) {
        if (!m_world.older(write_in(m_game.live, slot), write_in(live, slot))) continue;
        fault("dropped write " + std::to_string(write_in(live, slot)) + " it held of floor " + std::to_string(floor) +
              " for " + hex(m_game.live));
        break;
      }
    }
    // Nor does a runner run from an older capture of a player than one that player gave it.
    if (m_game.steps->part() != CoopFloorPart::Running || m_game.state == 0) return;
    for (const auto& [key, held] : m_game.steps->held()) {
      const std::uint64_t made = state_of(held.snapshot.state);
      if (key.floor == m_game.floor && key.kind != CoopSnapshotKind::Shown && made >> 56 == m_game.state >> 56 &&
          made > m_game.state) {
        fault("runs floor " + std::to_string(m_game.floor) + " from an older capture than one it was given");
      }
    }
  }
  void say(const std::string& line) override {
    if (g_said != nullptr) *g_said += "(" + std::to_string(m_game.id) + ": " + line.substr(0, line.size() - 1) + ") ";
  }

  // The host's roster, as the host sends it to every guest it holds whenever a player joins or
  // leaves.
  void roster() {
    CoopRoster roster;
    for (Id id = H; id < PLAYERS; ++id) {
      if (m_game.hears(id) || id == m_game.id) roster.players.push_back({id, id, {}});
    }
    const Shared<Sent> sent = Sent{roster};
    for (Id id = A; id < PLAYERS; ++id) {
      if (m_game.hears(id)) put(id, sent);
    }
  }

  HandOn handed_on;  // a live hand-on this game sent; to 0: none
  bool gave = false;  // it gave its floor to a taker

 private:
  void put(Id id, const Shared<Sent>& sent_as_is) {
    if (!m_world.game(id).in_room) return;  // a player that left is reached no more
    Shared<Sent> sent = sent_as_is;
    if (const auto* record = std::get_if<CoopFloorRecord>(&sent->message);
        record != nullptr && id == H && m_game.id == m_world.refused && !unreadable(record->record)) {
      CoopFloorRecord spoilt = *record;
      spoilt.record.push_back(UNREADABLE);
      sent = Sent{spoilt};
    }
    if (const auto* snapshot = std::get_if<CoopFloorSnapshot>(&sent->message);
        snapshot != nullptr && capture_age(snapshot->state) != snapshot->age) {
      fault("sent a state of floor " + std::to_string(snapshot->floor) + " not as old as it says");
    }
    if (const auto* snapshot = std::get_if<CoopFloorSnapshot>(&sent->message);
        snapshot != nullptr && snapshot->kind == CoopSnapshotKind::HandedOn) {
      handed_on = HandOn{state_of(snapshot->state), id};
    }
    if (const auto* snapshot = std::get_if<CoopFloorSnapshot>(&sent->message);
        snapshot != nullptr && snapshot->kind == CoopSnapshotKind::TakenOver) {
      gave = true;
    }
    m_world.post(m_game.id, id, sent);
    if (m_trace != nullptr) m_trace->sent.emplace_back(id, sent);
  }
  void fault(const std::string& what) {
    m_world.faults.push_back("player " + std::to_string(m_game.id) + " " + what);
    if (m_trace != nullptr) m_trace->faults.push_back(m_world.faults.back());
  }
  World& m_world;
  Game& m_game;
  Trace* m_trace;
  bool m_loaded_record = false;  // this step put in a record last
  bool m_refusing = false;       // it refused an unreadable record just now
  bool m_refused = false;        // this step refused one
};

std::uint8_t in_room_of(const World& world) {
  std::uint8_t in = 0;
  for (const Game& g : world.games) in |= g.in_room ? bit(g.id) : 0;
  return in;
}

// Whether a player may still leave the room, or has left it unheard by the host.
bool departures(const World& world) {
  return std::any_of(world.events.begin(), world.events.end(), [](const Event& e) { return e.what == Event::Leave; }) ||
         std::any_of(world.notices.begin(), world.notices.end(), [](const Notice& n) { return n.to == H; });
}


void drop_hand_ons_to(World& world, Id id) {
  for (HandOn& handed : world.handed) {
    if (handed.to == id) handed = {};
  }
}

// A game's steps in the world. Each depends only on the game's own state, what it is given and who
// is in the room, so the explorer takes each from a state of the game once and plays it back after.
void pass_step(ModelIo& io, Game& game, std::uint64_t now, bool held = false) {
  const bool arrived = std::exchange(game.loaded, false);
  CoopFloorSteps& steps = game.steps.change();
  steps.look(io, game.floor, now, held);
  // A game that arrived on a floor keeps of the snapshots it held only hand-ons newer than what it
  // holds of their floors, as its steps do; then it holds what it received.
  if (arrived) {
    game.held.erase_if([&](const Held& h) {
      return h.kind != CoopSnapshotKind::HandedOn || h.age < steps.age(h.floor);
    });
  }
  for (const Held& h : game.arriving) {
    game.held.erase_if(
        [&](const Held& old) { return old.from == h.from && old.kind == h.kind && old.floor == h.floor; });
    game.held.push_back(h);
  }
  game.arriving = {};
  if (held) {
    steps.drain_held(io, now);
  } else {
    steps.drain(io, now);
  }
}

// A message reaches the game. What its steps hold it keeps as they keep it: a snapshot by sender
// and kind, the host's newest record of each floor. The host may hold what it receives for a while
// (hold): see the Deliver action.
void deliver_step(ModelIo& io, Game& to, Id from, const CoopMessage& message, bool hold) {
  if (const auto* snapshot = std::get_if<CoopFloorSnapshot>(&message)) {
    to.arriving.erase_if(
        [&](const Held& h) { return h.from == from && h.kind == snapshot->kind && h.floor == snapshot->floor; });
    to.arriving.push_back(
        {from, snapshot->kind, snapshot->floor, value_of(snapshot->state), state_of(snapshot->state), snapshot->age});
  }
  if (const auto* record = std::get_if<CoopFloorRecord>(&message);
      record != nullptr && to.id != H && from == H && known(record->floor) &&
      (to.copies[record->floor] == 0 || record->age >= to.copy_ages[record->floor])) {
    to.copies[record->floor] = value_of(record->record);
    to.copy_ages[record->floor] = record->age;
  }
  to.steps.change().receive(from, message);
  if (!hold) pass_step(io, to, 0);
}

// The game unloads its floor, keeping its state as its record of it, and loads the next; messages
// may reach it before its next pass.
void walk_step(ModelIo& io, Game& game, std::int32_t floor) {
  game.steps.change().unloading(io);
  if (known(game.floor)) game.records[static_cast<std::size_t>(game.floor)] = game.live;
  game.floor = floor;
  game.live = known(game.floor) ? game.records[static_cast<std::size_t>(game.floor)] : 0;
  game.state = 0;
  game.creatures = creatures_of_record(game.steps->age(floor));
  game.own_creatures = false;
  game.loaded = true;
}

// The host hears a player left: it drops the player from its roster, sends that roster to the
// guests, and gives the orders that follow.
void gone_step(ModelIo& io, Game& host, Id gone) {
  host.roster &= static_cast<std::uint8_t>(~bit(gone));
  io.roster();
  host.steps.change().gone(io, gone);
}
}  // namespace

std::uint64_t digest(const Game& g) {
  CoopFloorDigest m;
  m.add(std::uint64_t{g.in_room} | std::uint64_t{g.loaded} << 1 | std::uint64_t{g.roster} << 8 |
        std::uint64_t{g.cut} << 16 | static_cast<std::uint64_t>(g.floor) << 24 | std::uint64_t{g.live} << 32);
  m.add(g.entries);
  m.add(g.state);
  m.add(g.captures);
  m.add(g.creatures << 1 | std::uint64_t{g.own_creatures});
  for (std::size_t floor = 1; floor < FLOORS; ++floor) {
    m.add(std::uint64_t{g.records[floor]} | std::uint64_t{g.copies[floor]} << 32);
    m.add(g.copy_ages[floor]);
  }
  for (const auto* list : {&g.held, &g.arriving}) {
    m.add(list->size());
    for (const Held& h : *list) {
      m.add(h.from | static_cast<std::uint64_t>(h.kind) << 8 | static_cast<std::uint64_t>(h.floor) << 16 |
            std::uint64_t{h.value} << 32);
      m.add(h.state);
      m.add(h.age);
    }
  }
  m.add(g.steps.digest());
  return m.value();
}

// The steps of games already taken, by the state each was taken from and what it was given.
class Memo {
 public:
  struct Effect {
    Game after;
    Trace trace;
    HandOn handed_on;
    bool gave = false;
  };
  static constexpr std::size_t MOST = 1 << 14;
  std::unordered_map<std::uint64_t, Effect> effects;
};

namespace {
// One game's step, played back from the memo when it was taken from the same state before.
template <typename Step>
HandOn take_step_only(World& world, Game& game, Memo* memo, std::uint64_t what, Step step) {
  // A hand-on its receiver gives on to a taker has served: the floor's state went on with it.
  const auto gave = [&](bool given) {
    if (given && known(game.floor) && world.handed[static_cast<std::size_t>(game.floor)].to == game.id) {
      world.handed[static_cast<std::size_t>(game.floor)] = {};
    }
  };
  const std::int32_t floor = game.floor;
  const Value live = game.live;
  if (memo == nullptr) {
    ModelIo io(world, game);
    step(io);
    io.kept(floor, live);
    gave(io.gave);
    return io.handed_on;
  }
  CoopFloorDigest d;
  d.add(what);
  d.add(digest(game));
  d.add(in_room_of(world));
  const std::uint64_t key = d.value();
  if (const auto found = memo->effects.find(key); found != memo->effects.end()) {
    const Memo::Effect& effect = found->second;
    game = effect.after;
    for (const auto& [to, sent] : effect.trace.sent) world.post(game.id, to, sent);
    world.faults.insert(world.faults.end(), effect.trace.faults.begin(), effect.trace.faults.end());
    gave(effect.gave);
    return effect.handed_on;
  }
  Trace trace;
  ModelIo io(world, game, &trace);
  step(io);
  io.kept(floor, live);
  // Steps taken long ago are taken again rather than kept: the memo stays small.
  if (memo->effects.size() >= Memo::MOST) memo->effects.clear();
  memo->effects.emplace(key, Memo::Effect{game, std::move(trace), io.handed_on, io.gave});
  gave(io.gave);
  return io.handed_on;
}

// How new the creatures are of the newest live state a game holds of the floor it stands on: its
// own, if it runs the floor or they went on from its own capture (it gave the floor to a taker), and
// the snapshots it was given or gave and has not put in.
struct HeldCreatures {
  std::uint64_t newest = 0;
  Few<std::uint64_t, 12> captures;  // the captures of the snapshots
};
HeldCreatures held_creatures(const Game& game) {
  HeldCreatures out;
  if (!game.in_room || !known(game.floor) || game.steps->floor() != game.floor) return out;
  out.newest = game.steps->part() == CoopFloorPart::Running || game.own_creatures ? game.creatures : 0;
  for (const auto& [key, held] : game.steps->held()) {
    if (key.floor != game.floor) continue;
    // A game that arrived on its floor keeps only the hand-ons as new as what it holds of it.
    if (game.loaded && (key.kind != CoopSnapshotKind::HandedOn || held.snapshot.age < game.steps->age(game.floor))) {
      continue;
    }
    out.newest = std::max(out.newest, creatures_of_capture(held.snapshot.age));
    if (out.captures.size() < 12) out.captures.push_back(state_of(held.snapshot.state));
  }
  return out;
}

// A game that runs its floor from a record held no live state of it as new: the record would take
// the floor's creatures back. (A hand-on the host named it for may be older than the game's own
// state, when that state went on from a record: the hand-on's creatures are the floor's own.)
// Nor does it run it from a capture of a player older than one of that player it held.
void check_creatures(World& world, const Game& game, std::int32_t floor, bool ran, std::uint64_t state,
                     std::uint64_t creatures, const HeldCreatures& held) {
  if (!game.in_room || game.floor != floor || game.steps->part() != CoopFloorPart::Running ||
      game.steps->floor() != floor || (ran && game.creatures == creatures && game.state == state)) {
    return;
  }
  const std::string runs = "player " + std::to_string(game.id) + " runs floor " + std::to_string(floor) + " from ";
  if (!game.own_creatures && game.creatures % 2 == 0 && game.creatures < held.newest) {
    world.faults.push_back(runs + "a record older than a live state it held");
  }
  for (const std::uint64_t capture : held.captures) {
    if (game.state != 0 && capture >> 56 == game.state >> 56 && capture > game.state) {
      world.faults.push_back(runs + "an older capture of player " + std::to_string(capture >> 56) +
                             " than one it held");
      return;
    }
  }
}

// A step of a game, checked.
template <typename Step>
HandOn take_step(World& world, Game& game, Memo* memo, std::uint64_t what, Step step) {
  const std::int32_t floor_before = game.floor;
  const bool ran = game.steps->part() == CoopFloorPart::Running;
  const std::uint64_t state = game.state, creatures = game.creatures;
  const HeldCreatures held = held_creatures(game);
  const HandOn handed_on = take_step_only(world, game, memo, what, step);
  check_creatures(world, game, floor_before, ran, state, creatures, held);
  // A game that put in the last state another captured has that game's creatures now: the other's
  // own went on here.
  if (const Id maker = game.state >> 56; game.state != state && maker != 0 && maker != game.id && maker < PLAYERS) {
    Game& other = world.game(maker);
    if (other.own_creatures && other.captures == (game.state & 0xFFFFFFFFFFFFFFull)) other.own_creatures = false;
  }
  return handed_on;
}

std::uint64_t what(std::initializer_list<std::uint64_t> values) {
  CoopFloorDigest d;
  for (const std::uint64_t value : values) d.add(value);
  return d.value();
}

void happen(World& world, const Event& event, Memo* memo) {
  Game& game = world.game(event.id);
  switch (event.what) {
    case Event::Change: {
      // A player on its floor changes it and tells the others, as a game does that takes an object,
      // whether it runs the floor, watches it or waits on it; a runner sends its record to the host
      // too. A player that has not yet looked at the floor it loaded changes nothing.
      if (!game.in_room || !known(game.floor) || game.loaded || game.steps->floor() != game.floor) return;
      const auto f = static_cast<std::size_t>(game.floor);
      const Write write = ++world.changes;
      if (write - world.first >= MOST_WRITES || write > 0xFFFFu) throw std::out_of_range("too many writes to follow");
      const std::size_t slot = slot_of(write);
      // The write comes after every write its game holds, and after what those came after.
      world.before[write - world.first] = history(world, game.live);
      game.live = with_write(game.live, slot, write);
      world.made[f] |= world.bit(write);
      const bool runs = game.steps->part() == CoopFloorPart::Running;
      // The floor has moved on from any hand-on still to come: its runner keeps what it changed.
      if (runs) world.handed[f] = {};
      ModelIo io(world, game);
      CoopFloorSteps& steps = game.steps.change();
      steps.wrote(io, {CoopFloorSlot{static_cast<std::uint16_t>(slot), {}, slot_value(game.floor, write)}});
      if (world.uploads_at_once && runs) steps.upload_record(io);
      return;
    }
    case Event::Leave: {
      // What it held and what was on its way to it is lost with it.
      game.in_room = false;
      if (known(game.floor)) world.departed[static_cast<std::size_t>(game.floor)] = true;
      for (const auto* list : {&game.held, &game.arriving}) {
        for (const Held& held : *list) {
          if (known(held.floor)) world.departed[static_cast<std::size_t>(held.floor)] = true;
        }
      }
      for (std::size_t floor = 1; floor < FLOORS; ++floor) {
        if (game.copies[floor] != 0) world.departed[floor] = true;
      }
      drop_hand_ons_to(world, game.id);
      for (Id from = H; from < PLAYERS; ++from) {
        if (from == game.id) continue;
        for (const Shared<Sent>& sent : world.on_way(from, game.id)) {
          if (const std::int32_t floor = carried(sent->message); known(floor)) {
            world.departed[static_cast<std::size_t>(floor)] = true;
          }
        }
        world.lose(from, game.id);
      }
      for (const Game& other : world.games) {
        if (other.in_room) world.notices.push_back({other.id, event.id});
      }
      return;
    }
    case Event::Join: {
      // It starts from the host's world as it stands, its roster holds the room, and the host's
      // roster reaches the others on its links to them.
      Game& host = world.game(H);
      game.in_room = true;
      // A player in the room again makes its changes under a new key.
      game.steps = CoopFloorSteps(game.id, H, game.id + (std::uint64_t{game.entries++} << 8));
      game.cut = 0;
      game.held = {};
      game.arriving = {};
      game.copies = {};
      game.copy_ages = {};
      if (game.id != H) {
        game.records = host.records;
        if (known(host.floor)) game.records[static_cast<std::size_t>(host.floor)] = host.live;
      }
      game.floor = event.floor;
      game.live = known(game.floor) ? game.records[static_cast<std::size_t>(game.floor)] : 0;
      game.creatures = 0;
      game.own_creatures = false;
      game.loaded = true;
      game.roster = 0;
      for (Game& other : world.games) {
        if (other.in_room) game.roster |= bit(other.id);
        // A player back in the room is reached on new links.
        other.cut &= static_cast<std::uint8_t>(~bit(game.id));
      }
      if (game.id == H) return;
      host.roster |= bit(game.id);
      ModelIo io(world, host);
      io.roster();
      return;
    }
    case Event::Walk: {
      drop_hand_ons_to(world, game.id);
      const std::int32_t left = game.floor;
      const HandOn handed_on = take_step(world, game, memo, what({3, static_cast<std::uint64_t>(event.floor)}),
                                         [&](ModelIo& io) { walk_step(io, game, event.floor); });
      if (handed_on.to != 0) world.handed[static_cast<std::size_t>(left)] = handed_on;
      return;
    }
  }
}

// A state as the writes of its slots, as "[3,0]".
std::string hex(Value value) {
  std::string out = "[";
  for (std::size_t slot = 0; slot < SLOTS; ++slot) out += (slot > 0 ? "," : "") + std::to_string(write_in(value, slot));
  return out + "]";
}
std::string slots_text(const std::vector<CoopFloorSlot>& slots) {
  std::string out;
  for (const CoopFloorSlot& slot : slots) {
    out += " s" + std::to_string(slot.slot) + "=" + std::to_string(write_of(slot.value)) + "@" +
           std::to_string(slot.stamp.clock) + ":" + std::to_string(slot.stamp.maker);
  }
  return out;
}
std::string age_text(std::uint64_t age) { return std::to_string(age); }

std::string describe(const CoopMessage& message) {
  const auto n = [](auto v) { return std::to_string(v); };
  if (const auto* at = std::get_if<CoopFloorAt>(&message)) {
    return "at" + n(at->floor) + " stay" + n(at->stay) + (at->handed_to != 0 ? " handed to " + n(at->handed_to) : "");
  }
  if (const auto* snapshot = std::get_if<CoopFloorSnapshot>(&message)) {
    static const char* const kinds[] = {"take-over", "hand-on", "showing"};
    return kinds[static_cast<int>(snapshot->kind)] + n(snapshot->floor) + " " + hex(value_of(snapshot->state)) + "@" +
           age_text(snapshot->age) + slots_text(snapshot->slots);
  }
  if (const auto* record = std::get_if<CoopFloorRecord>(&message)) {
    return "record" + n(record->floor) + " " + hex(value_of(record->record)) + "@" + age_text(record->age) +
           slots_text(record->slots);
  }
  if (const auto* taken = std::get_if<CoopFloorTaken>(&message)) {
    return "taken" + n(taken->floor) + "@" + n(taken->term);
  }
  if (const auto* writes = std::get_if<CoopFloorWrites>(&message)) {
    return "writes" + n(writes->floor) + (writes->relayed ? " relayed" : "") + slots_text(writes->slots);
  }
  if (const auto* roster = std::get_if<CoopRoster>(&message)) {
    std::string out = "roster";
    for (const CoopRosterEntry& entry : roster->players) out += " " + n(entry.player_id);
    return out;
  }
  const auto* orders = std::get_if<CoopFloorOrders>(&message);
  if (orders == nullptr) return "other";
  std::string out = "[";
  for (const CoopFloorOrder& order : orders->orders) {
    if (out.size() > 1) out += " ";
    if (const auto* o = std::get_if<CoopFloorOwnership>(&order))
      out += "own" + n(o->floor) + ":" + n(o->runner) + "," + n(o->heir) + "@" + n(o->term);
    else if (const auto* r = std::get_if<CoopRunFromRecord>(&order))
      out += "run" + n(r->floor) + ":" + n(r->runner) + "@" + n(r->term);
    else if (const auto* t = std::get_if<CoopTakeFloor>(&order))
      out += "take" + n(t->floor) + ":" + n(t->runner) + ">" + n(t->taker) + "@" + n(t->term);
    else if (const auto* v = std::get_if<CoopShowFloor>(&order))
      out += "show" + n(v->floor) + ":" + n(v->runner) + ">" + n(v->shown_to) + "@" + n(v->term);
  }
  out += " heard";
  for (const CoopFloorHeard& heard : orders->heard) out += " " + n(heard.id) + ":" + n(heard.stay);
  for (const CoopFloorWrites& writes : orders->writes) out += " writes" + n(writes.floor) + slots_text(writes.slots);
  return out + "]";
}

std::string parts(const World& world) {
  std::string out;
  for (const Game& g : world.games) {
    if (!g.in_room) continue;
    static const char* const names[] = {"waiting", "running", "watching"};
    out += " [" + std::to_string(g.id) + " floor " + std::to_string(g.floor) + " " +
           names[static_cast<int>(g.steps->part())] +
           (g.steps->watched() != 0 ? " " + std::to_string(g.steps->watched()) : "") + " " + hex(g.live) + "]";
  }
  return out;
}

// The host's record of a floor as the floor's next runner is given it: its world's, or one it keeps
// aside when that is newer, with the newer writes it keeps on top.
Value host_record(const World& world, std::int32_t floor) {
  const Game& host = world.game(H);
  const CoopFloorSteps::KeptRecord* kept = host.steps->kept(floor);
  const CoopFloorSteps::Slots& writes = host.steps->slots(floor);
  if (kept == nullptr || kept->record.age <= host.steps->age(floor)) {
    return with_kept(host.records[static_cast<std::size_t>(floor)], host.steps->holds(floor), {&writes});
  }
  return with_kept(value_of(kept->record.record), CoopFloorSteps::holds_of(kept->record.holds), {&writes});
}

// What the room holds of a floor: the live state of every player on it, the host's record of it,
// the states and writes on their way to a player who will take them, those a player's steps may
// still put in, and the newest write of each slot every player keeps. A player's own record of a
// floor it left is its world's alone: the floor's next runner is given the host's.
Holding held_of(const World& world, std::int32_t floor) {
  const auto f = static_cast<std::size_t>(floor);
  Holding held;
  hold(world, held, world.game(H).records[f]);
  hold(world, held, host_record(world, floor));
  for (const Game& g : world.games) {
    if (!g.in_room) continue;
    if (g.floor == floor) hold(world, held, g.live);
    hold(world, held, g.copies[f]);
    for (const auto& [slot, kept] : g.steps->slots(floor)) hold(world, held, slot, write_of(kept.value));
    for (const auto* list : {&g.held, &g.arriving}) {
      // A hand-on may serve a later stay; a showing or take-over only the stay it came in.
      for (const Held& h : *list) {
        if (h.floor == floor && (h.kind == CoopSnapshotKind::HandedOn || g.floor == floor)) hold(world, held, h.value);
      }
    }
    for (Id from = H; from < PLAYERS; ++from) {
      if (from == g.id || !g.hears(from)) continue;
      for (const Shared<Sent>& sent : world.on_way(from, g.id)) hold(world, held, sent->message, floor);
    }
  }
  return held;
}

// The writes made on a floor that the room holds neither themselves nor a write of their slot that
// is not older than them: those a departure lost.
Writes lost(const World& world, std::int32_t floor, const Holding& held) {
  Writes out = 0;
  for (Writes rest = world.made[static_cast<std::size_t>(floor)]; rest != 0; rest &= rest - 1) {
    const Write write = world.first + static_cast<Write>(__builtin_ctz(rest));
    bool kept = false;
    for (Writes h = held.writes; h != 0 && !kept; h &= h - 1) {
      const Write other = world.first + static_cast<Write>(__builtin_ctz(h));
      kept = slot_of(other) == slot_of(write) && !world.older(other, write);
    }
    if (!kept) out |= world.bit(write);
  }
  return out;
}

std::string writes_text(const World& world, Writes writes) {
  std::string out;
  for (; writes != 0; writes &= writes - 1) {
    out += (out.empty() ? "" : ",") + std::to_string(world.first + static_cast<Write>(__builtin_ctz(writes)));
  }
  return out;
}
}  // namespace

std::string name(const Scenario& scenario) {
  const auto who = [](Id id) { return std::string(1, "?HABC"[id]); };
  std::string out = "{";
  for (const auto& [id, floor] : scenario.floors) out += (out.size() > 1 ? "," : "") + who(id) + std::to_string(floor);
  out += "}";
  for (const Event& e : scenario.events) {
    switch (e.what) {
      case Event::Walk:
        out += " " + who(e.id) + "->" + std::to_string(e.floor);
        break;
      case Event::Leave:
        out += " " + who(e.id) + " leaves";
        break;
      case Event::Join:
        out += " " + who(e.id) + " joins " + std::to_string(e.floor);
        break;
      case Event::Change:
        out += " " + who(e.id) + " changes";
        break;
    }
  }
  return out;
}

std::uint64_t Sent::digest() const {
  CoopFloorDigest d;
  d.add(message);
  return d.value();
}

std::span<const Shared<Sent>> World::on_way(Id from, Id to) const {
  const std::size_t i = index(from, to);
  return std::span<const Shared<Sent>>(*m_links[i]).subspan(m_delivered[i]);
}

void World::post(Id from, Id to, const Shared<Sent>& sent) {
  const std::size_t i = index(from, to);
  if (m_delivered[i] > 0) {
    // A fresh list of what is still on its way, rather than a copy of what was delivered too.
    m_links[i] = Link(m_links[i]->begin() + m_delivered[i], m_links[i]->end());
    m_delivered[i] = 0;
  }
  m_links[i].change().push_back(sent);
}

Shared<Sent> World::take(Id from, Id to) {
  const std::size_t i = index(from, to);
  Shared<Sent> sent = (*m_links[i])[m_delivered[i]];
  if (++m_delivered[i] == m_links[i]->size()) lose(from, to);
  return sent;
}

void World::lose(Id from, Id to) {
  m_links[index(from, to)] = Shared<Link>();
  m_delivered[index(from, to)] = 0;
}

std::uint64_t World::digest() const {
  std::array<std::uint64_t, PLAYERS - 1> of_games{};
  for (std::size_t i = 0; i < games.size(); ++i) of_games[i] = floor_model::digest(games[i]);
  return digest(of_games);
}

std::uint64_t World::digest(const std::array<std::uint64_t, PLAYERS - 1>& of_games) const {
  CoopFloorDigest m;
  for (const std::uint64_t game : of_games) m.add(game);
  for (std::size_t i = 0; i < m_links.size(); ++i) {
    if (m_links[i].empty()) {
      m.add(0);
      continue;
    }
    const Link& link = *m_links[i];
    m.add(link.size() - m_delivered[i]);
    for (std::size_t j = m_delivered[i]; j < link.size(); ++j) m.add(link[j].digest());
  }
  m.add(notices.size());
  for (const Notice& n : notices) m.add(n.to << 8 | n.gone);
  m.add(events.size());
  for (const Event& e : events) m.add(e.id << 16 | std::uint64_t{e.what} << 8 | static_cast<std::uint64_t>(e.floor));
  m.add(faults.size());
  for (std::size_t floor = 1; floor < FLOORS; ++floor) {
    m.add(handed[floor].state);
    m.add(handed[floor].to);
    m.add(std::uint64_t{made[floor]} | std::uint64_t{departed[floor]} << 32);
  }
  m.add(changes);
  m.add(first);
  for (Write write = first; write <= changes; ++write) m.add(before[write - first]);
  return m.value();
}

bool World::older(Write w1, Write w2) const {
  if (w2 == 0 || w1 == w2) return false;
  if (w1 == 0) return true;
  if (w2 < first) return false;
  if (w1 < first) return true;
  return (before[w2 - first] & bit(w1)) != 0;
}

void World::forget_writes() {
  first = changes + 1;
  made = {};
  before = {};
}

World start(const std::vector<std::pair<Id, std::int32_t>>& floors) {
  World world;
  for (Id id = H; id < PLAYERS; ++id) {
    world.game(id).id = id;
    world.game(id).steps = CoopFloorSteps(id, H);
  }
  for (const auto& [id, floor] : floors) {
    world.events.push_back({Event::Join, id, floor});
    settle_in_order(world);
  }
  return world;
}

Actions actions(const World& world) {
  Actions out;
  for (std::size_t i = 0; i < world.events.size(); ++i) {
    const bool first = std::none_of(world.events.begin(), world.events.begin() + i,
                                    [&](const Event& e) { return e.id == world.events[i].id; });
    if (first) out.push_back({Action::Happen, i, {}});
  }
  for (Id from = H; from < PLAYERS; ++from) {
    for (Id to = H; to < PLAYERS; ++to) {
      // A guest keeps what comes from a player in the room that its roster does not name yet until
      // the roster names it: the message waits, as it does on a slow link.
      const Game& g = world.game(to);
      const bool waits = !g.hears(from) && world.game(from).in_room && (g.cut >> from & 1u) == 0;
      if (!world.on_way(from, to).empty() && !waits) out.push_back({Action::Deliver, 0, {from, to}});
    }
  }
  for (std::size_t i = 0; i < world.notices.size(); ++i) out.push_back({Action::Tell, i, {}});
  for (std::size_t i = 0; i < world.games.size(); ++i) {
    const Game& g = world.games[i];
    if (g.in_room && (g.loaded || g.steps->queued())) out.push_back({Action::Pass, i, {}});
    if (!world.uploads_at_once && g.in_room && g.id != H && !g.loaded && g.steps->record_dirty &&
        g.steps->part() == CoopFloorPart::Running && g.steps->floor() == g.floor) {
      out.push_back({Action::Upload, i, {}});
    }
  }
  return out;
}

void pass(World& world, Game& game, std::uint64_t now) {
  ModelIo io(world, game);
  pass_step(io, game, now);
}

void pass_held(World& world, Game& game, std::uint64_t now) {
  ModelIo io(world, game);
  pass_step(io, game, now, true);
}

namespace {
std::string act_once(World& world, const Action& action, bool told, Memo* memo) {
  switch (action.kind) {
    case Action::Happen: {
      const Event event = world.events[action.index];
      world.events.erase(action.index);
      happen(world, event, memo);
      return told ? name({{}, {event}}).substr(3) : std::string();
    }
    case Action::Deliver: {
      const auto [from, to_id] = action.link;
      const Shared<Sent> sent = world.take(from, to_id);
      const CoopMessage& message = sent->message;
      Game& to = world.game(to_id);
      const std::string line =
          told ? std::to_string(from) + ">" + std::to_string(to_id) + " " + describe(message) : std::string();
      // The roster drops what comes from a player that left.
      if (!to.hears(from)) {
        if (const std::int32_t floor = carried(message); known(floor) && world.game(from).in_room == false) {
          world.departed[static_cast<std::size_t>(floor)] = true;
        }
        if (const auto* snapshot = std::get_if<CoopFloorSnapshot>(&message);
            snapshot != nullptr && known(snapshot->floor)) {
          HandOn& handed = world.handed[snapshot->floor];
          if (handed == HandOn{state_of(snapshot->state), to_id}) handed = {};
        }
        return told ? line + " (dropped)" : line;
      }
      if (const auto* roster = std::get_if<CoopRoster>(&message)) {
        to.roster = 0;
        for (const CoopRosterEntry& entry : roster->players) to.roster |= bit(entry.player_id);
        return line;
      }
      // A game's state changes only by its own steps, so a message it holds unhandled is one still
      // on its link, but where the host hears of a departure in between: the host may hold what it
      // received (in a warp, say) while a departure can still come; otherwise a game handles what it
      // receives at once.
      const bool hold = to.id == H && departures(world);
      take_step(world, to, memo, what({1, from, sent.digest(), hold}),
                [&](ModelIo& io) { deliver_step(io, to, from, message, hold); });
      return line;
    }
    case Action::Tell: {
      // The player's link to the leaver closes; the host drops the leaver from its roster, sends
      // that roster to the guests, and gives the orders that follow.
      const Notice notice = world.notices[action.index];
      world.notices.erase(action.index);
      Game& to = world.game(notice.to);
      to.cut |= bit(notice.gone);
      if (to.id == H) {
        take_step(world, to, memo, what({4, notice.gone}), [&](ModelIo& io) { gone_step(io, to, notice.gone); });
      } else {
        take_step(world, to, memo, what({6, notice.gone}),
                  [&](ModelIo& io) { to.steps.change().gone(io, notice.gone); });
      }
      return told ? std::to_string(notice.to) + " hears " + std::to_string(notice.gone) + " left" : std::string();
    }
    case Action::Pass: {
      Game& game = world.games[action.index];
      take_step(world, game, memo, what({2}), [&](ModelIo& io) { pass_step(io, game, 0); });
      return told ? std::to_string(game.id) + " passes" : std::string();
    }
    case Action::Upload: {
      Game& game = world.games[action.index];
      take_step(world, game, memo, what({5}), [&](ModelIo& io) { game.steps.change().upload_record(io); });
      return told ? std::to_string(game.id) + " uploads" : std::string();
    }
  }
  return {};
}

}  // namespace

std::string act(World& world, const Action& action, bool told, Memo* memo) {
  std::string line = act_once(world, action, told, memo);
  // A hand-on waits for the floor's next runner: its receiver, which runs the floor from it, unless
  // another player runs the floor first.
  for (const Game& g : world.games) {
    if (!g.in_room || !known(g.floor)) continue;
    HandOn& handed = world.handed[static_cast<std::size_t>(g.floor)];
    if (handed.to != 0 && g.steps->part() == CoopFloorPart::Running && (handed.to != g.id || handed.state == g.state)) {
      handed = {};
    }
  }
  return line;
}

void settle_in_order(World& world) {
  for (auto next = actions(world); !next.empty(); next = actions(world)) act(world, next.front(), false);
}

void MemoDeleter::operator()(Memo* memo) const { delete memo; }
MemoPtr new_memo() { return MemoPtr(new Memo); }

// Besides who runs and watches each floor: every player on a floor holds its runner's state; no
// change the room still holds of a floor is missing from the state its runner holds or, with nobody
// on it, from the host's record (which its next runner is given) and from any player's own record
// newer than the host's (which that player would run from); and a change the room holds nowhere
// any more was lost only by a departure.
std::string unsound(const World& world) {
  if (!world.faults.empty()) return world.faults.front();
  const CoopFloorOwners* owners = world.game(H).steps->owners();
  const auto in_room = [&](Id id) { return id == 0 || (id < PLAYERS && world.game(id).in_room); };
  for (const CoopFloorOwners::Player& p : owners->players()) {
    if (!in_room(p.id)) return "the host's table holds player " + std::to_string(p.id) + ", who left:" + parts(world);
    if (world.game(p.id).floor != p.floor) {
      return "the host's table has player " + std::to_string(p.id) + " on floor " + std::to_string(p.floor) + ":" +
             parts(world);
    }
  }
  for (const CoopFloorOwners::Row& r : owners->rows()) {
    if (!in_room(r.owner) || !in_room(r.heir)) return "the host's table names a player who left:" + parts(world);
  }
  const Game& host = world.game(H);
  for (std::int32_t floor = 1; floor <= COOP_FLOORS; ++floor) {
    const auto f = static_cast<std::size_t>(floor);
    const std::string where = "floor " + std::to_string(floor) + ":" + parts(world);
    const Holding held = held_of(world, floor);
    if (const Writes gone = lost(world, floor, held); gone != 0 && !world.departed[f]) {
      return "writes " + writes_text(world, gone) + " are lost from " + where;
    }
    std::vector<const Game*> on;
    for (const Game& g : world.games) {
      if (g.in_room && g.floor == floor) on.push_back(&g);
    }
    if (on.empty()) {
      if (const Value record = host_record(world, floor); !older_than(world, record, held).empty()) {
        return "the host's record of " + where + " " + hex(record) + ": " + older_than(world, record, held);
      }
      const CoopFloorSteps::KeptRecord* kept = host.steps->kept(floor);
      const std::uint64_t host_age = std::max(host.steps->age(floor), kept != nullptr ? kept->record.age : 0);
      for (const Game& g : world.games) {
        if (!g.in_room || g.steps->age(floor) <= host_age) continue;
        // Its record with the writes it keeps on top, and those the host gives on with its order to
        // run the floor, as it would run it.
        const Value own =
            with_kept(g.records[f], g.steps->holds(floor), {&g.steps->slots(floor), &host.steps->slots(floor)});
        if (const std::string wrong = older_than(world, own, held); !wrong.empty()) {
          return "player " + std::to_string(g.id) + " holds a record newer than the host's, " + hex(own) + ", whose " +
                 wrong + ", of " + where;
        }
      }
      continue;
    }
    const auto runners = std::count_if(on.begin(), on.end(), [](const Game* g) {
      return g->steps->part() == CoopFloorPart::Running;
    });
    if (runners != 1) return std::to_string(runners) + " runners on " + where;
    const Game& runner = **std::find_if(on.begin(), on.end(), [](const Game* g) {
      return g->steps->part() == CoopFloorPart::Running;
    });
    if (owners->owner(floor) != runner.id) return "the host's table names another runner of " + where;
    for (const Game* g : on) {
      if (g != &runner && (g->steps->part() != CoopFloorPart::Watching || g->steps->watched() != runner.id)) {
        return "a player does not watch the runner of " + where;
      }
    }
    // A floor handed on live to the player who now runs it runs from that hand-on.
    const HandOn& handed = world.handed[f];
    if (handed.to == runner.id && runner.state != handed.state) {
      return "the runner of floor " + std::to_string(floor) + " did not run it from the hand-on it was given:" +
             parts(world);
    }
    if (const std::string wrong = older_than(world, runner.live, held); !wrong.empty()) {
      return "the runner of " + where + ": its " + wrong;
    }
    for (const Game* g : on) {
      if (g->live != runner.live) {
        return "player " + std::to_string(g->id) + " holds another state than the runner of " + where;
      }
    }
  }
  return {};
}

bool fell_back(const World& world) {
  for (std::int32_t floor = 1; floor <= COOP_FLOORS; ++floor) {
    if (lost(world, floor, held_of(world, floor)) != 0) return true;
  }
  return false;
}

std::string tell(World world, std::span<const Action> path) {
  std::string out = "\n  after: ";
  std::string said;
  g_said = &said;
  for (const Action& action : path) {
    out += act(world, action);
    out += " " + std::exchange(said, {}) + "; ";
  }
  g_said = nullptr;
  return out;
}
}  // namespace qv::ext::floor_model
