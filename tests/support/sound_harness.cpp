// tests/support/sound_harness.cpp: the sound engine started on a capture device with test clocks.
#include "tests/support/sound_harness.h"

#include <gtest/gtest.h>

#include "src/audio/sound_engine.h"

namespace qvtest {
std::uint64_t SoundHarness::game_ns = 0;
std::uint64_t SoundHarness::real_ns = 0;

namespace {
std::uint64_t test_game_ns() { return SoundHarness::game_ns; }
std::uint64_t test_real_ns() { return SoundHarness::real_ns; }
}  // namespace

SoundHarness::SoundHarness(bool keep_samples) {
  device.keep_samples = keep_samples;
  game_ns = 0;
  real_ns = 1'000'000'000;
  const qv::SoundClocks clocks{test_game_ns, test_real_ns};
  qv::sound_output_inject(&device, &clocks);
  qv::extra_mix = nullptr;
  qv::extra_mix_playing = nullptr;
  EXPECT_TRUE(qv::sound_start());
}

SoundHarness::~SoundHarness() {
  qv::sound_shutdown();
  qv::extra_mix = nullptr;
  qv::extra_mix_playing = nullptr;
  qv::sound_output_inject(nullptr, nullptr);
}

void SoundHarness::advance_ns(std::uint64_t ns, bool real_only) {
  if (!real_only) game_ns += ns;
  real_ns += ns;
}

void SoundHarness::advance_frames(std::uint64_t frames) {
  // The game clock is set to the first nanosecond of the wanted frame count.
  const std::uint64_t target = qv::sound_now_frames(game_ns) + frames;
  const std::uint64_t seconds = target / 44100, rest = target % 44100;
  const std::uint64_t ns = seconds * 1'000'000'000 + (rest * 1'000'000'000 + 44099) / 44100;
  real_ns += ns - game_ns;
  game_ns = ns;
  qv::sound_poll();
}
}  // namespace qvtest
