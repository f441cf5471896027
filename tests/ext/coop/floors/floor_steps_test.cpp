// tests/ext/coop/floors/floor_steps_test.cpp: the floor steps of several games and the host's owners table
// run together in one process, with the room's links between them as queues: players arrive on
// floors, leave them and leave the room while every message is delivered in every order the links
// allow (each link keeps its own order; the links are not ordered among themselves). Once nothing
// is left to deliver, each occupied floor has exactly one runner, the one the host's table names,
// and every other player on it watches that runner: nobody waits. In larger rooms whose players
// bounce between floors, the few left waiting by an order meant for an earlier stay ask the host
// again and are answered; so is a player whose showing went astray.
#include "port/ext/coop/floors/floor_steps.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <random>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

namespace {
using namespace qv::ext;
using Id = std::uint64_t;
constexpr Id H = 1, A = 2, B = 3, C = 4;
constexpr std::int32_t LEAVES = 0;  // an event's floor: the player leaves the room

struct Game {
  Id id = 0;
  std::int32_t floor = 0;  // the floor its game stands on
  bool in_room = true;
  std::vector<Id> hears;  // the players its roster holds
  CoopFloorSteps steps;
  bool loaded = false;  // it loaded a floor and has not yet passed between world updates
  bool operator==(const Game&) const = default;
};

// A player walks to a floor, or leaves the room.
struct Event {
  Id id = 0;
  std::int32_t floor = 0;
  bool operator==(const Event&) const = default;
};

// The room's word to a player that another has left it.
struct Notice {
  Id to = 0, gone = 0;
  bool operator==(const Notice&) const = default;
};

struct World {
  std::vector<Game> games;
  std::map<std::pair<Id, Id>, std::deque<CoopMessage>> links;  // from, to: each in its own order
  std::vector<Notice> notices;
  std::vector<Event> events;  // still to come; each player's in the order given
  std::vector<std::string> faults;
  bool operator==(const World&) const = default;

  Game& game(Id id) {
    return *std::find_if(games.begin(), games.end(), [&](const Game& g) { return g.id == id; });
  }
};

// The game and the room as one game of the world sees them: records and captures name the floor
// they were made on, so a reload of another floor's data is caught.
class ModelIo final : public CoopFloorIo {
 public:
  ModelIo(World& world, Game& game) : m_world(world), m_game(game) {}
  void send(Id id, const CoopMessage& message) override {
    // A player that left the room is no longer reached, even before its roster says so.
    if (std::find(m_game.hears.begin(), m_game.hears.end(), id) == m_game.hears.end() ||
        !m_world.game(id).in_room) {
      return;
    }
    m_world.links[{m_game.id, id}].push_back(message);
  }
  void broadcast(const CoopMessage& message) override {
    for (const Id id : m_game.hears) {
      // Guests ignore a floor arrival: only the host is told of one, which keeps the orders few.
      if (id == m_game.id || (std::holds_alternative<CoopFloorAt>(message) && id != H)) continue;
      send(id, message);
    }
  }
  CoopBytes record(std::int32_t floor) override { return {static_cast<std::uint8_t>(floor)}; }
  CoopBytes capture() override { return {static_cast<std::uint8_t>(m_game.floor), 0xCA}; }
  bool reload(std::span<const std::uint8_t> record, std::span<const std::uint8_t> capture) override {
    if (record.empty() || record[0] != m_game.floor || (!capture.empty() && capture[0] != m_game.floor)) {
      fault("reloaded another floor's data on floor " + std::to_string(m_game.floor));
    }
    return true;
  }
  void hide_effects() override {}
  void fresh_playback() override {}
  void refused(CoopRefusal, Id id) override { fault("refused a floor state from " + std::to_string(id)); }
  void keep_record(const CoopFloorRecord&) override {}
  bool writes_in(Id, const CoopFloorWrites&) override { return true; }
  void say(const std::string&) override {}

 private:
  void fault(const std::string& what) {
    m_world.faults.push_back("player " + std::to_string(m_game.id) + " " + what);
  }
  World& m_world;
  Game& m_game;
};

// One pass of a game between world updates, at a fixed time unless said.
void pass(World& world, Game& game, std::uint64_t now = 0) {
  game.loaded = false;
  ModelIo io(world, game);
  game.steps.look(io, game.floor, now);
  game.steps.drain(io, now);
}

void happen(World& world, const Event& event) {
  Game& game = world.game(event.id);
  if (event.floor == LEAVES) {
    game.in_room = false;
    std::erase_if(world.links, [&](const auto& link) { return link.first.second == event.id; });
    for (const Game& other : world.games) {
      if (other.in_room) world.notices.push_back({other.id, event.id});
    }
    return;
  }
  // The game unloads its floor and loads the next; messages may reach it before its next pass.
  ModelIo io(world, game);
  game.steps.unloading(io);
  game.floor = event.floor;
  game.loaded = true;
}

std::string describe(const CoopMessage& message) {
  const auto n = [](auto v) { return std::to_string(v); };
  if (const auto* at = std::get_if<CoopFloorAt>(&message)) return "at" + n(at->floor) + "/" + n(at->handed_to);
  if (const auto* snapshot = std::get_if<CoopFloorSnapshot>(&message))
    return "snapshot" + n(snapshot->floor) + "/" + n(static_cast<int>(snapshot->kind));
  if (const auto* record = std::get_if<CoopFloorRecord>(&message)) return "record" + n(record->floor);
  if (const auto* taken = std::get_if<CoopFloorTaken>(&message)) return "taken" + n(taken->floor);
  const auto* orders = std::get_if<CoopFloorOrders>(&message);
  if (orders == nullptr) return "other";
  std::string out = "[";
  for (const CoopFloorOrder& order : orders->orders) {
    if (out.size() > 1) out += " ";
    if (const auto* o = std::get_if<CoopFloorOwnership>(&order))
      out += "own" + n(o->floor) + ":" + n(o->runner) + "," + n(o->heir);
    else if (const auto* r = std::get_if<CoopRunFromRecord>(&order))
      out += "run" + n(r->floor) + ":" + n(r->runner);
    else if (const auto* t = std::get_if<CoopTakeFloor>(&order))
      out += "take" + n(t->floor) + ":" + n(t->runner) + ">" + n(t->taker);
    else if (const auto* v = std::get_if<CoopShowFloor>(&order))
      out += "show" + n(v->floor) + ":" + n(v->runner) + ">" + n(v->shown_to);
  }
  return out + "]";
}

// What can happen next: a player's next event, a link's first message, a notice, or the first pass
// of a game that loaded a floor.
struct Action {
  enum Kind { Happen, Deliver, Tell, Pass } kind;
  std::size_t index = 0;      // of the event or notice
  std::pair<Id, Id> link{};  // of the delivery
};

std::vector<Action> actions(const World& world) {
  std::vector<Action> out;
  for (std::size_t i = 0; i < world.events.size(); ++i) {
    const bool first = std::none_of(world.events.begin(), world.events.begin() + static_cast<long>(i),
                                    [&](const Event& e) { return e.id == world.events[i].id; });
    if (first) out.push_back({Action::Happen, i, {}});
  }
  for (const auto& [link, messages] : world.links) {
    if (!messages.empty()) out.push_back({Action::Deliver, 0, link});
  }
  for (std::size_t i = 0; i < world.notices.size(); ++i) out.push_back({Action::Tell, i, {}});
  for (std::size_t i = 0; i < world.games.size(); ++i) {
    if (world.games[i].loaded) out.push_back({Action::Pass, i, {}});
  }
  return out;
}

std::string act(World& world, const Action& action) {
  switch (action.kind) {
    case Action::Happen: {
      const Event event = world.events[action.index];
      world.events.erase(world.events.begin() + static_cast<long>(action.index));
      happen(world, event);
      return std::to_string(event.id) + (event.floor == LEAVES ? " leaves" : " to " + std::to_string(event.floor));
    }
    case Action::Deliver: {
      auto& messages = world.links[action.link];
      const CoopMessage message = std::move(messages.front());
      messages.pop_front();
      if (messages.empty()) world.links.erase(action.link);
      Game& to = world.game(action.link.second);
      const auto& hears = to.hears;
      if (std::find(hears.begin(), hears.end(), action.link.first) != hears.end()) {
        to.steps.receive(action.link.first, message);
        pass(world, to);
      }
      return std::to_string(action.link.first) + ">" + std::to_string(action.link.second) + " " +
             describe(message);
    }
    case Action::Tell: {
      const Notice notice = world.notices[action.index];
      world.notices.erase(world.notices.begin() + static_cast<long>(action.index));
      Game& to = world.game(notice.to);
      std::erase(to.hears, notice.gone);
      ModelIo io(world, to);
      to.steps.gone(io, notice.gone);
      pass(world, to);
      return std::to_string(notice.to) + " hears " + std::to_string(notice.gone) + " left";
    }
    case Action::Pass: {
      Game& game = world.games[action.index];
      pass(world, game);
      return std::to_string(game.id) + " passes";
    }
  }
  return {};
}

std::string parts(World& world) {
  std::string out;
  for (const Game& g : world.games) {
    if (!g.in_room) continue;
    static const char* const names[] = {"waiting", "running", "watching"};
    out += " [" + std::to_string(g.id) + " floor " + std::to_string(g.floor) + " " +
           names[static_cast<int>(g.steps.part())] +
           (g.steps.watched() != 0 ? " " + std::to_string(g.steps.watched()) : "") + "]";
  }
  return out;
}

// Empty when the settled world is sound; else what is wrong.
std::string unsound(World& world) {
  if (!world.faults.empty()) return world.faults.front();
  const CoopFloorOwners* owners = world.game(H).steps.owners();
  for (std::int32_t floor = 1; floor <= COOP_FLOORS; ++floor) {
    std::vector<const Game*> on;
    for (const Game& g : world.games) {
      if (g.in_room && g.floor == floor) on.push_back(&g);
    }
    if (on.empty()) continue;
    const auto runners = std::count_if(on.begin(), on.end(), [](const Game* g) {
      return g->steps.part() == CoopFloorPart::Running;
    });
    const std::string where = "floor " + std::to_string(floor) + ":" + parts(world);
    if (runners != 1) return std::to_string(runners) + " runners on " + where;
    const Id runner = (*std::find_if(on.begin(), on.end(), [](const Game* g) {
                        return g->steps.part() == CoopFloorPart::Running;
                      }))->id;
    if (owners->owner(floor) != runner) return "the host's table names another runner of " + where;
    for (const Game* g : on) {
      if (g->id != runner && (g->steps.part() != CoopFloorPart::Watching || g->steps.watched() != runner)) {
        return "a player does not watch the runner of " + where;
      }
    }
  }
  return {};
}

// Every message delivered in the order sent: a world's starting point.
void settle_in_order(World& world) {
  for (auto next = actions(world); !next.empty(); next = actions(world)) act(world, next.front());
}

// Players in join order (the first is the host), each arriving on its floor in turn.
World start(const std::vector<std::pair<Id, std::int32_t>>& floors) {
  World world;
  std::vector<Id> ids;
  for (const auto& [id, floor] : floors) ids.push_back(id);
  for (const Id id : ids) world.games.push_back({id, 0, true, ids, CoopFloorSteps(id, H)});
  for (const auto& [id, floor] : floors) {
    world.events.push_back({id, floor});
    settle_in_order(world);
  }
  return world;
}

std::size_t summary(World& world) {
  std::size_t h = world.events.size() * 131 + world.notices.size();
  for (const Game& g : world.games) {
    h = h * 31 + static_cast<std::size_t>(g.floor) * 7 + static_cast<std::size_t>(g.steps.part()) +
        g.steps.watched() * 13;
  }
  for (const auto& [link, messages] : world.links) {
    h = h * 17 + link.first * 5 + link.second;
    for (const CoopMessage& m : messages) h = h * 3 + m.index();
  }
  return h;
}

// Every order of every delivery and event from the world on, each distinct world once.
class Explorer {
 public:
  std::string explore(const World& world) {
    m_path.clear();
    return step(world);
  }
  std::size_t worlds() const { return m_worlds; }

 private:
  std::string step(const World& world) {
    World here = world;
    auto& bucket = m_seen[summary(here)];
    if (std::find(bucket.begin(), bucket.end(), here) != bucket.end()) return {};
    bucket.push_back(here);
    ++m_worlds;
    const auto next = actions(here);
    if (next.empty()) {
      const std::string wrong = unsound(here);
      if (wrong.empty()) return {};
      std::string path;
      for (const std::string& a : m_path) path += a + "; ";
      return wrong + "\n  after: " + path;
    }
    for (const Action& action : next) {
      World after = here;
      m_path.push_back(act(after, action));
      if (std::string wrong = after.faults.empty() ? step(after) : unsound(after); !wrong.empty()) return wrong;
      m_path.pop_back();
    }
    return {};
  }

  std::unordered_map<std::size_t, std::vector<World>> m_seen;
  std::vector<std::string> m_path;
  std::size_t m_worlds = 0;
};

struct Scenario {
  const char* name;
  std::vector<std::pair<Id, std::int32_t>> floors;  // join order and starting floors
  std::vector<Event> events;
};

TEST(CoopFloorSteps, EveryOrderOfTheMessagesLeavesEachFloorOneRunnerWatchedByTheRest) {
  const std::vector<Scenario> scenarios = {
      {"a player arrives on a floor as its runner, the host, leaves it",
       {{H, 1}, {A, 1}, {B, 2}},
       {{B, 1}, {H, 3}}},
      {"a player arrives on a floor as its runner, a guest, leaves it",
       {{H, 3}, {A, 1}, {B, 1}, {C, 2}},
       {{C, 1}, {A, 2}}},
      {"a more senior player arrives as the runner leaves the room",
       {{H, 2}, {A, 3}, {B, 1}, {C, 1}},
       {{A, 1}, {B, LEAVES}}},
      {"the runner leaves the room as a player arrives, the heir watching",
       {{H, 2}, {A, 1}, {B, 1}, {C, 3}},
       {{C, 1}, {A, LEAVES}}},
      {"three players change floors together",
       {{H, 1}, {A, 1}, {B, 1}},
       {{H, 2}, {A, 2}, {B, 2}}},
      {"the runner leaves and comes back as another player leaves",
       {{H, 1}, {A, 1}, {B, 2}},
       {{H, 2}, {H, 1}, {A, 3}}},
      {"a take-over overtaken by the players it concerns moving on",
       {{H, 2}, {A, 1}, {B, 1}},
       {{H, 1}, {A, 2}, {B, 3}}},
  };
  for (const Scenario& scenario : scenarios) {
    World world = start(scenario.floors);
    ASSERT_EQ(unsound(world), "") << scenario.name << ": the start";
    world.events = scenario.events;
    Explorer explorer;
    EXPECT_EQ(explorer.explore(world), "") << scenario.name;
    EXPECT_GT(explorer.worlds(), 50u) << scenario.name;
  }
}

// Larger rooms from seeds: four players walking among three floors (or loading their floor again),
// one or two of them leaving the room, each run's deliveries in an order of its own.
TEST(CoopFloorSteps, RandomOrdersOfLargerRoomsSettleTheSameWay) {
  constexpr unsigned SEEDS = 1000;
  unsigned healed = 0;
  for (unsigned seed = 1; seed <= SEEDS; ++seed) {
    std::uint64_t now = 0;
    std::mt19937 random(seed);
    const auto pick = [&](int n) { return static_cast<int>(random() % static_cast<unsigned>(n)); };
    World world = start({{H, 1 + pick(3)}, {A, 1 + pick(3)}, {B, 1 + pick(3)}, {C, 1 + pick(3)}});
    ASSERT_EQ(unsound(world), "") << "seed " << seed;
    std::vector<Id> staying = {H, A, B, C};
    for (int n = 0; n < 7; ++n) {
      const Id id = staying[static_cast<std::size_t>(pick(static_cast<int>(staying.size())))];
      if (id != H && pick(8) == 0) {
        world.events.push_back({id, LEAVES});
        std::erase(staying, id);
      } else {
        world.events.push_back({id, 1 + pick(3)});
      }
    }
    std::string path;
    for (auto next = actions(world); !next.empty(); next = actions(world)) {
      path += act(world, next[static_cast<std::size_t>(pick(static_cast<int>(next.size())))]) + "; ";
    }
    // A player that bounced between floors may have obeyed an order meant for its earlier stay
    // and wait on a snapshot that will never come: asking again heals it within a few rounds.
    int rounds = 0;
    for (; rounds < 3 && !unsound(world).empty(); ++rounds) {
      now += COOP_FLOOR_ASK_AGAIN_MS;
      for (Game& game : world.games) {
        if (game.in_room) pass(world, game, now);
      }
      settle_in_order(world);
    }
    healed += rounds > 0;
    ASSERT_EQ(unsound(world), "") << "seed " << seed << " after: " << path;
  }
  // Most orders settle without anyone asking again.
  EXPECT_LT(healed, SEEDS / 50);
}

// The host's order to show the floor never reaches its runner (as when the runner had already
// left): the newcomer waits, asks the host again after a while, and is then shown the floor.
TEST(CoopFloorSteps, APlayerWhoseShowingWentAstrayAsksAgainAndIsShownTheFloor) {
  World world = start({{H, 1}, {A, 2}});
  world.events = {{A, 1}};
  act(world, actions(world).front());  // A walks to floor 1
  pass(world, world.game(A));
  while (world.links.contains({A, H})) act(world, {Action::Deliver, 0, {A, H}});
  ASSERT_EQ(world.game(H).steps.part(), CoopFloorPart::Running);
  world.links.erase({H, A});  // the host's orders and its snapshot go astray
  settle_in_order(world);
  Game& a = world.game(A);
  ASSERT_EQ(a.steps.part(), CoopFloorPart::Waiting);

  pass(world, a, COOP_FLOOR_ASK_AGAIN_MS - 1);
  EXPECT_TRUE(world.links.empty()) << "asked again too soon";
  pass(world, a, COOP_FLOOR_ASK_AGAIN_MS);
  settle_in_order(world);
  EXPECT_EQ(unsound(world), "");
  EXPECT_EQ(a.steps.part(), CoopFloorPart::Watching);
  EXPECT_EQ(a.steps.watched(), H);
}

// A runner that waits for a live hand-on that never comes runs the floor from its record when it
// asks again, and shows it to the others on it.
TEST(CoopFloorSteps, AnOwnerWaitingForAFloorThatNeverCameRunsItFromItsRecord) {
  World world = start({{H, 2}, {A, 1}, {B, 1}});
  world.events = {{A, 3}};
  act(world, actions(world).front());  // A hands floor 1 on to B and walks to floor 3
  world.links.erase({A, B});            // the snapshot is lost
  settle_in_order(world);
  Game& b = world.game(B);
  ASSERT_EQ(b.steps.part(), CoopFloorPart::Waiting);
  pass(world, b, COOP_FLOOR_ASK_AGAIN_MS);
  settle_in_order(world);
  EXPECT_EQ(unsound(world), "");
  EXPECT_EQ(b.steps.part(), CoopFloorPart::Running);
}
}  // namespace
