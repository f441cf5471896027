// src/audio/sound_engine.cpp: the software sound engine's output and its lifecycle.
#include "src/audio/sound_engine.h"

namespace qv {
// For now: silent; nothing is opened.
bool sound_start() { return true; }
// For now: nothing to stop.
void sound_shutdown() {}
// For now: nothing to mix.
void sound_poll() {}
// For now: nothing plays, so nothing pauses.
void sound_set_paused(bool) {}
}  // namespace qv
