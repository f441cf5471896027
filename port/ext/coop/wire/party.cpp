// port/ext/coop/wire/party.cpp: the shared party of a co-op room (characters, the one pack and its
// gold), a player's mirror of that pack, and the host's record of asked-for party saves.
#include "port/ext/coop/wire/party.h"

#include <algorithm>
#include <limits>

namespace qv::ext {
namespace {
// Holds what a room owns and wears on the host, and lets a player's copy of the pack run ahead
// until the host answers. A player has to join before wear gives anything, because item limits
// depend on who is in the room. The mirror numbers its changes in take_changes, apply fits a
// change to the party's limits, and receive takes the host's pack and replays what is still
// unanswered. CoopSaveAsks keeps one asked-for point until saved or forget clears it.
constexpr std::int64_t MAX_GOLD = std::numeric_limits<std::uint32_t>::max();

// Widens to signed 64 bits before adding, so a loss larger than the gold stops at 0 instead of
// wrapping: 100 with -150 gives 0.
std::uint32_t gold_plus(std::uint32_t gold, std::int64_t amount) {
  return static_cast<std::uint32_t>(
      std::clamp<std::int64_t>(std::int64_t{gold} + amount, 0, MAX_GOLD));
}
std::uint8_t count_up_by_one(std::uint8_t count) {
  return count < COOP_MAX_COUNT ? count + 1 : count;
}
}  // namespace

CoopParty::CoopParty(std::vector<CoopCharacter> characters, const CoopPackCounts& pack,
                     std::uint32_t gold)
    : m_characters(std::move(characters)), m_pack(pack), m_gold(gold) {}

CoopCharacter* CoopParty::character_of(std::uint64_t player_id) {
  for (CoopCharacter& c : m_characters) {
    if (c.player_id == player_id) return &c;
  }
  return nullptr;
}

const CoopCharacter* CoopParty::find(std::uint64_t player_id) const {
  return const_cast<CoopParty*>(this)->character_of(player_id);
}

bool CoopParty::here(std::uint64_t player_id) const {
  return std::find(m_in_room.begin(), m_in_room.end(), player_id) != m_in_room.end();
}

CoopCharacter& CoopParty::join(std::uint64_t player_id, const std::string& name) {
  if (character_of(player_id) == nullptr) {
    m_characters.push_back(CoopCharacter{player_id, name, {}, COOP_NOTHING_WORN, 1});
    m_pack[0] = count_up_by_one(m_pack[0]);
    m_pack[43] = count_up_by_one(m_pack[43]);
    m_gold = gold_plus(m_gold, 150);
  }
  // Looked up again because push_back may have moved the characters.
  CoopCharacter* character = character_of(player_id);
  character->name = name;
  if (here(player_id)) return *character;
  // Must come before wear, which gives nothing to a player outside the room.
  m_in_room.push_back(player_id);
  // A returning player keeps only what the pack still has free.
  const CoopWorn taken = character->worn;
  character->worn = COOP_NOTHING_WORN;
  wear(player_id, taken);
  return *character;
}

// The character keeps its worn list, but worn_by_others skips it from now on, which frees its
// items for the others.
void CoopParty::leave(std::uint64_t player_id) { std::erase(m_in_room, player_id); }

int CoopParty::worn_by_others(std::uint64_t player_id, std::uint8_t item) const {
  int count = 0;
  for (const CoopCharacter& c : m_characters) {
    if (c.player_id == player_id || !here(c.player_id)) continue;
    count += static_cast<int>(std::count(c.worn.begin(), c.worn.end(), item));
  }
  return count;
}

int CoopParty::free_for(std::uint64_t player_id, std::uint8_t item) const {
  if (item >= COOP_PACK_ITEMS) return 0;
  return std::max(0, m_pack[item] - worn_by_others(player_id, item));
}

std::int64_t CoopParty::apply(std::uint64_t player_id, const CoopPackChange& change) {
  if (change.slot == COOP_GOLD_SLOT) {
    const std::uint32_t old = m_gold;
    m_gold = gold_plus(old, change.amount);
    return std::int64_t{m_gold} - old;
  }
  if (change.slot < 0 || change.slot >= static_cast<std::int16_t>(COOP_PACK_ITEMS)) return 0;
  const auto item = static_cast<std::uint8_t>(change.slot);
  const std::int64_t old = m_pack[item];
  // Nobody takes away what the others in the room wear, and a count above 99 is never raised.
  const std::int64_t lower = std::min<std::int64_t>(worn_by_others(player_id, item), old);
  const std::int64_t upper = std::max<std::int64_t>(old, COOP_MAX_COUNT);
  // With 3 in the pack and 2 worn by others, a change of -5 stops at 2 and returns -2. Taking old
  // into both bounds keeps lower <= upper, which clamp requires.
  const std::int64_t now = std::clamp(old + change.amount, lower, upper);
  m_pack[item] = static_cast<std::uint8_t>(now);
  return now - old;
}

CoopWorn CoopParty::wear(std::uint64_t player_id, const CoopWorn& wanted) {
  CoopCharacter* character = character_of(player_id);
  if (character == nullptr || !here(player_id)) return COOP_NOTHING_WORN;
  CoopWorn worn = COOP_NOTHING_WORN;
  for (std::size_t slot = 0; slot < COOP_WORN_SLOTS; ++slot) {
    const std::uint8_t item = wanted[slot];
    // The fit test must come before the pack lookup, as it rejects items past the array's end. The
    // slots' ranges do not overlap, so one player cannot wear an item twice and counting the
    // others is enough.
    if (item != COOP_NO_ITEM && coop_item_fits(slot, item) &&
        worn_by_others(player_id, item) < m_pack[item]) {
      worn[slot] = item;
    }
  }
  character->worn = worn;
  return worn;
}

void CoopParty::store(std::uint64_t player_id, std::vector<std::uint8_t> character,
                      std::int32_t floor) {
  CoopCharacter* c = character_of(player_id);
  if (c == nullptr) return;
  c->character = std::move(character);
  // The record can rise but not fall, and a floor outside 1 to 5 is pulled in first: 9 counts as
  // 5.
  c->highest_floor =
      std::max(c->highest_floor, std::clamp<std::int32_t>(floor, 1, COOP_HIGHEST_FLOOR));
}

void CoopParty::add_to_pack(std::uint8_t item, int count) {
  if (item >= COOP_PACK_ITEMS || count <= 0) return;
  // Without this return, the min below would cut a count above 99 down to 99.
  if (m_pack[item] >= COOP_MAX_COUNT) return;
  m_pack[item] = static_cast<std::uint8_t>(std::min<int>(m_pack[item] + count, COOP_MAX_COUNT));
}

std::int32_t CoopParty::highest_floor() const {
  std::int32_t highest = 1;
  for (const CoopCharacter& c : m_characters) highest = std::max(highest, c.highest_floor);
  return highest;
}

CoopPackMirror::CoopPackMirror(const CoopPackCounts& pack, std::uint32_t gold)
    : m_confirmed_pack(pack), m_confirmed_gold(gold), m_shown_pack(pack), m_shown_gold(gold) {}

std::vector<CoopPackMirror::Sent> CoopPackMirror::take_changes(const CoopPackCounts& game_pack,
                                                               std::uint32_t game_gold) {
  std::vector<Sent> changes;
  for (std::size_t item = 0; item < COOP_PACK_ITEMS; ++item) {
    if (game_pack[item] == m_shown_pack[item]) continue;
    changes.push_back(
        {m_next_sequence++, static_cast<std::uint8_t>(item), game_pack[item] - m_shown_pack[item]});
  }
  if (game_gold != m_shown_gold) {
    constexpr std::int64_t LIMIT = std::numeric_limits<std::int32_t>::max();
    const std::int64_t difference =
        std::clamp<std::int64_t>(std::int64_t{game_gold} - m_shown_gold, -LIMIT, LIMIT);
    changes.push_back({m_next_sequence++, COOP_NO_ITEM, static_cast<std::int32_t>(difference)});
  }
  m_pending.insert(m_pending.end(), changes.begin(), changes.end());
  m_shown_pack = game_pack;
  m_shown_gold = game_gold;
  return changes;
}

// The caller has to bring the game to pack() and gold() before the next take_changes, or the gap
// would be sent as this player's change.
void CoopPackMirror::receive(const CoopPackCounts& pack, std::uint32_t gold,
                             std::uint32_t last_taken) {
  m_confirmed_pack = pack;
  m_confirmed_gold = gold;
  // Must precede the replay, as the host's pack already contains these changes. If +1 (sequence 3)
  // and -2 (sequence 4) are pending and the host sends 6 with last_taken 3, the item shows 4.
  std::erase_if(m_pending, [&](const Sent& s) { return s.sequence <= last_taken; });
  show_pending();
}

void CoopPackMirror::show_pending() {
  m_shown_pack = m_confirmed_pack;
  m_shown_gold = m_confirmed_gold;
  for (const Sent& s : m_pending) {
    if (s.slot == COOP_NO_ITEM) {
      m_shown_gold = gold_plus(m_shown_gold, s.amount);
    } else if (s.slot < COOP_PACK_ITEMS) {
      m_shown_pack[s.slot] = static_cast<std::uint8_t>(std::clamp<std::int64_t>(
          std::int64_t{m_shown_pack[s.slot]} + s.amount, 0, COOP_MAX_COUNT));
    }
  }
}

void CoopSaveAsks::saved(std::uint64_t now_ms) {
  m_last_save_ms = now_ms;
  m_asked.reset();
}

// Leaves the request in place, so later calls can return it again until saved or forget.
std::optional<CoopSavePoint> CoopSaveAsks::due(std::uint64_t now_ms) const {
  if (!m_asked) return std::nullopt;
  // The first comparison keeps the unsigned subtraction from wrapping. After a save at 5000, 5999
  // gives nothing and 6000 gives the point.
  if (m_last_save_ms && (now_ms < *m_last_save_ms || now_ms - *m_last_save_ms < 1000))
    return std::nullopt;
  return m_asked;
}
}  // namespace qv::ext
