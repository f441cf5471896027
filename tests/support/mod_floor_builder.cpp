// tests/support/mod_floor_builder.cpp: a floor a mod may add, made of the synthetic world's floor
// files, and the disc's floors it is measured against.
#include "tests/support/mod_floor_builder.h"

#include "tests/support/seq_builder.h"
#include "tests/support/sound_tree.h"
#include "tests/support/temp_dir.h"
#include "tests/support/world_builder.h"

namespace qvtest {
FloorFileSet world_disc_floor() {
  return {world_floor_tim(0x0101), world_mixa_dat(), make_chunked_file(world_mixb_chunks()), tiny_seq()};
}

std::vector<Chunk> world_mod_floor_mixa_chunks() {
  std::vector<Chunk> chunks = world_mixa_chunks();
  chunks[5].payload = std::string(4, '\xFF');  // no people or events
  return chunks;
}

std::string mod_floor_mixa(const std::vector<Chunk>& chunks) {
  return floor_sound_bank_chunk() + make_chunked_file(chunks);
}

FloorFileSet world_mod_floor() {
  FloorFileSet files = world_disc_floor();
  files.tim = world_floor_tim(0x0106);
  files.mixa = mod_floor_mixa(world_mod_floor_mixa_chunks());
  return files;
}

void write_floor_files(const std::filesystem::path& folder, const FloorFileSet& files) {
  write_file(folder / "MIX.TIM", files.tim);
  write_file(folder / "MIXA.DAT", files.mixa);
  write_file(folder / "MIXB.DAT", files.mixb);
  write_file(folder / "SND0.SEQ", files.snd0);
}

void make_mod_floor_world(const std::filesystem::path& tree) {
  make_world_tree(tree, TreeLanguage::English, 6);
  write_floor_music(tree);
}
}  // namespace qvtest
