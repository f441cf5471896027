// libquenlor/src/crash/crash_writer.cpp: report lines written into a fixed buffer without allocating.
#include "libquenlor/src/crash/crash_writer.h"

#include <algorithm>
#include <cstring>

namespace quenlor {
// Formats report text straight into the caller's buffer. The line, hex and triple methods build a
// record from several text calls, while number and hex_value fill a small stack array from its end
// and hand over the used part. Everything goes through text, which alone advances m_count, so its
// one bound check covers the rest and a record can be cut in the middle.
void CrashWriter::text(std::string_view text) {
  const std::size_t room = m_buffer.size() - m_count;
  const std::size_t take = std::min(room, text.size());
  if (take == 0) return;
  std::memcpy(m_buffer.data() + m_count, text.data(), take);
  m_count += take;
}

void CrashWriter::number(std::int64_t value) {
  // The magnitude of the most negative value only fits unsigned.
  std::uint64_t magnitude =
      value < 0 ? 0 - static_cast<std::uint64_t>(value) : static_cast<std::uint64_t>(value);
  if (value < 0) text("-");
  // Twenty digits hold the largest 64-bit magnitude; the sign has already been written separately.
  char digits[20];
  std::size_t at = sizeof digits;
  do {
    digits[--at] = static_cast<char>('0' + magnitude % 10);
    magnitude /= 10;
  } while (magnitude != 0);
  text({digits + at, sizeof digits - at});
}

void CrashWriter::line(std::string_view name, std::int64_t value) {
  text(name);
  text(": ");
  number(value);
  text("\n");
}

void CrashWriter::line(std::string_view name, std::string_view value) {
  text(name);
  text(": ");
  text(value);
  text("\n");
}

void CrashWriter::hex_value(std::uint64_t value) {
  text("0x");
  char digits[16];
  std::size_t at = sizeof digits;
  // The body runs once even for 0, which gives 0x0.
  do {
    digits[--at] = "0123456789abcdef"[value & 15];
    value >>= 4;
  } while (value != 0);
  text({digits + at, sizeof digits - at});
}

void CrashWriter::hex(std::string_view name, std::uint64_t value) {
  text(name);
  text(": ");
  hex_value(value);
  text("\n");
}

void CrashWriter::triple(std::string_view name, std::int64_t a, std::int64_t b, std::int64_t c) {
  text(name);
  text(": ");
  number(a);
  text(", ");
  number(b);
  text(", ");
  number(c);
  text("\n");
}
}  // namespace quenlor
