// src/game/menu_root.cpp: the in-game menu opened from play, and what it asks of the game when it
// closes.
#include "src/game/menu_root.h"

// For now: the menu closes at once without asking anything of the game.
QvMenuRootResult menu_open_root() { return QvMenuAction::Close; }
