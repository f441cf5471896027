// tests/audio/sound_engine_test.cpp: clock-driven mixing, pause modes, reset, volume and failures.
#include "src/audio/sound_engine.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "src/audio/sound_bank.h"
#include "src/audio/sound_sequence.h"
#include "tests/support/seq_builder.h"
#include "tests/support/sound_harness.h"
#include "tests/support/vab_builder.h"

namespace {
using qvtest::SoundHarness;

// The sound engine runs here against a capture device and clocks moved by hand, so the number of
// mixed frames and the samples themselves can be checked exactly. A test builds a SoundHarness,
// starts sounds or sets a failure, moves the clock, and reads qv::sound and the device's counters.
// Moving the clock by nanoseconds needs a separate sound_poll to mix, while advance_frames also
// mixes. The later tests repeat one scenario under two conditions and compare the results, and the
// death tests cover failures that end the program.
TEST(SoundEngine, StartPrimesTheStreamAndResumesTheDevice) {
  SoundHarness harness;
  EXPECT_EQ(harness.device.frames_put, 4096u);
  EXPECT_FALSE(harness.device.is_paused);
  // The 4096 primed frames are a lead in the device's queue; they do not count as mixed, so mixing
  // still starts at frame 0 of the clock.
  EXPECT_EQ(qv::sound.mixed_frames, 0u);
  // Comb 4 is the right-hand partner of comb 0 and is 23 frames longer, 970 against 993, so the
  // two sides ring differently.
  EXPECT_EQ(qv::sound.combs[0].length, 970u);
  EXPECT_EQ(qv::sound.combs[4].length, 993u);
  EXPECT_EQ(qv::sound.allpasses[3].length, 579u);
}

TEST(SoundEngine, FailedStartPrintsTheDeviceErrorAndLeavesTheEngineStopped) {
  qv::CaptureSoundDevice device;
  device.fail_open = true;
  // The device has to be in place before sound_start, which opens it.
  qv::sound_output_inject(&device, nullptr);
  testing::internal::CaptureStderr();
  EXPECT_FALSE(qv::sound_start());
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "Audio: capture device failure\n");
  EXPECT_EQ(qv::sound.stream, nullptr);
  qv::sound_poll();  // stopped: nothing happens
  // The device is a local object, so the engine has to let go of it before the test returns;
  // otherwise it would keep a dangling pointer.
  qv::sound_output_inject(nullptr, nullptr);
}

TEST(SoundEngine, MixesExactlyTheFramesDueByTheGameClock) {
  SoundHarness harness;
  // 50 ms at 44100 frames per second is 0.05 * 44100 = 2205 frames exactly.
  harness.advance_ns(50'000'000);
  qv::sound_poll();
  EXPECT_EQ(qv::sound.mixed_frames, 2205u);
  harness.advance_ns(22'675);  // just under one frame (22675.7 ns)
  qv::sound_poll();
  EXPECT_EQ(qv::sound.mixed_frames, 2205u);
  // One nanosecond more makes 22676 * 44100 / 1e9 = 1.00001 frames, so the next frame is due. This
  // works only if the total is taken from the whole elapsed time; rounding each poll down by
  // itself would lose the earlier fraction.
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
  // 10 s are 441000 frames. Voices and music must move through the whole span to stay in time, but
  // only the last 4096 frames are worth hearing, and the old queue is cleared before they go in.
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
  // 4096 primed + 4000 + 100 = 8196. The limit is checked before new frames are added, so this
  // poll still saw 8096 and dropped nothing; the next one finds the queue too long.
  harness.advance_frames(100);  // 8196 queued, nothing drained
  const int clears = harness.device.clears;
  harness.advance_frames(10);
  EXPECT_EQ(harness.device.clears, clears + 1);
  // Only the ten new frames remain, each of two 4-byte floats.
  EXPECT_EQ(harness.device.queued_bytes(), 10 * 8);
}

TEST(SoundEngine, KeepMusicPauseCountsRealTimeWithoutGapOrRepeat) {
  SoundHarness harness;
  harness.device.drain_all();
  harness.advance_frames(1000);
  qv::sound_set_pause(qv::SoundPause::KeepMusic);
  EXPECT_EQ(qv::sound.pause, 1);
  // With the game clock still, the real clock drives the mix: 2 s * 44100 = 88200 frames on top of
  // the 1000 already mixed.
  harness.advance_ns(2'000'000'000, true);  // the game clock stands still
  qv::sound_poll();
  EXPECT_EQ(qv::sound.mixed_frames, 1000u + 88200u);
  qv::sound_set_pause(qv::SoundPause::None);
  // On resuming, the frames mixed in real time become an offset on the game clock. Frames due are
  // then 1000 + 88200, equal to the frames mixed, so the next poll adds nothing. Without the
  // offset the engine would count itself ahead and stay silent until the game clock caught up.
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
  // The clock moves a full second, yet no frames are mixed: a full pause stops voices and music as
  // well as the output.
  harness.advance_ns(1'000'000'000);
  qv::sound_poll();
  EXPECT_EQ(qv::sound.mixed_frames, mixed);
  qv::sound_set_paused(false);
  EXPECT_FALSE(harness.device.is_paused);
}

TEST(SoundEngine, MasterVolumeClampsAndExtraMixIsClipped) {
  SoundHarness harness;
  // Volumes are held to 0..127 and then divided by 127, so 200 becomes 1.0 and -5 becomes 0.0.
  qv::sound_master_volume(200, -5);
  EXPECT_FLOAT_EQ(qv::sound.master_volume[0], 1.0f);
  EXPECT_FLOAT_EQ(qv::sound.master_volume[1], 0.0f);
  qv::sound_master_volume(127, 127);
  qv::sound_set_extra_mix([](float& left, float& right) {
    left += 2.0f;
    right -= 3.0f;
  });
  // Dropping what was captured so far makes index 0 the first frame after the callback was set.
  // Samples alternate left and right, so three frames give six values, and silence plus 2.0 or
  // minus 3.0 is clipped to 1.0 or -1.0.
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
  // A reset drops the loaded banks, so bank pointers obtained before it must not be used
  // afterwards.
  EXPECT_EQ(qv::sound.banks, nullptr);
  EXPECT_FLOAT_EQ(qv::sound.wet[0], 48.0f / 127.0f);
  EXPECT_FLOAT_EQ(qv::sound.wet[1], 48.0f / 127.0f);
  EXPECT_EQ(qv::sound.combs[0].length, 1557u);
  EXPECT_EQ(qv::sound.combs[4].length, 1580u);
  EXPECT_FLOAT_EQ(qv::sound.feedback, 0.82f);
  // The wet levels are limited in the same way as the master volume: 300 gives 1.0 and -1 gives
  // 0.0.
  qv::sound_reset(qv::ReverbPreset::Small, 300, -1);
  EXPECT_EQ(qv::sound.combs[3].length, 1356u);
  EXPECT_FLOAT_EQ(qv::sound.wet[0], 1.0f);
  EXPECT_FLOAT_EQ(qv::sound.wet[1], 0.0f);
}

TEST(SoundEngine, ReverbCombsFeedTheAllPassesInSeries) {
  SoundHarness harness;
  // Wet levels of 127 and 0 send the reverb to the left at full strength and keep it out of the
  // right.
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

// With a small reverb: loads the bank and plays the music on it; null when the music is refused.
qv::SoundBank* play_music(const qvtest::VabFile& vab, const std::string& music) {
  // The reset comes first because it drops loaded banks; after the load it would take away the
  // bank just made. It also primes the stream again, which adds another 4096 frames to the
  // device's count.
  qv::sound_reset(qv::ReverbPreset::Small, 64, 64);
  qv::SoundBank* bank =
      qv::sound_bank_load(vab.header.data(), vab.header.size(), vab.body.data(), vab.body.size());
  qv::MusicSequence* sequence = qv::sound_sequence_load(music.data(), music.size(), bank);
  if (sequence == nullptr) return nullptr;
  qv::sound_sequence_play(sequence);
  return bank;
}

// At 480 ticks per beat and 500000 microseconds per beat a tick lasts 44100 / 960 = 45.94 frames.
// The music's events fall at ticks 0, 5, 12, 15, 17 and 26, about frames 0, 230, 551, 689, 781 and
// 1194, well inside the 3000 frames mixed.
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
    qv::SoundBank* bank = play_music(vab, music);
    ASSERT_NE(bank, nullptr);
    qv::sound_voice_play(bank, 0, 0, 55, 90, 40);
    // Clearing here leaves the frames primed by start and reset out of the comparison, so 3000
    // frames give exactly 6000 samples.
    harness.device.samples.clear();
    if (run == 0) {
      for (int i = 0; i < 3000; ++i) harness.advance_frames(1);
    } else {
      // 3000 stays below the 4096-frame limit, so the single jump still queues each frame and both
      // runs can be compared sample by sample.
      harness.advance_frames(3000);
    }
    runs[run] = harness.device.samples;
  }
  ASSERT_EQ(runs[0].size(), 6000u);
  // The floats must be identical, not just close: a voice, envelope or reverb state that depended
  // on how the time was split would show here.
  EXPECT_TRUE(runs[0] == runs[1]);
  float loudest = 0.0f;
  for (float s : runs[0]) loudest = std::max(loudest, std::abs(s));
  // Two silent runs would also be equal, so this makes sure that something was really played.
  EXPECT_GT(loudest, 0.01f);
}

// What the game can read back from the engine: every voice and the music's place.
struct EngineState {
  std::vector<std::string> voices;
  std::vector<std::string> music;
  std::uint64_t mixed_frames;
  bool operator==(const EngineState&) const = default;
};

EngineState engine_state() {
  EngineState state{{}, {}, qv::sound.mixed_frames};
  // A device nobody hears leaves the samples it passed unread; reading them gives what mixing
  // left in the voice.
  for (qv::Voice& v : qv::sound.voices) qv::voice_settle(v);
  // The envelope phase comes first on the line, and the caller relies on that to count sounding
  // voices. Floats are printed with %a, which shows their exact value, so comparing the text is as
  // strict as comparing the numbers while a failure stays readable.
  for (const qv::Voice& v : qv::sound.voices) {
    char line[400];
    // Handles count on across runs, so they are left out.
    std::snprintf(line, sizeof line, "%d %d %u %d %d %u %u %a %a %a %a %d %d %d %d",
                  v.envelope_phase, v.envelope_level, v.envelope_counter, v.predictor.last,
                  v.predictor.before_last, v.block_index, v.block_offset, v.previous, v.current,
                  v.fraction, v.step, v.note, v.velocity, v.previous_valid, v.current_valid);
    state.voices.push_back(line);
  }
  for (const qv::MusicSequence* m = qv::sound.sequences; m != nullptr; m = m->next) {
    char line[200];
    std::snprintf(line, sizeof line, "%llu %a %u %d %d %d",
                  static_cast<unsigned long long>(m->event_index), m->countdown, m->current_tempo,
                  m->playing, m->channels[0].program, m->channels[0].volume);
    state.music.push_back(line);
  }
  return state;
}

TEST(SoundEngine, ADeviceNobodyHearsMovesVoicesAndMusicExactlyAsMixingDoes) {
  // Music with notes, a bend, a release and a volume change; effects on tones of fast and slow
  // envelopes, high and low pitches, a sample that ends and one that loops.
  const std::string music = qvtest::make_seq(
      480, 500000,
      std::string("\x00\x90\x3C\x64\x05\x90\x40\x50\x07\xE0\x10\x50\x03\x80\x3C\x00", 16) +
          std::string("\x02\xB0\x07\x20\x00\x90\x43\x7F\x30\xC0\x01\x00\x91\x30\x60", 15) +
          std::string("\x40\xE0\x7F\x7F\x20\x81\x30\x00", 8) + qvtest::seq_end(90));
  qvtest::VabSpec shape;
  // The first words range from the fastest attack, shift 0 in 0x0003 and 0x00FF, to the slowest,
  // shift 31 in 0x7FFF; 0x8F0F has bit 15 set for an exponential attack. The low nibble sets
  // sustain, so 0x0003 settles at (3 + 1) * 2048 = 8192.
  const std::uint16_t adsr[][2] = {
      {0x1A53, 0x5FC5}, {0x00FF, 0x1FC0}, {0x0003, 0x1FC0}, {0x8F0F, 0xDFC8}, {0x7FFF, 0x9FC0}};
  for (int p = 0; p < 2; ++p) {
    qvtest::VabProgram program;
    program.number = p;
    for (int t = 0; t < 5; ++t) {
      qvtest::VabTone tone;
      tone.mode = p == 0 ? 4 : 0;
      tone.adsr1 = adsr[t][0];
      tone.adsr2 = adsr[t][1];
      // Alternating by tone and program pairs each envelope with both samples: tone 0 uses sample
      // 1 in program 0 and sample 2 in program 1. Sample 1 loops and sample 2 ends.
      tone.sample = 1 + (t + p) % 2;
      tone.fine = static_cast<std::uint8_t>(17 * t);
      // The note ranges overlap, so a note can fall in up to three tones: 40 lies in 0..40, 20..60
      // and 40..80.
      tone.note_min = static_cast<std::uint8_t>(t * 20);
      tone.note_max = static_cast<std::uint8_t>(t * 20 + 40);
      program.tones.push_back(tone);
    }
    shape.programs.push_back(program);
  }
  shape.samples.push_back(qvtest::adpcm_tone_sample(5, 3));
  shape.samples.push_back(qvtest::adpcm_tone_sample(4, 1));
  const qvtest::VabFile vab = qvtest::make_vab(shape);
  // The small steps lie on and around 256 frames, where an error of one would show. Those of 5000,
  // 44100 and 300000 exceed 4096, so even the heard run has to skip output there.
  const std::uint64_t steps[] = {1, 255, 256, 257, 3000, 7, 5000, 44100, 13, 300000, 2};
  std::vector<EngineState> runs[2];
  for (int run = 0; run < 2; ++run) {
    SoundHarness harness(false);
    // Run 0 is heard and mixes normally; run 1 is not, and has to reach the same state without
    // producing samples.
    harness.device.is_heard = run == 0;
    qv::SoundBank* bank = play_music(vab, music);
    ASSERT_NE(bank, nullptr);
    int n = 0;
    for (const std::uint64_t frames : steps) {
      for (int p = 0; p < 2; ++p) {
        // The note rises by 9 per step, from 12 to 102, so pitches from low to high are covered.
        // Both programs play it, which gives each step one tone set with reverb and one without.
        qv::sound_note_play(bank, static_cast<short>(p), static_cast<short>(12 + 9 * n), 100, 60);
      }
      harness.advance_frames(frames);
      runs[run].push_back(engine_state());
      // This releases note 39 of program 0, started one step earlier at n = 3, so that a release
      // phase is compared too.
      if (n == 4) qv::sound_note_release(bank, 0, 12 + 9 * 3);
      // These changes follow the snapshot of step 6, so the 44100-frame step at n = 7 runs under
      // KeepMusic. The extra 50 ms move only the real clock, adding 2205 frames that the game
      // clock does not see; the steps after n = 7 then test the offset left by the pause.
      if (n == 6) qv::sound_set_pause(qv::SoundPause::KeepMusic);
      if (n == 6) harness.advance_ns(50'000'000, true);
      if (n == 7) qv::sound_set_pause(qv::SoundPause::None);
      ++n;
    }
    if (run == 1) {
      // One prime comes from starting the engine and one from the reset in play_music. The unheard
      // steps queue nothing.
      EXPECT_EQ(harness.device.frames_put, 4096u + 4096u);  // the primes only
    }
  }
  ASSERT_EQ(runs[0].size(), runs[1].size());
  for (std::size_t i = 0; i < runs[0].size(); ++i) {
    SCOPED_TRACE(testing::Message() << "after step " << i);
    EXPECT_EQ(runs[0][i].voices, runs[1][i].voices);
    EXPECT_EQ(runs[0][i].music, runs[1][i].music);
    EXPECT_EQ(runs[0][i].mixed_frames, runs[1][i].mixed_frames);
  }
  int sounding = 0;
  // The first character is the envelope phase, and 0 means the voice is off. More than four
  // sounding voices after step 3 show that the states compared are not just idle ones.
  for (const std::string& v : runs[0][3].voices) sounding += v[0] != '0';
  EXPECT_GT(sounding, 4);
}

TEST(SoundEngine, AnExtraMixThatPlaysNothingIsLeftOutAndTheSoundStaysTheSame) {
  std::vector<float> runs[2];
  static int s_calls = 0;
  for (int run = 0; run < 2; ++run) {
    SoundHarness harness;
    const qvtest::VabFile vab = qvtest::tiny_vab();
    qv::SoundBank* bank =
        qv::sound_bank_load(vab.header.data(), vab.header.size(), vab.body.data(), vab.body.size());
    qv::sound_voice_play(bank, 0, 0, 60, 127, 127);
    // The second argument tells the engine whether the mix has anything to play. Without it the
    // callback runs once per frame; when it returns false the callback is not called. The counter
    // is static because only a lambda without captures converts to a plain function pointer.
    qv::sound_set_extra_mix([](float&, float&) { ++s_calls; },
                            run == 0 ? nullptr : +[] { return false; });
    // Reset after the setup, so only calls made during the 1000 frames are counted.
    s_calls = 0;
    harness.device.samples.clear();
    harness.advance_frames(1000);
    EXPECT_EQ(s_calls, run == 0 ? 1000 : 0);
    runs[run] = harness.device.samples;
  }
  EXPECT_TRUE(runs[0] == runs[1]);
}

TEST(SoundEngine, AnExtraMixMovesOnWhileNobodyHearsTheOutput) {
  static int s_calls = 0;
  SoundHarness harness;
  harness.device.is_heard = false;
  qv::sound_set_extra_mix([](float&, float&) { ++s_calls; });
  s_calls = 0;
  harness.device.samples.clear();
  harness.advance_frames(1000);
  // The callback still runs once per frame although no samples reach the device, so a mix that
  // keeps its own position stays in step with the clock.
  EXPECT_EQ(s_calls, 1000);
  EXPECT_TRUE(harness.device.samples.empty());
  qv::sound_set_extra_mix(nullptr);
}

using SoundEngineDeathTest = testing::Test;

// EXPECT_EXIT runs the block in a separate process, so the exit and the broken engine do not reach
// the other tests; it checks the exit code and what was written to stderr.
TEST(SoundEngineDeathTest, AnUnreadableQueueStopsTheProgram) {
  EXPECT_EXIT(
      {
        SoundHarness harness;
        harness.device.fail_queued = true;
        qv::sound_poll();
      },
      testing::ExitedWithCode(1), "Audio playback failed");
}

// The failure is switched on after the harness has started, since starting already feeds the
// stream with the primed frames and would fail too early.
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

// The bank is loaded intact and changed afterwards, so the fault is met during mixing. Byte 16
// begins the second 16-byte block, and its high nibble is the filter, where 4 is the highest one
// known. The pattern wants the decoder's message first and the playback failure after it; (.|\n)*
// lets other lines stand between them.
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

// A reset fills the stream again, so it can fail just as a start can. Because the harness has
// already started, the failed feed belongs to the reset, which reports it with a different message
// from the one used while polling.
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
