// tests/audio/sound_engine_test.cpp: clock-driven mixing, pause modes, reset, volume and failures.
#include "src/audio/sound_engine.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "src/audio/sound_bank.h"
#include "src/audio/sound_sequence.h"
#include "tests/support/seq_builder.h"
#include "tests/support/sound_harness.h"
#include "tests/support/vab_builder.h"

namespace {
using qvtest::SoundHarness;

TEST(SoundEngine, StartPrimesTheStreamAndResumesTheDevice) {
  SoundHarness harness;
  EXPECT_EQ(harness.device.frames_put, 4096u);
  EXPECT_FALSE(harness.device.is_paused);
  EXPECT_EQ(qv::sound.mixed_frames, 0u);
  EXPECT_EQ(qv::sound.combs[0].length, 970u);
  EXPECT_EQ(qv::sound.combs[4].length, 993u);
  EXPECT_EQ(qv::sound.allpasses[3].length, 579u);
}

TEST(SoundEngine, FailedStartPrintsTheDeviceErrorAndLeavesTheEngineStopped) {
  qv::CaptureSoundDevice device;
  device.fail_open = true;
  qv::sound_output_inject(&device, nullptr);
  testing::internal::CaptureStderr();
  EXPECT_FALSE(qv::sound_start());
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "Audio: capture device failure\n");
  EXPECT_EQ(qv::sound.stream, nullptr);
  qv::sound_poll();  // stopped: nothing happens
  qv::sound_output_inject(nullptr, nullptr);
}

TEST(SoundEngine, MixesExactlyTheFramesDueByTheGameClock) {
  SoundHarness harness;
  harness.advance_ns(50'000'000);
  qv::sound_poll();
  EXPECT_EQ(qv::sound.mixed_frames, 2205u);
  harness.advance_ns(22'675);  // just under one frame (22675.7 ns)
  qv::sound_poll();
  EXPECT_EQ(qv::sound.mixed_frames, 2205u);
  harness.advance_ns(1);
  qv::sound_poll();
  EXPECT_EQ(qv::sound.mixed_frames, 2206u);
  EXPECT_EQ(harness.device.frames_put, 4096u + 2206u);
}

TEST(SoundEngine, AJumpOfTenSecondsMixesEverythingButQueuesOnlyTheLast4096Frames) {
  SoundHarness harness(false);
  const std::uint64_t primed = harness.device.frames_put;
  const int clears = harness.device.clears;
  harness.advance_ns(10'000'000'000);
  qv::sound_poll();
  EXPECT_EQ(qv::sound.mixed_frames, 441000u);
  EXPECT_EQ(harness.device.frames_put - primed, 4096u);
  EXPECT_EQ(harness.device.clears, clears + 1);
}

TEST(SoundEngine, ATargetBelow4096FramesSkipsNothing) {
  SoundHarness harness;
  harness.advance_frames(4000);
  EXPECT_EQ(harness.device.frames_put, 4096u + 4000u);
}

TEST(SoundEngine, ABacklogOfMoreThan8192QueuedFramesIsDropped) {
  SoundHarness harness;
  harness.advance_frames(4000);
  harness.advance_frames(100);  // 8196 queued, nothing drained
  const int clears = harness.device.clears;
  harness.advance_frames(10);
  EXPECT_EQ(harness.device.clears, clears + 1);
  EXPECT_EQ(harness.device.queued_bytes(), 10 * 8);
}

TEST(SoundEngine, KeepMusicPauseCountsRealTimeWithoutGapOrRepeat) {
  SoundHarness harness;
  harness.device.drain_all();
  harness.advance_frames(1000);
  qv::sound_set_pause(qv::SoundPause::KeepMusic);
  EXPECT_EQ(qv::sound.pause, 1);
  harness.advance_ns(2'000'000'000, true);  // the game clock stands still
  qv::sound_poll();
  EXPECT_EQ(qv::sound.mixed_frames, 1000u + 88200u);
  qv::sound_set_pause(qv::SoundPause::None);
  EXPECT_EQ(qv::sound.clock_offset_frames, 88200);
  const std::uint64_t put = harness.device.frames_put;
  qv::sound_poll();
  EXPECT_EQ(harness.device.frames_put, put);  // nothing mixed twice
  harness.advance_frames(10);
  EXPECT_EQ(qv::sound.mixed_frames, 1000u + 88200u + 10u);
}

TEST(SoundEngine, FullPauseStopsTheDeviceAndTheMix) {
  SoundHarness harness;
  qv::sound_set_paused(true);
  EXPECT_TRUE(harness.device.is_paused);
  EXPECT_TRUE(qv::sound.device_paused);
  const std::uint64_t mixed = qv::sound.mixed_frames;
  harness.advance_ns(1'000'000'000);
  qv::sound_poll();
  EXPECT_EQ(qv::sound.mixed_frames, mixed);
  qv::sound_set_paused(false);
  EXPECT_FALSE(harness.device.is_paused);
}

TEST(SoundEngine, MasterVolumeClampsAndExtraMixIsClipped) {
  SoundHarness harness;
  qv::sound_master_volume(200, -5);
  EXPECT_FLOAT_EQ(qv::sound.master_volume[0], 1.0f);
  EXPECT_FLOAT_EQ(qv::sound.master_volume[1], 0.0f);
  qv::sound_master_volume(127, 127);
  qv::sound_set_extra_mix([](float& left, float& right) {
    left += 2.0f;
    right -= 3.0f;
  });
  harness.device.samples.clear();
  harness.advance_frames(3);
  ASSERT_EQ(harness.device.samples.size(), 6u);
  EXPECT_EQ(harness.device.samples[0], 1.0f);
  EXPECT_EQ(harness.device.samples[1], -1.0f);
  qv::sound_set_extra_mix(nullptr);
}

TEST(SoundEngine, ResetPicksTheReverbPresetAndDropsTheBacklog) {
  SoundHarness harness;
  const qvtest::VabFile vab = qvtest::tiny_vab();
  ASSERT_NE(
      qv::sound_bank_load(vab.header.data(), vab.header.size(), vab.body.data(), vab.body.size()),
      nullptr);
  qv::sound_reset(qv::ReverbPreset::Large, 48, 48);
  EXPECT_EQ(qv::sound.banks, nullptr);
  EXPECT_FLOAT_EQ(qv::sound.wet[0], 48.0f / 127.0f);
  EXPECT_FLOAT_EQ(qv::sound.wet[1], 48.0f / 127.0f);
  EXPECT_EQ(qv::sound.combs[0].length, 1557u);
  EXPECT_EQ(qv::sound.combs[4].length, 1580u);
  EXPECT_FLOAT_EQ(qv::sound.feedback, 0.82f);
  qv::sound_reset(qv::ReverbPreset::Small, 300, -1);
  EXPECT_EQ(qv::sound.combs[3].length, 1356u);
  EXPECT_FLOAT_EQ(qv::sound.wet[0], 1.0f);
  EXPECT_FLOAT_EQ(qv::sound.wet[1], 0.0f);
}

TEST(SoundEngine, ReverbCombsFeedTheAllPassesInSeries) {
  SoundHarness harness;
  qv::sound_reset(qv::ReverbPreset::Small, 127, 0);
  qv::sound.combs[0].buffer[5] = 1.0f;  // as if fed one comb length ago
  qv::sound.reverb_silent = false;      // the state was written from outside the engine
  harness.device.samples.clear();
  harness.advance_frames(8);
  ASSERT_EQ(harness.device.samples.size(), 16u);
  // Frame 5 reads 1.0 from the first left comb: 0.25 into the first all-pass, whose -0.25 the
  // second turns into +0.25; the right side is dry.
  EXPECT_FLOAT_EQ(harness.device.samples[8], 0.0f);
  EXPECT_FLOAT_EQ(harness.device.samples[10], 0.25f);
  EXPECT_FLOAT_EQ(harness.device.samples[11], 0.0f);
}

TEST(SoundEngine, OneLongMixEqualsFrameByFrameMixing) {
  // Music whose events fall inside mixing chunks, an effect and the reverb, mixed twice.
  const std::string music = qvtest::make_seq(
      480, 500000,
      std::string("\x00\x90\x3C\x64\x05\x90\x40\x50\x07\xE0\x10\x50\x03\x80\x3C\x00", 16) +
          std::string("\x02\xB0\x07\x20\x00\x90\x43\x7F", 8) + qvtest::seq_end(9));
  qvtest::VabSpec shape;
  qvtest::VabProgram program;
  qvtest::VabTone tone;
  tone.mode = 4;
  tone.adsr1 = 0x1A53;
  tone.adsr2 = 0x5FC5;
  program.tones.push_back(tone);
  shape.programs.push_back(program);
  shape.samples.push_back(qvtest::adpcm_tone_sample(3, 3));
  const qvtest::VabFile vab = qvtest::make_vab(shape);
  std::vector<float> runs[2];
  for (int run = 0; run < 2; ++run) {
    SoundHarness harness;
    qv::sound_reset(qv::ReverbPreset::Small, 64, 64);
    qv::SoundBank* bank =
        qv::sound_bank_load(vab.header.data(), vab.header.size(), vab.body.data(), vab.body.size());
    qv::MusicSequence* sequence = qv::sound_sequence_load(music.data(), music.size(), bank);
    ASSERT_NE(sequence, nullptr);
    qv::sound_sequence_play(sequence);
    qv::sound_voice_play(bank, 0, 0, 55, 90, 40);
    harness.device.samples.clear();
    if (run == 0) {
      for (int i = 0; i < 3000; ++i) harness.advance_frames(1);
    } else {
      harness.advance_frames(3000);
    }
    runs[run] = harness.device.samples;
  }
  ASSERT_EQ(runs[0].size(), 6000u);
  EXPECT_TRUE(runs[0] == runs[1]);
  float loudest = 0.0f;
  for (float s : runs[0]) loudest = std::max(loudest, std::abs(s));
  EXPECT_GT(loudest, 0.01f);
}

using SoundEngineDeathTest = testing::Test;

TEST(SoundEngineDeathTest, AnUnreadableQueueStopsTheProgram) {
  EXPECT_EXIT(
      {
        SoundHarness harness;
        harness.device.fail_queued = true;
        qv::sound_poll();
      },
      testing::ExitedWithCode(1), "Audio playback failed");
}

TEST(SoundEngineDeathTest, AStreamThatCannotBeFedStopsTheProgram) {
  EXPECT_EXIT(
      {
        SoundHarness harness;
        harness.device.fail_put = true;
        harness.advance_frames(1);
      },
      testing::ExitedWithCode(1), "Audio playback failed");
}

TEST(SoundEngineDeathTest, ADeviceThatCannotPauseStopsTheProgram) {
  EXPECT_EXIT(
      {
        SoundHarness harness;
        harness.device.fail_pause = true;
        qv::sound_set_paused(true);
      },
      testing::ExitedWithCode(1), "Cannot pause or resume audio playback");
}

TEST(SoundEngineDeathTest, ABlockThatFailsWhilePlayingStopsTheProgramAtTheNextPoll) {
  EXPECT_EXIT(
      {
        SoundHarness harness;
        const qvtest::VabFile vab = qvtest::tiny_vab();
        qv::SoundBank* bank = qv::sound_bank_load(vab.header.data(), vab.header.size(),
                                                  vab.body.data(), vab.body.size());
        bank->body[16] = 0x50;  // the second block's filter becomes 5
        qv::sound_voice_play(bank, 0, 0, 60, 127, 127);
        harness.advance_frames(100);
      },
      testing::ExitedWithCode(1), "invalid ADPCM filter\n(.|\n)*Audio playback failed");
}

TEST(SoundEngineDeathTest, AStreamThatCannotBePrimedAtResetStopsTheProgram) {
  EXPECT_EXIT(
      {
        SoundHarness harness;
        harness.device.fail_put = true;
        qv::sound_reset(qv::ReverbPreset::Small, 16, 16);
      },
      testing::ExitedWithCode(1), "Cannot initialize audio playback");
}
}  // namespace
