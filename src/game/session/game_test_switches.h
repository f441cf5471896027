// src/game/session/game_test_switches.h: the play session's test switch QV_TEST_GIVE, which fills the
// player's pack for scripted runs.
#pragma once

// Raises the player's stock by one for each listed item id (below 80, or 160 to 254), as the
// comma-separated text gives them; null does nothing.
void game_test_give(const char* list);
// Reads QV_TEST_GIVE from the environment and gives its items.
void game_apply_test_give();
