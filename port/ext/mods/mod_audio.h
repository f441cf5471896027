// port/ext/mods/mod_audio.h: the qv.audio table: the game's effects and music, and the mods' own WAV
// sounds mixed into the game's sound.
#pragma once
#include <string_view>
#include <vector>

#include "libquenlor/src/mods/mods.h"

namespace qv::ext {
class ModAudioMixer;

std::vector<quenlor::ModFunction> mod_audio_functions();
ModAudioMixer& mod_audio_mixer();            // the one mixer of the program
void mod_audio_forget(std::string_view id);  // stops a mod's voices and drops its sounds
bool mod_audio_any_playing();
void mod_audio_stop_all();
void mod_audio_stop_mod(std::string_view id);
// Adds the mods' voices to one output frame of the game's sound.
void mod_audio_mix_frame(float& left, float& right);
}  // namespace qv::ext
