// online/client/src/encoding/log_tally.h: log lines that the service or a peer can cause at will,
// summed by kind: the first line of a kind goes out at once, the later ones of the same second are
// counted and go out as one line with their count once that second is over.
#pragma once
#include <chrono>
#include <cstddef>
#include <map>
#include <string>
#include <string_view>

namespace qo {
class LogTally {
 public:
  static constexpr std::chrono::seconds SPACING{1};

  LogTally() = default;
  ~LogTally();  // writes what is still held
  LogTally(const LogTally&) = delete;
  LogTally& operator=(const LogTally&) = delete;

  // One line (without its line feed) of `kind`, at `now` of a steady clock.
  void line(std::string_view kind, std::string text, std::chrono::nanoseconds now);
  // Writes the held lines of the kinds whose second is over.
  void flush_due(std::chrono::nanoseconds now);
  // Writes every held line now.
  void flush();

 private:
  struct Kind {
    std::chrono::nanoseconds written{};
    std::size_t held = 0;
    std::string last;  // the latest line held back
  };
  static void write_held(Kind& kind, std::chrono::nanoseconds now);
  std::map<std::string, Kind, std::less<>> m_kinds;
};
}  // namespace qo
