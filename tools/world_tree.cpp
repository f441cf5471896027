// tools/world_tree.cpp: writes a small synthetic game-file tree (common files, the cutscene files
// and two floors) into a folder, so the program can be run on it by hand:
// quenlor_world_tree FOLDER [ja|en] [FLOORS].
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "tests/support/temp_dir.h"
#include "tests/support/world_builder.h"

int main(int argc, char** argv) {
  if (argc < 2 || argc > 4) {
    std::fprintf(stderr, "Usage: quenlor_world_tree FOLDER [ja|en] [FLOORS]\n");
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
  const int floors = argc == 4 ? std::atoi(argv[3]) : 2;
  if (floors < 1 || floors > 22) {
    std::fprintf(stderr, "FLOORS must be 1 to 22.\n");
    return 1;
  }
  const std::filesystem::path folder = std::filesystem::absolute(argv[1]);
  qvtest::make_world_tree(folder, language, floors);
  const std::string layout = folder.string() + ".disc-data";
  qvtest::write_file(layout, qvtest::world_disc_data());
  std::printf("Wrote a synthetic game tree to %s.\nRun it with: QV_TEST_DISC_DATA=%s quenlor1 --data %s\n",
              folder.c_str(), layout.c_str(), folder.c_str());
  return 0;
}
