// tests/support/coop_floor_model.h: a room of games sharing floors, run in one process: each game's
// floor steps, the links between them as queues, the room's notices of players leaving, and the
// players' own events (walking to a floor, loading their floor again, leaving the room, joining
// it). Every order the links allow can be explored from a world, each distinct world once.
#pragma once
#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <unordered_set>
#include <utility>
#include <vector>

#include "port/ext/coop/floors/floor_steps.h"

namespace qv::ext::floor_model {
using Id = std::uint64_t;

// A value shared between worlds until one of them changes it: a world is copied at every step of
// the explorer, and a step changes one game and a few links.
template <typename T>
class Shared {
 public:
  Shared() : m_value(std::make_shared<T>()) {}
  Shared(T value) : m_value(std::make_shared<T>(std::move(value))) {}  // NOLINT: a value stands for it
  const T* operator->() const { return m_value.get(); }
  const T& operator*() const { return *m_value; }
  T& change() {
    if (m_value.use_count() > 1) m_value = std::make_shared<T>(*m_value);
    m_digested = false;
    return *m_value;
  }
  std::uint64_t digest() const {  // the value's digest, worked out once
    if (!m_digested) m_digest = m_value->digest();
    m_digested = true;
    return m_digest;
  }

 private:
  std::shared_ptr<T> m_value;
  mutable std::uint64_t m_digest = 0;
  mutable bool m_digested = false;
};
constexpr Id H = 1, A = 2, B = 3, C = 4;
constexpr std::size_t PLAYERS = 5;  // ids 1 to 4 index arrays of this size

// What a player has said of its floors: how many arrivals, and the last one's floor.
struct Stay {
  std::uint32_t count = 0;
  std::int32_t floor = 0;
};
// The arrivals the host had handled when it gave an order, by player id.
using Stamp = std::array<Stay, PLAYERS>;

struct Sent {
  CoopMessage message;
  Stamp stamp{};  // orders: what the host had heard when it gave them
  Stay stay{};    // an arrival: the stay it tells of
};

struct Game {
  Id id = 0;
  std::int32_t floor = 0;  // the floor its game stands on
  bool in_room = false;
  std::uint8_t roster = 0;  // the players its roster holds, a bit each by id
  bool hears(Id other) const { return (roster >> other & 1u) != 0; }
  Shared<CoopFloorSteps> steps;
  bool loaded = false;       // it loaded a floor and has not yet passed between world updates
  std::uint32_t state = 0;   // the capture its floor was last loaded from; 0 for a record alone
  Stay said;                 // the arrivals it has told the host of
  std::uint32_t captures = 0;  // captures it made
};

struct Event {
  enum What : std::uint8_t { Walk, Leave, Join } what = Walk;  // a walk to its own floor loads it again
  Id id = 0;
  std::int32_t floor = 0;
};

inline Event walk(Id id, std::int32_t floor) { return {Event::Walk, id, floor}; }
inline Event leaves(Id id) { return {Event::Leave, id, 0}; }
inline Event joins(Id id, std::int32_t floor) { return {Event::Join, id, floor}; }

// A room: its players in join order (the first is the host) with their starting floors, and the
// events to come.
struct Scenario {
  std::vector<std::pair<Id, std::int32_t>> floors;
  std::vector<Event> events;
};

// The room's word to a player that another has left it.
struct Notice {
  Id to = 0, gone = 0;
};

// The last live hand-on of a floor, while its receiver stays on the floor.
struct HandOn {
  std::uint32_t state = 0;
  Id to = 0;
};

struct World {
  std::vector<Game> games;
  std::map<std::pair<Id, Id>, Shared<std::vector<Sent>>> links;  // from, to: each in its own order
  std::vector<Notice> notices;
  std::vector<Event> events;  // still to come; each player's in the order given
  std::vector<std::string> faults;
  // The host's arrivals delivered and not yet handled, and those it handled, for the stamps.
  std::vector<std::pair<Id, Stay>> host_inbox;
  Stamp host_heard{};
  bool host_told_gone = false;  // the host's orders now follow a departure, not an arrival
  std::array<std::optional<HandOn>, COOP_FLOORS + 1> handed{};
  std::uint32_t captures = 0;
  // A game handled orders that name a player on a floor it came back to, given before the host
  // heard it came back: they cannot be told from orders for its new stay.
  bool stale = false;

  Game& game(Id id);
  const Game& game(Id id) const;
  std::uint64_t digest() const;
};

// Players in join order (the first is the host), each arriving on its floor in turn, every message
// delivered in the order sent. Ids not listed may join later.
World start(const std::vector<std::pair<Id, std::int32_t>>& floors);

// What can happen next: a player's next event, a link's first message, a notice, or a pass of a
// game between world updates.
struct Action {
  enum Kind : std::uint8_t { Happen, Deliver, Tell, Pass } kind = Happen;
  std::size_t index = 0;      // of the event, notice or game
  std::pair<Id, Id> link{};  // of the delivery
};
std::vector<Action> actions(const World& world);
std::string act(World& world, const Action& action);  // what it did, as a line of a path
std::string act(World& world, const Action& action, bool told);  // told false: nothing said, for speed
void pass(World& world, Game& game, std::uint64_t now = 0);
void settle_in_order(World& world);  // every action in the first order there is
// Empty when the settled world is sound; else what is wrong.
std::string unsound(const World& world);
// Every game passes once at a time COOP_FLOOR_ASK_AGAIN_MS later, and the world settles in order.
void ask_again(World& world, std::uint64_t& now);

// Every order of every action from a world on, each distinct world once.
class Explorer {
 public:
  // Empty when every settled world is sound, or unsound only as a stale order leaves it and one
  // round of asking again heals; else what is wrong and the path to it.
  std::string explore(const World& world);
  std::size_t worlds() const { return m_seen.size(); }
  std::size_t healed() const { return m_healed; }  // settled worlds a round of asking again healed

 private:
  std::string step(World& world);
  std::string path() const;
  std::unordered_set<std::uint64_t> m_seen;
  World m_start;
  std::vector<Action> m_path;
  std::size_t m_healed = 0;
};
}  // namespace qv::ext::floor_model
