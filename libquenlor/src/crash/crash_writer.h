// libquenlor/src/crash/crash_writer.h: report lines written into a fixed buffer without allocating.
#pragma once
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

namespace quenlor {
// Appends report lines to a buffer it does not own. Every piece is cut to the space left, so a
// full buffer takes nothing more; safe in a crash handler and while the game thread is suspended.
class CrashWriter {
 public:
  explicit CrashWriter(std::span<char> buffer) : m_buffer(buffer) {}
  void text(std::string_view text);
  void number(std::int64_t value);
  void line(std::string_view name, std::int64_t value);
  void line(std::string_view name, std::string_view value);
  void hex(std::string_view name, std::uint64_t value);
  void hex_value(std::uint64_t value);
  void triple(std::string_view name, std::int64_t a, std::int64_t b, std::int64_t c);
  std::string_view written() const { return {m_buffer.data(), m_count}; }

 private:
  std::span<char> m_buffer;
  std::size_t m_count = 0;
};
}  // namespace quenlor
