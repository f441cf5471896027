// port/platform/languages/language_tasks.cpp: the works that add a language's game files (a disc image's
// files, the English tree made with the patch) and the one background task that runs them.
#include "port/platform/languages/language_tasks.h"

#include <condition_variable>
#include <cstdio>
#include <filesystem>
#include <mutex>
#include <optional>
#include <system_error>
#include <thread>
#include <utility>

#include <SDL3/SDL.h>

#include "port/platform/files/asset_list.h"
#include "port/platform/files/build_data_disc.h"
#include "port/platform/disc/disc_tree.h"
#include "port/platform/disc/english_patch.h"
#include "port/platform/languages/languages.h"
#include "port/platform/disc/patch_download.h"
#include "port/platform/files/picked_file.h"
#include "port/platform/disc/resource_tree.h"

namespace qv {
namespace {
// Runs one piece of language work at a time on a detached thread and publishes its state and
// message under languages_lock() for other threads to poll, wait on or clear. The starters wrap a
// download, a patch file or a disc image into a work function that returns success and fills a
// message. The real work ends in languages_make_english or languages_add_disc, which check the
// folders, write the files and register the new folder only after the write succeeded.
constexpr std::uint64_t ENGLISH_MARK_OFFSET = 93180;
constexpr std::uint32_t ENGLISH_MARK = 0x34020000;

// The task's state, guarded by languages_lock(). It is never destroyed, so a task still running
// while the program exits finds it alive.
struct TaskShared {
  std::uint8_t state = LANGUAGE_TASK_IDLE;
  std::string message;
  std::condition_variable ended;
};
TaskShared& task() {
  static TaskShared* shared = new TaskShared();
  return *shared;
}

bool write_language_folder(const AssetList& list, const std::string& folder) {
  std::error_code error;
  // Only the parent folders are made here; the language folder itself is left to
  // resource_tree_write.
  const std::filesystem::path parent = std::filesystem::path(folder).parent_path();
  if (!parent.empty()) {
    std::filesystem::create_directories(parent, error);
    if (error) return false;
  }
  return resource_tree_write(list, folder);
}

// A recognised disc settles the language by its match alone. For any other match one word in
// GAME.EXE decides, and a file that is absent or shorter than 93184 bytes counts as Japanese.
Language language_of_disc(AssetList& list, DiscMatch match) {
  if (match == DiscMatch::Japanese) return Language::Japanese;
  if (match == DiscMatch::EnglishV1) return Language::English;
  const Asset* exe = assets_find(list, "GAME.EXE");
  if (exe == nullptr || exe->data.size() < ENGLISH_MARK_OFFSET + 4) return Language::Japanese;
  const std::uint8_t* mark = exe->data.data() + ENGLISH_MARK_OFFSET;
  // Assembled low byte first, so the bytes 00 00 02 34 give 0x34020000. The last byte is widened
  // before its shift to keep it out of the sign bit of an int.
  const std::uint32_t word = mark[0] | (mark[1] << 8) | (mark[2] << 16) |
                             (static_cast<std::uint32_t>(mark[3]) << 24);
  return word == ENGLISH_MARK ? Language::English : Language::Japanese;
}

bool download_and_make_english(std::string& message) {
  language_task_progress("Downloading the English patch...");
  std::vector<std::uint8_t> patch;
  if (!translation_download(patch, message)) return false;
  language_task_progress("Applying the English patch...");
  return languages_make_english(&patch, message);
}
}  // namespace

void language_task_start(LanguageWork work) {
  {
    std::lock_guard<std::mutex> hold(languages_lock());
    // A request made while a task runs is dropped without notice; its work is never queued.
    if (task().state == LANGUAGE_TASK_RUNNING) return;
    task().state = LANGUAGE_TASK_RUNNING;
    task().message = "Working...";
  }
  // The thread owns the work by move, because the caller has usually returned before it runs. The
  // work runs without the lock, which lets it report progress and lets others read the state
  // meanwhile.
  std::thread([work = std::move(work)]() {
    std::string message;
    const bool done = work(message);
    SDL_CleanupTLS();  // SDL's per-thread error text of this thread, which SDL did not start
    std::lock_guard<std::mutex> hold(languages_lock());
    // State and message change under one lock, so a reader never sees the new state with the old
    // message.
    task().state = done ? LANGUAGE_TASK_DONE : LANGUAGE_TASK_FAILED;
    task().message = std::move(message);
    task().ended.notify_all();
  }).detach();
}

void language_task_progress(const char* message) {
  // Takes the lock itself, so work must not call this while holding languages_lock(). Outside a
  // running task the text is discarded.
  std::lock_guard<std::mutex> hold(languages_lock());
  if (task().state == LANGUAGE_TASK_RUNNING) task().message = message;
}

void language_task_add_english() {
  language_task_start([](std::string& message) {
    language_task_progress("Downloading the English patch...");
    return languages_add_english(message);
  });
}

void language_task_download_english() { language_task_start(download_and_make_english); }

void language_task_patch_file(const std::string& path) {
  // The path is copied into the work, since the caller's string may be gone when the thread reads
  // it.
  language_task_start([path](std::string& message) {
    language_task_progress("Reading the patch...");
    std::vector<std::uint8_t> patch;
    if (!translation_read_patch(path.c_str(), patch, message)) return false;
    language_task_progress("Applying the English patch...");
    return languages_make_english(&patch, message);
  });
}

void language_task_add_disc(const std::string& path) {
  language_task_start([path](std::string& message) {
    language_task_progress("Copying the game files from the disc image...");
    const std::string readable = picked_file_path(path);
    if (readable.empty()) {
      message = "That file could not be read.";
      return false;
    }
    Language language = Language::Japanese;
    const bool added = languages_add_disc(readable, language, message);
    // Runs whether or not the import succeeded, and only after it, because the image is read from
    // the path picked_file_path returned.
    picked_file_remove_copy();
    return added;
  });
}

std::uint8_t language_task_state(std::string* message) {
  std::lock_guard<std::mutex> hold(languages_lock());
  if (message != nullptr) *message = task().message;
  return task().state;
}

void language_task_clear() {
  std::lock_guard<std::mutex> hold(languages_lock());
  // A running task keeps its state; clearing it would let a second one start beside it.
  if (task().state == LANGUAGE_TASK_RUNNING) return;
  task().state = LANGUAGE_TASK_IDLE;
  task().message.clear();
}

bool language_task_wait(std::chrono::milliseconds limit) {
  std::unique_lock<std::mutex> hold(languages_lock());
  // The wait releases the lock so the task can finish. It returns at once when nothing is running,
  // and false only if the task is still running when the limit passes.
  return task().ended.wait_for(hold, limit,
                               [] { return task().state != LANGUAGE_TASK_RUNNING; });
}

bool languages_add_english(std::string& message) {
  std::printf("Downloading the English patch from %s\n",
              patch_archive.address != nullptr ? patch_archive.address : "");
  std::fflush(stdout);
  std::vector<std::uint8_t> patch;
  if (!translation_download(patch, message)) return false;
  return languages_make_english(&patch, message);
}

bool languages_make_english(const std::vector<std::uint8_t>* patch, std::string& message) {
  std::string japanese, english, library;
  {
    std::lock_guard<std::mutex> hold(languages_lock());
    // The lock is held only for this lookup, not for the reading, patching and writing below,
    // which would block everyone polling the state.
    library = language_library_folder_locked(Language::English);
  }
  japanese = language_folder(Language::Japanese);
  english = language_folder(Language::English);
  if (japanese.empty()) {
    message = "The English patch needs the Japanese game files. Add your Japanese disc first.";
    return false;
  }
  if (!english.empty()) {
    message = "English is already set up.";
    return false;
  }
  if (library.empty()) {
    message = "There is no folder to write the English game files to.";
    return false;
  }
  AssetList list;
  if (!resource_tree_read(japanese, list)) {
    message = "The Japanese game files in " + japanese + " are incomplete.";
    return false;
  }
  // With no patch this always fails; assets_prepare_language only supplies the reason, with a
  // fixed text when it gives none.
  if (patch == nullptr) {
    const std::optional<std::string> refusal = assets_prepare_language(list, Language::English);
    message = refusal.value_or("English translation data is not included in this build.");
    return false;
  }
  if (!translation_apply_ppf(list, *patch, message)) return false;
  if (!write_language_folder(list, library)) {
    message = "The English game files could not be written to " + library + ".";
    return false;
  }
  message = "English is ready.";
  std::lock_guard<std::mutex> hold(languages_lock());
  // Reached only after a complete write, so a failed attempt never registers the folder. Both
  // calls run under the lock taken just above.
  language_set_folder_locked(Language::English, library);
  language_mark_verified_locked(Language::English, library);
  return true;
}

bool languages_add_disc(const std::string& image, Language& language, std::string& message) {
  AssetList list;
  DiscMatch match = DiscMatch::Unreadable;
  if (!disc_import_image(image, list, match)) {
    message = "That file could not be read as Qerenvald (Japan, SQXT-09412).";
    return false;
  }
  // The language is known only from the image's contents, so the whole image is imported before
  // the check for files already set up.
  const Language disc = language_of_disc(list, match);
  std::string library, current;
  {
    std::lock_guard<std::mutex> hold(languages_lock());
    library = language_library_folder_locked(disc);
  }
  current = language_folder(disc);
  if (!current.empty()) {
    message = std::string("The ") + language_name(disc) + " game files are already set up.";
    return false;
  }
  if (library.empty()) {
    message = "There is no folder to copy the game files to.";
    return false;
  }
  if (!write_language_folder(list, library)) {
    message = "The game files could not be written to " + library + ".";
    return false;
  }
  // Set only on success; on each failure the caller's value stays untouched.
  language = disc;
  message = std::string(language_name(disc)) + " is ready.";
  std::lock_guard<std::mutex> hold(languages_lock());
  language_set_folder_locked(disc, library);
  return true;
}
}  // namespace qv
