// port/platform/agent/agent_coop.cpp: the agent shell's views of the other players and the co-op session,
// and its command that sends the room broken or repeated messages.
#include "port/platform/agent/agent_coop.h"

#include <array>
#include <cstdint>
#include <cstdio>

#include "libquenlor/src/agent/agent_server.h"
#include "port/ext/coop/coop_view.h"
#include "port/ext/online/online_players.h"
#include "src/game/player/player.h"

namespace qv {
namespace {
// Sizes the buffer in do_players, and so caps how many players one reply can list.
constexpr std::size_t PLAYERS_MOST = 64;

// Prints with a set number of decimals: 1.5 with 3 gives "1.500". snprintf cuts the text at 63
// characters rather than overrun the buffer.
std::string fixed(double value, int decimals) {
  char text[64];
  std::snprintf(text, sizeof text, "%.*f", decimals, value);
  return text;
}
}  // namespace

// Lists the players on the local player's current floor, as an array that is "[]" when there are
// none.
std::string do_players(std::span<const std::string>) {
  std::array<OnlinePlayer, PLAYERS_MOST> players;
  const int count = online_players_drawn(player_state.progress_state.current_floor, players);
  std::string list = "[";
  // Bounded by the array as well as by count, so a count above 64 cannot read past the end.
  for (int i = 0; i < count && i < static_cast<int>(players.size()); ++i) {
    const OnlinePlayer& player = players[static_cast<std::size_t>(i)];
    if (i != 0) list += ',';
    // The cast makes the peer print as a plain unsigned number.
    list += "{\"id\":" + std::to_string(static_cast<std::uint32_t>(player.peer));
    list += ",\"pos\":[" + fixed(player.x, 3) + ',' + fixed(player.z, 3) + ']';
    list += ",\"footHeight\":" + std::to_string(player.ground);
    list += ",\"attackPhase\":" + std::to_string(player.swing);
    list += ",\"stride\":" + fixed(player.stride, 2) + '}';
  }
  return quenlor::json_ok("players", ",\"players\":" + list + ']');
}

std::string do_coop(std::span<const std::string>) {
  return quenlor::json_ok("coop", "," + ext::coop_json());
}

// The size is tested first, so args[0] is read only when it exists. A word that coop_forge turns
// down gets the same usage reply as a wrong number of words.
std::string do_forge(std::span<const std::string> args) {
  if (args.size() != 1 || !ext::coop_forge(args[0])) {
    return quenlor::json_error("forge message|writes|frame|pose|character|saves|snapshots");
  }
  return quenlor::json_ok("forge", "");
}
}  // namespace qv
