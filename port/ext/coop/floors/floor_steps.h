// port/ext/coop/floors/floor_steps.h: one game's part in sharing the floors of a room: the floor orders it
// obeys, the snapshots it gives and takes, its asking again while it waits, and on the host the
// owners table's answers. The game and the room are reached only through CoopFloorIo, so several
// games can be stepped together in one process.
#pragma once
#include <array>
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
  virtual void keep_record(const CoopFloorRecord& record) = 0;  // the host: a runner's record of its floor
  virtual bool writes_in(std::uint64_t sender, const CoopFloorWrites& writes) = 0;
  virtual void say(const std::string& line) = 0;  // a line of the log
};

// A 64-bit digest of values, bytes and floor messages, for sets of floor states.
class CoopFloorDigest {
 public:
  void add(std::uint64_t value);
  void add(std::span<const std::uint8_t> bytes);
  void add(const CoopFloorOrder& order);
  void add(const CoopFloorSnapshot& snapshot);
  void add(const CoopMessage& message);  // floor messages by their fields, others by their bytes
  std::uint64_t value() const { return m_value; }

 private:
  std::uint64_t m_value = 0xCBF29CE484222325ull;
};

class CoopFloorSteps {
 public:
  CoopFloorSteps() = default;
  CoopFloorSteps(std::uint64_t self, std::uint64_t host);  // host 0: learnt from the roster

  void learn_host(std::uint64_t host);  // a guest's host, from the roster
  // A floor message from another player (bounded), or from this game itself (unbounded).
  void receive(std::uint64_t sender, const CoopMessage& message);
  void gone(CoopFloorIo& io, std::uint64_t id);  // on the host: a player left the room
  // To another player through the room, or to this game's own queue when id is its own.
  void send_to(CoopFloorIo& io, std::uint64_t id, const CoopMessage& message);
  // Between world updates: first the game's floor as it stands, then the queued messages.
  void look(CoopFloorIo& io, std::int32_t game_floor, std::uint64_t now_ms);
  void drain(CoopFloorIo& io, std::uint64_t now_ms);
  void unloading(CoopFloorIo& io);  // the game is about to unload its floor
  bool reloading() const { return m_reloading; }

  bool active() const { return m_active; }  // made for a room, not by default
  bool hosting() const { return m_owners.has_value(); }
  const CoopFloorOwners* owners() const { return m_owners ? &*m_owners : nullptr; }
  std::uint64_t self() const { return m_self; }
  std::uint64_t host() const { return m_host; }
  std::int32_t floor() const { return m_floor; }
  CoopFloorPart part() const { return m_part; }
  std::uint64_t watched() const { return m_watched; }
  std::uint64_t runner() const;  // watching: the watched id; running: self; else 0
  bool queued() const { return !m_queue.empty(); }  // messages wait for the next drain
  std::uint64_t digest() const;  // equal for equal states, as a key of sets of states
  bool record_dirty = false;  // the floor's record changed since the host last had it
  bool operator==(const CoopFloorSteps&) const = default;

 private:
  struct Pending {
    std::int32_t floor = 0;
    std::uint64_t from = 0;
    CoopSnapshotKind kind = CoopSnapshotKind::TakenOver;
    bool operator==(const Pending&) const = default;
  };

  void tell_everyone(CoopFloorIo& io, const CoopMessage& message);
  void host_orders(CoopFloorIo& io, const CoopFloorOwners::Orders& orders);
  void handle(CoopFloorIo& io, std::uint64_t sender, const CoopMessage& message);
  void apply(CoopFloorIo& io, const CoopFloorOwnership& order);
  void apply(CoopFloorIo& io, const CoopRunFromRecord& order);
  void apply(CoopFloorIo& io, const CoopTakeFloor& order);
  void apply(CoopFloorIo& io, const CoopShowFloor& order);
  void put_in_held(CoopFloorIo& io);
  bool owned_here(std::uint64_t sender, const CoopFloorSnapshot& snapshot) const;
  bool named_runner() const;
  void snapshot_to(CoopFloorIo& io, std::uint64_t id, CoopSnapshotKind kind);
  void wait_here(CoopFloorIo& io);
  void watch(CoopFloorIo& io, std::uint64_t runner);
  void run_here(CoopFloorIo& io);
  bool reload(CoopFloorIo& io, std::span<const std::uint8_t> record, std::span<const std::uint8_t> capture);
  bool reload_own_record(CoopFloorIo& io, std::uint64_t id);
  void take_floor(CoopFloorIo& io, std::uint64_t sender, const CoopFloorSnapshot& snapshot);
  void take_hand_on(CoopFloorIo& io, std::uint64_t sender, const CoopFloorSnapshot& snapshot);
  void ask_again(CoopFloorIo& io);

  bool m_active = false;
  std::uint64_t m_self = 0, m_host = 0;
  std::optional<CoopFloorOwners> m_owners;  // the host's table
  std::array<CoopFloorOwnership, COOP_FLOORS> m_ownership{};  // the last order of each floor
  std::array<std::uint64_t, COOP_FLOORS> m_previous_owner{};
  std::int32_t m_floor = 0;
  std::uint64_t m_handed_to = 0;  // whom this game handed its last floor on live to
  CoopFloorPart m_part = CoopFloorPart::Waiting;
  std::uint64_t m_watched = 0;
  // By sender and kind: a later snapshot of one kind from a sender replaces the earlier one, but
  // never one of another kind, which another order may be waiting for.
  std::map<std::pair<std::uint64_t, CoopSnapshotKind>, CoopFloorSnapshot> m_held;
  std::set<std::uint64_t> m_used_hand_ons;  // senders whose held hand-on this game has put in
  std::optional<Pending> m_pending;
  // Players the host asked this game to show its floor to while it did not run the floor yet (it
  // was still taking the floor over or waiting for it live): shown as soon as it runs it.
  std::vector<std::uint64_t> m_show_later;
  std::map<std::int32_t, CoopBytes> m_records;  // a guest's copies of the host's records
  std::vector<std::pair<std::uint64_t, CoopMessage>> m_queue;
  std::uint64_t m_now = 0;           // the steady clock at the last look or drain
  std::uint64_t m_waiting_since = 0;  // when this game began to wait, or last asked again
  bool m_reloading = false;
  bool m_unloaded = false;  // the game unloaded its floor since the last look
  // It runs its floor from a record alone or from a hand-on it had put in before: a hand-on that
  // comes now is newer.
  bool m_from_old = false;
  std::uint64_t m_run_from = 0;  // the player whose hand-on it runs its floor from
};
}  // namespace qv::ext
