// Tests of the game clock, tick waits, update pacing and the timing of extra pictures.
#include "port/platform/host/clock.h"

#include <cstdlib>
#include <memory>

#include <SDL3/SDL.h>
#include <gtest/gtest.h>

#include "port/ext/extensions.h"
#include "port/platform/host/event_pump.h"
#include "port/platform/host/frame_handover.h"
#include "port/platform/host/host.h"
#include "tests/support/fake_clock.h"
#include "tests/support/frame_recorder.h"
#include "tests/support/host_state.h"
#include "tests/support/recording_backend.h"

namespace {
constexpr std::uint64_t MS = 1'000'000;

// Game time is measured from clock_start on a clock that moves only when a test advances it or the
// code sleeps. Exact nanosecond comparisons are possible for that reason.
class Clock : public testing::Test {
 protected:
  void SetUp() override {
    qvtest::reset_host_state();
    ASSERT_TRUE(SDL_Init(SDL_INIT_EVENTS));
    // Makes the game clock read 0 at the start of each test, whatever the fake clock shows.
    qv::host.clock_start = fake.now();
  }
  void TearDown() override {
    // Stops a renderer that a test started, before the host state is reset and SDL shuts down.
    qv::renderer_stop();
    qvtest::reset_host_state();
    SDL_Quit();
  }
  qvtest::FakeClock fake;
};

TEST_F(Clock, TickStartsAreTheFirstNanosecondOfEachTick) {
  struct Case {
    std::uint64_t tick, start;
  };
  // A tick lasts 1/60 s and its start is rounded up: tick 1 at 16,666,666.67 ns starts at
  // 16,666,667. The last case gives 10^19 ns, which fits only an unsigned 64-bit number;
  // multiplying its tick by 10^9 first would overflow.
  const Case cases[] = {{0, 0},
                        {1, 16'666'667},
                        {2, 33'333'334},
                        {3, 50'000'000},
                        {60, 1'000'000'000},
                        {61, 1'016'666'667},
                        {600'000'000'000, 10'000'000'000'000'000'000ull}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "tick " << c.tick);
    EXPECT_EQ(qv::tick_start_ns(c.tick), c.start);
    EXPECT_EQ(qv::ticks_of_ns(c.start), c.tick);
    // Tick 0 has no nanosecond before it; 0 - 1 would wrap round to the largest value.
    if (c.start > 0) {
      EXPECT_EQ(qv::ticks_of_ns(c.start - 1), c.tick - 1);
    }
  }
  // The largest time there is: multiplied by 60 it would overflow, yet the tick must come out
  // right, rounded down from about 1,106,804,644,422.57.
  EXPECT_EQ(qv::ticks_of_ns(~std::uint64_t{0}), 1'106'804'644'422ull);
}

TEST_F(Clock, SpeedChangesWithoutAJump) {
  fake.advance(1'000 * MS);
  EXPECT_EQ(qv::host_clock_ns(), 1'000 * MS);
  // A new speed applies only to time that passes afterwards. Scaling the whole second by 2 would
  // jump the clock to 2,000 ms here; instead the next 500 real ms count as 1,000.
  qv::host_set_game_speed(2.0f);
  EXPECT_EQ(qv::host_clock_ns(), 1'000 * MS);
  fake.advance(500 * MS);
  EXPECT_EQ(qv::host_clock_ns(), 2'000 * MS);
  qv::host_set_game_speed(1.0f);
  EXPECT_EQ(qv::host_clock_ns(), 2'000 * MS);
  fake.advance(1'000 * MS);
  EXPECT_EQ(qv::host_clock_ns(), 3'000 * MS);
  EXPECT_EQ(qv::host_clock_tick(), 180u);
}

TEST_F(Clock, TurboJumpsToTheTimeWaitedForAndNeverBack) {
  qv::options.turbo = true;
  // Tick 600 lies at 10 s. Turbo moves the clock there without a sleep, and the later wait for
  // tick 10, already past, leaves it alone.
  qv::host_wait_until_tick(600);
  EXPECT_EQ(qv::host_clock_ns(), 10'000 * MS);
  qv::host_wait_until_tick(10);
  EXPECT_EQ(qv::host_clock_ns(), 10'000 * MS);
  EXPECT_EQ(fake.sleeps(), 0);
  qv::host_wait_frame();
  EXPECT_EQ(qv::host_clock_tick(), 601u);
}

TEST_F(Clock, WaitsSleepInSlicesOfAtMostEightMilliseconds) {
  std::uint64_t last = fake.now();
  std::uint64_t longest = 0;
  // Measures a slice as the clock's advance from one sleep to the next.
  fake.on_sleep([&](int) {
    longest = std::max(longest, fake.now() - last);
    last = fake.now();
  });
  // Tick 6 starts at exactly 100 ms, which takes twelve sleeps of 8 ms and one of 4 ms, 13 in all.
  qv::host_wait_until_tick(6);
  EXPECT_EQ(qv::host_clock_ns(), 100 * MS);
  EXPECT_EQ(longest, 8 * MS);
  EXPECT_EQ(fake.sleeps(), 13);
}

TEST_F(Clock, PacerAtFifteenHertzSumsToExactlyOneSecond) {
  qv::UpdatePacer pacer = qv::host_begin_update_pacer(15);
  const std::uint64_t start = pacer.next;
  // One second divided by 15 is 66,666,666 ns with 10 left over. The remainder is carried along,
  // so ten of the fifteen steps are one nanosecond longer and the sum is exact, with nothing left
  // at the end.
  for (int i = 1; i <= 15; ++i) {
    const std::uint64_t before = pacer.next;
    qv::host_wait_update(pacer);
    const std::uint64_t step = pacer.next - before;
    EXPECT_TRUE(step == 66'666'666 || step == 66'666'667) << step;
    EXPECT_EQ(qv::host_clock_ns(), pacer.next);
  }
  EXPECT_EQ(pacer.next - start, 1'000 * MS);
  EXPECT_EQ(pacer.remainder, 0u);
}

TEST_F(Clock, PacerResumesFromNowAfterAStall) {
  qv::UpdatePacer pacer = qv::host_begin_update_pacer(15);
  const std::uint64_t start = pacer.next;
  // The first update was due at 66.67 ms, so it is about 3 ms late. The schedule is kept, and next
  // stays on the planned time so that small delays do not add up.
  fake.advance(70 * MS);  // late, but by less than a period
  qv::host_wait_update(pacer);
  EXPECT_EQ(pacer.next, start + 66'666'666);
  // The clock is now at 370 ms while the second update was due at 133.3 ms. Being more than a
  // period late, the pacer starts again from now and drops its remainder, so missed updates are
  // not made up in a burst.
  fake.advance(300 * MS);
  qv::host_wait_update(pacer);
  EXPECT_EQ(pacer.next, qv::host_clock_ns());
  EXPECT_EQ(pacer.remainder, 0u);
}

TEST_F(Clock, BadFrequenciesStopTheProgram) {
  EXPECT_EXIT(qv::host_begin_update_pacer(0), testing::ExitedWithCode(1),
              "Invalid update frequency");
  // Above 10^9 updates a second the period would be less than one nanosecond and come out as 0.
  EXPECT_EXIT(qv::host_begin_update_pacer(1'000'000'001), testing::ExitedWithCode(1),
              "Invalid update frequency");
  qv::UpdatePacer unset{};
  EXPECT_EXIT(qv::host_wait_update(unset), testing::ExitedWithCode(1),
              "Uninitialized update pacer");
}

TEST_F(Clock, FrameRateSettingGivesTheExtraPicturePeriod) {
  struct Case {
    std::int32_t limit;
    std::uint64_t period;
  };
  // Without a window the display's rate counts as 60.
  const Case cases[] = {{-1, 0}, {30, 33'333'333}, {0, 16'666'666}, {144, 6'944'444}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "limit " << c.limit);
    qv::render_frame_limit = c.limit;
    EXPECT_EQ(qv::frontend_present(5 * MS), 5 * MS + c.period);
    EXPECT_EQ(qv::frontend_output.next_present, 5 * MS + c.period);
  }
}

TEST_F(Clock, WaitsPresentExtraPicturesOnlyDuringPlayFrames) {
  auto log = std::make_shared<qvtest::RenderRecording>();
  ASSERT_TRUE(qv::renderer_start(qvtest::make_render_recorder(log)));
  qv::render_frame_limit = 30;
  // Makes the first extra picture due at once, so the count below includes one at time 0.
  qv::frontend_output.next_present = 0;
  qv::frontend_output.drawing_between = true;
  qv::frontend_output.world_frame = true;
  qv::wait_until_ns(100 * MS);
  // At 0, 33.3, 66.7 and 99.99 ms.
  EXPECT_EQ(static_cast<int>(log->pictures.size()), 4);
  EXPECT_EQ(qv::host_clock_ns(), 100 * MS);

  // The next picture would be due at 133.3 ms, inside this second wait. With world_frame off it is
  // not drawn and the count stays at 4.
  qv::frontend_output.world_frame = false;
  qv::wait_until_ns(200 * MS);
  EXPECT_EQ(static_cast<int>(log->pictures.size()), 4);
}

TEST_F(Clock, ClockStandsStillWhileFocusLossHoldsTheGame) {
  // The switch keeps the pump from holding the game, so it is removed and read again before the
  // focus is lost.
  unsetenv("QV_TEST_NO_PAUSE");
  qv::event_pump_reset_switches();
  fake.advance(1'000 * MS);
  qv::host.focused = false;
  std::uint64_t clock_in_pause = 0;
  // host_poll does not return while the game is held. The fifth sleep gives the focus back, which
  // is what ends the loop.
  fake.on_sleep([&](int sleeps) {
    clock_in_pause = qv::host_clock_ns();
    if (sleeps == 5) qv::host.focused = true;
  });
  qv::host_poll();
  setenv("QV_TEST_NO_PAUSE", "1", 1);
  EXPECT_EQ(fake.sleeps(), 5);
  EXPECT_EQ(clock_in_pause, 1'000 * MS);
  EXPECT_FALSE(qv::host.paused);
  // The five sleeps add up to 80 ms. Real time is then 1,080 ms, and taking off paused_total
  // leaves the game clock at 1,000.
  EXPECT_EQ(qv::host.paused_total, 80 * MS);
  EXPECT_EQ(qv::host_clock_ns(), 1'000 * MS);
  fake.advance(10 * MS);
  EXPECT_EQ(qv::host_clock_ns(), 1'010 * MS);
}

TEST_F(Clock, NoPauseSwitchKeepsTheGameRunningWithoutFocus) {
  qv::host.focused = false;
  qv::host_poll();
  EXPECT_FALSE(qv::host.paused);
  EXPECT_EQ(fake.sleeps(), 0);
}
}  // namespace
