// src/game/save_system.h: saving and loading games on the memory-card images.
#pragma once

void save_system_import_earlier();  // trampoline
void qv_game_save_system_import_earlier();
