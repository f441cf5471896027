// port/ext/online.h: the online room the player asked to join at start.
#pragma once
#include <cstdint>
#include <string_view>

namespace qv::ext {
void online_join_at_start(std::string_view room);
}  // namespace qv::ext

namespace qv {
enum OnlineSound : int {
  ONLINE_SOUND_SWING = 0,
  ONLINE_SOUND_DEATH = 1,
  ONLINE_SOUND_UNLOCK = 2,
  ONLINE_SOUND_GRAVESTONE = 3,
  ONLINE_SOUND_HARP = 4,
  ONLINE_SOUND_SHIMMER = 5,
};
// Tells the other peers that the local player made a sound.
void online_sound_made(OnlineSound sound);
// Whether the world keeps updating while a menu, message or scripted wait holds the game.
bool online_world_runs_while_held();

// Another player of the online room on a floor, as the room reports it.
struct OnlinePlayerOnFloor {
  std::uint32_t id;     // the peer's number
  float x, z;           // in cells
  std::int32_t foot_height;
};
// The other players on the floor; returns how many were written, at most `capacity`.
int online_players_on_floor(int floor, OnlinePlayerOnFloor* out, int capacity);
}  // namespace qv
