// port/platform/languages/languages.cpp: the per-language game-file folders, telling a folder's language,
// verifying a language before first use and switching between them.
#include "port/platform/languages/languages.h"

#include <cstdio>
#include <filesystem>
#include <system_error>

#include "port/platform/disc/disc_tree.h"
#include "port/platform/languages/language_tasks.h"
#include "port/platform/files/private_folder.h"

namespace qv {
// Keeps one game-file folder per language and decides which language the game reads. Folders enter
// through languages_configure, languages_add_folder or language_resources_start; language_request
// records a wanted switch and language_apply_pending carries it out later. Before a language's
// files are used, prepare runs the verifier on its folder, or tries to make English when that has
// no folder. Folders, verified flags, the requested language and the temporary root share one
// mutex that is not recursive: functions ending in _locked expect the caller to hold it, and those
// that take it themselves must be called without it.
Language language_preference = Language::English;

namespace {
constexpr std::uint64_t ENGLISH_MARK_OFFSET = 93180;
constexpr std::uint32_t ENGLISH_MARK = 0x34020000;

std::mutex s_lock;
std::string s_library;
// Slot 0 is Japanese and slot 1 is English, as index_of gives them; an empty string means the
// language is not set up. s_verified uses the same slots and must go back to false when a slot
// gets another folder.
std::string s_folders[2];
bool s_verified[2];
std::string s_temporary_root;
Language s_requested = Language::English;

bool verify_with_disc(const std::string& folder, Language language) {
  return disc_verify_directory(folder, language, nullptr);
}
LanguageVerifier s_verifier = verify_with_disc;

int index_of(Language language) { return language == Language::English ? 1 : 0; }
Language other(Language language) {
  return language == Language::English ? Language::Japanese : Language::English;
}

std::uint64_t working_folder_hash() {
  std::error_code error;
  const std::string path = std::filesystem::current_path(error).string();
  std::uint64_t hash = 14695981039346656037ull;  // FNV-1a
  for (unsigned char byte : path) {
    hash ^= byte;
    hash *= 1099511628211ull;
  }
  return hash;
}

bool regular_file(const std::filesystem::path& path) {
  std::error_code error;
  return std::filesystem::is_regular_file(path, error);
}

// Verifies a language's folder once per run; English without a folder cannot be made here.
bool prepare(Language language) {
  std::string folder;
  {
    // The lock covers only the copy of the folder and its flag, so other threads can use the state
    // while the verifier or languages_make_english runs below.
    std::lock_guard<std::mutex> hold(s_lock);
    folder = s_folders[index_of(language)];
    if (!folder.empty() && s_verified[index_of(language)]) return true;
  }
  if (folder.empty()) {
    if (language == Language::Japanese) return false;
    std::string message;
    return languages_make_english(nullptr, message);
  }
  if (!s_verifier(folder, language)) return false;
  std::lock_guard<std::mutex> hold(s_lock);
  // The slot may have changed while the lock was free, so the checked path goes along: if folder A
  // was verified and the slot now holds B, B stays unverified.
  language_mark_verified_locked(language, folder);
  return true;
}
}  // namespace

std::mutex& languages_lock() { return s_lock; }

void languages_set_verifier(LanguageVerifier verifier) {
  s_verifier = verifier != nullptr ? verifier : verify_with_disc;
}

void language_mark_verified_locked(Language language, const std::string& folder) {
  if (s_folders[index_of(language)] == folder) s_verified[index_of(language)] = true;
}

void language_set_folder_locked(Language language, const std::string& folder) {
  s_folders[index_of(language)] = folder;
  s_verified[index_of(language)] = false;
}

std::string language_library_folder_locked(Language language) {
  if (!s_library.empty()) {
    return (std::filesystem::path(s_library) / language_code(language)).string();
  }
  if (language == Language::Japanese) return {};
  // Without a library, English gets a temporary root, made on the first call and reused until
  // language_resources_stop takes it away. Even a lookup can therefore create a folder.
  if (s_temporary_root.empty()) {
    // A fresh private folder each run: never one another user could have made beforehand.
    s_temporary_root =
        private_folder_make("quenlor1-language" + std::to_string(working_folder_hash()));
    if (s_temporary_root.empty()) return {};
  }
  return (std::filesystem::path(s_temporary_root) / "en").string();
}

void languages_configure(const std::string& library) {
  std::lock_guard<std::mutex> hold(s_lock);
  s_library = library;
  for (Language language : {Language::Japanese, Language::English}) {
    const std::string folder = language_library_folder_locked(language);
    // A folder set earlier wins over the library's own sub-folder. Finding "GAME.EXE" only fills
    // the slot; the verifier still has to pass the files before first use.
    if (folder.empty() || !s_folders[index_of(language)].empty()) continue;
    if (regular_file(std::filesystem::path(folder) / "GAME.EXE")) {
      s_folders[index_of(language)] = folder;
    }
  }
}

Language language_of_folder(const std::string& folder) {
  std::FILE* file = std::fopen((std::filesystem::path(folder) / "GAME.EXE").c_str(), "rb");
  if (file == nullptr) return Language::Japanese;
  unsigned char mark[4];
  // A file shorter than 93184 bytes (offset 93180 plus the four read) cannot hold the mark, so it
  // counts as Japanese, as does a folder without the file.
  const bool marked = std::fseek(file, static_cast<long>(ENGLISH_MARK_OFFSET), SEEK_SET) == 0 &&
                      std::fread(mark, 1, 4, file) == 4;
  std::fclose(file);
  if (!marked) return Language::Japanese;
  // Joined low byte first, whatever the machine's byte order: the mark is the bytes 00 00 02 34.
  // The last byte is widened to unsigned before its shift, because a value of 0x80 or more would
  // not fit a signed int.
  const std::uint32_t word =
      mark[0] | (mark[1] << 8) | (mark[2] << 16) | (static_cast<std::uint32_t>(mark[3]) << 24);
  return word == ENGLISH_MARK ? Language::English : Language::Japanese;
}

Language languages_add_folder(const std::string& folder) {
  const Language language = language_of_folder(folder);
  std::lock_guard<std::mutex> hold(s_lock);
  s_folders[index_of(language)] = folder;
  s_verified[index_of(language)] = false;
  return language;
}

std::string languages_start(Language language) {
  std::lock_guard<std::mutex> hold(s_lock);
  // The fallback is not checked itself: with neither language set up, asking for Japanese starts
  // English and returns an empty folder, which the caller must test. s_requested follows the
  // started language, so no switch is left pending.
  const Language started = s_folders[index_of(language)].empty() ? other(language) : language;
  s_requested = started;
  game_set_language(started);
  return s_folders[index_of(started)];
}

bool language_available(Language language) {
  std::lock_guard<std::mutex> hold(s_lock);
  return !s_folders[index_of(language)].empty();
}

std::string language_folder(Language language) {
  std::lock_guard<std::mutex> hold(s_lock);
  return s_folders[index_of(language)];
}

bool language_request(Language language) {
  // language_available takes and releases the lock itself, so it has to be called before the guard
  // below; inside it, the thread would lock the same mutex twice.
  if (language_available(language)) {
    std::lock_guard<std::mutex> hold(s_lock);
    s_requested = language;
    return true;
  }
  host_language_status(
      language == Language::Japanese
          ? "Japanese game files are not set up. Add the Japanese disc in F1 > Settings > Language."
          : "English game files are not set up. Add them in F1 > Settings > Language.");
  return false;
}

Language language_requested() {
  std::lock_guard<std::mutex> hold(s_lock);
  return s_requested;
}

bool language_apply_pending() {
  const Language running = game_language();
  const Language requested = language_requested();
  if (running == requested) return false;
  const bool prepared = prepare(requested);
  // Read after prepare, because making English can give the language a folder it did not have
  // before.
  const std::string folder = language_folder(requested);
  if (prepared && data_files_set_root(folder.c_str())) {
    game_set_language(requested);
    std::printf("Language: %s (%s)\n", language_name(requested), folder.c_str());
    return true;
  }
  if (!prepared) {
    host_language_status("Cannot prepare the selected language. Current language retained.");
  }
  std::fprintf(stderr, "Cannot switch to the %s game files%s%s\n", language_name(requested),
               folder.empty() ? "" : " in ", folder.c_str());
  // A failed switch points the data root back at the running language's folder and withdraws the
  // request, so the next call does not try the same switch again.
  data_files_set_root(language_folder(running).c_str());
  std::lock_guard<std::mutex> hold(s_lock);
  s_requested = running;
  return false;
}

FileResult language_file_open(DataFile* record, Language language, const char* relative) {
  data_file_close(record);
  // The replacement is tried before prepare, so it opens even when the language itself is not set
  // up or fails its check.
  if (data_file_open_replaced(record, relative)) return FileResult::Ok;
  if (!prepare(language)) return FileResult::IoFailed;
  const std::string folder = language_folder(language);
  return data_file_open_at(record, folder.c_str(), relative);
}

FileResult language_file_load(Language language, const char* relative,
                              std::vector<std::uint8_t>& out, std::uint64_t limit) {
  out.clear();
  DataFile record;
  FileResult result = language_file_open(&record, language, relative);
  if (result == FileResult::Ok) result = data_file_read(&record, out, limit);
  // Closed on the failure paths too, including when the open itself failed, so closing a record
  // that holds no file must stay harmless.
  data_file_close(&record);
  return result;
}

bool language_resources_start(const std::string& folder, Language language,
                              const char* japanese_folder) {
  // The earlier state goes first, so a refused data root leaves the flags cleared and the
  // temporary folder removed, not the previous set-up.
  language_resources_stop();
  if (!data_files_set_root(folder.c_str())) return false;
  {
    std::lock_guard<std::mutex> hold(s_lock);
    s_folders[index_of(language)] = folder;
    if (japanese_folder != nullptr) s_folders[index_of(Language::Japanese)] = japanese_folder;
    // Only the started language is taken as verified; a Japanese folder given beside English still
    // goes through the verifier on its first use.
    s_verified[index_of(language)] = true;
    s_requested = language;
  }
  game_set_language(language);
  return true;
}

void language_resources_stop() {
  std::string temporary;
  {
    std::lock_guard<std::mutex> hold(s_lock);
    // The path is taken out under the lock and the tree is deleted after it is released, so a slow
    // delete does not block other threads. The emptied root makes the next lookup create a new
    // one.
    temporary.swap(s_temporary_root);
    // Without a library the English folder may lie in the temporary root about to be deleted, so
    // the slots are emptied. With one, the folders stay and only their verified flags are dropped.
    if (s_library.empty()) {
      s_folders[0].clear();
      s_folders[1].clear();
    }
    s_verified[0] = s_verified[1] = false;
  }
  if (!temporary.empty()) {
    std::error_code ignored;
    std::filesystem::remove_all(temporary, ignored);
  }
}
}  // namespace qv
