// src/audio/sound_engine.h: the software sound engine's output and its lifecycle.
#pragma once

namespace qv {
bool sound_start();
void sound_shutdown();
void sound_poll();
void sound_set_paused(bool paused);
}  // namespace qv
