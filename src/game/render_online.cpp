// src/game/render_online.cpp: remote players as this peer draws them.
#include "src/game/render_online.h"

// For now: without online play there are no remote players to draw.
void render_online_compass_dots() {}
void render_watched_weapon() {}
void render_online_player(const qv::OnlinePlayerOnFloor&) {}
void render_online_player_name(const qv::OnlinePlayerOnFloor&) {}
