// port/ext/console.h: copies standard output and error into "qv.log" and the console store.
#pragma once
#include <cstddef>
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

constexpr std::size_t CONSOLE_LINE_LIMIT = 65536;  // a longer line without a line feed is cut

// Turns a byte stream into lines: a line feed ends one (a carriage return before it is dropped),
// and a line that reaches CONSOLE_LINE_LIMIT bytes without one is ended there.
class ConsoleLineSplitter {
 public:
  template <typename OnLine>
  void feed(std::string_view bytes, OnLine&& on_line) {
    for (const char c : bytes) {
      if (c == '\n') {
        if (!m_partial.empty() && m_partial.back() == '\r') m_partial.pop_back();
        on_line(std::move(m_partial));
        m_partial.clear();
      } else {
        m_partial.push_back(c);
        if (m_partial.size() >= CONSOLE_LINE_LIMIT) {
          on_line(std::move(m_partial));
          m_partial.clear();
        }
      }
    }
  }

 private:
  std::string m_partial;
};
}  // namespace qv::ext
