// port/platform/languages/languages.h: the per-language game-file folders, telling a folder's language,
// verifying a language before first use and switching between them.
#pragma once
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include "port/platform/files/data_files.h"
#include "port/platform/files/language.h"

namespace qv {
extern Language language_preference;  // the language the settings ask for; English at load

// Checks a folder's files against the language's known release.
using LanguageVerifier = bool (*)(const std::string& folder, Language language);

// Guards the language state and the language task's state.
std::mutex& languages_lock();

// Sets the library (the data folder holding "ja" and "en") and takes its sub-folders for the
// languages not set yet, when they hold a "GAME.EXE".
void languages_configure(const std::string& library);
// English when "GAME.EXE" holds the word 0x34020000 at byte 93180; Japanese otherwise.
Language language_of_folder(const std::string& folder);
// Makes the folder its language's folder, replacing any earlier one.
Language languages_add_folder(const std::string& folder);
// Starts the asked language, else the other; its folder, empty when neither is set up.
std::string languages_start(Language language);
bool language_available(Language language);
std::string language_folder(Language language);
// The folder this program writes the language's tree to; empty when there is none. The caller
// holds languages_lock().
std::string language_library_folder_locked(Language language);
// Asks for a switch at the next language_apply_pending; false (and a status line) when the
// language is not set up.
bool language_request(Language language);
Language language_requested();
// Applies a requested switch between world updates; true only when the language changed.
bool language_apply_pending();
// A file of the given language; a mod's replacement serves both languages.
FileResult language_file_open(DataFile* record, Language language, const char* relative);
FileResult language_file_load(Language language, const char* relative,
                              std::vector<std::uint8_t>& out, std::uint64_t limit);
// Starts one language from one folder in one step; false when the data root refuses the folder.
bool language_resources_start(const std::string& folder, Language language,
                              const char* japanese_folder);
// Removes the temporary library folder and forgets what this run verified.
void language_resources_stop();
// Null puts back the disc's release check; tests inject their own.
void languages_set_verifier(LanguageVerifier verifier);
// Makes `folder` the language's folder, not verified yet. The caller holds languages_lock().
void language_set_folder_locked(Language language, const std::string& folder);
// Marks a language verified when its folder is still `folder` (a tree made from verified files).
void language_mark_verified_locked(Language language, const std::string& folder);
// The host shows a language switch's status line.
void host_language_status(const char* message);
}  // namespace qv
