// tests/support/mod_floor_builder.h: a floor a mod may add, made of the synthetic world's floor files,
// and the disc's floors it is measured against.
#pragma once
#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <vector>

#include "tests/support/chunk_builder.h"

namespace qvtest {
// MIX.TIM, MIXA.DAT, MIXB.DAT and SND0.SEQ of one floor.
struct FloorFileSet {
  std::string tim, mixa, mixb, snd0;
};

// A disc floor of the synthetic world (its talking character included).
FloorFileSet world_disc_floor();
// The synthetic floor without its talking character, so a mod may add it; `mixa` and `mixb` are the
// chunks of MIXA.DAT after its two sound-bank chunks and of MIXB.DAT, for tests to break one.
FloorFileSet world_mod_floor();
std::vector<Chunk> world_mod_floor_mixa_chunks();
std::string mod_floor_mixa(const std::vector<Chunk>& chunks);
// Writes the four files into `folder`.
void write_floor_files(const std::filesystem::path& folder, const FloorFileSet& files);
// A synthetic world tree whose disc has floors 1 to 5 with their music, so mod floors can be measured.
void make_mod_floor_world(const std::filesystem::path& tree);

inline std::span<const std::uint8_t> bytes_of(const std::string& text) {
  return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}
}  // namespace qvtest
