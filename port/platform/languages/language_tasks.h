// port/platform/languages/language_tasks.h: the works that add a language's game files (a disc image's
// files, the English tree made with the patch) and the one background task that runs them.
#pragma once
#include <chrono>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "port/platform/files/language.h"

namespace qv {
enum LanguageTaskState : std::uint8_t {
  LANGUAGE_TASK_IDLE = 0,
  LANGUAGE_TASK_RUNNING = 1,
  LANGUAGE_TASK_DONE = 2,
  LANGUAGE_TASK_FAILED = 3,
};

// A work takes its output message (empty at first) and returns success.
using LanguageWork = std::function<bool(std::string& message)>;

// Starts the work on its own thread unless a task is running (then the work is dropped).
void language_task_start(LanguageWork work);
// Replaces the running task's message (its progress).
void language_task_progress(const char* message);

// Background tasks; each returns at once.
void language_task_add_english();
void language_task_download_english();
void language_task_patch_file(const std::string& path);
void language_task_add_disc(const std::string& path);

// The task's state; `message`, when given, receives its message.
std::uint8_t language_task_state(std::string* message);
// Back to idle with no message, unless a task is running.
void language_task_clear();
// Waits at most `limit` for a running task to end; false when it is still running.
bool language_task_wait(std::chrono::milliseconds limit);

// The works, run on the calling thread.
bool languages_add_english(std::string& message);
// Builds the English tree from the Japanese one with the patch (null: no patch); false with a
// message for the player when it cannot.
bool languages_make_english(const std::vector<std::uint8_t>* patch, std::string& message);
// Copies a disc image's game files into the folder of its language.
bool languages_add_disc(const std::string& image, Language& language, std::string& message);
}  // namespace qv
