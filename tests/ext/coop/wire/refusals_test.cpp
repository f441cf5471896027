// tests/ext/coop/wire/refusals_test.cpp: refused packets counted per kind, logged at most once a second
// per kind on the host's clock, forgotten on a new room, and shown as JSON.
#include "port/ext/coop/wire/refusals.h"

#include <gtest/gtest.h>

#include "tests/support/fake_clock.h"

namespace {
using namespace qv::ext;
constexpr std::uint64_t MS = 1'000'000;

class CoopRefusals : public testing::Test {
 protected:
  void SetUp() override { coop_refused_forget(); }
  void TearDown() override { coop_refused_forget(); }
};

TEST_F(CoopRefusals, LogsAtMostOnceASecondPerKind) {
  qvtest::FakeClock clock(5'000 * MS);
  testing::internal::CaptureStdout();
  EXPECT_TRUE(coop_refused(CoopRefusal::Message, 0xAB));
  clock.advance(500 * MS);
  EXPECT_FALSE(coop_refused(CoopRefusal::Message, 0xAB));
  EXPECT_TRUE(coop_refused(CoopRefusal::Pose, 0xCD));  // its own first line
  clock.advance(700 * MS);
  EXPECT_TRUE(coop_refused(CoopRefusal::Message, 0xAB));
  EXPECT_FALSE(coop_refused(CoopRefusal::Message, 0xAB));
  EXPECT_EQ(testing::internal::GetCapturedStdout(),
            "[coop] refused message from 00000000000000ab (1 since the last line)\n"
            "[coop] refused pose from 00000000000000cd (1 since the last line)\n"
            "[coop] refused message from 00000000000000ab (2 since the last line)\n");
  EXPECT_EQ(coop_refused_count(CoopRefusal::Message), 4u);
  EXPECT_EQ(
      coop_refused_json(),
      R"("refused":{"message":4,"frame":0,"pose":1,"floorWrites":0,"floorState":0,"character":0})");
}

TEST_F(CoopRefusals, ForgettingStartsAfresh) {
  EXPECT_EQ(
      coop_refused_json(),
      R"("refused":{"message":0,"frame":0,"pose":0,"floorWrites":0,"floorState":0,"character":0})");
  testing::internal::CaptureStdout();
  coop_refused(CoopRefusal::FloorState, 1, 100);
  coop_refused(CoopRefusal::FloorState, 1, 200);
  coop_refused_forget();
  EXPECT_EQ(coop_refused_count(CoopRefusal::FloorState), 0u);
  EXPECT_TRUE(coop_refused(CoopRefusal::FloorState, 1, 300));
  EXPECT_EQ(testing::internal::GetCapturedStdout(),
            "[coop] refused floorState from 0000000000000001 (1 since the last line)\n"
            "[coop] refused floorState from 0000000000000001 (1 since the last line)\n");
}
}  // namespace
