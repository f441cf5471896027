// port/ext/output/console.h: copies standard output and error into "qv.log" and the console store.
#pragma once
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace qv::ext {
struct ConsoleLine {
  std::string text;  // without its line feed, and without a carriage return just before it
  unsigned long long serial = 0;  // 1 for the first line of the run; never reused
};

// Starts capture; only the first call does anything.
void console_start();
void console_line(const std::string& text);  // prints the text and a line feed on standard output
// Appends every stored line newer than `after`, oldest first; returns the last serial given out
// so far (0 before the first line), to pass in next time.
unsigned long long console_copy(unsigned long long after, std::vector<ConsoleLine>& out);
void console_clear();  // serials go on counting
void console_pump();
// Stores one completed line with the next serial (the capture's reader calls it).
void console_store(std::string text);
// Waits, at most a second, until what was printed so far has reached the earlier streams, the
// log and the store; safe in a signal handler.
void console_flush();
// The log file capture opened (UTF-8); empty when it opened none.
const std::string& console_log_path();
// The streams in place before capture, for child processes; -1 when nothing is captured.
int console_original_stdout();
int console_original_stderr();

// A stored line keeps at most this many bytes of its text; the rest is counted, not kept.
constexpr std::size_t CONSOLE_LINE_LIMIT = 4096;
// "qv.log" takes at most this many bytes in a run, its last line saying that it is full.
constexpr std::uint64_t CONSOLE_LOG_LIMIT = 67108864;

// Turns a byte stream into lines: a line feed ends one (a carriage return before it is dropped).
// A line longer than CONSOLE_LINE_LIMIT keeps its start (whole UTF-8 characters) and says how
// many bytes were cut.
class ConsoleLineSplitter {
 public:
  template <typename OnLine>
  void feed(std::string_view bytes, OnLine&& on_line) {
    for (const char c : bytes) {
      if (c == '\n') {
        on_line(finish());
        continue;
      }
      if (m_partial.size() <= CONSOLE_LINE_LIMIT)
        m_partial.push_back(c);
      else
        ++m_cut;
      m_carriage_return = c == '\r';
    }
  }

 private:
  std::string finish();
  std::string m_partial;  // at most one byte past the limit, which tells a cut line
  std::uint64_t m_cut = 0;
  bool m_carriage_return = false;
};

// Decides what of the captured bytes goes into "qv.log": all of it while it fits the limit; then
// of the chunk that does not fit, its whole lines that do, and one last line saying that the log
// is full; nothing after that.
class ConsoleLogCap {
 public:
  explicit ConsoleLogCap(std::uint64_t limit = CONSOLE_LOG_LIMIT);
  // Calls `write` with each piece of the chunk to append to the log.
  template <typename Write>
  void feed(std::string_view bytes, Write&& write) {
    if (m_full) return;
    // Room stays for the last line and a line feed that may have to end an open line first.
    const std::uint64_t reserve = m_last_line.size() + 1;
    const std::uint64_t room = m_limit - std::min(m_limit, m_written + reserve);
    if (bytes.size() <= room) {
      take(bytes, write);
      return;
    }
    m_full = true;
    const std::size_t fits = bytes.substr(0, static_cast<std::size_t>(room)).find_last_of('\n');
    if (fits != std::string_view::npos) take(bytes.substr(0, fits + 1), write);
    if (m_open_line) take("\n", write);
    take(m_last_line, write);
  }

 private:
  template <typename Write>
  void take(std::string_view bytes, Write& write) {
    if (bytes.empty()) return;
    write(bytes);
    m_written += bytes.size();
    m_open_line = bytes.back() != '\n';
  }

  std::uint64_t m_limit, m_written = 0;
  std::string m_last_line;
  bool m_open_line = false, m_full = false;
};
}  // namespace qv::ext
