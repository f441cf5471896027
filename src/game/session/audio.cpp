// src/game/session/audio.cpp: the game's audio: the floor's bank, its music and fades, ten effect slots and
// sounds placed in space around the listener.
#include "src/game/session/audio.h"

#include <algorithm>

#include "port/ext/settings/settings_globals.h"
#include "port/platform/host/clock.h"
#include "port/platform/host/host.h"
#include "src/audio/sound_bank.h"
#include "src/audio/sound_engine.h"
#include "src/audio/sound_sequence.h"
#include "src/game/player/player.h"
#include "src/game/resources/resource_file.h"
#include "src/lib/fixed_math.h"
#include "src/lib/memory_arena.h"
#include "src/lib/restore_initial_value.h"

// Keeps the music and sound effects of a session on one shared audio_state. A floor's bank is
// loaded first, music is decoded against it, and the sequence is released before the bank. Effects
// go from a place in the world to a left and right volume, then into a ring of voice slots.
// Initialization has to come before any music, since it allocates the arena buffer that sequence
// files are read into.
QvAudioState audio_state;
bool sequence_fading;
std::int32_t audio_voice_slot_index;

namespace {
constexpr short MUSIC_VOLUME = 75;
constexpr std::int32_t MASTER_FADE_START = 19200;  // 75 << 8
}  // namespace

void qv_game_audio_initialize() {
  qv::sound_reset(qv::ReverbPreset::Small, 16, 16);
  qv::sound_master_volume(127, 127);
  audio_state.bank = nullptr;
  audio_state.sequence = nullptr;
  audio_voice_slot_index = QV_AUDIO_VOICE_SLOT_COUNT - 1;  // the first sound takes slot 0
  audio_state.sequence_buffer = memory_allocate(&memory_arena, QV_AUDIO_SEQUENCE_BUFFER_BYTES);
  audio_state.sequence_active = QV_AUDIO_SEQUENCE_INACTIVE;
  audio_reset_voice_slots(&audio_state);
}

void audio_load_vab(QvAudioBankResource resource) {
  audio_stop_sequence_fade();
  audio_close_vab(&audio_state);
  audio_state.bank =
      qv::sound_bank_load(resource.header, resource.header_size, resource.body, resource.body_size);
  if (audio_state.bank == nullptr) qv::host_fail("Cannot decode sound bank");
}

void qv_game_audio_play_map_sequence(std::uint8_t sequence_index) {
  // The fade comes before the settings check, so with music switched off the old tune still ends
  // and no new one starts.
  audio_stop_sequence_fade();
  if (player_state.audio_music_enabled == 0) return;
  char name[] = "B0/SND0.SEQ";
  const std::int32_t floor = player_state.progress_state.current_floor;
  // Floors 0 to 5 give a digit and later ones a letter: floor 5 gives '5' and floor 7 gives 'B',
  // so floor 7 with sequence 2 loads BB/SND2.SEQ.
  name[1] = static_cast<char>(floor < 6 ? '0' + floor : 'A' + floor - 6);
  name[6] = static_cast<char>('0' + sequence_index);
  std::uint64_t size = 0;
  if (resource_file_load_into(audio_state.sequence_buffer, QV_AUDIO_SEQUENCE_BUFFER_BYTES, name,
                              &size)) {
    return;
  }
  audio_state.sequence =
      qv::sound_sequence_load(audio_state.sequence_buffer, size, audio_state.bank);
  if (audio_state.sequence == nullptr) qv::host_fail("Cannot decode music sequence");
  qv::sound_sequence_volume(audio_state.sequence, MUSIC_VOLUME, MUSIC_VOLUME);
  qv::sound_sequence_play(audio_state.sequence);
  audio_state.sequence_active = QV_AUDIO_SEQUENCE_ACTIVE;
}

// Holds up the caller for 76 frames, one for each volume from 75 down to 0. The release marks the
// sequence inactive, so a second call returns at once.
void qv_game_audio_stop_sequence_fade() {
  if (audio_state.sequence_active != QV_AUDIO_SEQUENCE_ACTIVE) return;
  const bool was_fading = sequence_fading;
  sequence_fading = true;
  for (short volume = MUSIC_VOLUME; volume >= 0; --volume) {
    qv::host_wait_frame();
    qv::sound_sequence_volume(audio_state.sequence, volume, volume);
  }
  audio_release_sequence(&audio_state);
  sequence_fading = was_fading;
}

// Lowers the master volume, so effects fade along with the music. The level has 8 fraction bits: a
// step of 128 takes off half a volume unit per frame and lasts 19200 / 128 = 150 frames. The
// master volume then stays at 0 until something such as qv_game_audio_initialize raises it.
void qv_game_audio_stop_sequence_master_fade(int fade_step) {
  if (audio_state.sequence_active != QV_AUDIO_SEQUENCE_ACTIVE) return;
  const bool was_fading = sequence_fading;
  sequence_fading = true;
  // A step of 0 or less would never get down to silence: such a fade is silent at once.
  if (fade_step > 0) {
    std::int32_t level = MASTER_FADE_START;
    do {
      qv::host_wait_frame();
      qv::sound_master_volume(static_cast<short>(level >> 8), static_cast<short>(level >> 8));
      level -= fade_step;
    } while (level > 0);
  }
  qv::sound_master_volume(0, 0);
  qv::sound_sequence_volume(audio_state.sequence, 0, 0);
  audio_release_sequence(&audio_state);
  sequence_fading = was_fading;
}

bool qv_game_audio_sequence_is_fading() { return sequence_fading; }

// The result says just whether the position was within the audible range: with effects switched
// off or an empty reference it is still QV_AUDIO_PLAYED.
QvAudioPlaybackResult audio_play_spatial(SoundRef ref, const VECTOR& position, short volume,
                                         int audible_range, int falloff_range) {
  const VECTOR& listener = audio_state.listener_position;
  // Apart by more than 32 bits hold is out of hearing: the difference is held to the 32-bit span.
  const auto apart = [](std::int32_t a, std::int32_t b) {
    return static_cast<int>(std::clamp<std::int64_t>(std::int64_t{a} - b, INT32_MIN, INT32_MAX));
  };
  const int distance = fixed_vector3_length(apart(position.vx, listener.vx), apart(position.vy, listener.vy),
                                            apart(position.vz, listener.vz));
  if (distance >= audible_range) return QV_AUDIO_NOT_PLAYED;
  // Loudness falls from 128 at the listener to 0 at the fall-off range. With the default ranges,
  // distance 14000 gives 14000 * 128 / 28000 = 64, and volume 100 becomes 6400 >> 7 = 50. Sounds
  // are cut off at 16000, where loudness is still 54.
  const int loudness =
      falloff_range > 0
          ? static_cast<int>((std::int64_t{falloff_range} - distance) * 128 / falloff_range)
          : 0;  // no fall-off range: nothing to hear rather than a division by zero
  const int level =
      static_cast<int>(std::clamp<std::int64_t>((std::int64_t{volume} * loudness) >> 7, 0, 127));
  const int angle = vector_xz_to_angle(apart(position.vx, listener.vx), apart(listener.vz, position.vz));
  const int relative = (angle - audio_state.listener_rotation.vy + 1024) & 4095;
  // A full turn is 4096, folded so that both halves give a pan from 0 to 1024. Relative angle
  // 1024, where the sound's angle equals the listener's, and its opposite 3072 both give the
  // middle, 512.
  int pan = (relative < 2048 ? relative : 4096 - relative) / 2;
  int nearness = loudness;
  if (qv::fix_spatial_panning && (ref.tone_and_flags & QV_SOUND_REF_SPATIAL_FLAG) != 0) {
    nearness = std::min(loudness + 36, 127);
  }
  // From 64 up the pan is drawn toward the middle: 64 leaves it alone, 96 halves its offset, so
  // pan 0 becomes 256, and 128 gives 512. The 36 added above makes this start at loudness 28 for
  // flagged references.
  if (nearness >= 64) pan = (((256 - 2 * nearness) * (pan - 512)) >> 7) + 512;
  const int left = std::min(level * qv::angle_sine(pan) / 3000, 127);
  const int right = std::min(level * qv::angle_cosine(pan) / 3000, 127);
  audio_play_voice(audio_playback(), audio_state.bank, ref.program, ref.tone_and_flags & 15,
                   ref.note, static_cast<short>(left), static_cast<short>(right));
  return QV_AUDIO_PLAYED;
}

QvAudioPlaybackResult audio_play_spatial_default_range(SoundRef ref, const VECTOR& position,
                                                       short volume) {
  return audio_play_spatial(ref, position, volume, QV_AUDIO_DEFAULT_AUDIBLE_RANGE,
                            QV_AUDIO_DEFAULT_FALLOFF_RANGE);
}

QvAudioPlaybackResult audio_play_spatial_range(SoundRef ref, const VECTOR& position, short volume,
                                               int audible_range, int falloff_range) {
  return audio_play_spatial(ref, position, volume, audible_range, falloff_range);
}

QvAudioPlayback audio_playback() {
  return QvAudioPlayback{&audio_state, &audio_voice_slot_index,
                         player_state.audio_effects_enabled != 0};
}

// Forgets the bank and sequence pointers without releasing them, so audio_close_vab has to run
// first, as it does in game_shutdown.
void audio_reset_module_state() {
  qv::restore_initial_value(audio_voice_slot_index);
  qv::restore_initial_value(audio_state);
}

// The layout is a 4-byte header size, the header, a 4-byte body size and the body. In 100 bytes
// with a header of 20, the body starts at offset 28 and may have up to 72 bytes. The ranges point
// into data, which must outlive their use.
QvAudioBankResource audio_bank_resource(const std::uint8_t* data, std::uint64_t size) {
  if (size < 4) qv::host_fail("Truncated sound-bank resource");
  const std::uint64_t header_size = qv::codec::load_u32(data);
  if (header_size > size - 4 || size - 4 - header_size < 4) {
    qv::host_fail("Truncated sound-bank header");
  }
  const std::uint64_t body_size = qv::codec::load_u32(data + 4 + header_size);
  if (body_size > size - header_size - 8) qv::host_fail("Truncated sound-bank samples");
  return QvAudioBankResource{data + 4, header_size, data + header_size + 8, body_size};
}

void audio_release_sequence(QvAudioState* state) {
  qv::sound_sequence_release(state->sequence);
  state->sequence = nullptr;
  state->sequence_active = QV_AUDIO_SEQUENCE_INACTIVE;
}

void audio_close_vab(QvAudioState* state) {
  audio_release_sequence(state);
  qv::sound_bank_release(state->bank);
  state->bank = nullptr;
}

void audio_reset_voice_slots(QvAudioState* state) {
  for (std::uint32_t& id : state->voice_slots.voice_ids) id = 0;
}

void audio_set_listener_transform(QvAudioState* state, const VECTOR* position,
                                  const SVECTOR* rotation) {
  if (position != nullptr) state->listener_position = *position;
  if (rotation != nullptr) state->listener_rotation = *rotation;
}

// Takes the next slot and releases the voice it still holds, so an eleventh sound ends the first.
// Silent calls return before the index moves and use up no slot.
std::uint32_t audio_play_voice(QvAudioPlayback playback, qv::SoundBank* bank, short program,
                               short tone, short note, short left, short right) {
  if ((program == 0 && tone == 0 && note == 0) || !playback.effects_enabled) return 0;
  // Kept in range even when something wrote the index from outside.
  std::int32_t& index = *playback.slot_index;
  index = index >= 0 && index < QV_AUDIO_VOICE_SLOT_COUNT - 1 ? index + 1 : 0;
  std::uint32_t& slot = playback.state->voice_slots.voice_ids[index];
  qv::sound_voice_release(slot);
  slot = qv::sound_voice_play(bank, program, tone, note, left, right);
  return slot;
}

std::uint32_t sound_ref_play(QvAudioPlayback playback, SoundRef ref, short volume) {
  // Kept: the whole flags byte goes in as the tone, so a flagged reference plays nothing here.
  return audio_play_voice(playback, playback.state->bank, ref.program, ref.tone_and_flags, ref.note,
                          volume, volume);
}

void sound_ref_key_off_bank0(QvAudioState* state, SoundRef ref) {
  qv::sound_note_release(state->bank, ref.program, ref.note);
}
