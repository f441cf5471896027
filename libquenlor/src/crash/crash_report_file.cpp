// libquenlor/src/crash/crash_report_file.cpp: report folders, the lines of "report.txt" and finding
// reports.
#include <algorithm>
#include <filesystem>
#include <system_error>
#include <utility>

#include "libquenlor/src/crash/crash_internal.h"

namespace quenlor::crash_detail {
namespace {
namespace fs = std::filesystem;

// Puts reports on disk and finds them again later. Report::open creates a folder named after UTC
// time, process id and a counter, writes the header of report.txt, and the other Report methods
// append to the same descriptor until close. Several of them format or copy through the static
// buffers here, so callers hold acquire_buffers from before open until after close. The lookup
// functions keep no index: they list the report folder and go by name prefixes and the "unseen"
// marker, using std::filesystem, which allocates.
std::atomic<std::uint64_t> s_report_counter{0};
// Shared by every writer, one report at a time (see State::buffers_busy).
char s_section_buffer[SECTION_BYTES];
char s_copy_buffer[65536];
char s_line_buffer[8192];

struct CivilTime {
  std::int64_t year;
  int month, day, hours, minutes, seconds;
};

// Days since 1970-01-01 to a proleptic Gregorian date.
CivilTime civil_time(std::int64_t epoch_seconds) {
  std::int64_t days = epoch_seconds / 86400;
  std::int64_t rest = epoch_seconds % 86400;
  // Division truncates toward zero, so times before 1970 need a step back: -1 gives days 0 and
  // rest -1, corrected to day -1 and 86399, which is 23:59:59.
  if (rest < 0) {
    rest += 86400;
    --days;
  }
  // Moves day 0 to 0000-03-01. Years that begin in March have their leap day at the end, which
  // keeps the month arithmetic regular. Epoch second 0 becomes day 719468: era 4, day_of_era
  // 135080, year_of_era 369, day_of_year 306.
  days += 719468;
  const std::int64_t era = (days >= 0 ? days : days - 146096) / 146097;
  const std::int64_t day_of_era = days - era * 146097;
  const std::int64_t year_of_era =
      (day_of_era - day_of_era / 1460 + day_of_era / 36524 - day_of_era / 146096) / 365;
  const std::int64_t day_of_year =
      day_of_era - (365 * year_of_era + year_of_era / 4 - year_of_era / 100);
  // Months counted from March as 0. Day 306 gives 10, so the date is day 1, month 10 - 9 = 1;
  // January and February belong to the next calendar year, hence 369 + 1600 + 1 = 1970.
  const std::int64_t mp = (5 * day_of_year + 2) / 153;
  CivilTime t;
  t.day = static_cast<int>(day_of_year - (153 * mp + 2) / 5 + 1);
  t.month = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
  t.year = year_of_era + era * 400 + (t.month <= 2 ? 1 : 0);
  t.hours = static_cast<int>(rest / 3600);
  t.minutes = static_cast<int>(rest / 60 % 60);
  t.seconds = static_cast<int>(rest % 60);
  return t;
}

// Decimal digits of `value`, zero-padded to `width`, into `out` (at least 21 bytes).
std::string_view digits(std::uint64_t value, int width, char* out) {
  char scratch[24];
  int at = sizeof scratch;
  // The loop body runs once even for 0, which yields "0". Digits are filled from the end of
  // scratch; 7 with width 2 becomes "07", and a number longer than the width is kept whole.
  do {
    scratch[--at] = static_cast<char>('0' + value % 10);
    value /= 10;
  } while (value != 0);
  while (static_cast<int>(sizeof scratch) - at < width) scratch[--at] = '0';
  const int count = static_cast<int>(sizeof scratch) - at;
  for (int i = 0; i < count; ++i) out[i] = scratch[at + i];
  return {out, static_cast<std::size_t>(count)};
}

// Accepts both separators: "logs/run.txt" gives "run.txt", and a path that ends in a separator
// gives an empty name.
std::string_view base_name(std::string_view path) {
  const std::size_t slash = path.find_last_of("/\\");
  return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

// Goes through platform calls and the static buffer, so it needs no allocation. A copy that fails
// midway leaves its partial target behind.
bool copy_file(const char* from, const char* to) {
  const int in = platform_open_read(from);
  if (in < 0) return false;
  const int out = platform_create_file(to);
  if (out < 0) {
    platform_close(in);
    return false;
  }
  bool ok = true;
  for (;;) {
    const long got = platform_read(in, s_copy_buffer, sizeof s_copy_buffer);
    // A read of 0 is the end of the file, so an empty source counts as copied.
    if (got == 0) break;
    if (got < 0 || !platform_write_all(out, s_copy_buffer, static_cast<std::size_t>(got))) {
      ok = false;
      break;
    }
  }
  platform_close(in);
  platform_close(out);
  return ok;
}

// The char8_t string makes the path constructor read the bytes as UTF-8 whatever the locale's
// narrow encoding is.
fs::path path_of(std::string_view utf8) {
  return fs::path(std::u8string(reinterpret_cast<const char8_t*>(utf8.data()), utf8.size()));
}
}  // namespace

// After the prefix, process 4321 at 07:09:02 on 5 March 2024 gets "20240305-070902-4321"; later
// reports of the same process add "-1", "-2" and so on, which keeps two reports in one second
// apart.
bool Report::open(const Fault& fault) {
  State& s = state();
  const CivilTime t = civil_time(platform_now_seconds());
  char number[24];
  folder.clear();
  folder.append(s.folder.view()).append("/").append(fault.prefix);
  folder.append(digits(static_cast<std::uint64_t>(t.year), 4, number));
  folder.append(digits(t.month, 2, number)).append(digits(t.day, 2, number)).append("-");
  folder.append(digits(t.hours, 2, number)).append(digits(t.minutes, 2, number));
  folder.append(digits(t.seconds, 2, number)).append("-");
  const long pid = platform_pid();
  if (pid < 0) folder.append("-");
  folder.append(digits(static_cast<std::uint64_t>(pid < 0 ? -pid : pid), 0, number));
  // Taken before the folder exists, so an attempt that fails still uses up its number.
  const std::uint64_t before = s_report_counter.fetch_add(1);
  if (before > 0) folder.append("-").append(digits(before, 0, number));
  file.clear();
  file.append(folder.view()).append("/report.txt");
  // The appends above go unchecked; this one test covers both finished paths before anything is
  // created.
  if (!folder.usable() || !file.usable()) return false;
  if (!platform_make_dir(folder.c_str())) return false;
  m_fd = platform_create_file(file.c_str());
  if (m_fd < 0) return false;
  // The marker is what each_unseen_report looks for. Failing to create it does not fail the
  // report.
  if (fault.unseen) {
    PathText marker;
    marker.append(folder.view()).append("/unseen");
    if (marker.usable()) platform_close(platform_create_file(marker.c_str()));
  }

  char header[2048];
  CrashWriter out(header);
  out.text(s.config.app);
  out.text(" crash report\n");
  out.line("build", s.config.build);
  out.line("binary", s.binary.view());
  out.line("pid", static_cast<std::int64_t>(pid));
  out.text("time: ");
  out.text(digits(static_cast<std::uint64_t>(t.year), 0, number));
  out.text("-");
  out.text(digits(t.month, 2, number));
  out.text("-");
  out.text(digits(t.day, 2, number));
  out.text(" ");
  out.text(digits(t.hours, 2, number));
  out.text(":");
  out.text(digits(t.minutes, 2, number));
  out.text(":");
  out.text(digits(t.seconds, 2, number));
  out.text(" UTC\n");
  out.line("thread",
           fault.game_thread || platform_on_game_thread() ? "the game's" : "not the game's");
  out.line("fault", fault.message);
  if (fault.has_address) out.hex("address", fault.address);
  if (s.terminate_length > 0) out.line("message", {s.terminate_message, s.terminate_length});
  write(out.written());
  // write closes the file when it fails, so this is false if the header did not get out.
  return m_fd >= 0;
}

void Report::write(std::string_view text) {
  // After a failed write the descriptor is -1 and later calls end here, so callers can write
  // section after section without checking.
  if (m_fd < 0 || text.empty()) return;
  if (!platform_write_all(m_fd, text.data(), text.size())) close();
}

void Report::close() {
  if (m_fd >= 0) platform_close(m_fd);
  // Makes a second close harmless and turns later writes into no-ops.
  m_fd = -1;
}

void Report::registers(std::span<const RegisterValue> values) {
  write("== registers\n");
  for (const RegisterValue& value : values) {
    char line[64];
    CrashWriter out(line);
    out.hex(value.name, value.value);
    write(out.written());
  }
}

void Report::events() {
  State& s = state();
  write("== events (oldest first)\n");
  const std::uint64_t count = s.event_count.load();
  if (count == 0) {
    write("(none)\n");
    return;
  }
  const std::uint64_t shown = std::min<std::uint64_t>(count, EVENT_SLOTS);
  // With 64 slots and a count of 70, n runs from 6 to 69: slots 6 to 63, then 0 to 5, which is
  // oldest first.
  for (std::uint64_t n = count - shown; n < count; ++n) {
    const EventSlot& slot = s.events[n % EVENT_SLOTS];
    // Clamped so that the read stays inside slot.text whatever the stored length says.
    const std::uint64_t length = std::min<std::uint64_t>(slot.length.load(), EVENT_BYTES);
    write({slot.text, static_cast<std::size_t>(length)});
    write("\n");
  }
}

void Report::kept_files() {
  State& s = state();
  write("== files\n");
  const std::uint64_t count = std::min<std::uint64_t>(s.kept_count.load(), KEPT_FILE_LIMIT);
  if (count == 0) {
    write("(none)\n");
    return;
  }
  for (std::uint64_t i = 0; i < count; ++i) {
    const PathText& source = s.kept[i];
    // Only the last part of the path is kept, so the copies lie side by side next to report.txt.
    const std::string_view name = base_name(source.view());
    PathText target;
    target.append(folder.view()).append("/").append(name);
    // A file that cannot be copied is listed as missing and the loop goes on with the next.
    const bool copied = target.usable() && copy_file(source.c_str(), target.c_str());
    write(name);
    write(copied ? " (copied)\n" : " (missing)\n");
  }
}

void Report::sections() {
  for (const CrashSection& section : state().config.sections) {
    write("== ");
    write(section.name);
    write("\n");
    // Every section reuses the one static buffer, so its text must be written out before the next
    // section starts.
    CrashWriter out(s_section_buffer);
    if (section.write != nullptr) section.write(out);
    write(out.written());
  }
}

// Each line holds index, address, offset in the module and module path. The offset still means
// something in another process, where load addresses differ: address 0x7f0000001234 in a module
// starting at 0x7f0000000000 gives 0x1234.
void write_frames(Report& report, std::span<const std::uint64_t> frames) {
  report.write(crash_report::frames_heading);
  for (std::size_t i = 0; i < frames.size(); ++i) {
    std::uint64_t start = 0;
    const char* module = nullptr;
    const bool found = platform_module_of(frames[i], start, module);
    std::string_view module_path = "?";
    // A module without a name is taken to be the program itself, so the path remembered by
    // crash_install stands in.
    if (found) module_path = (module == nullptr || module[0] == 0) ? state().binary.view() : module;
    if (module_path.empty()) module_path = "?";
    CrashWriter out(s_line_buffer);
    out.text("#");
    out.number(static_cast<std::int64_t>(i));
    out.text(" ");
    out.hex_value(frames[i]);
    out.text(" ");
    out.hex_value(found ? frames[i] - start : 0);
    out.text(" ");
    out.text(module_path);
    out.text("\n");
    report.write(out.written());
  }
}

void prune_reports(std::string_view folder, std::size_t keep) {
  std::error_code error;
  std::vector<std::pair<fs::file_time_type, fs::path>> found;
  for (const fs::directory_entry& entry : fs::directory_iterator(path_of(folder), error)) {
    const std::string name = entry.path().filename().string();
    // Anything else in the folder is neither counted nor removed.
    if (!name.starts_with(crash_prefix) && !name.starts_with(hang_prefix)) continue;
    std::error_code time_error;
    const fs::file_time_type time = entry.last_write_time(time_error);
    if (!time_error) found.emplace_back(time, entry.path());
  }
  if (found.size() <= keep) return;
  std::sort(found.begin(), found.end());
  // Sorted oldest first, so 23 reports with keep 20 lose indexes 0 to 2. Adding keep to i avoids
  // an unsigned subtraction.
  for (std::size_t i = 0; i + keep < found.size(); ++i) fs::remove_all(found[i].second, error);
}
}  // namespace quenlor::crash_detail

namespace quenlor {
using namespace crash_detail;

namespace {
// Calls `each` (report folder, its time) for every report folder with an "unseen" marker.
template <typename Each>
void each_unseen_report(Each each) {
  const State& s = state();
  // Before crash_install has set a folder there is nothing to search.
  if (s.folder.length == 0 || !s.folder.usable()) return;
  std::error_code error;
  for (const fs::directory_entry& entry : fs::directory_iterator(path_of(s.folder.view()), error)) {
    std::error_code marker_error;
    // symlink_status does not follow links, so a marker that is a dangling link still counts.
    if (fs::exists(fs::symlink_status(entry.path() / "unseen", marker_error))) each(entry);
  }
}
}  // namespace

std::optional<std::string> crash_newest_unseen_report() {
  std::optional<std::pair<fs::file_time_type, fs::path>> newest;
  each_unseen_report([&newest](const fs::directory_entry& entry) {
    std::error_code time_error;
    const fs::file_time_type time = entry.last_write_time(time_error);
    // Strictly newer wins, so of two equal times the first one listed stays. Folders whose time
    // cannot be read are passed over.
    if (!time_error && (!newest || time > newest->first)) newest.emplace(time, entry.path());
  });
  if (!newest) return std::nullopt;
  const std::u8string text = newest->second.u8string();
  return std::string(text.begin(), text.end());
}

void crash_reports_seen() {
  each_unseen_report([](const fs::directory_entry& entry) {
    std::error_code error;
    // Removes the marker inside the report folder, not the entry being listed; a failure leaves
    // that report unseen and the loop continues.
    fs::remove_all(entry.path() / "unseen", error);
  });
}

void crash_report_seen(std::string_view folder) {
  std::error_code error;
  fs::remove_all(path_of(folder) / "unseen", error);
}

// Decides by the folder's name alone, without touching the disk; a name without the hang prefix
// counts as a crash.
CrashReportKind crash_report_kind(std::string_view folder) {
  const std::size_t slash = folder.find_last_of("/\\");
  const std::string_view name = slash == std::string_view::npos ? folder : folder.substr(slash + 1);
  return name.size() >= 5 && name.starts_with(hang_prefix) ? CrashReportKind::Hang
                                                           : CrashReportKind::Crash;
}

std::string crash_file_url(std::string_view path) {
  std::string url = "file://";
  if (path.empty() || path.front() != '/') url += '/';
  for (const char c : path) {
    // Unsigned, so that byte >> 4 stays within 0 to 15 for bytes above 127.
    const unsigned char byte = static_cast<unsigned char>(c);
    if ((byte >= 'A' && byte <= 'Z') || (byte >= 'a' && byte <= 'z') ||
        (byte >= '0' && byte <= '9') ||
        std::string_view("/-.:_~").find(c) != std::string_view::npos) {
      url += c;
    } else if (c == '\\') {
      url += '/';
    } else {
      url += '%';
      url += "0123456789ABCDEF"[byte >> 4];
      url += "0123456789ABCDEF"[byte & 15];
    }
  }
  return url;
}
}  // namespace quenlor
