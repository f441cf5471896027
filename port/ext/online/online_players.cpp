// port/ext/online/online_players.cpp: what the game asks of online play about the other players' pictures.
#include "port/ext/online/online_players.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>


namespace qv {
namespace {
// Supplies the remote players to draw on one floor, copied into the caller's span up to its size.
// A player described in an environment variable replaces that list, whatever floor is asked for.
// The variable is read and parsed on first use and the result kept, so later changes to it have no
// effect.
constexpr TextureMove TITLE_MOVES[] = {
    {480, 385, 32, 126, 160, 129},
    {0, 493, 256, 1, 0, 493},
};

struct TestPlayer {
  bool present = false;
  OnlinePlayer player;
};

const TestPlayer& test_player() {
  static const TestPlayer player = [] {
    TestPlayer t;
    const char* text = std::getenv("QV_TEST_REMOTE_PLAYER");
    if (text == nullptr || *text == 0) return t;
    t.present = ext::online_test_remote_player(text, t.player);
    if (!t.present) std::printf("[online] test remote player left out: not x,z,colour[,ground[,weapon]]: %s\n", text);
    return t;
  }();
  return player;
}
}  // namespace

std::uint64_t online_compass_dot_drawn = 0, online_name_bar_drawn = 0, online_crown_drawn = 0;

// The test switch's player stands in for the room's players when it is set.
int online_players_drawn(int floor, std::span<OnlinePlayer> out) {
  const TestPlayer& t = test_player();
  if (t.present) {
    if (out.empty()) return 0;
    out[0] = t.player;
    return 1;
  }
  const std::vector<OnlinePlayer> players = online_players_on_floor(floor);
  const std::size_t count = std::min(players.size(), out.size());
  std::copy_n(players.begin(), count, out.begin());
  return static_cast<int>(count);
}

std::span<const TextureMove> online_player_title_texture_moves() { return TITLE_MOVES; }
}  // namespace qv

namespace qv::ext {
bool online_test_remote_player(const char* text, OnlinePlayer& out) {
  float x = 0, z = 0;
  unsigned colour = 0, weapon = 255;
  int ground = 0, used = 0;
  const int fields =
      std::sscanf(text, "%f,%f,%u%n,%d%n,%u%n", &x, &z, &colour, &used, &ground, &used, &weapon, &used);
  // Each %n records where the last whole field ended and is not counted in `fields`, so leftover
  // text is refused: 3,4,2,x stops with `used` at 5, on a comma. The finite tests catch NaN, which
  // would pass every range comparison. On failure `out` is untouched.
  if (fields < 3 || text[used] != 0 || !std::isfinite(x) || !std::isfinite(z) || x < 0 || z < 0 ||
      x >= 100 || z >= 100 || colour > 7 || weapon > 255) {
    return false;
  }
  out = OnlinePlayer{};
  out.peer = 1;
  out.x = x;
  out.z = z;
  out.ground = ground;
  out.colour = static_cast<std::uint8_t>(colour);
  out.weapon = static_cast<std::uint8_t>(weapon);
  out.name = "Guest";
  return true;
}
}  // namespace qv::ext
