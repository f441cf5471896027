// libquenlor/src/crash_report.h: crash and soft reports, the event trail and kept files.
#pragma once
#include <optional>
#include <string>
#include <string_view>

namespace quenlor {
// Handles "--quenlor-crash-helper REPORT"; its exit status, or none for any other command line.
std::optional<int> crash_helper_run(int argc, char** argv);
// Writes a report for a fault the program survives; the report's folder, or none.
std::optional<std::string> crash_report_soft(std::string_view text);
void crash_hang_pause();
void crash_keep_file(std::string_view path);
void crash_event(std::string_view text);
}  // namespace quenlor
