// src/game/save_system.cpp: saving and loading games on the memory-card images.
#include "src/game/save_system.h"

// For now: there are no earlier saves to import.
void qv_game_save_system_import_earlier() {}
