// tests/cutscene/cutscene_audio_test.cpp: the cutscenes' bank, music ramps and fades, voice slots,
// spatial sounds and the camera path.
#include "src/cutscene/cutscene_audio.h"

#include <optional>
#include <string>

#include <SDL3/SDL.h>
#include <gtest/gtest.h>

#include "port/platform/host/clock.h"
#include "port/platform/files/data_files.h"
#include "port/platform/host/host.h"
#include "src/audio/sound_engine.h"
#include "src/cutscene/cutscene.h"
#include "src/lib/fixed_math.h"
#include "src/lib/memory_arena.h"
#include "tests/support/cutscene_world.h"
#include "tests/support/fake_clock.h"
#include "tests/support/host_state.h"
#include "tests/support/sound_harness.h"
#include "tests/support/temp_dir.h"

namespace {
class CutsceneAudio : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(SDL_Init(SDL_INIT_EVENTS));
    qvtest::reset_host_state();
    qv::host.clock_start = fake.now();
    qvtest::write_cutscene_files(tree / "QV");
    ASSERT_TRUE(qv::data_files_set_root(tree.path().c_str()));
    cutscene_audio_reset_module_state();
    camera_path_reset_module_state();
    memory_set_allocation_mode(&cutscene_memory_arena, QV_MEMORY_ALLOCATION_MODE_FRESH);
    cutscene_audio_initialize();
  }
  void TearDown() override {
    audio_close_vab(&cutscene_audio_state);
    memory_destroy_arena(&cutscene_memory_arena);
    qvtest::reset_host_state();
    SDL_Quit();
  }
  // Ticks the call waited.
  template <class F>
  std::uint64_t ticks_of(F&& call) {
    const std::uint64_t before = qv::host_clock_tick();
    call();
    return qv::host_clock_tick() - before;
  }
  std::uint64_t load_bank() {
    bank = qvtest::cutscene_sound_bank_chunks();
    return ticks_of([&] {
      cutscene_audio_load_vab(audio_bank_resource(reinterpret_cast<const std::uint8_t*>(bank.data()), bank.size()));
    });
  }
  const qv::Voice* voice_of(std::uint32_t handle) {
    for (const qv::Voice& voice : qv::sound.voices) {
      if (handle != 0 && voice.handle == handle) return &voice;
    }
    return nullptr;
  }
  qvtest::SoundHarness harness;
  qvtest::FakeClock fake;
  qvtest::TempDir tree;
  std::string bank;
};

TEST_F(CutsceneAudio, BankWaitMusicRampAndFades) {
  EXPECT_EQ(cutscene_audio_voice_slot_index, 9);
  EXPECT_FLOAT_EQ(qv::sound.master_volume[0], 0.0f);
  // Stopping without music returns at once, even with the fade.
  EXPECT_EQ(ticks_of([] { audio_stop_sequence(QV_AUDIO_STOP_FADE); }), 0u);
  EXPECT_EQ(load_bank(), 100u);
  EXPECT_EQ(ticks_of([] { audio_play_sequence_file("B0/OPEN0."); }), 16u);
  EXPECT_EQ(cutscene_audio_state.sequence_active, QV_AUDIO_SEQUENCE_ACTIVE);
  EXPECT_FLOAT_EQ(qv::sound.master_volume[0], 1.0f);
  EXPECT_EQ(ticks_of([] { audio_stop_sequence(QV_AUDIO_STOP_FADE); }), 32u);
  EXPECT_EQ(cutscene_audio_state.sequence, nullptr);
  EXPECT_FLOAT_EQ(qv::sound.master_volume[1], 0.0f);
  // A music file that cannot be read leaves the scene silent.
  EXPECT_EQ(ticks_of([] { audio_play_sequence_file("B0/NONE."); }), 0u);
  EXPECT_EQ(cutscene_audio_state.sequence_active, QV_AUDIO_SEQUENCE_INACTIVE);
}

TEST_F(CutsceneAudio, TheEleventhSoundReusesTheFirstSlot) {
  load_bank();
  const QvAudioPlayback playback = cutscene_audio_playback();
  const std::uint32_t first = sound_ref_play(playback, SoundRef{9, 0, 67}, 100);
  ASSERT_NE(first, 0u);
  EXPECT_EQ(cutscene_audio_voice_slot_index, 0);
  for (int i = 0; i < 9; ++i) sound_ref_play(playback, SoundRef{9, 0, 67}, 100);
  EXPECT_NE(voice_of(first)->envelope_phase, qv::SOUND_ENVELOPE_RELEASE);
  sound_ref_play(playback, SoundRef{9, 0, 67}, 100);
  EXPECT_EQ(cutscene_audio_voice_slot_index, 0);
  EXPECT_EQ(voice_of(first)->envelope_phase, qv::SOUND_ENVELOPE_RELEASE);
}

TEST_F(CutsceneAudio, SpatialSoundsNeedRangeAndFallOff) {
  load_bank();
  const VECTOR here{0, 0, 0, 0};
  EXPECT_FALSE(cutscene_audio_play_spatial(SoundRef{9, 0, 67}, here, 50, 1000, 0));
  EXPECT_FALSE(cutscene_audio_play_spatial(SoundRef{9, 0, 67}, here, 50, 1000, -5));
  EXPECT_FALSE(cutscene_audio_play_spatial(SoundRef{9, 0, 67}, VECTOR{0, 0, 5000, 0}, 50, 1000, 8000));
  // At the listener the level is 128 on both sides, whatever the volume asked for.
  ASSERT_TRUE(cutscene_audio_play_spatial(SoundRef{9, 0, 67}, here, 50, 1000, 8000));
  const qv::Voice* voice = voice_of(cutscene_audio_state.voice_slots.voice_ids[0]);
  ASSERT_NE(voice, nullptr);
  EXPECT_GT(voice->gains[1], 0.9f);
}

TEST_F(CutsceneAudio, CameraPathSteps) {
  // One point and the end: the path ends at its first begin and the camera stays at point 0.
  const QvCameraPathPoint end{{-1, -1, -1, 0}, {-1, -1, -1, 0}, -1, 0};
  const QvCameraPathPoint lone[] = {{{100, 200, 300, 0}, {0, 512, 0, 0}, 0, 0}, end};
  opening_camera_path_begin(lone);
  EXPECT_TRUE(opening_camera_path_ended());
  opening_camera_path_step(0);
  EXPECT_EQ(opening_camera_path_state.position.vz, 300);
  EXPECT_EQ(opening_camera_path_state.rotation.vy, 512);

  // 1000 units at 100 a frame: as many steps as the game's length allows, then the end; an offset
  // moves only the camera height, and an ended path no longer moves.
  const QvCameraPathPoint line[] = {{{0, 0, 0, 0}, {}, 0, 0}, {{0, 0, 1000, 0}, {}, 100, 0}, end};
  opening_camera_path_begin(line);
  const int frames = fixed_vector3_length(0, 0, 1000) / 100;
  EXPECT_EQ(opening_camera_path_state.frames_remaining, frames);
  for (int i = 0; i < frames; ++i) opening_camera_path_step(i == frames - 1 ? 7 : 0);
  EXPECT_EQ(opening_camera_path_state.position.vy, 7);
  EXPECT_GT(opening_camera_path_state.position.vz, 900);
  EXPECT_FALSE(opening_camera_path_ended());
  opening_camera_path_step(0);
  EXPECT_TRUE(opening_camera_path_ended());
  const VECTOR stopped = opening_camera_path_state.position;
  opening_camera_path_step(0);
  EXPECT_EQ(opening_camera_path_state.position.vz, stopped.vz);

  // A path without its end point stops after its last point instead of reading past it.
  const QvCameraPathPoint open[] = {{{0, 0, 0, 0}, {}, 0, 0}, {{0, 0, 200, 0}, {}, 100, 0}};
  opening_camera_path_begin(open);
  for (int i = 0; i < 5; ++i) opening_camera_path_step(0);
  EXPECT_TRUE(opening_camera_path_ended());
}
}  // namespace
