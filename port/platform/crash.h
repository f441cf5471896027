// port/platform/crash.h: the program's side of crash reporting and the hang watch.
#pragma once
#include <optional>

namespace qv {
// Handles "--quenlor-crash-window FOLDER N"; returns N, or none for any other command line.
std::optional<int> crash_window_run(int argc, char** argv);
void crash_start();
void crash_tell_player();
void crash_watch_hangs(int seconds);
void crash_poll();
}  // namespace qv
