// port/platform/crash/crash.h: the program's side of crash reporting and the hang watch.
#pragma once
#include <optional>
#include <string>
#include <string_view>

namespace quenlor {
class CrashWriter;
}

namespace qv {
// Handles "--quenlor-crash-window FOLDER N"; returns N, or none for any other command line.
std::optional<int> crash_window_run(int argc, char** argv);
// The crash window's text: what happened, the folder the report is kept in (in full, also when
// it was named from the working folder) and what sending it does.
std::string crash_window_text(std::string_view what, std::string_view folder);
void crash_start();        // configures and installs crash reporting
void crash_tell_player();  // tells of the newest unseen report of the last run
// QV_HANG replaces the seconds; 0, or a headless run, leaves the watch off.
void crash_watch_hangs(int seconds);
void crash_poll();  // beat and trail, once per event pump

// The report sections; they read plain memory only (no locks, no allocation).
void crash_write_game(quenlor::CrashWriter& out);
void crash_write_player(quenlor::CrashWriter& out);
void crash_write_actor(quenlor::CrashWriter& out);
void crash_write_effect(quenlor::CrashWriter& out);
void crash_write_environment(quenlor::CrashWriter& out);
// One environment entry as the report shows it: values of secret-sounding names and the user
// and password of addresses masked.
void crash_write_environment_entry(quenlor::CrashWriter& out, std::string_view entry);
const char* crash_context_name(unsigned context);  // "opening", "gameplay", "menu", "scripted"
}  // namespace qv
