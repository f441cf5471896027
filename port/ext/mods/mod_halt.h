// port/ext/mods/mod_halt.h: the game's fatal stops that mods may have led it to: the mods that did
// are stopped, and play goes on from the last save instead of the program ending.
#pragma once
#include "src/game/session/game.h"

namespace qv::ext {
// Plays one session (game_play). When the game stops fatally where mods may have led it (a running
// mod's replacement ran since the last such stop, or mod code called into the game), the mods whose
// replacements ran are stopped with the game's text as their reason, the session is let go, and a
// new one starts from the save the player last wrote or loaded, or as a new game when there is
// none.
GameResult play_with_halts();
// Called by host_fail on the game's fatal stop: throws a quenlor::GameHalt when the stop may come
// from mods and play_with_halts can go on from it; returns otherwise.
void halt_if_mods_may_be_at_fault(const char* message);
// At the first update of a session started after a halt: loads the save it goes on from.
void halt_between_updates();
}  // namespace qv::ext
