// src/game/weapon.h: the equipped weapon and its swing.
#pragma once
#include <cstdint>

void player_equip_weapon(std::uint8_t id);  // trampoline
void qv_game_player_equip_weapon(std::uint8_t id);
