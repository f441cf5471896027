// src/audio/sound_bank.h: VAB sound banks, their SPU-ADPCM samples and the engine's bank objects.
#pragma once
#include <cstdint>
#include <memory>
#include <span>

#include "src/lib/codec.h"

struct QvAudioTone {
  std::uint8_t priority;
  std::uint8_t reverb;  // 1: the tone feeds the reverb
  std::uint8_t volume, pan, centre, fine;
  std::uint8_t note_min, note_max;
  std::uint8_t vibrato_width, vibrato_time, portamento_width, portamento_time;
  std::uint8_t pitch_bend_min, pitch_bend_max;
  std::uint16_t sample;  // index into the bank's samples
  std::uint8_t attack_shift, attack_step, decay_shift;
  std::uint8_t sustain_shift, sustain_step, release_shift;
  std::uint16_t sustain_level;
  std::uint8_t attack_exponential, sustain_exponential, sustain_decreasing, release_exponential;
};
static_assert(sizeof(QvAudioTone) == 28);

struct QvAudioProgram {
  std::uint8_t tone_count, volume, pan, priority;
  QvAudioTone tones[16];
};

struct QvAudioSampleRange {
  std::uint32_t offset, size;  // bytes in the bank's body
};

struct QvAudioBankData {
  std::uint8_t volume, pan;
  std::uint16_t sample_count;
  QvAudioProgram programs[128];
  QvAudioSampleRange samples[256];
};

struct QvAudioPredictor {
  std::int32_t last, before_last;  // always within 16-bit range
};

struct QvAudioSampleInfo {
  std::uint32_t count;       // samples up to and including the end block
  std::uint32_t loop_start;  // sample index where a loop resumes
  std::uint32_t loop_end;    // 0: no loop; else equal to count
};
static_assert(sizeof(QvAudioSampleInfo) == 12);

constexpr int QV_ADPCM_BLOCK_BYTES = 16;
constexpr int QV_ADPCM_BLOCK_SAMPLES = 28;

// Each of these throws qv::codec::Error on a fault in the data.
void qv_audio_bank_decode(Bytes header, Bytes body, QvAudioBankData& out);
QvAudioSampleInfo qv_audio_sample_info(Bytes sample);
void qv_audio_decode_block(Bytes block, QvAudioPredictor& predictor, std::span<std::int16_t> out);
// True when the block's filter uses no history, so its samples do not depend on the predictor.
bool qv_audio_block_history_free(Bytes block);

namespace qv {
// One decoded block of a bank's body with the history it was decoded from; a voice that reaches
// the block with the same history (or any history, for a block whose filter ignores it) copies
// the samples instead of decoding them again. Voices playing one instrument share them.
struct DecodedBlock {
  QvAudioPredictor before, after;
  std::int16_t samples[QV_ADPCM_BLOCK_SAMPLES];
  bool valid, history_free;
};

struct SoundBank {
  QvAudioBankData data;
  QvAudioSampleInfo sample_info[256];
  std::unique_ptr<std::uint8_t[]> body;
  std::uint64_t body_size;
  std::unique_ptr<DecodedBlock[]> decoded;  // one per 16 body bytes, made on first use
  std::uint32_t references;
  SoundBank* next;  // the engine's list of banks
};

// Decodes a bank and puts it at the head of the engine's list with one reference; null (after a
// line on standard error) when the data is refused. The buffers need not outlive the call.
SoundBank* sound_bank_load(const void* header, std::uint64_t header_size, const void* body,
                           std::uint64_t body_size);
// Silences the bank's voices, stops its sequences and drops one reference; null does nothing.
void sound_bank_release(SoundBank* bank);
void sound_bank_free(SoundBank* bank);  // engine use: unlinks and frees whatever its references
}  // namespace qv
