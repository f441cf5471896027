// src/game/render_entities.cpp: the scene's entities and their lights, each drawn under its own tag.
#include "src/game/render_entities.h"

// For now: no entity is drawn yet.
void qv_game_render_entities() {}
