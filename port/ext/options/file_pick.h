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
// dialog was cancelled or failed; `failure`, when given, why no dialog could be shown. Any thread.
void pick_delivered(Pick kind, const char* const* paths, const char* failure = nullptr);
// Why the last pick's dialog could not be shown and how to go on instead; empty when it was shown
// (or none was asked for). options_poll also logs it and shows it in a box where it can.
std::string pick_failure();

// What options_poll calls to start a task; the language tasks unless a test puts in its own.
using PickTaskStarter = void (*)(Pick kind, const std::string& path);
void pick_use_task_starter(PickTaskStarter starter);  // null: the language tasks again
}  // namespace qv::ext
