// port/ext/mod_game.h: what the game tells the mods about the player, and the mods' play overrides.
#pragma once
#include <cstdint>

namespace qv {
// The switches a mod may turn: walls (off for noclip), fly, and HP loss (off for invincibility).
struct PlayOverrides {
  bool walls;
  bool fly;
  bool hp_loss;
};

PlayOverrides host_play_overrides();
// The loss of a blow as the mods see it; they may change it.
int mods_player_damaged(int loss);
void mods_level_up(int level);
void mods_player_died();
void mods_new_game();
}  // namespace qv
