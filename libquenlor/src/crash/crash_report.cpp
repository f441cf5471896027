// libquenlor/src/crash/crash_report.cpp: installing the crash reporter, crash and soft reports, the
// trail.
#include "libquenlor/src/crash/crash_report.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <filesystem>
#include <system_error>
#include <thread>

#include "libquenlor/src/crash/crash_internal.h"

namespace quenlor::crash_detail {
namespace {
// Builds crash and soft reports in one process-wide State that crash_install fills and other
// threads and signal handlers read. A crash goes through report_and_tell: it takes the shared
// buffers, writes raw facts with Report, releases the buffers, then starts a child to work on the
// finished file. A soft report follows the same path but names its own stack, because the process
// is still healthy enough to allocate. The event trail and the kept-file list are filled
// beforehand, so a report only has to read them.
thread_local bool t_holds_buffers = false;

// Copies into fixed storage in State, cut to TERMINATE_MESSAGE_BYTES, so the text outlives the
// exception it came from. A later call replaces the earlier text, and Report::open prints it
// whenever the length is not 0.
void keep_terminate_message(std::string_view text) {
  State& s = state();
  const std::size_t length = std::min(text.size(), TERMINATE_MESSAGE_BYTES);
  std::memcpy(s.terminate_message, text.data(), length);
  s.terminate_length = length;
}

[[noreturn]] void on_terminate() {
  keep_terminate_message("std::terminate without an exception");
  // An exception_ptr is opaque, so rethrowing is the way to reach what(). The default message is
  // stored first and stays when nothing is in flight.
  if (std::exception_ptr in_flight = std::current_exception()) {
    try {
      std::rethrow_exception(in_flight);
    } catch (const std::exception& error) {
      keep_terminate_message(error.what());
    } catch (...) {
      keep_terminate_message("an exception that is not a std::exception");
    }
  }
  std::abort();
}
}  // namespace

State& state() {
  // Never destroyed: handlers and the hang watch may still read it while the process exits.
  static State* s_state = new State;
  return *s_state;
}

// Crash, hang and soft reports share the static buffers; a writer that cannot get them within
// the limit writes nothing, and a fault inside a writer never waits for itself.
bool acquire_buffers(int limit_ms) {
  // This thread already owns the buffers, so a fault struck in the middle of a report; waiting
  // here would wait for itself.
  if (t_holds_buffers) return false;
  for (int waited = 0;; ++waited) {
    bool expected = false;
    if (state().buffers_busy.compare_exchange_strong(expected, true)) break;
    // Tries are about 1 ms apart, so 5000 waits roughly five seconds and 0 makes a single attempt.
    if (waited >= limit_ms) return false;
    struct timespec pause = {0, 1'000'000};
    nanosleep(&pause, nullptr);
  }
  t_holds_buffers = true;
  return true;
}

void release_buffers() {
  t_holds_buffers = false;
  state().buffers_busy.store(false);
}

// Raw writes to descriptor 2, with no stdio and no allocation, so a crashing process can use it.
// With the app "QV1" a line reads "QV1 crashed: report in FOLDER".
void tell(std::string_view text, std::string_view path) {
  const State& s = state();
  platform_write_all(2, s.config.app.data(), s.config.app.size());
  platform_write_all(2, text.data(), text.size());
  platform_write_all(2, path.data(), path.size());
  platform_write_all(2, "\n", 1);
}

void report_and_tell(const Fault& fault, const MachineState& machine) {
  static std::atomic<bool> reporting{false};
  // The flag is not reset, so the process writes one crash report; a second fault or thread
  // returns at once.
  if (reporting.exchange(true)) return;
  State& s = state();
  static Report report;
  if (!acquire_buffers(5000)) return;
  if (!report.open(fault)) {
    release_buffers();
    return;
  }
  report.write(crash_report::stack_heading);
  report.write(not_named);
  // Without registers the span is empty and the section keeps just its heading.
  report.registers({machine.registers, machine.has_registers ? 17u : 0u});
  report.events();
  // Output still on its way to the log belongs in the copy of it.
  if (s.config.flush_output != nullptr) s.config.flush_output();
  report.kept_files();
  report.sections();
  write_frames(report, {machine.frames, machine.frame_count});
  report.close();
  release_buffers();

  // Started only after close and release_buffers, so the child is handed a finished file.
  const int helper = platform_start_self(helper_flag, report.file.view(), "");
  if (helper >= 0) platform_wait_child(helper, 30000);
  tell(" crashed: report in ", report.folder.view());
  if (s.window_enabled.load()) platform_start_self(window_flag, report.folder.view(), "1");
  if (s.config.flush_output != nullptr) s.config.flush_output();
}
}  // namespace quenlor::crash_detail

namespace quenlor {
using namespace crash_detail;
namespace fs = std::filesystem;

bool crash_install(CrashConfig config) {
  State& s = state();
  std::error_code error;
  const fs::path folder(std::u8string(config.folder.begin(), config.folder.end()));
  fs::create_directories(folder, error);
  if (error) {
    std::fprintf(stderr, "[crash] cannot make %s: %s\n", config.folder.c_str(),
                 error.message().c_str());
    return false;
  }
  // Both checks run before State changes, so a refused call leaves an earlier configuration in
  // force.
  if (config.folder.size() >= 960) {
    std::fprintf(stderr, "[crash] the report folder's path is too long: %s\n",
                 config.folder.c_str());
    return false;
  }
  s.config = std::move(config);
  s.folder.clear();
  s.folder.append(s.config.folder);
  platform_remember_game_thread();
  if (!s.installed.load()) {
    s.binary.clear();
    platform_binary_path(s.binary);
  }
  prune_reports(s.folder.view(), 20);
  std::set_terminate(on_terminate);
  if (!platform_install_handlers()) {
    std::fprintf(stderr, "[crash] cannot install the crash handlers\n");
    return false;
  }
  // Set last: until then crash_report_soft returns none.
  s.installed.store(true);
  return true;
}

bool crash_installed() { return state().installed.load(); }

void crash_window_enable() { state().window_enabled.store(true); }

void crash_event(std::string_view text) {
  State& s = state();
  // The count is the number of events so far, not an index; the remainder picks the slot, so new
  // events overwrite the oldest.
  const std::uint64_t number = s.event_count.load(std::memory_order_relaxed);
  EventSlot& slot = s.events[number % EVENT_SLOTS];
  const std::size_t length = std::min(text.size(), EVENT_BYTES);
  slot.length.store(length, std::memory_order_relaxed);
  std::memcpy(slot.text, text.data(), length);
  // The release store comes after the text, so a reader that sees the new count also sees the
  // event's bytes.
  s.event_count.store(number + 1, std::memory_order_release);
}

void crash_keep_file(std::string_view path) {
  State& s = state();
  const std::uint64_t count = s.kept_count.load();
  // Files beyond the limit and overlong paths are dropped silently.
  if (count >= KEPT_FILE_LIMIT || path.size() >= 1024) return;
  s.kept[count].clear();
  s.kept[count].append(path);
  // Raised only once the slot is filled, so a report never reads a half-written path.
  s.kept_count.store(count + 1);
}

std::optional<std::string> crash_report_soft(std::string_view what) {
  State& s = state();
  if (!s.installed.load() || s.soft_reports >= SOFT_REPORT_LIMIT) return std::nullopt;
  // Counted before anything can fail, so failed attempts also use up the limit.
  ++s.soft_reports;
  const std::string text = "soft: " + std::string(what);
  crash_event(text);
  Fault fault;
  fault.message = text;
  // Named before the buffers are taken, because reading debug information can be slow and would
  // hold up other writers. The 1 leaves out this function's own frame.
  const std::string stack = crash_report::named_stack_here(1);
  if (!acquire_buffers(5000)) return std::nullopt;
  Report report;
  if (!report.open(fault)) {
    release_buffers();
    return std::nullopt;
  }
  report.write(crash_report::stack_heading);
  report.write(stack.empty() ? std::string_view("(none)\n") : std::string_view(stack));
  report.events();
  report.kept_files();
  report.sections();
  report.close();
  release_buffers();
  tell(" soft fault: report in ", report.folder.view());
  return std::string(report.folder.view());
}
}  // namespace quenlor
