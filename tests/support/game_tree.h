// tests/support/game_tree.h: synthetic game-file trees for the tests.
#pragma once
#include <filesystem>

namespace qvtest {
enum class TreeLanguage { Japanese, English };

// Writes the least tree the program starts from: "GAME.EXE" marked with the tree's language, the
// floor music and the weapons' models.
// Later fixtures add the game's data files to it.
void make_game_tree(const std::filesystem::path& folder, TreeLanguage language);
}  // namespace qvtest
