// tests/support/language_folders.cpp: per-language game-file folders for game-module tests, taken as
// verified without a disc check.
#include "tests/support/language_folders.h"

#include <mutex>

#include "port/platform/files/data_files.h"
#include "port/platform/languages/languages.h"
#include "src/game/menus/menu_resources.h"
#include "src/game/resources/resource_file.h"
#include "tests/support/world_builder.h"

namespace qvtest {
// Points the program's language and data-file settings at a test's folders. use_menu_world writes
// a world tree and passes it to use_written_menu_world, which sets the data root and registers the
// folder before it prepares the menus and indexes the item models. The functions that change
// language folders take languages_lock themselves, so a caller must not hold it.
void use_language_folder(qv::Language language, const std::filesystem::path& folder) {
  std::lock_guard<std::mutex> hold(qv::languages_lock());
  qv::language_set_folder_locked(language, folder.string());
  qv::language_mark_verified_locked(language, folder.string());
}

// Empties the folder of both languages, so that a later test does not find one registered earlier.
void forget_language_folders() {
  std::lock_guard<std::mutex> hold(qv::languages_lock());
  qv::language_set_folder_locked(qv::Language::Japanese, "");
  qv::language_set_folder_locked(qv::Language::English, "");
}

void use_menu_world(const std::filesystem::path& folder, qv::Language language) {
  make_world_tree(folder, language == qv::Language::English ? TreeLanguage::English : TreeLanguage::Japanese);
  use_written_menu_world(folder, language);
}

void use_written_menu_world(const std::filesystem::path& folder, qv::Language language) {
  qv::data_files_set_root(folder.string().c_str());
  use_language_folder(language, folder);
  // The lock taken in use_language_folder is released by now.
  menu_prepare_language(language);
  resource_file_index_item_models();
}
}  // namespace qvtest
