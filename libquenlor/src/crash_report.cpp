// libquenlor/src/crash_report.cpp: crash and soft reports, the event trail and kept files.
#include "libquenlor/src/crash_report.h"

namespace quenlor {
// For now: no crash helper mode; every command line is the program's own.
std::optional<int> crash_helper_run(int, char**) { return std::nullopt; }
// For now: no report folders are written.
std::optional<std::string> crash_report_soft(std::string_view) { return std::nullopt; }
// For now: there is no hang watch to pause.
void crash_hang_pause() {}
// For now: kept files are not recorded.
void crash_keep_file(std::string_view) {}
// For now: the event trail is not kept.
void crash_event(std::string_view) {}
}  // namespace quenlor
