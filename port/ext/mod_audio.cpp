// port/ext/mod_audio.cpp: the sounds mods play, mixed into the game's sound.
#include "port/ext/mod_audio.h"

namespace qv::ext {
// For now: no mod plays sounds, so there is nothing to stop.
void mod_audio_forget(std::string_view) {}
// For now: mods play no sounds, so none is playing and there is nothing to stop.
bool mod_audio_any_playing() { return false; }
void mod_audio_stop_all() {}
void mod_audio_stop_mod(std::string_view) {}
// For now: mods play no sounds, so nothing is added to the game's.
void mod_audio_mix_frame(float&, float&) {}
}  // namespace qv::ext
