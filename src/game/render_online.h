// src/game/render_online.h: remote players as this peer draws them.
#pragma once

void render_online_compass_dots();  // compass dots of the remote players
void render_watched_weapon();       // the watched player's weapon, in first person
