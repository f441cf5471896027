// tests/game/session/audio_test.cpp: the game's audio: bank hand-over, floor music, slots and spatial
// sound.
#include "src/game/session/audio.h"

#include <gtest/gtest.h>

#include <string>

#include "port/ext/settings/settings_globals.h"
#include "port/platform/files/data_files.h"
#include "src/audio/sound_engine.h"
#include "src/audio/sound_sequence.h"
#include "src/game/player/player.h"
#include "src/lib/fixed_math.h"
#include "src/lib/memory_arena.h"
#include "tests/support/seq_builder.h"
#include "tests/support/sound_harness.h"
#include "tests/support/temp_dir.h"
#include "tests/support/vab_builder.h"

namespace {
// A tone pan of 64 and a program pan of 64 each scale the left side by 63/64 and leave the right
// side whole, so an even sound has a left gain of about 0.969 times its right gain. The gain
// checks multiply or divide by this to cancel the bank's own pan.
const float LEFT_PAN = (63.0f / 64.0f) * (63.0f / 64.0f);  // tone and program pan 64

class Audio : public testing::Test {
 protected:
  // Module and player state are reset before audio_initialize, so one test's leftovers do not
  // reach the next. Both audio options start on because a play or a music call does nothing with
  // its option off; tests of that case switch one off themselves.
  void SetUp() override {
    audio_reset_module_state();
    player_state = QvPlayerState{};
    player_state.audio_effects_enabled = static_cast<QvPlayerOption>(1);
    player_state.audio_music_enabled = static_cast<QvPlayerOption>(1);
    memory_set_allocation_mode(&memory_arena, QV_MEMORY_ALLOCATION_MODE_FRESH);
    ASSERT_TRUE(qv::data_files_set_root(tree.path().c_str()));
    audio_initialize();
  }
  // The bank is closed first, while the arena's allocations still stand; the arena is reset last.
  void TearDown() override {
    audio_close_vab(&audio_state);
    memory_allocation_reset(&memory_arena);
  }
  // Without a shape, the bank gets one program with two tones and one sample. Two tones are needed
  // because the tests play SoundRef{0, 1, 60}, whose middle number picks tone 1.
  void load_bank(qvtest::VabSpec shape = {}) {
    if (shape.programs.empty()) {
      qvtest::VabProgram program;
      program.tones.resize(2);
      shape.programs.push_back(program);
      shape.samples.push_back(qvtest::adpcm_tone_sample(2, 3));
    }
    // The bank resource points into these bytes instead of copying them, so they are kept in a
    // member that outlives the load.
    chunk = qvtest::vab_chunk(qvtest::make_vab(shape));
    audio_load_vab(
        audio_bank_resource(reinterpret_cast<const std::uint8_t*>(chunk.data()), chunk.size()));
  }
  // Handle 0 is what sound_ref_play gives when nothing sounds, so it matches no voice here. The
  // result points into the engine's live voices and shows later changes, such as a release.
  const qv::Voice* voice_of(std::uint32_t handle) {
    for (const qv::Voice& voice : qv::sound.voices) {
      if (handle != 0 && voice.handle == handle) return &voice;
    }
    return nullptr;
  }
  qvtest::SoundHarness harness;
  qvtest::TempDir tree;
  std::string chunk;
};

TEST_F(Audio, InitializeSetsTheGamesMixAndSlots) {
  EXPECT_FLOAT_EQ(qv::sound.wet[0], 16.0f / 127.0f);
  EXPECT_EQ(qv::sound.combs[0].length, 970u);
  // The index names the slot used last, out of ten, so starting at 9 makes the first sound take
  // slot 0.
  EXPECT_EQ(audio_voice_slot_index, 9);
  EXPECT_NE(audio_state.sequence_buffer, nullptr);
  EXPECT_EQ(audio_state.sequence_active, QV_AUDIO_SEQUENCE_INACTIVE);
}

TEST_F(Audio, PlacesSoundsAroundTheListener) {
  load_bank();
  // The edge of hearing, by the game's own length (square roots of the console's precision).
  int edge = 15000;
  while (fixed_vector3_length(0, 0, edge) < QV_AUDIO_DEFAULT_AUDIBLE_RANGE) edge += 8;
  struct Case {
    const char* what;
    VECTOR position;
    short volume;
    QvAudioPlaybackResult result;
    // Expected volumes out of 127, before the bank's pan. A left of -1 means that the case checks
    // only that a voice starts.
    int left, right;
  };
  const Case cases[] = {
      {"ahead at 10000", {0, 0, -10000, 0}, 127, QV_AUDIO_PLAYED, 78, 78},
      {"at the listener", {0, 0, 0, 0}, 100, QV_AUDIO_PLAYED, 96, 96},
      {"just in range", {0, 0, -(edge - 8), 0}, 127, QV_AUDIO_PLAYED, -1, -1},
      {"out of range", {0, 0, edge, 0}, 127, QV_AUDIO_NOT_PLAYED, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // next_handle holds the handle given out last: it moves when a voice starts and stands still
    // when none does, so it serves both as proof of silence and as the key to the new voice.
    const std::uint32_t before = qv::sound.next_handle;
    EXPECT_EQ(audio_play_spatial_default_range(SoundRef{0, 1, 60}, c.position, c.volume), c.result);
    if (c.result == QV_AUDIO_NOT_PLAYED) {
      EXPECT_EQ(qv::sound.next_handle, before);
      continue;
    }
    const qv::Voice* voice = voice_of(qv::sound.next_handle);
    ASSERT_NE(voice, nullptr);
    if (c.left < 0) continue;
    // For 78 the right gain is 78/127, about 0.614, and the left one is that times LEFT_PAN, about
    // 0.595.
    EXPECT_FLOAT_EQ(voice->gains[0], c.left / 127.0f * LEFT_PAN);
    EXPECT_FLOAT_EQ(voice->gains[1], c.right / 127.0f);
  }
}

// The two positions mirror each other on x, so the left and right gains must swap once the bank's
// own pan is divided out of the left side.
TEST_F(Audio, SoundsToOneSideLeanToThatSide) {
  load_bank();
  audio_play_spatial_default_range(SoundRef{0, 1, 60}, VECTOR{-4000, 0, 0, 0}, 127);
  const qv::Voice* first = voice_of(qv::sound.next_handle);
  // The gains are copied before the second sound starts, since the voice pointer looks into live
  // engine data.
  const float first_left = first->gains[0] / LEFT_PAN, first_right = first->gains[1];
  audio_play_spatial_default_range(SoundRef{0, 1, 60}, VECTOR{4000, 0, 0, 0}, 127);
  const qv::Voice* second = voice_of(qv::sound.next_handle);
  EXPECT_NE(first_left, first_right);
  EXPECT_FLOAT_EQ(first_left, second->gains[1]);
  EXPECT_FLOAT_EQ(first_right, second->gains[0] / LEFT_PAN);
}

// The ten slots form a ring. A new sound moves the index on by one, wrapping from 9 to 0, and
// releases the voice whose handle the slot held.
TEST_F(Audio, TheEleventhSoundReleasesTheFirst) {
  load_bank();
  const QvAudioPlayback playback = audio_playback();
  const std::uint32_t first = sound_ref_play(playback, SoundRef{0, 1, 60}, 100);
  // Nine more sounds fill slots 1 to 9, which leaves the first one untouched in slot 0.
  for (int i = 0; i < 9; ++i) sound_ref_play(playback, SoundRef{0, 1, 60}, 100);
  EXPECT_EQ(audio_voice_slot_index, 9);
  EXPECT_EQ(audio_state.voice_slots.voice_ids[0], first);
  EXPECT_NE(voice_of(first)->envelope_phase, qv::SOUND_ENVELOPE_RELEASE);
  sound_ref_play(playback, SoundRef{0, 1, 60}, 100);
  EXPECT_EQ(audio_voice_slot_index, 0);
  // The old voice is still found by its handle: it enters its release phase rather than being cut
  // off.
  EXPECT_EQ(voice_of(first)->envelope_phase, qv::SOUND_ENVELOPE_RELEASE);
}

TEST_F(Audio, NothingPlaysForAnEmptyReferenceOrWithEffectsOff) {
  load_bank();
  // A reference of zeros is turned away before a slot is taken, so the index stays at 9.
  EXPECT_EQ(sound_ref_play(audio_playback(), SoundRef{0, 0, 0}, 100), 0u);
  EXPECT_EQ(audio_voice_slot_index, 9);
  // A flagged reference goes in whole as the tone index and plays nothing, yet takes a slot.
  EXPECT_EQ(sound_ref_play(audio_playback(), SoundRef{0, 0x81, 60}, 100), 0u);
  EXPECT_EQ(audio_voice_slot_index, 0);
  player_state.audio_effects_enabled = static_cast<QvPlayerOption>(0);
  const std::uint32_t before = qv::sound.next_handle;
  // With effects off the call still answers that it played; the unmoved handle and slot index show
  // that nothing sounded.
  EXPECT_EQ(audio_play_spatial_default_range(SoundRef{0, 1, 60}, VECTOR{}, 100), QV_AUDIO_PLAYED);
  EXPECT_EQ(qv::sound.next_handle, before);
  EXPECT_EQ(audio_voice_slot_index, 0);
}

TEST_F(Audio, FloorMusicComesFromTheFloorsFolder) {
  load_bank();
  struct Case {
    int floor, index;
    const char* path;
  };
  // The floor gives the last letter of the folder and the index gives the digit of the file: floor
  // 3 reads from B3, while floor 7, past the digits, reads from BB.
  const Case cases[] = {{7, 1, "QV/BB/SND1.SEQ"}, {3, 0, "QV/B3/SND0.SEQ"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    std::filesystem::create_directories((tree.path() / c.path).parent_path());
    qvtest::write_file(tree.path() / c.path, qvtest::tiny_seq());
    player_state.progress_state.current_floor = static_cast<QvFloorId>(c.floor);
    audio_play_map_sequence(static_cast<std::uint8_t>(c.index));
    ASSERT_NE(audio_state.sequence, nullptr);
    EXPECT_EQ(audio_state.sequence_active, QV_AUDIO_SEQUENCE_ACTIVE);
    EXPECT_TRUE(audio_state.sequence->playing);
    EXPECT_FLOAT_EQ(audio_state.sequence->volume[0], 75.0f / 127.0f);
    // Released here so that the next pass finds no old sequence and its null check speaks for its
    // own file.
    audio_release_sequence(&audio_state);
  }
}

TEST_F(Audio, NoMusicWhenTheOptionIsOffOrTheFileIsMissing) {
  load_bank();
  player_state.progress_state.current_floor = static_cast<QvFloorId>(2);
  // The capture keeps the missing file's message out of the test output; its text is not compared.
  testing::internal::CaptureStderr();
  audio_play_map_sequence(0);
  testing::internal::GetCapturedStderr();
  EXPECT_EQ(audio_state.sequence, nullptr);
  // The file exists from here on, so the option alone can explain the missing sequence below.
  std::filesystem::create_directories(tree.path() / "QV/B2");
  qvtest::write_file(tree.path() / "QV/B2/SND0.SEQ", qvtest::tiny_seq());
  player_state.audio_music_enabled = static_cast<QvPlayerOption>(0);
  audio_play_map_sequence(0);
  EXPECT_EQ(audio_state.sequence, nullptr);
}

TEST_F(Audio, FadesReturnAtOnceWithoutMusicAndAStepOfZeroSilencesAtOnce) {
  load_bank();
  audio_stop_sequence_fade();
  // With no sequence playing, the master volume must stay at 1.0 instead of being faded.
  audio_stop_sequence_master_fade(128);
  EXPECT_FLOAT_EQ(qv::sound.master_volume[0], 1.0f);
  std::filesystem::create_directories(tree.path() / "QV/B1");
  qvtest::write_file(tree.path() / "QV/B1/SND0.SEQ", qvtest::tiny_seq());
  player_state.progress_state.current_floor = static_cast<QvFloorId>(1);
  audio_play_map_sequence(0);
  ASSERT_EQ(audio_state.sequence_active, QV_AUDIO_SEQUENCE_ACTIVE);
  sequence_fading = false;
  // A step of 0 takes the master volume straight to zero and also releases the sequence, so the
  // pointer is null and the state inactive when the call returns.
  audio_stop_sequence_master_fade(0);
  EXPECT_FLOAT_EQ(qv::sound.master_volume[0], 0.0f);
  EXPECT_EQ(audio_state.sequence, nullptr);
  EXPECT_EQ(audio_state.sequence_active, QV_AUDIO_SEQUENCE_INACTIVE);
  EXPECT_FALSE(audio_sequence_is_fading());
}

TEST_F(Audio, ListenerTransformCopiesWhatIsGiven) {
  const VECTOR position{1, 2, 3, 0};
  const SVECTOR rotation{0, 1024, 0, 0};
  // A null argument leaves that half of the transform as it was: the rotation stays 0 here and
  // turns to 1024 with the second call.
  audio_set_listener_transform(&audio_state, &position, nullptr);
  EXPECT_EQ(audio_state.listener_position.vz, 3);
  EXPECT_EQ(audio_state.listener_rotation.vy, 0);
  audio_set_listener_transform(&audio_state, nullptr, &rotation);
  EXPECT_EQ(audio_state.listener_rotation.vy, 1024);
}

// Four bytes stand before each part, so the header starts at 4 and the body at 8 plus the header's
// size. The four bytes of "tail" are left out of the body's size.
TEST(AudioBankResource, SplitsTheChunkAndAllowsTrailingBytes) {
  const qvtest::VabFile vab = qvtest::tiny_vab();
  const std::string chunk = qvtest::vab_chunk(vab) + "tail";
  const auto* data = reinterpret_cast<const std::uint8_t*>(chunk.data());
  const QvAudioBankResource resource = audio_bank_resource(data, chunk.size());
  EXPECT_EQ(resource.header, data + 4);
  EXPECT_EQ(resource.header_size, vab.header.size());
  EXPECT_EQ(resource.body, data + 8 + vab.header.size());
  EXPECT_EQ(resource.body_size, vab.body.size());
}

using AudioDeathTest = Audio;

// EXPECT_EXIT runs its statement in a child process, so a failed load leaves this process's audio
// state alone. googletest runs suites whose names end in DeathTest before the others, which is why
// the fixture has this second name.
TEST_F(AudioDeathTest, ShortChunksAndBadDataStopTheProgram) {
  const std::string chunk = qvtest::vab_chunk(qvtest::tiny_vab());
  auto resource_of = [](const std::string& bytes) {
    return audio_bank_resource(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
  };
  EXPECT_EXIT(resource_of("abc"), testing::ExitedWithCode(1), "Truncated sound-bank resource");
  EXPECT_EXIT(resource_of(chunk.substr(0, 2594)), testing::ExitedWithCode(1),
              "Truncated sound-bank header");
  EXPECT_EXIT(resource_of(chunk.substr(0, chunk.size() - 1)), testing::ExitedWithCode(1),
              "Truncated sound-bank samples");
  std::string broken = chunk;
  // Byte 4 is the first byte of the header. The sizes still agree, so the split succeeds and the
  // decoder is what refuses the bank.
  broken[4] = 'X';
  EXPECT_EXIT(audio_load_vab(resource_of(broken)), testing::ExitedWithCode(1),
              "Cannot decode sound bank");
  // The same sequence plays in the tests that call load_bank first. No bank is loaded here, and
  // the file alone is not enough.
  std::filesystem::create_directories(tree.path() / "QV/B1");
  qvtest::write_file(tree.path() / "QV/B1/SND0.SEQ", qvtest::tiny_seq());
  player_state.progress_state.current_floor = static_cast<QvFloorId>(1);
  EXPECT_EXIT(audio_play_map_sequence(0), testing::ExitedWithCode(1),
              "Cannot decode music sequence");
}
}  // namespace
