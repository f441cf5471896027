// tests/support/coop_floor_explorer.cpp: explores every order of the actions of a room of games from
// a world, each distinct world once, and checks every world that settles.
#include "tests/support/coop_floor_explorer.h"

#include <optional>

namespace qv::ext::floor_model {
namespace {
using Players = std::uint8_t;  // a bit each by id
Players bit(Id id) { return static_cast<Players>(1u << id); }

// The games an action may change: the one it acts on, and the host too when a player joins (its
// roster).
Players changed_by(const World& world, const Action& action) {
  switch (action.kind) {
    case Action::Happen: {
      const Event& e = world.events[action.index];
      return bit(e.id) | (e.what == Event::Join ? bit(H) : 0);
    }
    case Action::Deliver:
      return bit(action.link.second);
    case Action::Tell:
      return bit(world.notices[action.index].to);
    case Action::Pass:
    case Action::Upload:
      return bit(world.games[action.index].id);
  }
  return 0;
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

Explorer::Explorer() : m_memo(new_memo()) {}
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
