// libquenlor/src/crash/crash_report.h: crash, hang and soft reports, the event trail and kept files.
#pragma once
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "libquenlor/src/crash/crash_writer.h"

namespace quenlor {
// One report section: its heading and the function that writes its lines. The function runs in
// crash handlers and while the game thread is suspended: no locks, no allocation.
struct CrashSection {
  const char* name;
  void (*write)(CrashWriter& out);
};

struct CrashConfig {
  std::string app;     // "QV1": the first word of reports and of the reporter's messages
  std::string folder;  // UTF-8, holds the report folders
  std::string build;   // the report's "build" line
  std::vector<CrashSection> sections;
  // Called before a crash report copies the kept files and again before the crashed process ends,
  // so that captured output reaches its destinations; must be safe in a signal handler. Null:
  // nothing to wait for.
  void (*flush_output)() = nullptr;
  // Descriptors the children get as standard output and error; -1 keeps this process's own.
  int child_stdout = -1;
  int child_stderr = -1;
};

// Sets the reporter up on the game thread; true when crash reporting is on.
bool crash_install(CrashConfig config);
bool crash_installed();

void crash_event(std::string_view text);      // adds a line to the trail (last 64 kept)
void crash_keep_file(std::string_view path);  // copied into every report (at most 8)
// Writes a report for a failure the program survives; the report's folder, or none.
std::optional<std::string> crash_report_soft(std::string_view what);

// The hang watch: false when the threshold is not above 0, reporting is off or it runs already.
bool crash_hang_watch_start(int threshold_ms);
void crash_hang_beat();
void crash_hang_pause();  // pauses nest
void crash_hang_resume();

enum class CrashReportKind { Crash, Hang };
// The newest report folder with an "unseen" marker; the markers stay until the player was told.
std::optional<std::string> crash_newest_unseen_report();
void crash_report_seen(std::string_view folder);
void crash_reports_seen();  // removes every report's marker
CrashReportKind crash_report_kind(std::string_view folder);
std::string crash_file_url(std::string_view path);

// Handles "--quenlor-crash-helper REPORT"; its exit status, or none for any other command line.
std::optional<int> crash_helper_run(int argc, char** argv);

struct CrashWindowRequest {
  std::string folder;
  int code = 0;
};
// "--quenlor-crash-window FOLDER CODE", or none for any other command line.
std::optional<CrashWindowRequest> crash_window_request(int argc, char** argv);
void crash_window_enable();  // crashes of this run start the crash window child

namespace crash_report {
inline constexpr std::string_view stack_heading = "== stack\n";
inline constexpr std::string_view frames_heading = "== frames\n";
// The named stack of the calling thread, leaving out this function and `skip` more frames.
std::string named_stack_here(unsigned long long skip);
}  // namespace crash_report
}  // namespace quenlor
