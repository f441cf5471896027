// tests/libquenlor/mods/mod_output_test.cpp: how much one mod may print in a second, and when it floods.
#include "libquenlor/src/mods/mod_output.h"

#include <gtest/gtest.h>

using quenlor::ModOutputVerdict;

namespace {
// Times reach the meter as plain integers; a thousand of these steps make one of its seconds, as
// the second test shows at 1000 * MS.
constexpr std::int64_t MS = 1000000;

// Each case has its own meter and stays within one second, since i adds only single units to 5 *
// MS. With 1000-byte writes, 65 fit (65000) and the 66th would reach 66000, past the byte cap;
// with 200 lines a write, the second would make 400 lines against 256.
TEST(ModOutput, WritesUpToTheCapThenDropsForTheRestOfTheSecond) {
  struct Case {
    const char* what;
    std::uint64_t bytes, lines;  // of each write
    int writes;
    int written;
  };
  const Case cases[] = {
      {"lines", 20, 1, 300, 256},
      {"bytes", 1000, 1, 100, 65},
      {"one too big", 70000, 1, 1, 0},
      {"many lines at once", 500, 200, 3, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    quenlor::ModOutputMeter meter;
    int written = 0, first_drops = 0;
    for (int i = 0; i < c.writes; ++i) {
      const ModOutputVerdict verdict =
          quenlor::mod_output_take(meter, 5 * MS + i, c.bytes, c.lines);
      ASSERT_NE(verdict, ModOutputVerdict::flood);
      written += verdict == ModOutputVerdict::write;
      first_drops += verdict == ModOutputVerdict::drop_first;
    }
    EXPECT_EQ(written, c.written);
    // Only the first refused write of a second is told apart from later ones, so a case that drops
    // anything counts exactly one.
    EXPECT_EQ(first_drops, c.written < c.writes ? 1 : 0);
  }
}

TEST(ModOutput, ANewSecondWritesAgainAndAFloodInOneSecondStopsTheMod) {
  quenlor::ModOutputMeter meter;
  EXPECT_EQ(quenlor::mod_output_take(meter, 0, 70000, 1), ModOutputVerdict::drop_first);
  EXPECT_EQ(quenlor::mod_output_take(meter, 999 * MS, 10, 1), ModOutputVerdict::drop);
  EXPECT_EQ(quenlor::mod_output_take(meter, 1000 * MS, 10, 1), ModOutputVerdict::write);
  // Asked for in one second, written or not: the bytes and the lines each have their flood mark.
  const std::uint64_t flood_bytes = quenlor::MOD_OUTPUT_BYTES * quenlor::MOD_OUTPUT_FLOOD;
  // The 10 bytes written at 1000 * MS count too, so this lands exactly on the flood mark and is
  // merely dropped; one byte more passes it.
  EXPECT_EQ(quenlor::mod_output_take(meter, 1001 * MS, flood_bytes - 10, 1),
            ModOutputVerdict::drop_first);
  EXPECT_EQ(quenlor::mod_output_take(meter, 1002 * MS, 1, 1), ModOutputVerdict::flood);
  quenlor::ModOutputMeter lines;
  // One-byte writes stay far below the byte mark, so the line count alone brings the flood.
  for (std::uint64_t i = 0; i < quenlor::MOD_OUTPUT_LINES * quenlor::MOD_OUTPUT_FLOOD; ++i)
    ASSERT_NE(quenlor::mod_output_take(lines, 0, 1, 1), ModOutputVerdict::flood);
  EXPECT_EQ(quenlor::mod_output_take(lines, 0, 1, 1), ModOutputVerdict::flood);
}
}  // namespace
