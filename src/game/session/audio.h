// src/game/session/audio.h: the game's audio: the floor's bank, its music and fades, ten effect slots and
// sounds placed in space around the listener.
#pragma once
#include <cstdint>

#include "src/lib/console_types.h"

namespace qv {
struct SoundBank;
struct MusicSequence;
}  // namespace qv

constexpr int QV_AUDIO_VOICE_SLOT_COUNT = 10;
constexpr std::uint64_t QV_AUDIO_SEQUENCE_BUFFER_BYTES = 12288;
constexpr int QV_AUDIO_DEFAULT_AUDIBLE_RANGE = 16000;
constexpr int QV_AUDIO_DEFAULT_FALLOFF_RANGE = 28000;

enum QvAudioSequenceState : std::int32_t {
  QV_AUDIO_SEQUENCE_INACTIVE = 0,
  QV_AUDIO_SEQUENCE_ACTIVE = 1,
};

enum QvAudioPlaybackResult : std::uint32_t {
  QV_AUDIO_NOT_PLAYED = 0,
  QV_AUDIO_PLAYED = 1,
};

struct QvAudioVoiceSlots {
  std::uint32_t voice_ids[QV_AUDIO_VOICE_SLOT_COUNT];  // voice handles, 0 for none
};

struct QvAudioState {
  qv::SoundBank* bank;            // the floor's bank, or null
  std::uint8_t* sequence_buffer;  // 12288 arena bytes for the music file being loaded
  qv::MusicSequence* sequence;    // the music, or null
  QvAudioSequenceState sequence_active;
  VECTOR listener_position;
  SVECTOR listener_rotation;  // vy is the facing angle
  QvAudioVoiceSlots voice_slots;
};

struct QvAudioPlayback {
  QvAudioState* state;
  std::int32_t* slot_index;
  bool effects_enabled;
};

// The game's sound reference: program, tone index (low 4 bits; bit 7 asks for the spatial panning
// fix) and note. Three zero bytes mean no sound.
struct SoundRef {
  std::uint8_t program;
  std::uint8_t tone_and_flags;
  std::uint8_t note;
};
static_assert(sizeof(SoundRef) == 3);

constexpr std::uint8_t QV_SOUND_REF_SPATIAL_FLAG = 0x80;

// A VAB bank's two byte ranges, as a floor or cutscene file frames them.
struct QvAudioBankResource {
  const std::uint8_t* header;
  std::uint64_t header_size;
  const std::uint8_t* body;
  std::uint64_t body_size;
};

extern QvAudioState audio_state;
extern bool sequence_fading;
extern std::int32_t audio_voice_slot_index;

// Hookable: callers use these names; the trampolines own them.
void audio_initialize();
void qv_game_audio_initialize();
void audio_play_map_sequence(std::uint8_t sequence_index);
void qv_game_audio_play_map_sequence(std::uint8_t sequence_index);
bool audio_sequence_is_fading();
bool qv_game_audio_sequence_is_fading();
void audio_stop_sequence_fade();
void qv_game_audio_stop_sequence_fade();
void audio_stop_sequence_master_fade(int fade_step);
void qv_game_audio_stop_sequence_master_fade(int fade_step);

// The floor load hands its bank over here: the music fades out and the old bank closes first.
void audio_load_vab(QvAudioBankResource resource);
QvAudioPlaybackResult audio_play_spatial(SoundRef ref, const VECTOR& position, short volume,
                                         int audible_range, int falloff_range);
QvAudioPlaybackResult audio_play_spatial_default_range(SoundRef ref, const VECTOR& position,
                                                       short volume);
QvAudioPlaybackResult audio_play_spatial_range(SoundRef ref, const VECTOR& position, short volume,
                                               int audible_range, int falloff_range);
QvAudioPlayback audio_playback();
void audio_reset_module_state();

// Shared with the cutscenes, which keep an audio state of their own.
QvAudioBankResource audio_bank_resource(const std::uint8_t* data, std::uint64_t size);
void audio_release_sequence(QvAudioState* state);
void audio_close_vab(QvAudioState* state);
void audio_reset_voice_slots(QvAudioState* state);
void audio_set_listener_transform(QvAudioState* state, const VECTOR* position,
                                  const SVECTOR* rotation);
std::uint32_t sound_ref_play(QvAudioPlayback playback, SoundRef ref, short volume);
std::uint32_t audio_play_voice(QvAudioPlayback playback, qv::SoundBank* bank, short program,
                               short tone, short note, short left, short right);
void sound_ref_key_off_bank0(QvAudioState* state, SoundRef ref);
