// src/game/render_entities.h: the scene's entities and their lights, each drawn under its own tag.
#pragma once

void render_entities();  // trampoline
void qv_game_render_entities();
