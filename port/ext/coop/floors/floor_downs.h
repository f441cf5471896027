// port/ext/coop/floors/floor_downs.h: the rules of going down and coming back in a co-op room: whose eyes
// a down player watches, whether the whole party is down, the free cell beside a friend, and the
// fight timer, with spans of time counted in world updates.
#pragma once
#include <cstdint>
#include <functional>
#include <vector>

namespace qv::ext {
// One other player as these rules see it.
struct CoopPartyMember {
  std::uint64_t id = 0;
  std::int32_t floor = 0;  // 0 when no pose is known
  float x = 0, z = 0;      // in map cells
  bool down = false;
};
struct CoopCell {
  std::int32_t x = 0, z = 0;
  bool operator==(const CoopCell&) const = default;
};

// Whether the player fought lately: a blow landed less than `limit` updates ago, or a creature
// fights it now.
struct CoopFight {
  std::uint32_t limit = 0;
  std::uint32_t since = 0;  // updates since the last blow, starting at the limit
  bool near = false;
  static CoopFight with_limit(std::uint32_t limit) { return {limit, limit, false}; }
  void hit() { since = 0; }
  void update(bool near_now) {
    near = near_now;
    if (since < limit) ++since;
  }
  bool fighting() const { return since < limit || near; }
};

// The updates a span of milliseconds lasts with `vblanks` vertical blanks per world update.
std::uint32_t coop_updates_for(std::uint32_t milliseconds, std::uint32_t vblanks);
std::uint64_t coop_eyes_choose(const std::vector<CoopPartyMember>& members, std::uint64_t current,
                               std::int32_t floor, float x, float z);
std::uint64_t coop_eyes_next(const std::vector<CoopPartyMember>& members, std::uint64_t current);
bool coop_party_down(bool self_down, const std::vector<CoopPartyMember>& members);
CoopCell coop_cell_beside(CoopCell cell, const std::function<bool(CoopCell)>& free);
// The open cell nearest `cell` that is not taken: its eight neighbours first, in coop_cell_beside's
// order, then further out through open cells, at most `reach` steps away; `cell` itself when there
// is none.
CoopCell coop_cell_near(CoopCell cell, const std::function<bool(CoopCell)>& open,
                        const std::function<bool(CoopCell)>& taken, int reach);
}  // namespace qv::ext
