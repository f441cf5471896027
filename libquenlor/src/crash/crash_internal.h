// libquenlor/src/crash/crash_internal.h: the crash reporter's fixed state, report writer and platform
// calls.
#pragma once
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "libquenlor/src/crash/crash_report.h"

namespace quenlor::crash_detail {
// A fixed text. An append that does not fit sets `overflow` and adds nothing; such a text is
// unusable. The characters are always followed by a zero byte.
template <std::size_t N>
struct FixedText {
  char data[N] = {};
  std::size_t length = 0;
  bool overflow = false;

  FixedText& append(std::string_view text) {
    if (overflow || text.size() >= N - length) {
      overflow = true;
      return *this;
    }
    for (std::size_t i = 0; i < text.size(); ++i) data[length + i] = text[i];
    length += text.size();
    data[length] = 0;
    return *this;
  }
  void clear() {
    length = 0;
    overflow = false;
    data[0] = 0;
  }
  bool usable() const { return !overflow; }
  std::string_view view() const { return {data, length}; }
  const char* c_str() const { return data; }
};
using PathText = FixedText<1024>;

constexpr int EVENT_SLOTS = 64;
constexpr std::size_t EVENT_BYTES = 120;
constexpr int KEPT_FILE_LIMIT = 8;
constexpr int SOFT_REPORT_LIMIT = 8;
constexpr std::size_t MAX_FRAMES = 100;
constexpr std::size_t TERMINATE_MESSAGE_BYTES = 512;
constexpr std::size_t SECTION_BYTES = 65536;
constexpr std::string_view crash_prefix = "crash-";
constexpr std::string_view hang_prefix = "hang-";
constexpr std::string_view helper_flag = "--quenlor-crash-helper";
constexpr std::string_view window_flag = "--quenlor-crash-window";
constexpr std::string_view not_named = "(not named: the frames are below)\n";

struct Fault {
  std::string_view message;
  std::uint64_t address = 0;
  bool has_address = false;
  std::string_view prefix = crash_prefix;
  bool unseen = false;
  bool game_thread = false;
};

struct RegisterValue {
  const char* name;
  std::uint64_t value;
};

// What a platform handler read of a thread: its 17 registers and its raw frames.
struct MachineState {
  RegisterValue registers[17] = {};
  bool has_registers = false;
  std::uint64_t frames[MAX_FRAMES] = {};
  std::size_t frame_count = 0;
};

struct EventSlot {
  std::atomic<std::uint64_t> length{0};
  char text[EVENT_BYTES] = {};
};

struct State {
  CrashConfig config;
  PathText folder;
  PathText binary;
  EventSlot events[EVENT_SLOTS];
  std::atomic<std::uint64_t> event_count{0};
  PathText kept[KEPT_FILE_LIMIT];
  std::atomic<std::uint64_t> kept_count{0};
  int soft_reports = 0;
  char terminate_message[TERMINATE_MESSAGE_BYTES] = {};
  std::size_t terminate_length = 0;
  std::atomic<bool> handling{false};
  std::atomic<bool> installed{false};
  std::atomic<bool> window_enabled{false};
  // One writer at a time over the shared static buffers (crash, hang).
  std::atomic<bool> buffers_busy{false};
};
State& state();

// One report being written; every write after a failed one is skipped.
class Report {
 public:
  bool open(const Fault& fault);
  void write(std::string_view text);
  void registers(std::span<const RegisterValue> values);
  void events();
  void kept_files();
  void sections();
  void close();
  bool is_open() const { return m_fd >= 0; }
  PathText folder, file;

 private:
  int m_fd = -1;
};
void write_frames(Report& report, std::span<const std::uint64_t> frames);
// Removes all but the newest `keep` "crash-" and "hang-" folders.
void prune_reports(std::string_view folder, std::size_t keep);
// Crash, hang and soft reports share static buffers: one writer at a time. False when the
// buffers stay busy for `limit_ms`, or when this thread holds them already.
bool acquire_buffers(int limit_ms);
void release_buffers();
// Writes `app`, the text, the path and a line feed on standard error with plain writes.
void tell(std::string_view text, std::string_view path);
// Writes a crash report for the fault and starts the children; at most once per process.
void report_and_tell(const Fault& fault, const MachineState& machine);

// The report's helper-facing pieces.
struct SectionSpan {
  std::size_t start, length;
};
std::optional<SectionSpan> section_body(std::string_view text, std::string_view heading);
std::optional<std::uint64_t> parse_hex(std::string_view token);

// A resolved stack frame: one block of a named stack text.
struct NamedFrame {
  std::string name;  // empty: unknown
  std::string file;  // empty: unknown
  int line = 0;      // 0: unknown
  bool inlined = false;
};
std::string stack_text(const std::vector<NamedFrame>& frames);
// A raw frame as an object file sees it: the address in its module's own numbering.
struct ObjectFrame {
  std::string module;
  std::uint64_t address;
};
std::vector<NamedFrame> resolve_frames(const std::vector<ObjectFrame>& frames);
// The lowest address an ELF file asks to be loaded at (0 when unreadable).
std::uint64_t preferred_load_address(const std::string& path);

// Platform calls (crash_platform_posix.cpp). All but the installation and the debugger test are
// safe in a signal handler: no allocation, no locks.
bool platform_install_handlers();
void platform_remember_game_thread();
bool platform_on_game_thread();
bool platform_binary_path(PathText& out);
std::int64_t platform_now_seconds();
long platform_pid();
bool platform_make_dir(const char* path);
int platform_create_file(const char* path);
int platform_open_read(const char* path);
int platform_open_append(const char* path);
long platform_read(int fd, void* buffer, std::size_t size);
bool platform_write_all(int fd, const void* data, std::size_t size);
void platform_close(int fd);
void platform_remove(const char* path);
// Module of an address: the path ("" for this program) and the address its file calls start.
bool platform_module_of(std::uint64_t address, std::uint64_t& module_start, const char*& path);
// Starts this program with the flag, the argument and (when not empty) the extra text; the
// child's id, or -1.
int platform_start_self(std::string_view flag, std::string_view argument, std::string_view extra);
// Waits up to `limit_ms` for the child; kills it when the time runs out.
void platform_wait_child(int pid, int limit_ms);
bool platform_debugger_attached();
// Stops the game thread in a signal handler that reads its registers and stack; false when it
// did not answer. platform_release_game_thread lets it go on.
bool platform_capture_game_thread(MachineState& out);
void platform_release_game_thread();
// The stack of the calling thread as raw return addresses, leaving out `skip` frames.
std::size_t platform_stack_here(std::uint64_t* frames, std::size_t capacity, std::size_t skip);
}  // namespace quenlor::crash_detail
