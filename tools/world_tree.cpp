// tools/world_tree.cpp: writes a small synthetic game-file tree (common files, the cutscene files,
// two floors and their talking character's dialogue pages) into a folder, so the program can be run
// on it by hand:
// quenlor_world_tree FOLDER [ja|en] [FLOORS] [MOD_FLOOR_FOLDER]. With a mod floor folder the tree has
// floors 0 to 5 with their music, and the folder gets the four files of a floor a mod may add.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "tests/support/mod_floor_builder.h"
#include "tests/support/sound_tree.h"
#include "tests/support/temp_dir.h"
#include "tests/support/world_builder.h"

int main(int argc, char** argv) {
  if (argc < 2 || argc > 5) {
    std::fprintf(stderr, "Usage: quenlor_world_tree FOLDER [ja|en] [FLOORS] [MOD_FLOOR_FOLDER]\n");
    return 1;
  }
  qvtest::TreeLanguage language = qvtest::TreeLanguage::English;
  if (argc >= 3) {
    const std::string code = argv[2];
    if (code == "ja") {
      language = qvtest::TreeLanguage::Japanese;
    } else if (code != "en") {
      std::fprintf(stderr, "Language must be ja or en.\n");
      return 1;
    }
  }
  const int floors = argc >= 4 ? std::atoi(argv[3]) : 2;
  if (floors < 1 || floors > 22) {
    std::fprintf(stderr, "FLOORS must be 1 to 22.\n");
    return 1;
  }
  const std::filesystem::path folder = std::filesystem::absolute(argv[1]);
  qvtest::make_world_tree(folder, language, argc == 5 ? std::max(floors, 6) : floors);
  if (argc == 5) {
    qvtest::write_floor_music(folder);
    qvtest::write_floor_files(std::filesystem::absolute(argv[4]), qvtest::world_mod_floor());
    std::printf("Wrote a floor a mod may add to %s: qv.content.floor with entry_x 15, entry_z 3.\n", argv[4]);
  }
  const std::string layout = folder.string() + ".disc-data";
  qvtest::write_file(layout, qvtest::world_disc_data());
  std::printf("Wrote a synthetic game tree to %s.\nRun it with: QV_TEST_DISC_DATA=%s quenlor1 --data %s\n",
              folder.c_str(), layout.c_str(), folder.c_str());
  return 0;
}
