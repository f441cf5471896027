// src/game/player.cpp: the player's record.
#include "src/game/player.h"

QvPlayerState player_state;

// For now: the player has no position on the floor yet, so nothing is within its reach.
int qv_game_player_distance_to_point(std::int32_t, std::int32_t, std::int32_t, std::int32_t, std::int32_t) {
  return -1;
}

// For now: no other player has a position on the floor.
int qv_game_player_other_distance_to_point(const QvOtherPlayer&, std::int32_t, std::int32_t, std::int32_t,
                                           std::int32_t, std::int32_t) {
  return -1;
}

// For now: outside online play the list is empty.
int player_others_on_floor(QvOtherPlayer*, int) { return 0; }
