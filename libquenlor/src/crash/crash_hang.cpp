// libquenlor/src/crash/crash_hang.cpp: the hang watch: a thread that reports a game thread without beats.
#include <chrono>
#include <thread>

#include "libquenlor/src/crash/crash_internal.h"

namespace quenlor::crash_detail {
namespace {
// A background thread wakes every 250 ms and compares the beat counter with the value it saw
// before. When the quiet ticks add up to the threshold, it stops the game thread, writes a report
// from its registers and raw frames, lets it go and has a child name the frames; when beats
// return, it adds a closing note to that same report. The game side touches only atomic counters,
// and the threshold is set before the thread starts.
constexpr int TICK_MS = 250;

struct HangWatch {
  std::atomic<std::uint64_t> beats{0};
  std::atomic<int> paused{0};
  std::atomic<bool> stop{false};
  int threshold = 0;
  PathText folder, file;
  FixedText<128> message;
  std::thread thread;

  // A joinable std::thread must not be destroyed, so the watch is stopped and waited for, which
  // can take a tick or the rest of a report.
  ~HangWatch() {
    stop.store(true);
    if (thread.joinable()) thread.join();
  }
};
HangWatch hang_watch;

Report s_hang_report;
MachineState s_hang_machine;

std::string_view whole_seconds(int ms, char* out) {
  CrashWriter writer({out, 24});
  writer.number(ms / 1000);
  return writer.written();
}

// Writes the report of the current silence; false when none could be written.
bool write_hang_report(int silent_ms) {
  char seconds[24];
  hang_watch.message.clear();
  const std::string_view pieces[] = {"hang: no frame for ", whole_seconds(silent_ms, seconds),
                                     " s (the window may only have been held, as when it is "
                                     "dragged)"};
  for (std::string_view piece : pieces) {
    // Cut to fit, since append drops a text whole when it is too long: after the 19 characters of
    // the first piece, 108 remain.
    const std::size_t room = 127 - hang_watch.message.length;
    hang_watch.message.append(piece.substr(0, room));
  }
  Fault fault;
  fault.message = hang_watch.message.view();
  fault.prefix = hang_prefix;
  fault.unseen = true;
  fault.game_thread = true;

  if (!acquire_buffers(5000)) return false;
  Report& report = s_hang_report;
  if (!report.open(fault)) {
    release_buffers();
    return false;
  }
  s_hang_machine = MachineState{};
  const bool captured = platform_capture_game_thread(s_hang_machine);
  report.write(crash_report::stack_heading);
  report.write(not_named);
  if (captured && s_hang_machine.has_registers) {
    // The game thread is still held in its signal handler here, so each branch has to release it
    // once it was captured.
    report.registers(s_hang_machine.registers);
    report.events();
    report.sections();
    write_frames(report, {s_hang_machine.frames, s_hang_machine.frame_count});
    platform_release_game_thread();
  } else {
    report.write(crash_report::frames_heading);
    report.events();
    if (captured) platform_release_game_thread();
  }
  report.kept_files();
  report.close();
  release_buffers();
  hang_watch.folder = report.folder;
  hang_watch.file = report.file;

  const int helper = platform_start_self(helper_flag, report.file.view(), "");
  // The helper renames a new file over the report, so it has to be finished, or killed after 30
  // seconds, before a recovery note is appended to that path.
  if (helper >= 0) platform_wait_child(helper, 30000);
  tell(" stopped responding: report in ", report.folder.view());
  return true;
}

void report_hang_over(int silent_ms) {
  // Told before the report is finished, so whoever sees the finished report has the line too.
  tell(" responding again", "");
  PathText marker;
  marker.append(hang_watch.folder.view()).append("/unseen");
  if (marker.usable()) platform_remove(marker.c_str());
  const int fd = platform_open_append(hang_watch.file.c_str());
  if (fd >= 0) {
    char seconds[24];
    const std::string_view pieces[] = {"== recovered\nframes came back after ",
                                       whole_seconds(silent_ms, seconds), " s\n"};
    for (std::string_view piece : pieces) platform_write_all(fd, piece.data(), piece.size());
    platform_close(fd);
  }
}

void watch_hangs() {
  std::uint64_t last = 0;
  int silent = 0;
  bool reported = false;
  bool written = false;
  while (!hang_watch.stop.load()) {
    std::this_thread::sleep_for(std::chrono::milliseconds(TICK_MS));
    if (hang_watch.stop.load()) break;
    const std::uint64_t beats = hang_watch.beats.load();
    if (beats != last) {
      if (reported && written)
        report_hang_over(silent);
      else if (reported)
        tell(" responding again", "");
      last = beats;
      silent = 0;
      reported = false;
      continue;
    }
    if (hang_watch.paused.load() > 0) {
      silent = 0;
      reported = false;
      continue;
    }
    // Without a first beat the program is still starting, which is no hang; a silence already
    // reported is not reported again.
    if (last == 0 || reported) continue;
    silent += TICK_MS;
    // With a threshold of 5000 the 20th quiet tick is the first to pass; only then is the debugger
    // test made, which reads a file.
    if (silent < hang_watch.threshold || platform_debugger_attached()) continue;
    written = write_hang_report(silent);
    reported = true;
  }
}
}  // namespace
}  // namespace quenlor::crash_detail

namespace quenlor {
using namespace crash_detail;

bool crash_hang_watch_start(int threshold_ms) {
  if (threshold_ms <= 0 || !state().installed.load() || hang_watch.thread.joinable()) return false;
  hang_watch.threshold = threshold_ms;
  hang_watch.thread = std::thread(watch_hangs);
  return true;
}

void crash_hang_beat() { hang_watch.beats.fetch_add(1); }
// Pauses are counted, so they may nest; silence counts again once each has had its resume.
void crash_hang_pause() { hang_watch.paused.fetch_add(1); }
void crash_hang_resume() { hang_watch.paused.fetch_sub(1); }
}  // namespace quenlor
