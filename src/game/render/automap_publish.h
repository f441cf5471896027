// src/game/render/automap_publish.h: the game's floor picture for the automap, published after each pass.
#pragma once

void automap_publish();  // fills qv::automap_snapshot() and marks the newly seen cells
