// tests/audio/sound_voice_test.cpp: voice choice and stealing, pitch, gains, envelopes and samples.
#include "src/audio/sound_voice.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "src/audio/sound_engine.h"
#include "tests/support/sound_harness.h"
#include "tests/support/vab_builder.h"

namespace {
// The file's buffers die when this returns, so the bank has to stand without them. Null comes back
// if the loader refuses the file.
qv::SoundBank* load(const qvtest::VabSpec& shape) {
  const qvtest::VabFile vab = qvtest::make_vab(shape);
  return qv::sound_bank_load(vab.header.data(), vab.header.size(), vab.body.data(),
                             vab.body.size());
}

// The smallest useful bank: one program, one tone and one sample. Tests that need more add tones
// or programs to the returned shape before loading it.
qvtest::VabSpec one_tone(const qvtest::VabTone& tone, std::string sample) {
  qvtest::VabSpec shape;
  qvtest::VabProgram program;
  program.tones.push_back(tone);
  shape.programs.push_back(program);
  shape.samples.push_back(std::move(sample));
  return shape;
}

// A looping sample keeps a voice alive until its envelope ends or something stops it, so the
// sample's length does not disturb tests of other things.
std::string looping() { return qvtest::adpcm_tone_sample(2, 3); }

// The tests build banks to suit themselves, since priority, pan, pitch and envelope all come from
// the bank's programs and tones. In an idle engine the first voice started takes slot 0, the next
// slot 1, which is why many checks name slots directly.
class SoundVoice : public testing::Test {
 protected:
  qvtest::SoundHarness harness;
};

TEST_F(SoundVoice, StealsTheOldestVoiceOfTheLowestPriority) {
  qvtest::VabSpec shape = one_tone(qvtest::VabTone{}, looping());
  shape.programs[0].priority = 5;
  qvtest::VabProgram low;
  low.number = 1;
  low.priority = 3;
  low.tones.push_back(qvtest::VabTone{});
  shape.programs.push_back(low);
  qv::SoundBank* bank = load(shape);
  ASSERT_NE(bank, nullptr);
  // Slots 0 and 1 hold the oldest voices but at priority 5, so a choice by age alone would wrongly
  // take slot 0.
  qv::sound_voice_play(bank, 0, 0, 60, 127, 127);
  qv::sound_voice_play(bank, 0, 0, 60, 127, 127);
  // Twenty-two voices of priority 3 fill slots 2 to 23. With all 24 in use, the next start has to
  // steal.
  for (int i = 2; i < 24; ++i) qv::sound_voice_play(bank, 1, 0, 60, 127, 127);
  const std::uint32_t third = qv::sound.voices[2].handle;
  const std::uint32_t handle = qv::sound_voice_play(bank, 0, 0, 72, 127, 127);
  EXPECT_EQ(qv::sound.voices[2].handle, handle);
  EXPECT_NE(handle, third);
  EXPECT_EQ(qv::sound.voices[2].note, 72);
  // The slot takes on the new note's priority, so it is no longer among the lowest and the next
  // steal passes on to slot 3.
  EXPECT_EQ(qv::sound.voices[2].priority, 5);
  // The next steal takes the next priority-3 voice: the oldest one left.
  qv::sound_voice_play(bank, 0, 0, 72, 127, 127);
  EXPECT_EQ(qv::sound.voices[3].note, 72);
}

TEST_F(SoundVoice, HandlesWrapPastZero) {
  qv::SoundBank* bank = load(one_tone(qvtest::VabTone{}, looping()));
  // The field holds the last handle given out and is advanced before use. The step from 0xFFFFFFFF
  // lands on 0, which means "no voice", so it is skipped and 1 comes next.
  qv::sound.next_handle = 0xFFFFFFFF;
  EXPECT_EQ(qv::sound_voice_play(bank, 0, 0, 60, 127, 127), 1u);
  EXPECT_EQ(qv::sound_voice_play(bank, 0, 0, 60, 127, 127), 2u);
}

TEST_F(SoundVoice, RefusesOutOfRangeStartsQuietly) {
  qv::SoundBank* bank = load(one_tone(qvtest::VabTone{}, looping()));
  // A refused start returns 0, the value no live voice carries. The cases are a null bank, a
  // negative program, tone 1 of a program with one tone, note 128 just past the top, and an empty
  // program.
  EXPECT_EQ(qv::sound_voice_play(nullptr, 0, 0, 60, 127, 127), 0u);
  EXPECT_EQ(qv::sound_voice_play(bank, -1, 0, 60, 127, 127), 0u);
  EXPECT_EQ(qv::sound_voice_play(bank, 0, 1, 60, 127, 127), 0u);
  EXPECT_EQ(qv::sound_voice_play(bank, 0, 0, 128, 127, 127), 0u);
  EXPECT_EQ(qv::sound_voice_play(bank, 1, 0, 60, 127, 127), 0u);  // a program without tones
}

TEST_F(SoundVoice, PitchFollowsTheNoteAndIsClamped) {
  qvtest::VabTone fine;
  // Fine tuning counts in 128ths of a semitone, so 64 raises the pitch by half a semitone.
  fine.fine = 64;
  qvtest::VabSpec shape = one_tone(qvtest::VabTone{}, looping());
  shape.programs[0].tones.push_back(fine);
  qv::SoundBank* bank = load(shape);
  struct Case {
    int tone, note;
    double step;
  };
  // Twelve notes double or halve the step around note 60. Note 96 is three octaves up and would
  // give 8, but the step is limited to 4.
  const Case cases[] = {
      {0, 60, 1.0}, {0, 72, 2.0}, {0, 96, 4.0}, {0, 48, 0.5}, {1, 60, std::exp2(0.5 / 12.0)}};
  for (const Case& c : cases) {
    qv::sound_voice_play(bank, 0, static_cast<short>(c.tone), static_cast<short>(c.note), 127, 127);
    for (const qv::Voice& voice : qv::sound.voices) {
      // After a start, next_handle equals the handle just given out, so this finds the new voice
      // whichever slot it took. Voices of earlier cases are still playing.
      if (voice.handle == qv::sound.next_handle) {
        EXPECT_DOUBLE_EQ(voice.step, c.step) << c.note;
      }
    }
  }
}

TEST_F(SoundVoice, PansByToneAndProgram) {
  struct Case {
    int tone_pan, program_pan;
    float left, right;
  };
  const float centre = 63.0f / 64.0f;
  // The values follow right = pan / 64 and left = (127 - pan) / 64, each capped at 1, with tone
  // and program factors multiplied. Pan 32 gives 0.5 on the right and a capped 1 on the left, and
  // the program's pan of 64 then brings the left to 63/64.
  const Case cases[] = {{0, 64, centre, 0.0f},
                        {127, 64, 0.0f, 1.0f},
                        {64, 64, centre * centre, 1.0f},
                        {32, 64, centre, 0.5f}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.tone_pan);
    qvtest::VabTone tone;
    tone.pan = static_cast<std::uint8_t>(c.tone_pan);
    qvtest::VabSpec shape = one_tone(tone, looping());
    shape.programs[0].pan = static_cast<std::uint8_t>(c.program_pan);
    qv::SoundBank* bank = load(shape);
    const std::uint32_t handle = qv::sound_voice_play(bank, 0, 0, 60, 127, 127);
    for (const qv::Voice& voice : qv::sound.voices) {
      if (voice.handle != handle) continue;
      EXPECT_FLOAT_EQ(voice.gains[0], c.left);
      EXPECT_FLOAT_EQ(voice.gains[1], c.right);
    }
    qv::sound_bank_release(bank);
  }
}

TEST_F(SoundVoice, OutputIsLevelTimesSampleTimesGainSquared) {
  qv::SoundBank* bank = load(one_tone(qvtest::VabTone{}, looping()));
  qv::sound_voice_play(bank, 0, 0, 60, 127, 127);
  // Dropping earlier output makes entries 0 and 1 the left and right samples of the voice's first
  // frame.
  harness.device.samples.clear();
  harness.advance_frames(1);
  // The first attack step gives 14336; the sample is 16384 / 32768.
  const float expected = 14336.0f / 32768.0f * 0.5f * 0.49996948f;
  EXPECT_FLOAT_EQ(harness.device.samples[1], expected);
  const float left_gain = (63.0f / 64.0f) * (63.0f / 64.0f);
  // The gain comes in twice on the left. The right gain is 1, so its square does not show in the
  // check above.
  EXPECT_FLOAT_EQ(harness.device.samples[0], expected * left_gain * left_gain);
}

TEST_F(SoundVoice, ALoopJumpsBackToTheBlockOfItsStart) {
  std::string sample;
  // Flag 4 marks the loop start at the third block, and flag 3 ends the sample at the fourth and
  // repeats. With filter 0 and shift 0 each block decodes to one steady value, (b + 1) * 4096, so
  // a sample tells which block it came from.
  const int flags[4] = {0, 0, 4, 3};
  for (int b = 0; b < 4; ++b)
    sample += qvtest::adpcm_block(0, 0, flags[b], std::vector<int>(28, b + 1));
  qv::SoundBank* bank = load(one_tone(qvtest::VabTone{}, sample));
  // Counted in samples, not bytes: two blocks of 28 come before the loop.
  EXPECT_EQ(bank->sample_info[0].loop_start, 56u);
  qv::sound_voice_play(bank, 0, 0, 60, 127, 127);
  qv::Voice& voice = qv::sound.voices[0];
  float out = 0;
  // Starting the voice has already read two samples, so 110 reads reach the last of the 112.
  for (int i = 2; i < 112; ++i) ASSERT_TRUE(qv::read_sample(voice, out));
  // The offset points past the block just decoded, here the end of the four 16-byte blocks.
  EXPECT_EQ(voice.block_offset, 64u);
  EXPECT_FLOAT_EQ(out, 4 * 4096 / 32768.0f);
  ASSERT_TRUE(qv::read_sample(voice, out));
  EXPECT_EQ(voice.block_offset, 48u);  // decoded the block at byte 32
  EXPECT_FLOAT_EQ(out, 3 * 4096 / 32768.0f);
}

TEST_F(SoundVoice, VoicesSharingASampleGetTheSamplesOfTheirOwnHistory) {
  // Filter 1 carries the last sample into the next, so each pass of the loop decodes to other
  // values; a second voice must still hear the first pass as the first voice did.
  std::string sample = qvtest::adpcm_block(1, 0, 4, std::vector<int>(28, 1));
  // The loop spans both blocks, 56 samples. Only the first pass starts from an empty history, and
  // later passes start from the end of the one before.
  sample += qvtest::adpcm_block(1, 0, 3, std::vector<int>(28, -1));
  qv::SoundBank* bank = load(one_tone(qvtest::VabTone{}, sample));
  auto three_passes = [](qv::Voice& voice) {
    std::vector<float> heard;
    float out = 0;
    // The count starts at 2 for the two samples read when the voice starts.
    for (int i = 2; i < 3 * 56; ++i) {
      EXPECT_TRUE(qv::read_sample(voice, out));
      heard.push_back(out);
    }
    return heard;
  };
  qv::sound_voice_play(bank, 0, 0, 60, 127, 127);
  const std::vector<float> first = three_passes(qv::sound.voices[0]);
  qv::sound_voice_play(bank, 0, 0, 60, 127, 127);
  // The first voice still holds slot 0, so the second is in slot 1.
  const std::vector<float> second = three_passes(qv::sound.voices[1]);
  EXPECT_EQ(first, second);
  // Both entries are the third sample of a pass, one pass apart. If they were equal, the
  // comparison above could not tell shared decoded data from a voice's own.
  EXPECT_NE(first[0], first[56]);  // the second pass really differs from the first
}

TEST_F(SoundVoice, AOneShotSampleEndsWithoutARelease) {
  qv::SoundBank* bank = load(one_tone(qvtest::VabTone{}, qvtest::adpcm_tone_sample(1, 1)));
  qv::sound_voice_play(bank, 0, 0, 60, 127, 127);
  // At step 1 the voice starts between samples 0 and 1 and moves on one sample a frame. After 28
  // frames it stands on sample 28, which a single block does not have.
  harness.advance_frames(28);
  EXPECT_NE(qv::sound.voices[0].envelope_phase, 0);
  EXPECT_FALSE(qv::sound.voices[0].previous_valid);
  // The voice is switched off only in the frame that finds no sample to play, and it goes straight
  // to off without passing through release.
  harness.advance_frames(1);
  EXPECT_EQ(qv::sound.voices[0].envelope_phase, 0);
}

TEST_F(SoundVoice, AnAttackThatNeverStepsStaysSilentUntilReleased) {
  qvtest::VabTone tone;
  tone.adsr1 = 0x7FFF;  // attack shift 31, step 3
  qv::SoundBank* bank = load(one_tone(tone, looping()));
  const std::uint32_t handle = qv::sound_voice_play(bank, 0, 0, 60, 127, 127);
  harness.device.samples.clear();
  harness.advance_frames(2000);
  EXPECT_EQ(qv::sound.voices[0].envelope_phase, qv::SOUND_ENVELOPE_ATTACK);
  EXPECT_EQ(qv::sound.voices[0].envelope_level, 0);
  for (float s : harness.device.samples) ASSERT_EQ(s, 0.0f);
  qv::sound_voice_release(handle);
  EXPECT_EQ(qv::sound.voices[0].envelope_phase, qv::SOUND_ENVELOPE_RELEASE);
  // The level is already 0, so the release is over in its first frame.
  harness.advance_frames(1);
  EXPECT_EQ(qv::sound.voices[0].envelope_phase, 0);
}

TEST_F(SoundVoice, EnvelopeRunsAttackDecaySustainAndRelease) {
  qvtest::VabTone tone;
  tone.adsr1 = 0x0003;  // linear attack, decay shift 0, sustain level 8192
  tone.adsr2 = 0x1FC0;  // sustain held, linear release shift 0
  qv::SoundBank* bank = load(one_tone(tone, looping()));
  const std::uint32_t handle = qv::sound_voice_play(bank, 0, 0, 60, 127, 127);
  const qv::Voice& voice = qv::sound.voices[0];
  // The attack adds 14336 a frame until it is capped at 32767, which moves the voice on to decay
  // in the same frame. Decay then roughly halves the level, 16383 and 8191, and falling below 8192
  // begins the sustain, which holds.
  const std::int32_t levels[] = {14336, 28672, 32767, 16383, 8191, 8191};
  const std::uint8_t phases[] = {1, 1, 2, 2, 3, 3};
  for (int i = 0; i < 6; ++i) {
    harness.advance_frames(1);
    EXPECT_EQ(voice.envelope_level, levels[i]) << i;
    EXPECT_EQ(voice.envelope_phase, phases[i]) << i;
  }
  qv::sound_voice_release(handle);
  // One linear release step is larger than 8191, so the level stops at 0 and the voice is off
  // after a single frame.
  harness.advance_frames(1);
  EXPECT_EQ(voice.envelope_phase, 0);
  EXPECT_EQ(voice.envelope_level, 0);
}

TEST_F(SoundVoice, ReleaseOfHandleZeroDoesNotPoll) {
  // Moves time on without mixing, which leaves one second, 44100 frames, waiting for the next
  // poll.
  harness.advance_ns(1'000'000'000);
  const std::uint64_t mixed = qv::sound.mixed_frames;
  qv::sound_voice_release(0);
  EXPECT_EQ(qv::sound.mixed_frames, mixed);
  // A handle that belongs to no voice still brings the mixer up to date first. Only 0 returns
  // before that.
  qv::sound_voice_release(12345);
  EXPECT_EQ(qv::sound.mixed_frames, mixed + 44100);
}

TEST_F(SoundVoice, NotesPlayEveryToneInRangeAndReleaseOnlyEffects) {
  qvtest::VabTone low, high, all;
  low.note_max = 59;
  high.note_min = 60;
  qvtest::VabSpec shape = one_tone(low, looping());
  shape.programs[0].tones.push_back(high);
  shape.programs[0].tones.push_back(all);
  qv::SoundBank* bank = load(shape);
  // Note 64 lies outside the first tone's range but within the other two, so two voices start.
  qv::sound_note_play(bank, 0, 64, 100, 100);
  EXPECT_NE(qv::sound.voices[0].envelope_phase, 0);
  EXPECT_NE(qv::sound.voices[1].envelope_phase, 0);
  EXPECT_EQ(qv::sound.voices[2].envelope_phase, 0);
  // Release matches the note that was played, not the tones' ranges, so 63 leaves both voices
  // alone.
  qv::sound_note_release(bank, 0, 63);
  EXPECT_EQ(qv::sound.voices[0].envelope_phase, qv::SOUND_ENVELOPE_ATTACK);
  qv::sound_note_release(bank, 0, 64);
  EXPECT_EQ(qv::sound.voices[0].envelope_phase, qv::SOUND_ENVELOPE_RELEASE);
  EXPECT_EQ(qv::sound.voices[1].envelope_phase, qv::SOUND_ENVELOPE_RELEASE);
  qv::sound_note_play(bank, 0, 128, 100, 100);
  EXPECT_EQ(qv::sound.voices[2].envelope_phase, 0);
}

TEST_F(SoundVoice, KeepMusicFreezesEffects) {
  qv::SoundBank* bank = load(one_tone(qvtest::VabTone{}, looping()));
  qv::sound_voice_play(bank, 0, 0, 60, 127, 127);
  harness.advance_frames(5);
  // Level and sample position are both kept, because a frozen voice must stand still in its
  // envelope and in its sample.
  const std::int32_t level = qv::sound.voices[0].envelope_level;
  const std::uint32_t offset = qv::sound.voices[0].block_offset;
  qv::sound_set_pause(qv::SoundPause::KeepMusic);
  // Half a second is 22050 frames, long enough for any movement to show. Unlike the music, a voice
  // started on its own does not advance in this pause.
  harness.advance_ns(500'000'000, true);
  qv::sound_poll();
  EXPECT_EQ(qv::sound.voices[0].envelope_level, level);
  EXPECT_EQ(qv::sound.voices[0].block_offset, offset);
  qv::sound_set_pause(qv::SoundPause::None);
}
// Every field of a voice, its passed samples read first.
std::string voice_state(qv::Voice voice) {
  // Works on the by-value copy. The caller's voice keeps its samples unread, so the comparison
  // does not change what the next span starts from.
  qv::voice_settle(voice);
  char line[400];
  // The %a format writes the floating-point values exactly, so equal strings mean equal values and
  // not merely close ones.
  std::snprintf(line, sizeof line, "%u %d %d %u %d %d %u %u %a %a %a %a %d %d",
                voice.handle, voice.envelope_phase, voice.envelope_level, voice.envelope_counter,
                voice.predictor.last, voice.predictor.before_last, voice.block_index,
                voice.block_offset, voice.previous, voice.current, voice.fraction, voice.step,
                voice.previous_valid, voice.current_valid);
  std::string out = line;
  for (const std::int16_t s : voice.block) out += " " + std::to_string(s);
  return out;
}

// Two copies of the same voice go through the same spans, one by the quick way and one step by
// step, and their full state must agree after each span.
TEST_F(SoundVoice, MovingAVoiceNobodyHearsCountsTheSamplesItPassesAsReadingThemDoes) {
  // Samples: one-shot ones of one and five blocks, loops over the whole sample, over its last
  // blocks and over one block, and one whose filter carries each pass's history into the next.
  std::vector<std::string> samples;
  samples.push_back(qvtest::adpcm_tone_sample(1, 1));
  std::string ramp;
  for (int b = 0; b < 5; ++b) {
    std::vector<int> nibbles;
    // The remainder less 8 stays within -8 to 7, the range of a signed four-bit sample.
    for (int i = 0; i < 28; ++i) nibbles.push_back((i * 3 + b) % 16 - 8);
    ramp += qvtest::adpcm_block(b % 2, 2, b == 4 ? 1 : 0, nibbles);
  }
  samples.push_back(ramp);
  samples.push_back(qvtest::adpcm_tone_sample(3, 3));
  std::string tail_loop;
  const int flags[4] = {0, 4, 0, 3};
  for (int b = 0; b < 4; ++b) {
    tail_loop += qvtest::adpcm_block(1, 1, flags[b], std::vector<int>(28, b % 2 == 0 ? 3 : -3));
  }
  samples.push_back(tail_loop);
  // Flag 7 joins loop start, end and repeat in one block, so the loop is that last block alone,
  // and filter 1 carries its history round.
  samples.push_back(qvtest::adpcm_block(0, 0, 0, std::vector<int>(28, 2)) +
                    qvtest::adpcm_block(1, 0, 7, std::vector<int>(28, 1)));
  // Envelopes: the default, fast linear, slow exponential, one that never starts, and ones with
  // falling sustains and exponential releases.
  const std::uint16_t adsr[][2] = {{0x00FF, 0x1FC0}, {0x0003, 0x1FC0}, {0x1A53, 0x5FC5},
                                   {0x7FFF, 0x9FC0}, {0x8F0F, 0xDFC8}, {0x000A, 0x4F2A}};
  qvtest::VabSpec shape;
  for (std::size_t s = 0; s < samples.size(); ++s) {
    qvtest::VabProgram program;
    // One program for each sample and one tone for each envelope, so the tone count t below splits
    // into program t / 6 and tone t % 6.
    program.number = static_cast<int>(s);
    for (const auto& pair : adsr) {
      qvtest::VabTone tone;
      tone.adsr1 = pair[0];
      tone.adsr2 = pair[1];
      // Tones count samples from 1.
      tone.sample = static_cast<int>(s) + 1;
      program.tones.push_back(tone);
    }
    shape.programs.push_back(program);
  }
  shape.samples = samples;
  qv::SoundBank* bank = load(shape);
  ASSERT_NE(bank, nullptr);
  // Spans short and long, crossing block ends and loop points, with a release and pitch changes
  // (a bend up to the top, a very slow step) between them.
  const int spans[] = {1, 2, 27, 28, 29, 3, 256, 100, 1, 255, 57, 1000, 4, 700, 9, 256, 2000, 31};
  const short notes[] = {60, 61, 72, 96, 48, 0};
  for (std::size_t t = 0; t < samples.size() * std::size(adsr); ++t) {
    for (const short note : notes) {
      SCOPED_TRACE(testing::Message() << "tone " << t << ", note " << note);
      const std::uint32_t handle = qv::sound_voice_play(
          bank, static_cast<short>(t / std::size(adsr)), static_cast<short>(t % std::size(adsr)),
          note, 127, 127);
      ASSERT_NE(handle, 0u);
      qv::Voice quick{}, stepwise{};
      // Starts go on well past 24 voices and begin to steal, so the slot has to be found by
      // handle. The copies then move apart from the engine, which is not mixed here.
      for (const qv::Voice& voice : qv::sound.voices) {
        if (voice.handle == handle) quick = stepwise = voice;
      }
      for (std::size_t i = 0; i < std::size(spans); ++i) {
        if (i == 6) {
          // At the top step of 4, this span of 256 frames passes 1024 samples, many blocks and
          // loop ends at once.
          quick.step = stepwise.step = 4.0;
        } else if (i == 9) {
          // At 3/128 of a sample a frame, the 255 frames of this span cover just under six
          // samples, so most frames pass none.
          quick.step = stepwise.step = 0.0078125 * 3;
        } else if (i == 12) {
          quick.step = stepwise.step = qv::voice_pitch_step(*quick.tone, note, 1.3);
        } else if (i == 14 && quick.envelope_phase != qv::SOUND_ENVELOPE_OFF) {
          quick.envelope_phase = stepwise.envelope_phase = qv::SOUND_ENVELOPE_RELEASE;
          // The counter belongs to the old phase, so it is cleared along with the change.
          quick.envelope_counter = stepwise.envelope_counter = 0;
        }
        qv::voice_advance_span(quick, spans[i]);
        qv::voice_advance_span_stepwise(stepwise, spans[i]);
        ASSERT_EQ(voice_state(quick), voice_state(stepwise)) << "after span " << i;
      }
    }
  }
}

}  // namespace
