// src/game/render/render_online.h: remote players as this peer draws them.
#pragma once

#include <span>

#include "port/ext/online/online_player_layout.h"
#include "port/ext/online/online_players.h"

void render_online_compass_dots();  // compass dots of the remote players
void render_watched_weapon();       // the watched player's weapon, in first person
void render_online_player(const qv::OnlinePlayer& player);       // the player's model
void render_online_player_name(const qv::OnlinePlayer& player);  // its name bar
// The name bar and crown in the given mode (the setting is what render_online_player_name reads).
void render_online_name_bar(const qv::OnlinePlayer& player, qv::OnlineNameBarMode mode);
// The weapon of the first watched player among these, as the game draws its own.
void render_watched_weapon_of(std::span<const qv::OnlinePlayer> players);
// The compass dots of these players.
void render_online_compass_dots_of(std::span<const qv::OnlinePlayer> players);
