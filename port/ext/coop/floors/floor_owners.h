// port/ext/coop/floors/floor_owners.h: the host's table of who runs each floor, chosen by seniority, and
// the floor orders that follow each arrival and departure.
#pragma once
#include <array>
#include <cstdint>
#include <optional>
#include <vector>

#include "port/ext/coop/wire/messages.h"

namespace qv::ext {
constexpr int COOP_FLOORS = 5;
// Whether a floor is one of those a room shares (1 to 5), and such a floor as the wire carries it.
inline bool coop_floor_known(std::int32_t floor) { return floor >= 1 && floor <= COOP_FLOORS; }
inline std::uint8_t coop_floor_byte(std::int32_t floor) { return static_cast<std::uint8_t>(floor); }

class CoopFloorOwners {
 public:
  struct Player {
    std::uint64_t id = 0;
    std::int32_t floor = 0;  // 0: none yet
    std::uint32_t stay = 0;  // its count of arrivals, as last heard
    std::uint64_t age = 0;   // the age of the state it said it holds of its floor
    bool held = false;       // in a warp's fades: it takes no floor over yet
    bool operator==(const Player&) const = default;
  };
  struct Row {
    std::uint64_t owner = 0;        // the runner; 0 for nobody
    std::uint64_t heir = 0;         // the most senior other player on the floor; 0 for none
    std::uint64_t taking_from = 0;  // while a take-over runs: whom the floor is taken from
    std::uint64_t handed_by = 0;    // the player that handed the floor on live to the owner, until it says it took it
    std::uint64_t handed_age = 0;   // the age of that hand-on
    // The live hand-on its owner gave as it loaded the floor again, while the owner has not run the
    // floor since: the floor's newest state if the owner leaves before it does.
    std::uint64_t reloaded_to = 0, reloaded_age = 0;
    std::uint32_t term = 0;         // raised with every order naming the floor's runner
    std::uint32_t named = 0;        // the term the owner was named the runner in
    bool operator==(const Row&) const = default;
  };
  using Rows = std::array<Row, COOP_FLOORS>;
  using Orders = std::vector<CoopFloorOrder>;

  explicit CoopFloorOwners(std::uint64_t host);

  // A live hand-on a player gave as it left its floor: to whom, and the age of the state it gave.
  struct HandedOn {
    std::uint64_t to = 0;
    std::uint64_t age = 0;
  };
  // The player says it is on the floor; handed: the live hand-on of its last floor; stay: its count
  // of arrivals; age: of the state it holds of the floor; held: it arrived in a warp's fades, and
  // takes the floor over from a less senior runner only once it says so again, not held. Said again
  // for the floor the table has it on, it asks to be answered anew from the table.
  Orders arrived(std::uint64_t id, std::int32_t floor, HandedOn handed, std::uint32_t stay = 0,
                 std::uint64_t age = 0, bool held = false);
  Orders gone(std::uint64_t id);  // the player left the room
  // The player took the floor over as the runner named in that term.
  Orders taken(std::uint64_t id, std::int32_t floor, std::uint32_t term);

  std::optional<std::uint64_t> owner(std::int32_t floor) const;  // none: nobody, or no floor
  std::optional<std::uint64_t> heir(std::int32_t floor) const;
  bool records_kept_from(std::uint64_t id, std::int32_t floor) const;
  std::uint64_t most_senior_on(std::int32_t floor, std::uint64_t except) const;
  std::uint64_t most_senior_ready_on(std::int32_t floor) const;  // of those not held
  bool senior_to(std::uint64_t a, std::uint64_t b) const;
  bool on_floor(std::uint64_t id, std::int32_t floor) const;
  const std::vector<Player>& players() const { return m_players; }
  const Rows& rows() const { return m_rows; }
  bool operator==(const CoopFloorOwners&) const = default;

 private:
  void left(std::uint64_t id, std::int32_t floor, HandedOn handed, Orders& orders);
  void entered(std::uint64_t id, std::int32_t floor, Orders& orders);
  void again(std::uint64_t id, std::int32_t floor, bool anew, Orders& orders);
  void claim(std::int32_t floor, Orders& orders);
  void settle(const Rows& before, Orders& orders);
  void show_to_all(std::int32_t floor, Orders& orders);
  void run(std::int32_t floor, Orders& orders);  // the owner runs the floor from its record
  void show(std::int32_t floor, std::uint64_t to, Orders& orders);
  std::uint32_t name_owner(std::int32_t floor);  // a new term, in which the owner is named
  Row& row(std::int32_t floor) { return m_rows[static_cast<std::size_t>(floor - 1)]; }

  std::uint64_t m_host;
  std::vector<Player> m_players;  // in join order: earlier is more senior
  Rows m_rows{};
};
}  // namespace qv::ext
