// tests/support/coop_floor_explorer.cpp: explores every order of the actions of a room of games from
// a world, each distinct world once, and checks every world that settles.
#include "tests/support/coop_floor_explorer.h"

#include <optional>

namespace qv::ext::floor_model {
namespace {
using Players = std::uint8_t;  // a bit each by id
Players bit(Id id) { return static_cast<Players>(1u << id); }

// The game an action acts on; 0 for a notice, which changes the room.
Id actor(const World& world, const Action& action) {
  switch (action.kind) {
    case Action::Happen:
      return world.events[action.index].id;
    case Action::Deliver:
      return action.link.second;
    case Action::Tell:
      return 0;
    case Action::Pass:
    case Action::Upload:
      return world.games[action.index].id;
  }
  return 0;
}

// The games an action may change: the one it acts on, and the host too when a player joins (its
// roster).
Players changed_by(const World& world, const Action& action) {
  if (action.kind == Action::Tell) return bit(world.notices[action.index].to);
  const Id id = actor(world, action);
  const bool joins = action.kind == Action::Happen && world.events[action.index].what == Event::Join;
  return bit(id) | (joins ? bit(H) : 0);
}

// Of the actions at hand, a set every run from the world can be reordered to begin with, reaching
// the same settled world: the actions of a few games, when no other game can do anything that these
// actions would tell from their own order.
//
// An action of a game reads and changes that game, takes the first message of a link to it, and
// puts messages at the ends of links from it; the room's hand-ons it only clears. So the actions of
// two games are independent, but for three things. A message put on an empty link to a game can
// reach it before what it already has: every other game that may act must have a message on its way
// to each chosen game, which keeps anything it sends behind that. Changes take their bits in turn:
// only one game may have changes to come. A walk sets a hand-on of the floor it leaves: no chosen
// game may stand on a floor a walking game may leave, or be given a snapshot of one. A player leaving
// or joining, and a notice, change who is in the room, which every game reads: none may be left.
Actions persistent(const World& world, const Actions& next) {
  if (next.size() < 2 || !world.notices.empty()) return next;
  for (const Event& e : world.events) {
    if (e.what == Event::Leave || e.what == Event::Join) return next;
  }
  std::array<int, PLAYERS> enabled{};
  Players walks_now = 0, changes_now = 0, walks = 0, changes = 0, busy = 0, in_room = 0;
  std::array<std::uint8_t, PLAYERS> leaves{};  // the floors each may leave, a bit each
  for (const Action& a : next) {
    const Id id = actor(world, a);
    ++enabled[id];
    busy |= bit(id);
    if (a.kind == Action::Happen) (world.events[a.index].what == Event::Walk ? walks_now : changes_now) |= bit(id);
  }
  for (const Game& g : world.games) {
    if (!g.in_room) continue;
    in_room |= bit(g.id);
    leaves[g.id] |= static_cast<std::uint8_t>(1u << g.floor);
    for (Id from = H; from < PLAYERS; ++from) {
      if (!world.on_way(from, g.id).empty()) busy |= bit(g.id);
    }
  }
  for (const Event& e : world.events) {
    busy |= bit(e.id);
    if (e.what == Event::Walk) {
      walks |= bit(e.id);
      leaves[e.id] |= static_cast<std::uint8_t>(1u << e.floor);
    } else {
      changes |= bit(e.id);
    }
  }
  // A snapshot of a floor given to a game by a chosen action.
  const auto given = [&](Players chosen, std::uint8_t floors) {
    for (const Action& a : next) {
      if (a.kind != Action::Deliver || (chosen & bit(a.link.second)) == 0) continue;
      const auto* snapshot = std::get_if<CoopFloorSnapshot>(&world.on_way(a.link.first, a.link.second)[0]->message);
      if (snapshot != nullptr && snapshot->floor < 8 && (floors >> snapshot->floor & 1u) != 0) {
        return true;
      }
    }
    return false;
  };
  Actions best = next;
  for (Id seed = H; seed < PLAYERS; ++seed) {
    if (enabled[seed] == 0 || enabled[seed] >= static_cast<int>(best.size())) continue;
    Players chosen = bit(seed);
    for (bool grew = true; grew;) {
      grew = false;
      // Games that nothing can wake are no matter; else any may be sent to and act.
      if ((busy & in_room & ~chosen) == 0) break;
      for (Id z = H; z < PLAYERS; ++z) {
        if ((in_room & bit(z)) == 0 || (chosen & bit(z)) != 0) continue;
        bool joins = (changes_now & chosen) != 0 && (changes & bit(z)) != 0;
        for (Id y = H; y < PLAYERS && !joins; ++y) {
          if ((chosen & bit(y)) == 0) continue;
          joins = world.on_way(z, y).empty() ||
                  ((walks & bit(z)) != 0 && (leaves[z] >> world.game(y).floor & 1u) != 0);
        }
        joins = joins || ((walks & bit(z)) != 0 && given(chosen, leaves[z]));
        if (joins) {
          chosen |= bit(z);
          grew = true;
        }
      }
    }
    if ((chosen & walks_now) != 0) continue;
    Actions set;
    for (const Action& a : next) {
      if ((chosen & bit(actor(world, a))) != 0) set.push_back(a);
    }
    if (set.size() < best.size()) best = set;
  }
  return best;
}
}  // namespace

bool Explorer::Seen::insert(std::uint64_t digest) {
  if (digest == 0) digest = 1;  // 0 marks a free slot
  if (2 * (m_size + 1) > m_slots.size()) {
    std::vector<std::uint64_t> old(std::max<std::size_t>(1024, 2 * m_slots.size()), 0);
    old.swap(m_slots);
    const std::size_t mask = m_slots.size() - 1;
    for (const std::uint64_t d : old) {
      if (d == 0) continue;
      std::size_t i = (d * 0x9E3779B97F4A7C15ull) >> 20 & mask;
      while (m_slots[i] != 0) i = (i + 1) & mask;
      m_slots[i] = d;
    }
  }
  const std::size_t mask = m_slots.size() - 1;
  std::size_t i = (digest * 0x9E3779B97F4A7C15ull) >> 20 & mask;
  while (m_slots[i] != 0) {
    if (m_slots[i] == digest) return false;
    i = (i + 1) & mask;
  }
  m_slots[i] = digest;
  ++m_size;
  return true;
}

Explorer::Explorer(Orders orders) : m_orders(orders), m_memo(new_memo()) {}
Explorer::~Explorer() = default;

std::string Explorer::explore(const World& world) {
  m_path.clear();
  m_start = world;
  World start = world;
  GameDigests of_games{};
  for (std::size_t i = 0; i < of_games.size(); ++i) of_games[i] = digest(world.games[i]);
  return step(start, of_games);
}

std::string Explorer::settle(const World& world) {
  ++m_settled;
  std::string wrong = unsound(world);
  if (m_keeps) m_settled_worlds.emplace_back(world.digest(), wrong.empty());
  if (!wrong.empty()) return m_keeps ? std::string() : wrong + tell(m_start, m_path);
  m_fell_back += floor_model::fell_back(world) ? 1 : 0;
  return {};
}

// The games' digests are worked out again only for the games an action changed.
std::string Explorer::step(World& world, const GameDigests& of_games) {
  const std::uint64_t digest = world.digest(of_games);
  if (m_keeps && digest != world.digest()) ++m_misdigested;
  if (!m_seen.insert(digest)) return {};
  auto next = actions(world);
  if (next.empty()) return settle(world);
  if (m_orders == Orders::Reduced) next = persistent(world, next);
  for (std::size_t i = 0; i < next.size(); ++i) {
    // The last action takes the world itself, which nothing needs any more.
    std::optional<World> copy;
    if (i + 1 < next.size()) copy.emplace(world);
    World& after = copy ? *copy : world;
    const Players changed = changed_by(after, next[i]);
    m_path.push_back(next[i]);
    act(after, next[i], false, m_memo.get());
    GameDigests after_games = of_games;
    for (Id id = H; id < PLAYERS; ++id) {
      if ((changed & bit(id)) != 0) after_games[id - 1] = floor_model::digest(after.game(id));
    }
    std::string wrong = after.faults.empty() || m_keeps ? step(after, after_games) : unsound(after) + tell(m_start, m_path);
    if (!wrong.empty()) return wrong;
    m_path.pop_back();
  }
  return {};
}
}  // namespace qv::ext::floor_model
