// tests/support/coop_floor_model.h: a room of games sharing floors, run in one process: each game's
// floor steps and the floors' states as it holds them, the links between the games as queues, the
// room's notices of players leaving, and the players' own events (walking to a floor, loading their
// floor again, leaving the room, joining it, changing the floor they stand on, as taking an object
// does). A room may have the host's world refuse one player's records. The floor's creatures are
// followed by the age of the state they came from; its slots by which write each holds, and the
// writes each write's maker held when it wrote. tests/support/coop_floor_explorer.h explores
// every order the links allow.
#pragma once
#include <array>
#include <cstdint>
#include <initializer_list>
#include <memory>
#include <span>
#include <stdexcept>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include "port/ext/coop/floors/floor_steps.h"

namespace qv::ext::floor_model {
using Id = std::uint64_t;
// A floor's state: the write each of its slots holds, by number (0: never written), 16 bits a slot.
// The room's writes are numbered from 1 in the order made, and the i-th goes in slot (i - 1) % SLOTS,
// so that every player writes every slot: a later write of a slot replaces an earlier one.
using Value = std::uint32_t;
constexpr std::size_t SLOTS = 2;
using Write = std::uint32_t;
inline Write write_in(Value value, std::size_t slot) { return value >> (16 * slot) & 0xFFFFu; }
inline Value with_write(Value value, std::size_t slot, Write write) {
  return (value & ~(Value{0xFFFFu} << (16 * slot))) | write << (16 * slot);
}
inline std::size_t slot_of(Write write) { return (write - 1) % SLOTS; }
// A set of the writes whose order the world follows, a bit each from World::first.
using Writes = std::uint32_t;
constexpr std::size_t MOST_WRITES = 32;  // followed at once; World::forget_writes starts afresh

// A value shared between worlds until one of them changes it: a world is copied at every step of
// the explorer, and a step changes one game and a few links. Its digest is worked out once. The
// explorer runs on one thread, so the count is a plain one. Empty, it reads as a default value.
template <typename T>
class Shared {
 public:
  Shared() = default;
  Shared(T value) : m_box(new Box{std::move(value)}) {}  // NOLINT: a value stands for it
  Shared(const Shared& other) : m_box(other.m_box) {
    if (m_box != nullptr) ++m_box->count;
  }
  Shared(Shared&& other) noexcept : m_box(std::exchange(other.m_box, nullptr)) {}
  Shared& operator=(Shared other) noexcept {
    std::swap(m_box, other.m_box);
    return *this;
  }
  ~Shared() {
    if (m_box != nullptr && --m_box->count == 0) delete m_box;
  }
  bool empty() const { return m_box == nullptr; }
  const T& operator*() const { return m_box != nullptr ? m_box->value : blank(); }
  const T* operator->() const { return &**this; }
  T& change() {
    if (m_box == nullptr) {
      m_box = new Box{};
    } else if (m_box->count > 1) {
      --m_box->count;
      m_box = new Box{m_box->value};
    }
    m_box->digested = false;
    return m_box->value;
  }
  std::uint64_t digest() const {
    if (m_box == nullptr) return 0;
    if (!m_box->digested) m_box->digest = m_box->value.digest();
    m_box->digested = true;
    return m_box->digest;
  }

 private:
  struct Box {
    T value{};
    std::uint32_t count = 1;
    std::uint64_t digest = 0;
    bool digested = false;
  };
  static const T& blank() {
    static const T value{};
    return value;
  }
  Box* m_box = nullptr;
};

// A list of at most N values, kept in the world itself so that copying a world allocates nothing.
// Only the values in it are set, and a copy copies only those: most lists of a world are short.
template <typename T, std::size_t N>
class Few {
  static_assert(std::is_trivially_destructible_v<T>);

 public:
  Few() {}  // NOLINT: the values past the size stay unset
  Few(const Few& other) : m_size(other.m_size) {
    for (std::size_t i = 0; i < m_size; ++i) std::construct_at(&m_items[i], other.m_items[i]);
  }
  Few& operator=(const Few& other) {
    m_size = other.m_size;
    for (std::size_t i = 0; i < m_size; ++i) std::construct_at(&m_items[i], other.m_items[i]);
    return *this;
  }
  ~Few() {}  // NOLINT: the values need no end
  Few(const std::vector<T>& items) {  // NOLINT: a list stands for it
    for (const T& item : items) push_back(item);
  }
  Few(std::initializer_list<T> items) {
    for (const T& item : items) push_back(item);
  }
  std::size_t size() const { return m_size; }
  bool empty() const { return m_size == 0; }
  const T* begin() const { return m_items; }
  const T* end() const { return m_items + m_size; }
  const T& operator[](std::size_t i) const { return m_items[i]; }
  T& operator[](std::size_t i) { return m_items[i]; }
  const T& front() const { return m_items[0]; }
  void push_back(const T& item) {
    if (m_size == N) throw std::out_of_range("Few: full");
    std::construct_at(&m_items[m_size++], item);
  }
  void erase(std::size_t i) {
    for (std::size_t j = i; j + 1 < m_size; ++j) m_items[j] = m_items[j + 1];
    --m_size;
  }
  template <typename If>
  void erase_if(If taken) {
    for (std::size_t i = m_size; i-- > 0;) {
      if (taken(m_items[i])) erase(i);
    }
  }

 private:
  union {
    T m_items[N];
  };
  std::size_t m_size = 0;
};

constexpr Id H = 1, A = 2, B = 3, C = 4;
constexpr std::size_t PLAYERS = 5;               // ids 1 to 4 index arrays of this size
constexpr std::size_t FLOORS = COOP_FLOORS + 1;  // floors 1 to 5 index arrays of this size

// A snapshot a game received and may still put in.
struct Held {
  Id from = 0;
  CoopSnapshotKind kind = CoopSnapshotKind::TakenOver;
  std::int32_t floor = 0;
  Value value = 0;
  std::uint64_t state = 0;  // the capture
  std::uint64_t age = 0;
};

struct Game {
  Id id = 0;
  std::int32_t floor = 0;  // the floor its game stands on
  bool in_room = false;
  std::uint8_t roster = 0;  // the players its roster holds, a bit each by id
  std::uint8_t cut = 0;     // the players whose link to it it heard close
  std::uint32_t entries = 0;  // into the room so far: each gives its changes a new maker key
  bool hears(Id other) const { return ((roster & ~cut) >> other & 1u) != 0; }
  Shared<CoopFloorSteps> steps;
  bool loaded = false;      // it loaded a floor and has not yet passed between world updates
  std::uint64_t state = 0;  // the capture its floor was last loaded from; 0 for a record alone
  std::uint64_t captures = 0;  // made so far
  // How new its floor's creatures are: as the state they were loaded from, or for a runner the
  // last it captured (see creatures_of_record and creatures_of_capture).
  std::uint64_t creatures = 0;
  bool own_creatures = false;  // they went on from a capture of its own, not a state it put in
  Value live = 0;           // its floor's state as its game holds it
  std::array<Value, FLOORS> records{};  // its world's record of each floor
  // The snapshots its steps may still put in, by sender and kind as they keep them, and the newest
  // copy of the host's record of each floor it was given.
  Few<Held, 12> held;      // at most one of each kind and floor from each other player
  Few<Held, 12> arriving;  // received and not yet handled: held from its next pass on
  std::array<Value, FLOORS> copies{};
  std::array<std::uint64_t, FLOORS> copy_ages{};
};

struct Event {
  // A walk to its own floor loads it again; a change is made to the player's floor if it runs it
  // then, and else changes nothing.
  enum What : std::uint8_t { Walk, Leave, Join, Change } what = Walk;
  Id id = 0;
  std::int32_t floor = 0;
};

inline Event walk(Id id, std::int32_t floor) { return {Event::Walk, id, floor}; }
inline Event leaves(Id id) { return {Event::Leave, id, 0}; }
inline Event joins(Id id, std::int32_t floor) { return {Event::Join, id, floor}; }
inline Event changes(Id id) { return {Event::Change, id, 0}; }

// A room: its players in join order (the first is the host) with their starting floors, and the
// events to come.
struct Scenario {
  std::vector<std::pair<Id, std::int32_t>> floors;
  std::vector<Event> events;
  Id refused = 0;  // see World::refused
  bool uploads_at_once = false;  // see World::uploads_at_once
};
std::string name(const Scenario& scenario);  // as "{H1,A1,B2} H->2 H changes A leaves"
using NamedRoom = std::pair<const char*, Scenario>;  // what happens in it, and the room

// Rooms that once ran a floor from a record older than a state a player on it held: a giver whose
// taker walked off before it took the floor, a watcher with its runner's writes, a host with a
// runner's writes or a kept record and writes after it.
inline const std::vector<NamedRoom> ONCE_RUN_FROM_AN_OLDER_RECORD = {
    {"a runner changes its floor and gives it to a taker that walks straight off again",
     {{{H, 1}, {A, 1}, {B, 2}}, {walk(H, 2), walk(H, 1), walk(A, 2), changes(B)}}},
    {"a runner changes its floor and gives it to a taker that walks straight off, the host arriving",
     {{{H, 1}, {A, 1}, {B, 2}}, {walk(H, 2), walk(A, 2), walk(A, 1), changes(B)}}},
    {"a runner changes its floor and leaves the room before the host takes it over, a watcher staying",
     {{{H, 1}, {A, 1}, {B, 1}}, {walk(H, 2), walk(H, 1), changes(A), leaves(A)}}},
    {"a runner's change reaches the host only after the host went on to another floor",
     {{{H, 1}, {B, 1}}, {walk(H, 2), walk(H, 1), walk(H, 3), walk(B, 1), changes(B), leaves(B)}}},
    {"the host waiting on a floor keeps its runner's record and a later change, and walks on",
     {{{H, 1}, {B, 2}}, {walk(H, 2), changes(B), changes(B), walk(H, 3), leaves(B)}}},
};

// Rooms that once lost a change, or kept a player waiting on a state it had: a watcher's change as
// its runner leaves, two runners' states from one ancestor, a change a departure left with one
// player, a joiner's change while it waits to be shown its floor, and a host coming back to a floor
// another player changed as it warped away.
inline const std::vector<NamedRoom> ONCE_LOST_A_CHANGE = {
    {"a watcher changes its floor as its runner walks off",
     {{{H, 1}, {A, 2}, {B, 2}}, {changes(B), walk(A, 3)}}},
    {"a watcher and its runner both change their floor as the runner walks off",
     {{{H, 1}, {A, 2}, {B, 2}}, {changes(A), changes(B), walk(A, 3)}}},
    {"a joiner changes its floor while it waits to be shown it",
     {{{H, 1}, {A, 2}}, {joins(B, 2), changes(B)}}},
    {"a runner loads its floor again, changes it and leaves, and its heir changes it",
     {{{H, 1}, {A, 2}, {B, 2}}, {walk(A, 2), changes(A), walk(A, 1), changes(B)}}},
    {"a runner loads its floor again and leaves as the host and its heir arrive",
     {{{H, 1}, {A, 2}, {B, 2}}, {walk(H, 2), walk(A, 2), walk(A, 1), walk(B, 2)}}},
    {"the host bounces between two floors, walks on, and a guest comes back",
     {{{H, 1}, {B, 1}}, {walk(H, 2), walk(H, 1), walk(H, 2), walk(H, 1), walk(H, 3), walk(B, 1)}}},
    {"a runner changes its floor and leaves the room as the host arrives, a guest following",
     {{{H, 1}, {A, 2}, {B, 1}}, {walk(H, 2), changes(A), leaves(A), walk(B, 2)}}},
    {"a runner loads its floor again, changes it, walks off and leaves the room",
     {{{H, 1}, {A, 2}, {B, 2}}, {walk(A, 2), changes(A), walk(A, 1), leaves(A)}}},
    {"a runner changes its floor, walks off and leaves the room, its heir walking off too",
     {{{H, 1}, {A, 2}, {B, 2}}, {changes(A), walk(A, 1), leaves(A), walk(B, 1)}}},
    {"a player changes its floor and leaves the room, four in it",
     {{{H, 1}, {A, 1}, {B, 2}, {C, 2}}, {walk(A, 2), changes(B), leaves(B)}}},
    {"a watcher changes the floor as the host warps away, walks off, and the host comes back",
     {{{H, 1}, {A, 1}, {B, 1}}, {walk(H, 2), changes(A), walk(A, 2), walk(B, 2), walk(H, 1)}}},
};

// Rooms where several players write the same slot of a floor as its runners change or leave: a
// leaver's write as the host walks off, and a joiner's floor written while it was on its way.
inline const std::vector<NamedRoom> SLOTS_WRITTEN_BY_SEVERAL = {
    {"the runner the host left a floor to writes it and leaves the room, four in it",
     {{{H, 1}, {A, 1}, {B, 2}, {C, 1}}, {walk(H, 2), changes(A), leaves(A)}}},
    {"a watcher writes the floor the host left and leaves the room, the last to join of four",
     {{{H, 1}, {A, 1}, {B, 2}, {C, 1}}, {walk(H, 2), changes(C), leaves(C)}}},
    {"a guest comes back to write a floor and leaves it as a joiner arrives there",
     {{{H, 1}, {A, 2}}, {walk(H, 2), walk(A, 1), changes(A), walk(A, 2), joins(C, 1)}}},
    {"a watcher writes the floor the host left and leaves the room, its record going with the write",
     {{{H, 1}, {A, 1}, {B, 1}, {C, 2}}, {walk(H, 2), changes(B), leaves(B)}, 0, true}},
};

// Rooms whose runners leave with their records on their way to the host, each runner's record going
// with its write.
inline const std::vector<NamedRoom> RUNNERS_LEAVING_WITH_RECORDS_ON_THEIR_WAY = {
    {"a runner writes its floor and leaves the room as a player walks off it",
     {{{H, 1}, {A, 2}, {B, 2}, {C, 2}}, {changes(A), leaves(A), walk(C, 1)}, 0, true}},
    {"a runner and its heir leave the room as the last player loads the floor again",
     {{{H, 1}, {A, 2}, {B, 2}, {C, 2}}, {leaves(A), leaves(B), walk(C, 2)}, 0, true}},
};

// The room's word to a player that another has left it: its link to the leaver is closed.
struct Notice {
  Id to = 0, gone = 0;
};

// The last live hand-on of a floor, while its receiver stays on the floor.
struct HandOn {
  std::uint64_t state = 0;
  Id to = 0;
  bool operator==(const HandOn&) const = default;
};

// A message on its way, shared by the worlds it is on its way in.
struct Sent {
  CoopMessage message;
  std::uint64_t digest() const;
};

struct World {
  std::array<Game, PLAYERS - 1> games;  // by id, from H
  Few<Notice, 12> notices;
  Few<Event, 12> events;  // still to come; each player's in the order given
  std::vector<std::string> faults;
  std::array<HandOn, FLOORS> handed{};  // to 0: none
  std::array<Writes, FLOORS> made{};    // every write followed made on each floor
  // A floor whose state a departure lost a copy of: it may fall back to what is left of it.
  std::array<bool, FLOORS> departed{};
  std::uint32_t changes = 0;  // writes made so far: the last one's number
  // The first write whose order is followed, and of each from it, the writes its maker's game held
  // when it made it, and those they came after: the writes it replaces wherever it is newer. A
  // write before `first` is older than every write from it.
  Write first = 1;
  std::array<Writes, MOST_WRITES> before{};
  Writes bit(Write write) const { return Writes{1} << (write - first); }
  // Whether w1 came before w2 by what w2's maker had seen; never written comes before any write.
  bool older(Write w1, Write w2) const;
  // Forgets the order of the writes made so far, which a long run settles before going on.
  void forget_writes();
  // A runner's changed record goes to the host with each change, not as an action of its own: fewer
  // orders, for rooms too large to explore otherwise.
  bool uploads_at_once = false;
  // The player whose records the host's world cannot read (0: none): every record it sends the host
  // is refused there, and must never reach another player.
  Id refused = 0;

  Game& game(Id id) { return games[id - 1]; }
  const Game& game(Id id) const { return games[id - 1]; }
  // The links between the players, each in the order sent.
  std::span<const Shared<Sent>> on_way(Id from, Id to) const;
  void post(Id from, Id to, const Shared<Sent>& sent);
  Shared<Sent> take(Id from, Id to);  // the first on its way
  void lose(Id from, Id to);          // all on their way
  std::uint64_t digest() const;
  // The same, given the digests of its games, by id from H.
  std::uint64_t digest(const std::array<std::uint64_t, PLAYERS - 1>& of_games) const;

 private:
  // A link's messages, shared between worlds, and how many of them were delivered: a delivery
  // copies nothing.
  using Link = std::vector<Shared<Sent>>;
  static std::size_t index(Id from, Id to) { return (from - 1) * (PLAYERS - 1) + (to - 1); }
  std::array<Shared<Link>, (PLAYERS - 1) * (PLAYERS - 1)> m_links;
  std::array<std::uint8_t, (PLAYERS - 1) * (PLAYERS - 1)> m_delivered{};
};

// Players in join order (the first is the host), each arriving on its floor in turn, every message
// delivered in the order sent. Ids not listed may join later.
World start(const std::vector<std::pair<Id, std::int32_t>>& floors);

// What can happen next: a player's next event, a link's first message, a notice, a pass of a game
// between world updates, or a guest running its floor sending its changed record to the host (the
// game does at most once a second, so at any time after the record changed).
struct Action {
  enum Kind : std::uint8_t { Happen, Deliver, Tell, Pass, Upload } kind = Happen;
  std::size_t index = 0;      // of the event, notice or game
  std::pair<Id, Id> link{};  // of the delivery
};
using Actions = Few<Action, 48>;
Actions actions(const World& world);
class Memo;
// What it did, as a line of a path; told false: nothing said, for speed. A memo plays back the steps
// of games it saw taken before.
std::string act(World& world, const Action& action, bool told = true, Memo* memo = nullptr);
void pass(World& world, Game& game, std::uint64_t now = 0);
// A pass while the game is held (a warp's shimmer, a menu): the orders to load or capture its floor wait.
void pass_held(World& world, Game& game, std::uint64_t now = 0);
void settle_in_order(World& world);  // every action in the first order there is
// Empty when the settled world is sound; else what is wrong.
std::string unsound(const World& world);
// Whether a floor of the settled world lost changes that only a departure could lose: it fell back
// to what the room still held of it.
bool fell_back(const World& world);

// The path to a world, told by playing it again from the start, with what the games log on the way.
std::string tell(World start, std::span<const Action> path);

std::uint64_t digest(const Game& game);  // equal for equal games, as a key of sets of them

// The steps of games already taken, by the state each was taken from and what it was given, to play
// back: an explorer's, kept between its actions.
struct MemoDeleter {
  void operator()(Memo* memo) const;
};
using MemoPtr = std::unique_ptr<Memo, MemoDeleter>;
MemoPtr new_memo();
}  // namespace qv::ext::floor_model
