// src/game/player.cpp: the player's record.
#include "src/game/player.h"

QvPlayerState player_state;
