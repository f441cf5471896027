// port/ext/options/file_pick.h: carries a file picked in the platform's open-file dialog to the main
// thread and starts the language task for it there.
#pragma once
#include <cstdint>
#include <string>

namespace qv::ext {
enum class Pick : std::uint8_t { None = 0, EnglishPatch = 1, DiscImage = 2 };

// Opens the open-file dialog for a pick kind and returns at once; false while another is open.
bool pick_file(Pick kind);
// Per frame on the main thread: starts the language task for a file picked since the last call.
void options_poll();
// The dialog's answer: `kind` is the dialog's own kind, `paths` null-terminated or null when the
// dialog was cancelled or failed. Any thread.
void pick_delivered(Pick kind, const char* const* paths);

// What options_poll calls to start a task; the language tasks unless a test puts in its own.
using PickTaskStarter = void (*)(Pick kind, const std::string& path);
void pick_use_task_starter(PickTaskStarter starter);  // null: the language tasks again
}  // namespace qv::ext
