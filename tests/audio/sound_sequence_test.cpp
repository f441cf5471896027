// tests/audio/sound_sequence_test.cpp: sequencer timing, channels, bends, loops and ownership.
#include "src/audio/sound_sequence.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "src/audio/sound_engine.h"
#include "tests/support/seq_builder.h"
#include "tests/support/sound_harness.h"
#include "tests/support/vab_builder.h"

namespace {
using qvtest::make_seq;
using qvtest::seq_end;

// Takes ints and casts each one, so status bytes above 127 such as 0xB2 can be listed plainly, and
// zero bytes are kept where a string literal would end.
std::string bytes(std::initializer_list<int> values) {
  std::string out;
  for (int v : values) out += static_cast<char>(v);
  return out;
}

// Every test starts with one loaded bank holding a single reference. Sequences made through load()
// play from that bank, and the tests then read the engine's voices and lists directly.
class SoundSequence : public testing::Test {
 protected:
  void SetUp() override {
    const qvtest::VabFile vab = qvtest::tiny_vab();
    bank =
        qv::sound_bank_load(vab.header.data(), vab.header.size(), vab.body.data(), vab.body.size());
    ASSERT_NE(bank, nullptr);
  }
  // A successful load adds a reference to the bank, while a refused one returns null and leaves
  // the count alone.
  qv::MusicSequence* load(const std::string& file) {
    return qv::sound_sequence_load(file.data(), file.size(), bank);
  }
  qvtest::SoundHarness harness;
  qv::SoundBank* bank = nullptr;
};

TEST_F(SoundSequence, ABeatAt500000MicrosecondsLasts22050Frames) {
  // One beat is 0.5 s * 44100 = 22050 frames, and a 480th of that is 45.9375, so a tick need not
  // be a whole number of frames.
  EXPECT_DOUBLE_EQ(qv::sequence_frames_for(500000, 1, 480), 45.9375);
  qv::MusicSequence* music = load(qvtest::tiny_seq());
  ASSERT_NE(music, nullptr);
  EXPECT_FALSE(music->playing);
  qv::sound_sequence_play(music);
  const qv::Voice& voice = qv::sound.voices[0];
  harness.advance_frames(1);  // the first event, delta 0, is due at once
  EXPECT_EQ(voice.sequence, music);
  // This makes 22050 frames in all, numbered 0 to 22049. The note's end is due at frame 22050,
  // which only the next call mixes.
  harness.advance_frames(22049);
  EXPECT_NE(voice.envelope_phase, qv::SOUND_ENVELOPE_RELEASE);
  harness.advance_frames(1);
  EXPECT_EQ(voice.envelope_phase, qv::SOUND_ENVELOPE_RELEASE);
  // The end event sends it back: the note starts again one more beat later.
  harness.advance_frames(22050);
  EXPECT_EQ(music->event_index, 1u);
  EXPECT_NE(voice.envelope_phase, qv::SOUND_ENVELOPE_RELEASE);
}

TEST_F(SoundSequence, ChannelVolumeScalesVelocityOfLaterNotes) {
  // On channel 2: volume 64, program 0, note 60 at velocity 100, then volume 127, all at delta 0.
  // The order matters, as the note takes the volume in force when it starts.
  qv::MusicSequence* music = load(make_seq(
      480, 500000,
      bytes({0, 0xB2, 7, 64, 0, 0xC2, 0, 0, 0x92, 60, 100, 0, 0xB2, 7, 127}) + seq_end(480)));
  qv::sound_sequence_play(music);
  harness.advance_frames(1);
  // Velocity 100 at channel volume 64 gives 50, and the later change to 127 does not reach back to
  // it.
  EXPECT_EQ(qv::sound.voices[0].velocity, 50);
  EXPECT_EQ(music->channels[2].volume, 127);
  qv::sound_sequence_volume(music, 200, 30);
  // The left volume of 200 is limited to 127, hence exactly 1.
  EXPECT_FLOAT_EQ(music->volume[0], 1.0f);
  EXPECT_FLOAT_EQ(music->volume[1], 30.0f / 127.0f);
}

TEST_F(SoundSequence, PitchBendRetunesTheProgramsVoices) {
  qv::MusicSequence* music =
      load(make_seq(480, 500000, bytes({0, 0x90, 60, 100, 0, 0xE0, 0x7F, 0x7F}) + seq_end(480)));
  qv::sound_sequence_play(music);
  harness.advance_frames(1);
  // The bend counts as 63 steps of 64 over a range of two semitones: 63 * 2 / 64 = 1.96875
  // semitones above note 60, whose own step is 1.
  EXPECT_DOUBLE_EQ(qv::sound.voices[0].step, std::exp2((63.0 * 2.0 / 64.0) / 12.0));
}

TEST_F(SoundSequence, SequenceVoicesLoseALittleOnTheLeft) {
  qv::MusicSequence* music = load(qvtest::tiny_seq());
  qv::sound_sequence_play(music);
  harness.advance_frames(1);
  const float centre = 63.0f / 64.0f;
  // Tone and program both sit at pan 64, each giving 63/64 on the left. A sequence voice takes a
  // third factor of 63/64 there, and the right side stays whole.
  EXPECT_FLOAT_EQ(qv::sound.voices[0].gains[0], centre * centre * 0.984375f);
  EXPECT_FLOAT_EQ(qv::sound.voices[0].gains[1], 1.0f);
}

TEST_F(SoundSequence, ReleasingThePlayingBankStopsTheMusicButTheBankLivesOn) {
  qv::MusicSequence* music = load(qvtest::tiny_seq());
  EXPECT_EQ(bank->references, 2u);
  qv::sound_sequence_play(music);
  harness.advance_frames(1);
  // The voice is cut at once, with no release phase, but the sequence's own reference keeps the
  // bank in the engine's list until the sequence goes too.
  qv::sound_bank_release(bank);
  EXPECT_FALSE(music->playing);
  EXPECT_EQ(qv::sound.voices[0].envelope_phase, 0);
  EXPECT_EQ(qv::sound.banks, bank);
  qv::sound_sequence_release(music);
  EXPECT_EQ(qv::sound.banks, nullptr);
  EXPECT_EQ(qv::sound.sequences, nullptr);
}

TEST_F(SoundSequence, LoadRefusesNoBankAndBadMusic) {
  const std::string good = qvtest::tiny_seq();
  EXPECT_EQ(qv::sound_sequence_load(good.data(), good.size(), nullptr), nullptr);
  testing::internal::CaptureStderr();
  // A lone end event at delta 0 would loop without time passing, so the loader turns it down.
  EXPECT_EQ(load(make_seq(480, 500000, seq_end(0))), nullptr);
  EXPECT_NE(testing::internal::GetCapturedStderr().find(": zero SEQ duration\n"),
            std::string::npos);
  EXPECT_EQ(bank->references, 1u);
}

TEST_F(SoundSequence, MusicPlaysOnThroughAPauseThatKeepsIt) {
  qv::MusicSequence* music = load(qvtest::tiny_seq());
  qv::sound_sequence_play(music);
  harness.advance_frames(1);
  const std::uint32_t first_note = qv::sound.voices[0].handle;
  qv::sound_set_pause(qv::SoundPause::KeepMusic);
  // With the frame already mixed this comes to 44101, two beats and one frame, the same point at
  // which the first test finds the loop restarted.
  harness.advance_ns(1'000'000'000, true);  // the game clock stands still; 44100 frames pass
  qv::sound_poll();
  // Two beats later the loop has started the note again.
  EXPECT_EQ(music->event_index, 1u);
  EXPECT_NE(qv::sound.voices[0].handle, first_note);
  EXPECT_EQ(qv::sound.voices[0].sequence, music);
  qv::sound_set_pause(qv::SoundPause::None);
}

TEST_F(SoundSequence, ALoopShorterThanAFrameStopsOnlyThatMusic) {
  qv::MusicSequence* steady = load(qvtest::tiny_seq());
  // At one microsecond a beat and 960 ticks a beat, the one-tick loop lasts about 0.00005 frames.
  // That is above zero, so it loads, but playing it would repeat endlessly inside one frame.
  qv::MusicSequence* stuck = load(make_seq(960, 1, bytes({0, 0x90, 60, 100}) + seq_end(1)));
  ASSERT_NE(stuck, nullptr);
  qv::sound_sequence_play(steady);
  qv::sound_sequence_play(stuck);
  testing::internal::CaptureStderr();
  harness.advance_frames(3);
  // The exact match also shows that the message is printed once, though three frames were mixed.
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "Audio: music sequence loops in less than one frame; stopped\n");
  EXPECT_FALSE(stuck->playing);
  EXPECT_TRUE(steady->playing);
  EXPECT_FALSE(qv::sound.failed);
  harness.advance_frames(10);
}
}  // namespace
