// tests/support/game_tree.cpp: synthetic game-file trees for the tests.
#include "tests/support/game_tree.h"

#include <string>

#include "tests/support/sound_tree.h"
#include "tests/support/temp_dir.h"
#include "tests/support/weapon_models.h"

namespace qvtest {
void make_game_tree(const std::filesystem::path& folder, TreeLanguage language) {
  // An English executable holds the word 0x34020000 at byte 93180.
  std::string exe(93184 + 64, '\0');
  if (language == TreeLanguage::English) {
    exe[93180] = 0x00;
    exe[93181] = 0x00;
    exe[93182] = 0x02;
    exe[93183] = 0x34;
  }
  write_file(folder / "GAME.EXE", exe);
  write_floor_music(folder);
  write_weapon_models(folder);
}
}  // namespace qvtest
