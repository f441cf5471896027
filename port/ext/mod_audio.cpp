// port/ext/mod_audio.cpp: the sounds mods play, mixed into the game's sound.
#include "port/ext/mod_audio.h"

namespace qv::ext {
// For now: no mod plays sounds, so there is nothing to stop.
void mod_audio_forget(std::string_view) {}
}  // namespace qv::ext
