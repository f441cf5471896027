// port/ext/options/file_pick.cpp: carries a file picked in the platform's open-file dialog to the main
// thread and starts the language task for it there.
#include "port/ext/options/file_pick.h"

#include <mutex>
#include <string>

#include <SDL3/SDL.h>

#include "port/ext/overlay/overlay.h"
#include "port/ext/settings/settings_services.h"

namespace qv::ext {
namespace {
std::mutex s_pick_lock;
std::string s_pick_path;
Pick s_pick_pending = Pick::None;  // the kind of the dialog that is open
Pick s_pick_done = Pick::None;     // the kind of the pick whose path waits in s_pick_path
PickTaskStarter s_starter = nullptr;

void start_language_task(Pick kind, const std::string& path) {
  if (kind == Pick::EnglishPatch) language_task_patch_file(path);
  if (kind == Pick::DiscImage) language_task_add_disc(path);
}

const SDL_DialogFileFilter patch_filter = {"English patch (.rar or .ppf)", "rar;ppf;zip;7z"};
const SDL_DialogFileFilter disc_filter = {"Disc images", "cue;bin;iso;chd"};

// The dialog's kind travels with the callback, so an answer can never be taken for another
// dialog's.
void SDLCALL dialog_answered(void* userdata, const char* const* paths, int) {
  pick_delivered(static_cast<Pick>(reinterpret_cast<std::uintptr_t>(userdata)), paths);
}
}  // namespace

bool pick_file(Pick kind) {
  if (kind == Pick::None) return false;
  {
    std::lock_guard<std::mutex> lock(s_pick_lock);
    // A second dialog could otherwise hand its file over while the first one's waits.
    if (s_pick_pending != Pick::None) return false;
    s_pick_pending = kind;
  }
  const SDL_DialogFileFilter* filter = kind == Pick::EnglishPatch ? &patch_filter : &disc_filter;
  SDL_ShowOpenFileDialog(dialog_answered,
                         reinterpret_cast<void*>(static_cast<std::uintptr_t>(kind)), window(),
                         filter, 1, nullptr, false);
  return true;
}

void pick_delivered(Pick kind, const char* const* paths) {
  std::lock_guard<std::mutex> lock(s_pick_lock);
  if (paths != nullptr && paths[0] != nullptr) {
    s_pick_path = paths[0];
    s_pick_done = kind;
  }
  if (s_pick_pending == kind) s_pick_pending = Pick::None;
}

void options_poll() {
  std::lock_guard<std::mutex> lock(s_pick_lock);
  const PickTaskStarter start = s_starter != nullptr ? s_starter : start_language_task;
  if (s_pick_done != Pick::None) start(s_pick_done, s_pick_path);
  s_pick_done = Pick::None;
}

void pick_use_task_starter(PickTaskStarter starter) { s_starter = starter; }
}  // namespace qv::ext
