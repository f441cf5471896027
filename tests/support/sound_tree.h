// tests/support/sound_tree.h: the synthetic world's sound: floor music files and the floor bank.
#pragma once
#include <filesystem>
#include <string>

namespace qvtest {
// Writes the tiny music "QV/B<f>/SND0.SEQ" and "SND1.SEQ" of floors 1 to 5 under `folder`.
void write_floor_music(const std::filesystem::path& folder);
// The sound-bank chunk a synthetic floor file carries: the tiny bank that the music plays on.
std::string floor_sound_bank_chunk();
}  // namespace qvtest
