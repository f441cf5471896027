// tests/libquenlor/crash/crash_writer_test.cpp: the exact characters of report lines and their cut-off.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <limits>
#include <string>

#include "libquenlor/src/crash/crash_writer.h"

namespace {
// Every case runs one write against its own buffer of exactly `size` characters, then checks the
// text that `written` covers and the rest of the buffer, so a wrong character and a write too far
// both fail under the case's label.
TEST(CrashWriter, WritesExactLinesAndCutsAtTheEnd) {
  struct Case {
    const char* label;
    std::size_t size;
    std::function<void(quenlor::CrashWriter&)> write;
    // Must not be longer than `size`: the last check subtracts the two lengths as unsigned
    // numbers.
    std::string expected;
  };
  const Case cases[] = {
      {"line", 64, [](auto& w) { w.line("hp", 12); }, "hp: 12\n"},
      {"negative", 64, [](auto& w) { w.line("hp", -5); }, "hp: -5\n"},
      {"text line", 64, [](auto& w) { w.line("context", "menu"); }, "context: menu\n"},
      {"hex zero", 64, [](auto& w) { w.hex("type", 0); }, "type: 0x0\n"},
      {"hex", 64, [](auto& w) { w.hex("type", 2748); }, "type: 0xabc\n"},
      {"hex value", 64, [](auto& w) { w.hex_value(255); }, "0xff"},
      {"hex max", 64, [](auto& w) { w.hex_value(~0ull); }, "0xffffffffffffffff"},
      {"triple", 64, [](auto& w) { w.triple("position", 1, -2, 3); }, "position: 1, -2, 3\n"},
      {"most negative", 64, [](auto& w) { w.number(std::numeric_limits<std::int64_t>::min()); },
       "-9223372036854775808"},
      {"zero", 64, [](auto& w) { w.number(0); }, "0"},
      {"empty text", 64, [](auto& w) { w.text(""); }, ""},
      {"cut before digits", 10,
       [](auto& w) {
         // "position: " takes all 10 characters, so no digit fits, and the two calls after it must
         // leave the full buffer as it is. With 12 characters the first two digits, 12, still fit.
         w.line("position", 12345);
         w.text("more");
         w.hex("x", 1);
       },
       "position: "},
      {"leading digits kept", 12, [](auto& w) { w.line("position", 12345); }, "position: 12"},
      {"cut inside a name", 3, [](auto& w) { w.triple("position", 1, 2, 3); }, "pos"},
      {"no room at all", 0, [](auto& w) { w.line("a", 1); }, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    // No expected text contains '#', so any place that was written to shows.
    std::string buffer(c.size, '#');
    quenlor::CrashWriter writer({buffer.data(), buffer.size()});
    c.write(writer);
    EXPECT_EQ(std::string(writer.written()), c.expected);
    // Nothing is written past what `written` covers.
    EXPECT_EQ(buffer.substr(c.expected.size()), std::string(c.size - c.expected.size(), '#'));
  }
}
}  // namespace
