// port/platform/crash.cpp: the program's side of crash reporting and the hang watch.
#include "port/platform/crash.h"

namespace qv {
// For now: no crash window mode; every command line is the program's own.
std::optional<int> crash_window_run(int, char**) { return std::nullopt; }
// For now: no fault handlers are installed.
void crash_start() {}
// For now: there are no earlier reports to tell of.
void crash_tell_player() {}
// For now: hangs are not watched.
void crash_watch_hangs(int) {}
// For now: nothing to do per pump.
void crash_poll() {}
}  // namespace qv
