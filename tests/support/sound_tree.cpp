// tests/support/sound_tree.cpp: the synthetic world's sound: floor music files and the floor bank.
#include "tests/support/sound_tree.h"

#include "tests/support/seq_builder.h"
#include "tests/support/temp_dir.h"
#include "tests/support/vab_builder.h"

namespace qvtest {
void write_floor_music(const std::filesystem::path& folder) {
  for (int floor = 1; floor <= 5; ++floor) {
    const std::filesystem::path dir = folder / "QV" / ("B" + std::to_string(floor));
    std::filesystem::create_directories(dir);
    write_file(dir / "SND0.SEQ", tiny_seq());
    write_file(dir / "SND1.SEQ", tiny_seq());
  }
}

std::string floor_sound_bank_chunk() { return vab_chunk(tiny_vab()); }
}  // namespace qvtest
