// tests/ext/mods/mod_audio_test.cpp: the mods' voices: the mixer's sums, handles and budgets, qv.audio
// in real mods, and their sound in the game's mixed output.
#include "port/ext/mods/mod_audio.h"

#include <cmath>
#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "port/ext/mods/mod_audio_mix.h"
#include "port/ext/mods/mods.h"
#include "port/ext/settings/settings.h"
#include "src/audio/sound_engine.h"
#include "tests/support/mod_folder.h"
#include "tests/support/sound_harness.h"
#include "tests/support/temp_dir.h"
#include "tests/support/wav_builder.h"

namespace {
using qv::ext::ModAudioMixer;

// Wraps the samples as the shared, constant sound that add_sound takes. Nothing is checked here,
// so a test can also build sounds the mixer must refuse, such as a rate of 0 or a stereo sound
// with a single sample.
std::shared_ptr<const quenlor::Pcm> pcm(std::uint32_t rate, std::uint8_t channels,
                                        std::vector<std::int16_t> samples) {
  return std::make_shared<const quenlor::Pcm>(quenlor::Pcm{rate, channels, std::move(samples)});
}

// The mixer's next frame added to silence.
std::pair<float, float> next_frame(ModAudioMixer& mixer) {
  float left = 0.0f, right = 0.0f;
  mixer.mix(left, right);
  return {left, right};
}

TEST(ModAudioMixer, InterpolatesPansAndEnds) {
  ModAudioMixer mixer;
  // Three source frames at 22050 Hz make six output frames. The positions run 0, 0.5, 1, 1.5, 2
  // and 2.5, and the voice ends on reaching 3.
  const std::uint32_t half_rate = *mixer.add_sound("m", pcm(22050, 1, {0, 16384, 32767}));
  const qv::ext::ModVoice voice = *mixer.play("m", half_rate, {});
  // Half a source frame per output frame, the same in both channels at pan 0.
  EXPECT_EQ(next_frame(mixer), std::make_pair(0.0f, 0.0f));
  // Position 0.5 lies halfway between samples 0 and 16384. 16384 / 32768 is 0.5, so the
  // interpolated value is 0.25.
  EXPECT_EQ(next_frame(mixer), std::make_pair(0.25f, 0.25f));
  EXPECT_EQ(next_frame(mixer), std::make_pair(0.5f, 0.5f));
  EXPECT_TRUE(mixer.playing(voice));
  next_frame(mixer);
  next_frame(mixer);
  next_frame(mixer);  // the last frame held, then the end
  EXPECT_FALSE(mixer.playing(voice));
  EXPECT_FALSE(mixer.any_playing());

  const std::uint32_t stereo = *mixer.add_sound("m", pcm(44100, 2, {16384, -16384, 16384, -16384}));
  // The options are volume, pan and loop, in that order. The right sample is -16384 / 32768 =
  // -0.5, and volume 0.5 makes it -0.25.
  mixer.play("m", stereo, {0.5f, 1.0f, true});
  EXPECT_EQ(next_frame(mixer), std::make_pair(0.0f, -0.25f));  // pan 1: silent left, full right
  // mix sums the live voices, and this one loops, so it has to stop before the next voice can be
  // measured alone.
  mixer.stop_all();
  // Pan -0.5 leaves the left side at its full 0.5 and halves the right: -0.5 * 0.5 = -0.25.
  mixer.play("m", stereo, {1.0f, -0.5f, false});
  EXPECT_EQ(next_frame(mixer), std::make_pair(0.5f, -0.25f));  // no pan law on the near side
  // Out-of-range and non-finite options are clamped.
  mixer.stop_all();
  // A NaN fails ordinary comparisons, so a plain range check could let it through into the sum.
  // The expected result is volume 0, while pan 7 becomes 1.
  mixer.play("m", stereo, {std::nanf(""), 7.0f, true});
  EXPECT_EQ(mixer.voice(0).volume, 0.0f);
  EXPECT_EQ(mixer.voice(0).pan, 1.0f);
  // A looping voice wraps and keeps playing.
  for (int i = 0; i < 5; ++i) next_frame(mixer);
  EXPECT_TRUE(mixer.any_playing());
  // The position advances even at volume 0. Five steps of one frame through a two-frame loop end
  // at 5 - 4 = 1.
  EXPECT_DOUBLE_EQ(mixer.voice(0).position, 1.0);
}

TEST(ModAudioMixer, VoicesHandlesSoundsAndBudgets) {
  ModAudioMixer mixer;
  const std::uint32_t a = *mixer.add_sound("a", pcm(44100, 1, {1, 2, 3}));
  const std::uint32_t b = *mixer.add_sound("b", pcm(44100, 1, {1}));
  EXPECT_NE(a, b);
  // Sound ids differ between mods, but knowing an id is not enough: play also compares the mod's
  // name with the sound's owner.
  EXPECT_FALSE(mixer.play("a", b, {}));  // another mod's sound
  // A sound needs a rate above zero, and a stereo sound needs whole frames. One sample for two
  // channels is half a frame.
  EXPECT_FALSE(mixer.add_sound("a", pcm(0, 1, {1})));
  EXPECT_FALSE(mixer.add_sound("a", pcm(44100, 2, {1})));
  // 33554431 samples are 67108862 bytes, two under 64 MB, so this sound would fit alone. The 6
  // bytes a already holds bring the total to 67108868, four over the limit.
  EXPECT_FALSE(mixer.add_sound(
      "a", pcm(44100, 1, std::vector<std::int16_t>(33554431))));  // over 64 MB with a's
  std::vector<qv::ext::ModVoice> voices;
  // The 16 voices are one budget shared by the mods, so a alone can use it up and b is then
  // refused.
  for (int i = 0; i < 16; ++i) voices.push_back(*mixer.play("a", a, {1.0f, 0.0f, true}));
  EXPECT_FALSE(mixer.play("b", b, {}));  // a 17th waits for a free voice
  // Voices take the lowest free slot, which is why the handles come out in slot order.
  for (std::uint32_t slot = 0; slot < 16; ++slot) EXPECT_EQ(mixer.live_slot(voices[slot]), slot);
  mixer.stop(voices[3]);
  EXPECT_FALSE(mixer.playing(voices[3]));
  // Slot 3 is the sole free one, so b's voice must land there. The raised generation is what tells
  // the new voice from the old handle to the same slot.
  const qv::ext::ModVoice reused = *mixer.play("b", b, {1.0f, 0.0f, true});
  EXPECT_EQ(reused.slot, 3u);
  EXPECT_EQ(reused.generation, voices[3].generation + 1);
  mixer.stop(voices[3]);  // a stale handle leaves the new voice alone
  EXPECT_TRUE(mixer.playing(reused));
  // stop_mod goes by owner: a's 15 remaining voices end, while b's voice in slot 3 plays on.
  mixer.stop_mod("a");
  EXPECT_TRUE(mixer.playing(reused));
  EXPECT_FALSE(mixer.playing(voices[0]));
  // forget drops a mod's sounds as well as its voices. stop_mod ended just the voices, so a's
  // sound is still there below.
  mixer.forget("b");
  EXPECT_FALSE(mixer.any_playing());
  EXPECT_FALSE(mixer.has_sound("b", b));
  EXPECT_TRUE(mixer.has_sound("a", a));
}

using ModAudio = qvtest::GameModsTest;

TEST_F(ModAudio, AModsWavPlaysIntoTheGamesMixedOutput) {
  qvtest::SoundHarness harness;
  // Both sides get the same volume, so silence on the right can come from the pan alone.
  qv::sound_master_volume(127, 127);
  // 4410 samples are a tenth of a second at 44100 Hz. Swinging between 8000 and -8000 gives a peak
  // of about 0.24 of full scale, well above the 0.1 looked for below.
  std::vector<std::int16_t> tone(4410);
  for (std::size_t i = 0; i < tone.size(); ++i) tone[i] = i % 2 == 0 ? 8000 : -8000;
  // This mod exports its sound's id so that the player mod can try to play a sound it does not
  // own.
  qvtest::write_mod(dir / "mods", "other",
                    "sound = qv.audio.load('beep.wav') exports.sound = sound",
                    R"({"default_enabled": true})");
  // The file really exists, so refusing '../other/beep.wav' is about the path leaving the mod's
  // folder and not about a missing file.
  qvtest::write_file(dir / "mods" / "other" / "beep.wav",
                     qvtest::wav_file(44100, 1, 16, qvtest::wav_samples({1})));
  // The checks run inside on_load, where a failed one becomes the mod's error, read after the
  // start. The voice started last is left playing for the C++ side to measure.
  qvtest::write_mod(
      dir / "mods", "player",
      std::string(qvtest::LUA_REFUSED) +
          "function on_load() "
          "  local sound = qv.audio.load('tone.wav') "
          "  refused(\"cannot read 'missing.wav': it is missing\", qv.audio.load, 'missing.wav') "
          "  refused(\"cannot read '../other/beep.wav'\", qv.audio.load, '../other/beep.wav') "
          "  refused(\"'main.lua' is not a WAV the game can play\", qv.audio.load, 'main.lua') "
          "  refused('option volume must be a finite number from 0.0 to 1.0', qv.audio.play, "
          "sound, {volume = 1.5}) "
          "  refused('option pan is not a number', qv.audio.play, sound, {pan = 'left'}) "
          "  refused('option loop is not a boolean', qv.audio.play, sound, {loop = 1}) "
          "  refused('sound ' .. mods.get('other').sound .. \" is not one of this mod's sounds\", "
          "qv.audio.play, "
          "          mods.get('other').sound) "
          "  refused('program 200 is not 0 to 127', qv.audio.play_effect, 200, 0, 0) "
          "  refused('tone -1 is not 0 to 15', qv.audio.play_effect, 0, -1, 0) "
          "  refused('position 2147483648 is not a 32-bit integer', qv.audio.play_effect_at, "
          "2147483648, 0, 0, 1, 1, 1) "
          "  qv.audio.play_effect_at(20000, 0, 0, 1, 1, 1) "
          "  refused('music index 3 is not 0 to 2', qv.audio.play_music, 3) "
          "  refused('no sound bank is loaded', qv.audio.play_music, 0) "
          "  voice = qv.audio.play(sound, {pan = -1}) "
          "  assert(qv.audio.playing(voice)) "
          "end",
      R"({"default_enabled": true})");
  // The WAV files must be in place before mods_start, because the scripts load them while
  // starting.
  qvtest::write_file(dir / "mods" / "player" / "tone.wav",
                     qvtest::wav_file(44100, 1, 16, qvtest::wav_samples(tone)));
  testing::internal::CaptureStdout();
  qv::ext::mods_start();
  testing::internal::GetCapturedStdout();
  EXPECT_EQ(qvtest::game_mod_error("other"), "");
  EXPECT_EQ(qvtest::game_mod_error("player"), "");
  // The measurements below mean nothing without a live voice, so the test stops here if there is
  // none.
  ASSERT_TRUE(qv::ext::mod_audio_any_playing());
  // Drops what the device received earlier, so the peaks come from the frames advanced next.
  harness.device.samples.clear();
  harness.advance_frames(4410);
  // Each frame is two floats, left then right. 4410 frames would give 8820 floats, and asking for
  // 8000 leaves room for frames the device has not yet received.
  ASSERT_GE(harness.device.samples.size(), 2u * 4000u);
  float loudest_left = 0.0f, loudest_right = 0.0f;
  for (std::size_t i = 0; i < harness.device.samples.size(); i += 2) {
    loudest_left = std::max(loudest_left, std::abs(harness.device.samples[i]));
    loudest_right = std::max(loudest_right, std::abs(harness.device.samples[i + 1]));
  }
  EXPECT_GT(loudest_left, 0.1f);
  EXPECT_EQ(loudest_right, 0.0f);  // panned fully left
  // The first advance covers the tone's own length. These further frames carry the voice past its
  // end.
  harness.advance_frames(1000);
  EXPECT_FALSE(qv::ext::mod_audio_any_playing());  // the tone has ended
}
}  // namespace
