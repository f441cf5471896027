// tests/support/coop_floor_explorer.h: explores every order of the actions of a room of games
// (tests/support/coop_floor_model.h) from a world, each distinct world once, and checks every world
// that settles.
#pragma once
#include <array>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "tests/support/coop_floor_model.h"

namespace qv::ext::floor_model {
class Explorer {
 public:
  Explorer();
  ~Explorer();
  // Empty when every settled world is sound; else what is wrong and the path to it.
  std::string explore(const World& world);
  std::size_t worlds() const { return m_seen.size(); }
  std::size_t settled() const { return m_settled; }      // distinct settled worlds
  std::size_t fell_back() const { return m_fell_back; }  // of them, those a floor fell back in

  // For checking the explorer itself: from then on it goes on past what is wrong, keeps each
  // settled world's digest and whether it is sound, and digests every world in full as well as from
  // the digests of the games its action left unchanged.
  void keep_settled() { m_keeps = true; }
  // By digest: whether sound.
  const std::vector<std::pair<std::uint64_t, bool>>& settled_worlds() const { return m_settled_worlds; }
  std::size_t misdigested() const { return m_misdigested; }  // worlds whose two digests differ

 private:
  // The digests of the worlds seen, in a table of their own: tens of millions of them.
  class Seen {
   public:
    bool insert(std::uint64_t digest);  // whether it is new
    std::size_t size() const { return m_size; }

   private:
    std::vector<std::uint64_t> m_slots;
    std::size_t m_size = 0;
  };
  using GameDigests = std::array<std::uint64_t, PLAYERS - 1>;
  std::string step(World& world, const GameDigests& of_games);
  std::string settle(const World& world);
  Seen m_seen;
  MemoPtr m_memo;
  World m_start;
  std::vector<Action> m_path;
  std::size_t m_settled = 0, m_fell_back = 0;
  bool m_keeps = false;
  std::vector<std::pair<std::uint64_t, bool>> m_settled_worlds;
  std::size_t m_misdigested = 0;
};
}  // namespace qv::ext::floor_model
