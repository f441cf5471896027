// tests/support/coop_floor_model.cpp: a room of games sharing floors, run in one process, and the
// explorer of every order its links allow.
#include "tests/support/coop_floor_model.h"

#include <algorithm>

namespace qv::ext::floor_model {
namespace {
// A capture names its floor and the game and moment it was made at, so the state a floor was
// loaded from can be followed from game to game.
CoopBytes capture_of(std::int32_t floor, std::uint32_t state) {
  return {static_cast<std::uint8_t>(floor), static_cast<std::uint8_t>(state >> 16),
          static_cast<std::uint8_t>(state >> 8), static_cast<std::uint8_t>(state)};
}
std::uint32_t state_of(std::span<const std::uint8_t> capture) {
  if (capture.size() != 4) return 0;
  return static_cast<std::uint32_t>(capture[1]) << 16 | static_cast<std::uint32_t>(capture[2]) << 8 | capture[3];
}

std::vector<Id> named(const CoopFloorOrder& order) {
  if (const auto* o = std::get_if<CoopFloorOwnership>(&order)) return {o->runner, o->heir};
  if (const auto* r = std::get_if<CoopRunFromRecord>(&order)) return {r->runner};
  if (const auto* t = std::get_if<CoopTakeFloor>(&order)) return {t->runner, t->taker};
  if (const auto* s = std::get_if<CoopShowFloor>(&order)) return {s->runner, s->shown_to};
  return {};
}
std::int32_t floor_of(const CoopFloorOrder& order) {
  return std::visit([](const auto& o) { return static_cast<std::int32_t>(o.floor); }, order);
}

// A player's stay as it stands: a floor loaded and not yet told of is a stay of its own.
Stay stay_now(const Game& game) {
  return {game.said.count + (game.loaded ? 1u : 0u), game.floor};
}

// Whether orders given with this stamp name a player on a floor it has come back to since.
bool stale(const World& world, const CoopMessage& message, const Stamp& stamp) {
  const auto* orders = std::get_if<CoopFloorOrders>(&message);
  if (orders == nullptr) return false;
  for (const CoopFloorOrder& order : orders->orders) {
    const std::int32_t floor = floor_of(order);
    for (const Id id : named(order)) {
      if (id == 0 || id >= PLAYERS || !world.game(id).in_room) continue;
      const Stay now = stay_now(world.game(id));
      if (stamp[id].floor == floor && now.floor == floor && stamp[id].count < now.count) return true;
    }
  }
  return false;
}

// The game and the room as one game of the world sees them: records and captures name the floor
// they were made on, so a reload of another floor's data is caught.
class ModelIo final : public CoopFloorIo {
 public:
  ModelIo(World& world, Game& game) : m_world(world), m_game(game) {}
  void send(Id id, const CoopMessage& message) override { sent(id, message); }
  void broadcast(const CoopMessage& message) override {
    if (m_game.id == H && std::holds_alternative<CoopFloorOrders>(message)) host_gives(message);
    const bool arrival = std::holds_alternative<CoopFloorAt>(message);
    if (arrival) {
      m_game.said = {m_game.said.count + 1, m_game.floor};
      if (m_game.id == H) m_world.host_inbox.emplace_back(H, m_game.said);
    }
    for (Id id = H; id < PLAYERS; ++id) {
      if (!m_game.hears(id)) continue;
      // Guests ignore a floor arrival: only the host is told of one, which keeps the orders few.
      if (id == m_game.id || (arrival && id != H)) continue;
      sent(id, message);
    }
  }
  CoopBytes record(std::int32_t floor) override { return {static_cast<std::uint8_t>(floor)}; }
  CoopBytes capture() override {
    return capture_of(m_game.floor, static_cast<std::uint32_t>(m_game.id) << 16 | ++m_game.captures);
  }
  bool reload(std::span<const std::uint8_t> record, std::span<const std::uint8_t> capture) override {
    if (record.empty() || record[0] != m_game.floor || (!capture.empty() && capture[0] != m_game.floor)) {
      fault("reloaded another floor's data on floor " + std::to_string(m_game.floor));
    }
    m_game.state = state_of(capture);
    return true;
  }
  void hide_effects() override {}
  void fresh_playback() override {}
  void refused(CoopRefusal, Id id) override { fault("refused a floor state from " + std::to_string(id)); }
  bool keep_record(const CoopFloorRecord&) override { return true; }
  bool writes_in(Id, const CoopFloorWrites&) override { return true; }
  void say(const std::string&) override {}

  std::optional<HandOn> handed_on;  // a live hand-on this game sent

 private:
  void sent(Id id, const CoopMessage& message) {
    // A player that left the room is no longer reached, even before the roster says so.
    if (!m_game.hears(id) || !m_world.game(id).in_room) return;
    Sent out{message, {}, {}};
    if (std::holds_alternative<CoopFloorAt>(message)) out.stay = m_game.said;
    if (std::holds_alternative<CoopFloorOrders>(message)) out.stamp = m_world.host_heard;
    if (const auto* snapshot = std::get_if<CoopFloorSnapshot>(&message);
        snapshot != nullptr && snapshot->kind == CoopSnapshotKind::HandedOn) {
      handed_on = HandOn{state_of(snapshot->state), id};
    }
    m_world.links[{m_game.id, id}].change().push_back(std::move(out));
  }
  // The host gives its orders as it handles each arrival, in the order its queue holds them, or as
  // it hears of a departure.
  void host_gives(const CoopMessage& orders) {
    if (!m_world.host_told_gone && !m_world.host_inbox.empty()) {
      const auto [id, stay] = m_world.host_inbox.front();
      m_world.host_inbox.erase(m_world.host_inbox.begin());
      m_world.host_heard[id] = stay;
    }
    // The host obeys its own orders in the same pass.
    if (stale(m_world, orders, m_world.host_heard)) m_world.stale = true;
  }
  void fault(const std::string& what) {
    m_world.faults.push_back("player " + std::to_string(m_game.id) + " " + what);
  }
  World& m_world;
  Game& m_game;
};

void drop_hand_ons_to(World& world, Id id) {
  for (auto& handed : world.handed) {
    if (handed && handed->to == id) handed.reset();
  }
}

void happen(World& world, const Event& event) {
  Game& game = world.game(event.id);
  switch (event.what) {
    case Event::Leave:
      game.in_room = false;
      drop_hand_ons_to(world, game.id);
      std::erase_if(world.links, [&](const auto& link) { return link.first.second == event.id; });
      for (const Game& other : world.games) {
        if (other.in_room) world.notices.push_back({other.id, event.id});
      }
      return;
    case Event::Join:
      game.in_room = true;
      game.roster = 0;
      for (Game& other : world.games) {
        if (!other.in_room) continue;
        game.roster |= static_cast<std::uint8_t>(1u << other.id);
        other.roster |= static_cast<std::uint8_t>(1u << game.id);
      }
      game.floor = event.floor;
      game.loaded = true;
      return;
    case Event::Walk: {
      // The game unloads its floor and loads the next; messages may reach it before its next pass.
      drop_hand_ons_to(world, game.id);
      ModelIo io(world, game);
      game.steps.change().unloading(io);
      if (io.handed_on) world.handed[static_cast<std::size_t>(game.floor)] = io.handed_on;
      game.floor = event.floor;
      game.loaded = true;
      return;
    }
  }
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

std::string parts(const World& world) {
  std::string out;
  for (const Game& g : world.games) {
    if (!g.in_room) continue;
    static const char* const names[] = {"waiting", "running", "watching"};
    out += " [" + std::to_string(g.id) + " floor " + std::to_string(g.floor) + " " +
           names[static_cast<int>(g.steps->part())] +
           (g.steps->watched() != 0 ? " " + std::to_string(g.steps->watched()) : "") + "]";
  }
  return out;
}

}  // namespace

Game& World::game(Id id) {
  return *std::find_if(games.begin(), games.end(), [&](const Game& g) { return g.id == id; });
}
const Game& World::game(Id id) const {
  return *std::find_if(games.begin(), games.end(), [&](const Game& g) { return g.id == id; });
}

std::uint64_t World::digest() const {
  CoopFloorDigest m;
  for (const Game& g : games) {
    for (const std::uint64_t v : {g.id, static_cast<std::uint64_t>(g.floor), std::uint64_t{g.in_room},
                                  std::uint64_t{g.loaded}, std::uint64_t{g.state}, std::uint64_t{g.captures},
                                  std::uint64_t{g.said.count}, static_cast<std::uint64_t>(g.said.floor),
                                  g.steps.digest(), std::uint64_t{g.roster}}) {
      m.add(v);
    }
  }
  for (const auto& [link, messages] : links) {
    m.add(link.first << 8 | link.second);
    for (const Sent& sent : *messages) {
      m.add(sent.message);
      for (const Stay& s : sent.stamp) m.add(std::uint64_t{s.count} << 8 | static_cast<std::uint64_t>(s.floor));
      m.add(std::uint64_t{sent.stay.count} << 8 | static_cast<std::uint64_t>(sent.stay.floor));
    }
    m.add(0xFFFF);
  }
  for (const Notice& n : notices) m.add(n.to << 8 | n.gone);
  m.add(0xFFFE);
  for (const Event& e : events) m.add(e.id << 16 | std::uint64_t{e.what} << 8 | static_cast<std::uint64_t>(e.floor));
  m.add(faults.size());
  for (const auto& [id, stay] : host_inbox) m.add(id << 40 | std::uint64_t{stay.count} << 8 | static_cast<std::uint64_t>(stay.floor));
  m.add(0xFFFD);
  for (const Stay& s : host_heard) m.add(std::uint64_t{s.count} << 8 | static_cast<std::uint64_t>(s.floor));
  for (const auto& h : handed) m.add(h ? std::uint64_t{h->state} << 8 | h->to : 0xFFFC);
  m.add(std::uint64_t{stale} << 1 | std::uint64_t{host_told_gone});
  return m.value();
}

World start(const std::vector<std::pair<Id, std::int32_t>>& floors) {
  World world;
  for (Id id = H; id < PLAYERS; ++id) {
    Game game;
    game.id = id;
    game.steps = CoopFloorSteps(id, H);
    world.games.push_back(std::move(game));
  }
  for (const auto& [id, floor] : floors) {
    world.events.push_back({Event::Join, id, floor});
    settle_in_order(world);
  }
  return world;
}

std::vector<Action> actions(const World& world) {
  std::vector<Action> out;
  for (std::size_t i = 0; i < world.events.size(); ++i) {
    const bool first = std::none_of(world.events.begin(), world.events.begin() + static_cast<long>(i),
                                    [&](const Event& e) { return e.id == world.events[i].id; });
    if (first) out.push_back({Action::Happen, i, {}});
  }
  for (const auto& [link, messages] : world.links) {
    if (!messages->empty()) out.push_back({Action::Deliver, 0, link});
  }
  for (std::size_t i = 0; i < world.notices.size(); ++i) out.push_back({Action::Tell, i, {}});
  for (std::size_t i = 0; i < world.games.size(); ++i) {
    const Game& g = world.games[i];
    if (g.in_room && (g.loaded || g.steps->queued())) out.push_back({Action::Pass, i, {}});
  }
  return out;
}

void pass(World& world, Game& game, std::uint64_t now) {
  game.loaded = false;
  ModelIo io(world, game);
  CoopFloorSteps& steps = game.steps.change();
  steps.look(io, game.floor, now);
  steps.drain(io, now);
}

namespace {
std::string act_once(World& world, const Action& action, bool told) {
  switch (action.kind) {
    case Action::Happen: {
      const Event event = world.events[action.index];
      world.events.erase(world.events.begin() + static_cast<long>(action.index));
      happen(world, event);
      if (!told) return {};
      const std::string who = std::to_string(event.id);
      if (event.what == Event::Leave) return who + " leaves";
      return who + (event.what == Event::Join ? " joins on " : " to ") + std::to_string(event.floor);
    }
    case Action::Deliver: {
      const auto link = world.links.find(action.link);
      const Sent sent = link->second->front();
      if (link->second->size() == 1) {
        world.links.erase(link);
      } else {
        auto& messages = link->second.change();
        messages.erase(messages.begin());
      }
      const auto [from, to_id] = action.link;
      Game& to = world.game(to_id);
      const std::string line =
          told ? std::to_string(from) + ">" + std::to_string(to_id) + " " + describe(sent.message) : std::string();
      // The roster drops what comes from a player it no longer holds.
      if (!to.hears(from)) {
        // A hand-on that never reached its receiver cannot be run from.
        const auto* snapshot = std::get_if<CoopFloorSnapshot>(&sent.message);
        auto& handed = world.handed[snapshot != nullptr ? std::min<std::size_t>(snapshot->floor, COOP_FLOORS) : 0];
        if (snapshot != nullptr && handed && handed->state == state_of(snapshot->state)) handed.reset();
        return told ? line + " (dropped)" : line;
      }
      to.steps.change().receive(from, sent.message);
      if (to.id == H && std::holds_alternative<CoopFloorAt>(sent.message)) {
        world.host_inbox.emplace_back(from, sent.stay);
      }
      // A game's state changes only by its own steps, so a message it holds unhandled is one still
      // on its link, but where the host hears of a departure in between: the host may hold what it
      // received (in a warp, say) while a departure can still come; otherwise a game handles what it
      // receives at once.
      const bool departures = std::any_of(world.events.begin(), world.events.end(),
                                          [](const Event& e) { return e.what == Event::Leave; }) ||
                              std::any_of(world.notices.begin(), world.notices.end(),
                                          [](const Notice& n) { return n.to == H; });
      if (to.id == H && departures) return line;
      pass(world, to);
      if (stale(world, sent.message, sent.stamp)) world.stale = true;
      return line;
    }
    case Action::Tell: {
      const Notice notice = world.notices[action.index];
      world.notices.erase(world.notices.begin() + static_cast<long>(action.index));
      Game& to = world.game(notice.to);
      to.roster &= static_cast<std::uint8_t>(~(1u << notice.gone));
      if (to.id == H) {
        // Heard between passes: whatever the host holds unhandled waits.
        world.host_told_gone = true;
        ModelIo io(world, to);
        to.steps.change().gone(io, notice.gone);
        world.host_told_gone = false;
        std::erase_if(world.host_inbox, [&](const auto& entry) { return entry.first == notice.gone; });
      }
      return told ? std::to_string(notice.to) + " hears " + std::to_string(notice.gone) + " left" : std::string();
    }
    case Action::Pass: {
      Game& game = world.games[action.index];
      pass(world, game);
      return told ? std::to_string(game.id) + " passes" : std::string();
    }
  }
  return {};
}
}  // namespace

void settle_in_order(World& world) {
  for (auto next = actions(world); !next.empty(); next = actions(world)) act(world, next.front());
}

std::string act(World& world, const Action& action) { return act(world, action, true); }

std::string act(World& world, const Action& action, bool told) {
  std::string line = act_once(world, action, told);
  // A hand-on waits for the floor's next runner: its receiver, which runs the floor from it, unless
  // another player runs the floor first.
  for (const Game& g : world.games) {
    auto& handed = world.handed[static_cast<std::size_t>(std::clamp(g.floor, 0, COOP_FLOORS))];
    if (g.in_room && handed && g.steps->part() == CoopFloorPart::Running &&
        (handed->to != g.id || handed->state == g.state)) {
      handed.reset();
    }
  }
  return line;
}

void ask_again(World& world, std::uint64_t& now) {
  now += COOP_FLOOR_ASK_AGAIN_MS;
  for (Game& game : world.games) {
    if (game.in_room) pass(world, game, now);
  }
  settle_in_order(world);
}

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
  for (std::int32_t floor = 1; floor <= COOP_FLOORS; ++floor) {
    std::vector<const Game*> on;
    for (const Game& g : world.games) {
      if (g.in_room && g.floor == floor) on.push_back(&g);
    }
    if (on.empty()) continue;
    const auto runners = std::count_if(on.begin(), on.end(), [](const Game* g) {
      return g->steps->part() == CoopFloorPart::Running;
    });
    const std::string where = "floor " + std::to_string(floor) + ":" + parts(world);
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
    const auto& handed = world.handed[static_cast<std::size_t>(floor)];
    if (handed && handed->to == runner.id && runner.state != handed->state) {
      return "the runner of floor " + std::to_string(floor) + " did not run it from the hand-on it was given:" +
             parts(world);
    }
  }
  return {};
}

std::string Explorer::explore(const World& world) {
  m_path.clear();
  m_start = world;
  World start = world;
  return step(start);
}

// The path to the world at hand, told by playing it again from the start.
std::string Explorer::path() const {
  World world = m_start;
  std::string out = "\n  after: ";
  for (const Action& action : m_path) out += act(world, action) + "; ";
  return out;
}

std::string Explorer::step(World& world) {
  if (!m_seen.insert(world.digest()).second) return {};
  const auto next = actions(world);
  if (next.empty()) {
    const std::string wrong = unsound(world);
    if (wrong.empty()) return {};
    if (!world.stale) return wrong + path();
    // Orders meant for an earlier stay on the floor: one round of asking again heals them.
    World again = world;
    std::uint64_t now = 0;
    ask_again(again, now);
    if (const std::string still = unsound(again); !still.empty()) {
      return "not healed by asking again: " + still + " (before: " + wrong + ")" + path();
    }
    ++m_healed;
    return {};
  }
  for (std::size_t i = 0; i < next.size(); ++i) {
    World copy;
    if (i + 1 < next.size()) copy = world;
    World& after = i + 1 < next.size() ? copy : world;
    m_path.push_back(next[i]);
    act(after, next[i], false);
    std::string wrong = after.faults.empty() ? step(after) : unsound(after) + path();
    if (!wrong.empty()) return wrong;
    m_path.pop_back();
  }
  return {};
}
}  // namespace qv::ext::floor_model
