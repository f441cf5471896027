// port/ext/options/file_pick.cpp: carries a file picked in the platform's open-file dialog to the main
// thread and starts the language task for it there.
#include "port/ext/options/file_pick.h"

#include <cstdio>
#include <mutex>
#include <string>
#include <utility>

#include <SDL3/SDL.h>

#include "port/ext/overlay/overlay.h"
#include "port/ext/settings/settings_services.h"

namespace qv::ext {
namespace {
std::mutex s_pick_lock;
std::string s_pick_path;
Pick s_pick_pending = Pick::None;  // the kind of the dialog that is open
Pick s_pick_done = Pick::None;     // the kind of the pick whose path waits in s_pick_path
Pick s_pick_failed = Pick::None;   // the kind of the dialog that could not be shown, not yet told
std::string s_pick_failed_why;
std::string s_pick_failure;        // told: what the page shows
PickTaskStarter s_starter = nullptr;

std::string how_to_go_on(Pick kind) {
  return kind == Pick::EnglishPatch
             ? "To add the English patch from a file, start Quenlor1 with --english-patch FILE."
             : "To play from your Japanese disc image, start Quenlor1 with --disc IMAGE.";
}

// As the first start does: a log line, the page's text, and a box where one can be shown.
void tell_failure(Pick kind, const std::string& why) {
  const std::string cannot = "No file dialog can be shown here (" + why + ").";
  const std::string how = how_to_go_on(kind);
  std::printf("%s\n%s\n", cannot.c_str(), how.c_str());
  std::fflush(stdout);
  s_pick_failure = cannot + " " + how;
  if (overlay_drawn() && window() != nullptr) {
    const std::string text = cannot + "\n\n" + how;
    SDL_ShowSimpleMessageBox(SDL_MESSAGEBOX_ERROR, "Quenlor1", text.c_str(), window());
  }
}

void start_language_task(Pick kind, const std::string& path) {
  if (kind == Pick::EnglishPatch) language_task_patch_file(path);
  if (kind == Pick::DiscImage) language_task_add_disc(path);
}

const SDL_DialogFileFilter patch_filter = {"English patch (.rar or .ppf)", "rar;ppf;zip;7z"};
const SDL_DialogFileFilter disc_filter = {"Disc images", "cue;bin;iso;chd"};

// The dialog's kind travels with the callback, so an answer can never be taken for another
// dialog's.
void SDLCALL dialog_answered(void* userdata, const char* const* paths, int) {
  // SDL answers no list at all when the dialog could not be shown; its reason is this thread's.
  std::string failure;
  if (paths == nullptr) {
    const char* why = SDL_GetError();
    failure = why != nullptr && *why != '\0' ? why : "the system offers none";
  }
  pick_delivered(static_cast<Pick>(reinterpret_cast<std::uintptr_t>(userdata)), paths,
                 paths == nullptr ? failure.c_str() : nullptr);
}
}  // namespace

bool pick_file(Pick kind) {
  if (kind == Pick::None) return false;
  {
    std::lock_guard<std::mutex> lock(s_pick_lock);
    // A second dialog could otherwise hand its file over while the first one's waits.
    if (s_pick_pending != Pick::None) return false;
    s_pick_pending = kind;
    s_pick_failure.clear();
  }
  const SDL_DialogFileFilter* filter = kind == Pick::EnglishPatch ? &patch_filter : &disc_filter;
  SDL_ShowOpenFileDialog(dialog_answered,
                         reinterpret_cast<void*>(static_cast<std::uintptr_t>(kind)), window(),
                         filter, 1, nullptr, false);
  return true;
}

void pick_delivered(Pick kind, const char* const* paths, const char* failure) {
  std::lock_guard<std::mutex> lock(s_pick_lock);
  if (paths != nullptr && paths[0] != nullptr) {
    s_pick_path = paths[0];
    s_pick_done = kind;
  }
  if (paths == nullptr && failure != nullptr) {
    s_pick_failed = kind;
    s_pick_failed_why = failure;
  }
  if (s_pick_pending == kind) s_pick_pending = Pick::None;
}

void options_poll() {
  Pick failed = Pick::None;
  std::string why;
  {
    std::lock_guard<std::mutex> lock(s_pick_lock);
    const PickTaskStarter start = s_starter != nullptr ? s_starter : start_language_task;
    if (s_pick_done != Pick::None) start(s_pick_done, s_pick_path);
    s_pick_done = Pick::None;
    failed = std::exchange(s_pick_failed, Pick::None);
    why = std::move(s_pick_failed_why);
    s_pick_failed_why.clear();
  }
  // Outside the lock: the box waits for the player.
  if (failed != Pick::None) tell_failure(failed, why);
}

std::string pick_failure() { return s_pick_failure; }

void pick_use_task_starter(PickTaskStarter starter) { s_starter = starter; }
}  // namespace qv::ext
