// src/audio/sound_voice.h: the engine's 24 voices: tone playing, ADSR envelopes and sample
// fetching.
#pragma once
#include <cstdint>

#include "src/audio/sound_bank.h"

namespace qv {
struct MusicSequence;

constexpr int SOUND_VOICE_COUNT = 24;

enum SoundEnvelopePhase : std::uint8_t {
  SOUND_ENVELOPE_OFF,
  SOUND_ENVELOPE_ATTACK,
  SOUND_ENVELOPE_DECAY,
  SOUND_ENVELOPE_SUSTAIN,
  SOUND_ENVELOPE_RELEASE,
};

// One voice; a zeroed voice is free.
struct Voice {
  std::uint32_t handle;  // never 0 for a started voice
  SoundBank* bank;
  MusicSequence* sequence;  // null for a sound effect
  const QvAudioTone* tone;
  std::uint8_t envelope_phase;
  std::int32_t envelope_level;     // 0 to 32767
  std::uint32_t envelope_counter;  // steps when it reaches 0x8000
  QvAudioPredictor predictor;
  std::int16_t block[QV_ADPCM_BLOCK_SAMPLES];
  std::uint32_t block_index;   // 28: the block is used up
  std::uint32_t block_offset;  // bytes into the tone's sample of the next block
  float previous, current;
  double fraction;  // between previous (0) and current (1)
  double step;      // fraction advance per output frame
  float gains[2];
  std::uint8_t program, note, velocity, priority;
  bool previous_valid, current_valid;
  std::uint64_t start_order;
  // Samples a device nobody hears has moved the voice past without reading them: the sample
  // state above (block, predictor, previous and current values, block place) stands where they
  // begin. The validity flags, envelope and fraction are always up to date.
  std::uint64_t pending_reads;
};

// Sound effects. Volumes are clamped to 0..127; negative numbers play nothing.
std::uint32_t sound_voice_play(SoundBank* bank, short program, short tone, short note,
                               short volume_left, short volume_right);
void sound_note_play(SoundBank* bank, short program, short note, short volume_left,
                     short volume_right);
void sound_voice_release(std::uint32_t handle);
void sound_note_release(SoundBank* bank, short program, short note);

// Engine use: starts a tone on a free or stolen voice; 0 when nothing plays.
std::uint32_t play_tone(SoundBank* bank, std::uint32_t program, std::uint32_t tone_index,
                        std::uint32_t note, float gain_left, float gain_right,
                        MusicSequence* sequence, std::uint8_t velocity);
bool read_sample(Voice& voice, float& out);
// Adds `frames` frames of one voice to the output and the reverb send (interleaved stereo),
// advancing it frame by frame; stops early when the voice turns off. True when it fed the reverb.
bool voice_mix_span(Voice& voice, float* mix, float* send, int frames);
// Moves a voice on by `frames` frames exactly as voice_mix_span does, mixing nothing. The
// samples passed are counted, not read (see `pending_reads`), so the cost does not grow with
// `frames` once the envelope holds still.
void voice_advance_span(Voice& voice, int frames);
// The same move made frame by frame, reading every sample passed; what voice_advance_span must
// agree with.
void voice_advance_span_stepwise(Voice& voice, int frames);
// Reads the samples a voice was moved past without reading, so that its sample state is what
// frame-by-frame moving would have left.
void voice_settle(Voice& voice);
double voice_pitch_step(const QvAudioTone& tone, int note, double bend_semitones);
}  // namespace qv
