// port/ext/coop/wire/party.h: the shared party of a co-op room (characters, the one pack and its gold),
// a player's mirror of that pack, and the host's record of asked-for party saves.
#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "port/ext/coop/wire/values.h"

namespace qv::ext {
// One character of the party.
struct CoopCharacter {
  std::uint64_t player_id = 0;  // never 0
  std::string name;             // the owner's profile name when it last joined
  std::vector<std::uint8_t>
      character;  // the save system's co-op bytes; empty until the first update
  CoopWorn worn = COOP_NOTHING_WORN;
  std::int32_t highest_floor = 1;  // 1 to 5
  bool operator==(const CoopCharacter&) const = default;
};

// The host's authoritative party. No more of an item is worn by the characters in the room than
// the pack holds.
class CoopParty {
 public:
  CoopParty() = default;
  CoopParty(std::vector<CoopCharacter> characters, const CoopPackCounts& pack, std::uint32_t gold);

  CoopCharacter& join(std::uint64_t player_id,
                      const std::string& name);  // made, with a share, if new
  const CoopCharacter* find(std::uint64_t player_id) const;
  bool here(std::uint64_t player_id) const;
  void leave(std::uint64_t player_id);  // the character stays
  // Applies a change that player asked for; the change actually made (new less old).
  std::int64_t apply(std::uint64_t player_id, const CoopPackChange& change);
  CoopWorn wear(std::uint64_t player_id,
                const CoopWorn& wanted);  // what may really be worn, stored
  int worn_by_others(std::uint64_t player_id, std::uint8_t item) const;
  int free_for(std::uint64_t player_id, std::uint8_t item) const;
  void store(std::uint64_t player_id, std::vector<std::uint8_t> character, std::int32_t floor);
  void add_to_pack(std::uint8_t item, int count);

  const CoopPackCounts& pack() const { return m_pack; }
  std::uint32_t gold() const { return m_gold; }
  const std::vector<CoopCharacter>& characters() const { return m_characters; }
  const std::vector<std::uint64_t>& in_room() const { return m_in_room; }
  std::int32_t highest_floor() const;
  bool operator==(const CoopParty&) const = default;

 private:
  CoopCharacter* character_of(std::uint64_t player_id);
  std::vector<CoopCharacter> m_characters;  // in order of first joining
  std::vector<std::uint64_t> m_in_room;     // in order of joining
  CoopPackCounts m_pack{};
  std::uint32_t m_gold = 0;
};

// A player's view of the shared pack: the host's last pack with this player's unconfirmed changes
// on top.
class CoopPackMirror {
 public:
  struct Sent {
    std::uint32_t sequence = 0;
    std::uint8_t slot = 0;  // an item 0 to 79, or 255 for gold
    std::int32_t amount = 0;
    bool operator==(const Sent&) const = default;
  };
  CoopPackMirror() = default;
  CoopPackMirror(const CoopPackCounts& pack, std::uint32_t gold);

  // The changes the game made since the last call, numbered, kept pending until the host confirms.
  std::vector<Sent> take_changes(const CoopPackCounts& game_pack, std::uint32_t game_gold);
  void receive(const CoopPackCounts& pack, std::uint32_t gold, std::uint32_t last_taken);
  void show_pending();
  const CoopPackCounts& pack() const { return m_shown_pack; }
  std::uint32_t gold() const { return m_shown_gold; }
  const std::vector<Sent>& pending() const { return m_pending; }

 private:
  CoopPackCounts m_confirmed_pack{};
  std::uint32_t m_confirmed_gold = 0;
  std::vector<Sent> m_pending;  // oldest first
  std::uint32_t m_next_sequence = 1;
  CoopPackCounts m_shown_pack{};
  std::uint32_t m_shown_gold = 0;
};

// The save point a guest asked for and when the party last saved (steady-clock milliseconds).
class CoopSaveAsks {
 public:
  void ask(const CoopSavePoint& point) { m_asked = point; }
  void saved(std::uint64_t now_ms);
  // The point asked for, unless a party save was made less than 1000 ms ago.
  std::optional<CoopSavePoint> due(std::uint64_t now_ms) const;
  void forget() { m_asked.reset(); }

 private:
  std::optional<CoopSavePoint> m_asked;
  std::optional<std::uint64_t> m_last_save_ms;
};
}  // namespace qv::ext
