// port/ext/online/online_players.h: what the game asks of online play about the other players' pictures.
#pragma once
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "port/renderer/texture_store.h"

namespace qv {
// One other player of the room on the local floor, as drawn this frame.
struct OnlinePlayer {
  std::int32_t peer = 0;   // the peer's number in the room
  float x = 0, z = 0;      // map cells
  float angle = 0;         // facing, radians
  std::uint8_t weapon = 255;  // 0 to 15, anything else none
  std::int16_t swing = -1;    // attack phase 0 to 4095, -1 when not attacking
  std::int16_t pitch = 0;     // 12-bit angle units
  std::int32_t ground = 0;    // world height of the ground under the player (y grows downward)
  float gait = 0;             // walk cycle phase, a fraction of one cycle
  float stride = 0;           // 0 standing to 1 full stride
  bool watched = false;       // the local player looks through this player's eyes
  bool host = false;          // this player hosts the room
  std::uint8_t colour = 0, helmet = 0, symbol = 0;  // the profile's look
  std::string name;
};
// The room's other players on `floor` that are not down, in peer order.
std::vector<OnlinePlayer> online_players_on_floor(int floor);
// The other players drawn on `floor`; returns how many were written to `out`.
int online_players_drawn(int floor, std::span<OnlinePlayer> out);
// How many compass dots, name bars and crowns were drawn since the start (for the agent).
extern std::uint64_t online_compass_dot_drawn, online_name_bar_drawn, online_crown_drawn;

// The two video-memory moves that the title applies after uploading its areas.
std::span<const TextureMove> online_player_title_texture_moves();
// The co-op profile's turning helmet and badge on the title's profile page, in the player colour.
void render_title_helmet(std::uint8_t helmet, std::uint8_t colour);
void render_title_symbol(std::uint8_t symbol, std::uint8_t colour);
}  // namespace qv

namespace qv::ext {
// The test switch QV_TEST_REMOTE_PLAYER="x,z,colour[,ground[,weapon]]": one standing player named
// "Guest" at cell position x, z on every floor, holding the weapon (none when left out); false (and
// no player) when the text is malformed.
bool online_test_remote_player(const char* text, OnlinePlayer& out);
}  // namespace qv::ext
