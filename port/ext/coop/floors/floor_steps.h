// port/ext/coop/floors/floor_steps.h: one game's part in sharing the floors of a room: the floor orders it
// obeys, the snapshots it gives and takes, its asking again while it waits, and on the host the
// owners table's answers. The game and the room are reached only through CoopFloorIo, so several
// games can be stepped together in one process.
#pragma once
#include <array>
#include <compare>
#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "port/ext/coop/floors/floor_owners.h"
#include "port/ext/coop/wire/messages.h"
#include "port/ext/coop/wire/refusals.h"

namespace qv::ext {
enum class CoopFloorPart : std::uint8_t { Waiting = 0, Running = 1, Watching = 2 };

// A player that waits on a floor this long without being shown it or given it asks the host again.
constexpr std::uint64_t COOP_FLOOR_ASK_AGAIN_MS = 5000;

// What floor sharing needs of the game it runs in and of the room.
class CoopFloorIo {
 public:
  virtual ~CoopFloorIo() = default;
  virtual void send(std::uint64_t id, const CoopMessage& message) = 0;  // to another player
  virtual void broadcast(const CoopMessage& message) = 0;                // to every other player
  virtual CoopBytes record(std::int32_t floor) = 0;                      // the game's record of a floor
  virtual CoopBytes capture() = 0;  // the live state of the current floor
  // The current floor loaded again from a record and a capture (empty: from the record alone).
  virtual bool reload(std::span<const std::uint8_t> record, std::span<const std::uint8_t> capture) = 0;
  virtual void hide_effects() = 0;    // the remote effects shown on this floor
  virtual void fresh_playback() = 0;  // the frames of a newly watched runner start anew
  virtual void refused(CoopRefusal kind, std::uint64_t id) = 0;
  // The host: a runner's record of a floor, taken into the game's world; whether it was taken.
  virtual bool keep_record(const CoopFloorRecord& record) = 0;
  virtual bool writes_in(std::uint64_t sender, const CoopFloorWrites& writes) = 0;
  virtual void say(const std::string& line) = 0;  // a line of the log
};

// A 64-bit digest of values, bytes and floor messages, for sets of floor states.
class CoopFloorDigest {
 public:
  void add(std::uint64_t value) {  // inline: room models digest tens of millions of states
    m_value = (m_value ^ value) * 0x9E3779B97F4A7C15ull;
    m_value ^= m_value >> 29;
  }
  void add(std::span<const std::uint8_t> bytes);
  void add(const CoopFloorOrder& order);
  void add(CoopFloorStamp stamp) {
    add(stamp.clock);
    add(stamp.maker);
  }
  void add(const std::vector<CoopFloorHeld>& holds);
  void add(const std::vector<CoopFloorSlot>& slots);
  void add(const CoopFloorWrites& writes);
  void add(const CoopFloorSnapshot& snapshot);
  void add(const CoopMessage& message);  // floor messages by their fields, others by their bytes
  std::uint64_t value() const { return m_value; }

 private:
  std::uint64_t m_value = 0xCBF29CE484222325ull;
};

// A floor's slots are merged, never replaced: every write of a slot is stamped after every write of
// the floor its maker had seen, each state says the stamp it holds of each slot, and every game keeps
// the newest write it heard of each slot of each floor. A game that puts in a state applies on top
// every kept write newer than what the state holds, so the result does not depend on the order or the
// path by which states and writes arrived; a watcher tells its runner what the runner lacked, and the
// host tells a runner what its record lacked and gives what it holds with its orders. A floor's creatures come
// from its runners alone, told apart by their ages: a game runs a floor from the newest state a
// runner made that it knows, and takes from an order only the states its runner made for it or a
// later one. Orders the host gave before it heard of the game's present stay on its floor were
// meant for an earlier stay: the game keeps what they say of the floors' runners and acts on none.
class CoopFloorSteps {
 public:
  CoopFloorSteps() = default;
  // host 0: learnt from the roster; maker: the key its changes are known by (0: its id), a new one
  // for each time it plays in a room.
  CoopFloorSteps(std::uint64_t self, std::uint64_t host, std::uint64_t maker = 0);

  void learn_host(std::uint64_t host);  // a guest's host, from the roster
  // A floor message from another player (bounded), or from this game itself (unbounded).
  void receive(std::uint64_t sender, const CoopMessage& message);
  void gone(CoopFloorIo& io, std::uint64_t id);  // a player left the room
  // To another player through the room, or to this game's own queue when id is its own.
  void send_to(CoopFloorIo& io, std::uint64_t id, const CoopMessage& message);
  // Between world updates: first the game's floor as it stands, then the queued messages.
  // held: in a warp's fades, where it cannot put in a floor given to it yet; it says it is there, and
  // says so again at the first look once it is not held.
  void look(CoopFloorIo& io, std::int32_t game_floor, std::uint64_t now_ms, bool held = false);
  void drain(CoopFloorIo& io, std::uint64_t now_ms);
  // While the game is held (a warp's shimmer, a menu), between frames after a look: the queued
  // messages up to the first order that would have it load or capture its floor, which waits with
  // those after it for the next drain; the snapshots it holds are put in then too, and it asks the
  // host nothing again while it could not take what it was given.
  void drain_held(CoopFloorIo& io, std::uint64_t now_ms);
  void unloading(CoopFloorIo& io);  // the game is about to unload its floor
  // The game's own writes of slots of its floor, a change of its own: stamped, kept and sent to every
  // other player.
  void wrote(CoopFloorIo& io, std::vector<CoopFloorSlot> slots);
  // The game leaves the room: running a floor, it hands it on as it does when it walks off it.
  void leaving(CoopFloorIo& io);
  // A guest running a floor whose record changed sends the record to the host.
  void upload_record(CoopFloorIo& io);
  bool reloading() const { return m_reloading; }

  bool active() const { return m_active; }  // made for a room, not by default
  bool hosting() const { return m_owners.has_value(); }
  const CoopFloorOwners* owners() const { return m_owners ? &*m_owners : nullptr; }
  std::uint64_t self() const { return m_self; }
  std::uint64_t host() const { return m_host; }
  std::int32_t floor() const { return m_floor; }
  std::uint32_t stay() const { return m_stay; }  // this game's count of arrivals
  std::uint64_t age(std::int32_t floor) const;  // of the state this game holds of a floor 1 to 5
  // The stamp that state holds of each slot written: of the floor it stands on, its game's; of another,
  // its world's record.
  using Holds = std::map<std::uint16_t, CoopFloorStamp>;
  const Holds& holds(std::int32_t floor) const;
  static Holds holds_of(const std::vector<CoopFloorHeld>& list);  // as a state carries them
  // The newest write of each slot of a floor it made or heard, and whom it heard it from: at most one
  // a slot, whatever the length of play.
  struct Kept {
    CoopFloorStamp stamp;
    CoopBytes value;
    std::uint64_t from = 0;
    bool operator==(const Kept&) const = default;
  };
  using Slots = std::map<std::uint16_t, Kept>;
  const Slots& slots(std::int32_t floor) const;
  CoopFloorPart part() const { return m_part; }
  std::uint64_t watched() const { return m_watched; }
  std::uint64_t runner() const;  // watching: the watched id; running: self; else 0
  bool queued() const { return !m_queue.empty(); }  // messages wait for the next drain
  std::uint64_t digest() const;  // equal for equal states, as a key of sets of states
  bool record_dirty = false;  // the floor's record changed since the host last had it
  bool operator==(const CoopFloorSteps&) const = default;

  // A guest's copies of the host's records; on the host, a runner's record of the floor it stands on,
  // which its world cannot take in yet. With each, its sender.
  struct KeptRecord {
    CoopFloorRecord record;
    std::uint64_t from = 0;
    bool operator==(const KeptRecord&) const = default;
  };
  const KeptRecord* kept(std::int32_t floor) const;  // null for none
  struct HeldKey {
    std::uint64_t from = 0;
    CoopSnapshotKind kind = CoopSnapshotKind::TakenOver;
    std::int32_t floor = 0;
    auto operator<=>(const HeldKey&) const = default;
  };
  struct HeldState {
    CoopFloorSnapshot snapshot;
    bool operator==(const HeldState&) const = default;
  };
  using Held = std::map<HeldKey, HeldState>;
  const Held& held() const { return m_held; }  // the snapshots it may still put in

 private:
  struct Pending {
    std::int32_t floor = 0;
    std::uint64_t from = 0;
    CoopSnapshotKind kind = CoopSnapshotKind::TakenOver;
    std::uint32_t term = 0;  // of the order: only a state made after it is taken
    bool operator==(const Pending&) const = default;
  };

  void tell_everyone(CoopFloorIo& io, const CoopMessage& message);
  void pass_on_writes_of(CoopFloorIo& io, std::uint64_t id);
  void host_orders(CoopFloorIo& io, const CoopFloorOwners::Orders& orders);
  void handle(CoopFloorIo& io, std::uint64_t sender, const CoopMessage& message);
  bool loads_or_captures(std::uint64_t sender, const CoopMessage& message) const;
  void apply(CoopFloorIo& io, const CoopFloorOwnership& order, bool heard);
  void apply(CoopFloorIo& io, const CoopRunFromRecord& order, bool heard);
  void apply(CoopFloorIo& io, const CoopTakeFloor& order, bool heard);
  void apply(CoopFloorIo& io, const CoopShowFloor& order, bool heard);
  void put_in_held(CoopFloorIo& io);
  Held::iterator newest_held(std::uint64_t than, bool given_only);
  bool named_runner() const;
  std::size_t row() const { return static_cast<std::size_t>(m_floor - 1); }
  std::uint64_t& held_age() { return m_age[row()]; }
  Holds& held_stamps() { return m_holds[row()]; }
  void snapshot_to(CoopFloorIo& io, std::uint64_t id, CoopSnapshotKind kind, std::uint32_t term);
  // Of the floor, as old as held, answering an order of that term.
  CoopFloorSnapshot state_now(CoopFloorIo& io, CoopSnapshotKind kind, std::uint32_t term);
  CoopFloorRecord record_now(CoopFloorIo& io);
  void hand_on(CoopFloorIo& io);
  // The newest writes it holds of a floor, of every slot or of those newer than a state holds.
  std::vector<CoopFloorSlot> newest(std::int32_t floor, const Holds* than = nullptr) const;
  // Writes heard: those newer than it kept are kept, and go on its floor at once if they are of it;
  // those it put on its floor.
  std::vector<CoopFloorSlot> take_writes(CoopFloorIo& io, std::uint64_t from, std::int32_t floor,
                                         const std::vector<CoopFloorSlot>& slots);
  void put_in_shown(CoopFloorIo& io, Held::iterator held);
  void tell_runner(CoopFloorIo& io, std::uint64_t runner, const Holds& runner_holds);
  void answered(const CoopFloorSnapshot& snapshot, std::uint64_t sender);
  bool write_in(CoopFloorIo& io, std::uint64_t from, const std::vector<CoopFloorSlot>& slots);
  void apply_kept(CoopFloorIo& io);
  // The writes of a floor it holds newer than a state holds, to another player as one message.
  void send_newer(CoopFloorIo& io, std::uint64_t id, std::int32_t floor, const Holds& than, bool relayed);
  void stop_running();
  void wait_here(CoopFloorIo& io);
  void watch(CoopFloorIo& io, std::uint64_t runner);
  void run_here(CoopFloorIo& io, std::uint64_t started, bool live);
  bool reload(CoopFloorIo& io, std::span<const std::uint8_t> record, std::span<const std::uint8_t> capture);
  bool reload_own_record(CoopFloorIo& io, std::uint64_t id);
  // The current floor loaded from a state, merged with the writes this game keeps.
  bool merge_in(CoopFloorIo& io, std::span<const std::uint8_t> record, std::span<const std::uint8_t> capture,
                const std::vector<CoopFloorHeld>& holds, std::uint64_t age);
  bool load_held(CoopFloorIo& io, Held::iterator held);  // erased
  // named: the snapshot the host named this game the runner for, put in even if older than what it
  // holds.
  void take_floor(CoopFloorIo& io, Held::iterator held, std::uint32_t term, bool named = false);
  void took(CoopFloorIo& io, std::uint32_t term, std::uint64_t started, bool live);
  void ask_again(CoopFloorIo& io);
  bool take_record(CoopFloorIo& io, const CoopFloorRecord& record);
  void keep_aside(std::uint64_t sender, const CoopFloorRecord& record);

  bool m_active = false;
  std::uint64_t m_self = 0, m_host = 0, m_maker = 0;
  std::optional<CoopFloorOwners> m_owners;  // the host's table
  std::array<CoopFloorOwnership, COOP_FLOORS> m_ownership{};  // the last order of each floor
  std::array<CoopFloorOwnership, COOP_FLOORS> m_previous{};   // the one before its runner last changed
  std::array<std::uint64_t, COOP_FLOORS> m_age{};             // of the state held of each floor
  std::array<Holds, COOP_FLOORS> m_holds{};                   // of the state held of each floor
  std::array<Slots, COOP_FLOORS> m_slots{};                   // the newest write of each slot it keeps
  std::array<std::uint64_t, COOP_FLOORS> m_clock{};            // the highest stamp it saw of each floor
  std::int32_t m_floor = 0;
  std::uint32_t m_stay = 0;  // arrivals on a floor so far
  bool m_heard = false;      // the host has given orders since it heard of the present stay
  bool m_told_held = false;  // it told the room it arrived on the present stay while held
  std::uint64_t m_handed_to = 0;  // whom this game handed its last floor on live to
  std::uint64_t m_handed_age = 0;  // the age of that hand-on
  std::uint64_t m_handed_by = 0;  // whose live hand-on it last put in on this stay
  std::uint64_t m_gave_to = 0;    // whom it gave its floor to on this stay, watched since
  // The runners whose showings it put in on this stay, with the latest term of the orders they
  // answered.
  std::map<std::uint64_t, std::uint32_t> m_shown_terms;
  // The runners whose states it put in on this stay, with the age and stamps of the latest: a state
  // of theirs made before it never comes after it, and the writes this game applied since and told
  // the runner of are those that state lacks.
  struct PutIn {
    std::uint64_t age = 0;
    Holds holds;
    bool operator==(const PutIn&) const = default;
  };
  std::map<std::uint64_t, PutIn> m_put_in;
  CoopFloorPart m_part = CoopFloorPart::Waiting;
  std::uint64_t m_watched = 0;
  bool m_watched_gone = false;  // the runner it watches left the room: it asks the host again
  // By sender, kind and floor: a later snapshot of one kind of a floor from a sender replaces the
  // earlier one, but never one of another kind, which another order may be waiting for, nor one of
  // another floor.
  Held m_held;
  std::optional<Pending> m_pending;
  // Players the host asked this game to show its floor to while it did not run the floor yet (it
  // was still taking the floor over or waiting for it live), with the latest term each was asked
  // in: shown as soon as it runs the floor.
  std::map<std::uint64_t, std::uint32_t> m_show_later;
  // Players shown the floor while this game runs it, with the term each was asked in: shown it
  // again if the game puts in a newer state of it.
  std::map<std::uint64_t, std::uint32_t> m_shown;
  std::map<std::int32_t, KeptRecord> m_records;
  std::vector<std::pair<std::uint64_t, CoopMessage>> m_queue;
  std::uint64_t m_now = 0;           // the steady clock at the last look or drain
  std::uint64_t m_waiting_since = 0;  // when this game began to wait, or last asked again
  bool m_reloading = false;
  bool m_unloaded = false;  // the game unloaded its floor since the last look
  // The slots of kept writes it applied on top of the state it last put in, until it runs the floor.
  std::vector<std::uint16_t> m_on_top;
  // Running: the age of the state it took its floor from, and whether that was a live snapshot.
  std::uint64_t m_started = 0;
  bool m_started_live = false;
};
}  // namespace qv::ext
