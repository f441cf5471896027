// tests/support/language_folders.h: per-language game-file folders for game-module tests, taken as
// verified without a disc check.
#pragma once
#include <filesystem>

#include "port/platform/files/language.h"

namespace qvtest {
// Makes `folder` the language's verified folder.
void use_language_folder(qv::Language language, const std::filesystem::path& folder);
// Forgets both languages' folders.
void forget_language_folders();
}  // namespace qvtest

namespace qvtest {
// Writes the synthetic world into `folder` in the language, makes it the data root and the
// language's folder, prepares the language's menu resources and indexes the item models; menus can
// then draw and preview items (the game's memory arena must be set up for the models).
void use_menu_world(const std::filesystem::path& folder, qv::Language language);
// The same for a synthetic world already written into `folder` (by make_world_tree in the
// language), for fixtures that write their worlds once for all their tests.
void use_written_menu_world(const std::filesystem::path& folder, qv::Language language);
}  // namespace qvtest
