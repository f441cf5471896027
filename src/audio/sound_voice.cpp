// src/audio/sound_voice.cpp: the engine's 24 voices: tone playing, ADSR envelopes and sample
// fetching.
#include "src/audio/sound_voice.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "src/audio/sound_engine.h"
#include "src/audio/sound_sequence.h"

namespace qv {
namespace {
bool sounding(const Voice& voice) {
  return voice.envelope_phase >= SOUND_ENVELOPE_ATTACK &&
         voice.envelope_phase <= SOUND_ENVELOPE_SUSTAIN;
}

void release(Voice& voice) {
  voice.envelope_phase = SOUND_ENVELOPE_RELEASE;
  voice.envelope_counter = 0;
}

Voice& choose_voice() {
  for (Voice& voice : sound.voices) {
    if (voice.envelope_phase == SOUND_ENVELOPE_OFF) return voice;
  }
  Voice* chosen = &sound.voices[0];
  for (Voice& voice : sound.voices) {
    if (voice.priority < chosen->priority ||
        (voice.priority == chosen->priority && voice.start_order < chosen->start_order)) {
      chosen = &voice;
    }
  }
  return *chosen;
}

void apply_pan(float& left, float& right, int pan) {
  if (pan < 64)
    right *= static_cast<float>(pan) / 64.0f;
  else
    left *= static_cast<float>(127 - pan) / 64.0f;
}

float volume_gain(short volume) {
  return static_cast<float>(std::clamp<int>(volume, 0, 127)) / 127.0f;
}

// The rate of one envelope phase, fixed while the phase lasts: the level change and counter
// advance per frame below and from 0x6001 up (where an exponential rise slows), with a zero
// advance already turned into the step of 1 (or 0 for a phase that never moves).
struct EnvelopeRate {
  std::int32_t step, step_high;
  std::uint32_t increment, increment_high;
  bool scaled_by_level;  // an exponential fall: the change is scaled by the level
};

std::uint32_t counter_advance(std::uint32_t increment, bool never) {
  return increment != 0 ? increment : (never ? 0u : 1u);
}

[[gnu::always_inline]] inline EnvelopeRate envelope_rate(const QvAudioTone& tone,
                                                         std::uint8_t phase) {
  int shift = 0, step = 0;
  bool exponential = false, decreasing = false, never = false;
  switch (phase) {
    case SOUND_ENVELOPE_ATTACK:
      shift = tone.attack_shift;
      step = 7 - tone.attack_step;
      exponential = tone.attack_exponential != 0;
      never = shift == 31 && tone.attack_step == 3;
      break;
    case SOUND_ENVELOPE_DECAY:
      shift = tone.decay_shift;
      step = -8;
      exponential = true;
      decreasing = true;
      break;
    case SOUND_ENVELOPE_SUSTAIN:
      shift = tone.sustain_shift;
      decreasing = tone.sustain_decreasing != 0;
      step = decreasing ? tone.sustain_step - 8 : 7 - tone.sustain_step;
      exponential = tone.sustain_exponential != 0;
      never = shift == 31 && tone.sustain_step == 3;
      break;
    default:
      shift = tone.release_shift;
      step = -8;
      exponential = tone.release_exponential != 0;
      decreasing = true;
      never = shift == 31;
      break;
  }
  EnvelopeRate rate;
  rate.step = shift < 11 ? step * (1 << (11 - shift)) : step;
  const std::uint32_t increment = shift < 12 ? 0x8000u : 0x8000u >> (shift - 11);
  rate.increment = counter_advance(increment, never);
  rate.scaled_by_level = exponential && decreasing;
  rate.step_high = rate.step;
  rate.increment_high = rate.increment;
  if (exponential && !decreasing) {
    if (shift <= 9) {
      rate.step_high = rate.step >> 2;
    } else if (shift == 10) {
      rate.step_high = rate.step >> 1;
      rate.increment_high = 0x4000;
    } else {
      rate.increment_high = counter_advance(increment >> 2, never);
    }
  }
  return rate;
}

// The envelope's running state, kept in registers while a voice mixes a span.
struct Envelope {
  std::uint8_t phase;
  std::int32_t level;
  std::uint32_t counter;
};

// What a step at this level does: the level change when the counter comes round, and the counter
// advance.
struct EnvelopeChange {
  std::int32_t scaled;
  std::uint32_t increment;
};

[[gnu::always_inline]] inline EnvelopeChange envelope_change(const EnvelopeRate& rate,
                                                             std::int32_t level) {
  if (rate.scaled_by_level) {
    return {static_cast<std::int32_t>((static_cast<std::int64_t>(rate.step) * level) >> 15),
            rate.increment};
  }
  if (level >= 0x6001) return {rate.step_high, rate.increment_high};
  return {rate.step, rate.increment};
}

// One frame's envelope step; true when the phase changed.
[[gnu::always_inline]] inline bool envelope_step(Envelope& envelope, const EnvelopeRate& rate,
                                                 std::int32_t sustain_level) {
  const std::int32_t level = envelope.level;
  const auto [scaled, increment] = envelope_change(rate, level);
  envelope.counter += increment;
  if (envelope.counter < 0x8000) return false;
  envelope.counter &= 0x7FFF;
  const std::int32_t next = level + scaled;
  envelope.level = std::clamp<std::int32_t>(next, 0, 0x7FFF);
  switch (envelope.phase) {
    case SOUND_ENVELOPE_ATTACK:
      if (next < 0x7FFF) return false;
      envelope.phase = SOUND_ENVELOPE_DECAY;
      envelope.counter = 0;
      return true;
    case SOUND_ENVELOPE_DECAY:
      if (envelope.level > sustain_level) return false;
      envelope.phase = SOUND_ENVELOPE_SUSTAIN;
      envelope.counter = 0;
      return true;
    case SOUND_ENVELOPE_RELEASE:
      if (next > 0) return false;
      envelope.phase = SOUND_ENVELOPE_OFF;
      return true;
    default:
      return false;
  }
}
}  // namespace

double voice_pitch_step(const QvAudioTone& tone, int note, double bend_semitones) {
  const double semitones = tone.fine / 128.0 + (note - tone.centre) + bend_semitones;
  return std::clamp(std::exp2(semitones / 12.0), 0.0, 4.0);
}

std::uint32_t play_tone(SoundBank* bank, std::uint32_t program, std::uint32_t tone_index,
                        std::uint32_t note, float gain_left, float gain_right,
                        MusicSequence* sequence, std::uint8_t velocity) {
  if (bank == nullptr || (program | note) > 127) return 0;
  const QvAudioProgram& record = bank->data.programs[program];
  if (tone_index >= record.tone_count) return 0;
  const QvAudioTone& tone = record.tones[tone_index];
  Voice& voice = choose_voice();
  voice = Voice{};
  if (++sound.next_handle == 0) sound.next_handle = 1;
  voice.handle = sound.next_handle;
  voice.bank = bank;
  voice.sequence = sequence;
  voice.tone = &tone;
  voice.program = static_cast<std::uint8_t>(program);
  voice.note = static_cast<std::uint8_t>(note);
  voice.velocity = velocity;
  voice.priority = std::max(tone.priority, record.priority);
  voice.start_order = ++sound.next_start_order;
  voice.envelope_phase = SOUND_ENVELOPE_ATTACK;
  voice.block_index = QV_ADPCM_BLOCK_SAMPLES;
  voice.previous_valid = read_sample(voice, voice.previous);
  voice.current_valid = read_sample(voice, voice.current);
  voice.step = voice_pitch_step(tone, static_cast<int>(note), 0.0);
  const float bank_volume = static_cast<float>(bank->data.volume) / 127.0f;
  const float program_volume = static_cast<float>(record.volume) * bank_volume / 127.0f;
  const float v = static_cast<float>(tone.volume) * program_volume / 127.0f;
  voice.gains[0] = v * gain_left;
  voice.gains[1] = v * gain_right;
  apply_pan(voice.gains[0], voice.gains[1], tone.pan);
  apply_pan(voice.gains[0], voice.gains[1], record.pan);
  if (sequence != nullptr) voice.gains[0] *= 0.984375f;
  return voice.handle;
}

namespace {
// Decodes one block, or copies it from the bank's decoded blocks when they hold it for this
// history. The mixer runs on one thread, so the bank's blocks need no lock.
void decode_shared(SoundBank& bank, Bytes block, std::uint64_t at, QvAudioPredictor& predictor,
                   std::int16_t (&out)[QV_ADPCM_BLOCK_SAMPLES]) {
  if (at % QV_ADPCM_BLOCK_BYTES != 0) {
    qv_audio_decode_block(block, predictor, out);
    return;
  }
  if (!bank.decoded) {
    bank.decoded = std::make_unique<DecodedBlock[]>(bank.body_size / QV_ADPCM_BLOCK_BYTES);
  }
  DecodedBlock& shared = bank.decoded[at / QV_ADPCM_BLOCK_BYTES];
  if (shared.valid &&
      (shared.history_free || (shared.before.last == predictor.last &&
                               shared.before.before_last == predictor.before_last))) {
    std::memcpy(out, shared.samples, sizeof out);
    predictor = shared.after;
    return;
  }
  const QvAudioPredictor before = predictor;
  qv_audio_decode_block(block, predictor, out);
  shared.before = before;
  shared.after = predictor;
  std::memcpy(shared.samples, out, sizeof out);
  shared.history_free = qv_audio_block_history_free(block);
  shared.valid = true;
}
}  // namespace

[[gnu::noinline]] bool read_sample(Voice& voice, float& out) {
  if (voice.block_index >= QV_ADPCM_BLOCK_SAMPLES) {
    const SoundBank& bank = *voice.bank;
    const std::uint16_t sample = voice.tone->sample;
    const QvAudioSampleInfo& info = bank.sample_info[sample];
    const std::uint32_t end = info.count / QV_ADPCM_BLOCK_SAMPLES * QV_ADPCM_BLOCK_BYTES;
    if (voice.block_offset == end) {
      if (info.loop_end == 0) return false;
      voice.block_offset = info.loop_start / QV_ADPCM_BLOCK_SAMPLES * QV_ADPCM_BLOCK_BYTES;
    }
    try {
      const Bytes body{bank.body.get(), bank.body_size};
      const std::uint64_t at = std::uint64_t{bank.data.samples[sample].offset} + voice.block_offset;
      const Bytes block = qv::codec::slice(body, at, QV_ADPCM_BLOCK_BYTES);
      decode_shared(*voice.bank, block, at, voice.predictor, voice.block);
    } catch (const qv::codec::Error& error) {
      error.report();
      sound.failed = true;
      return false;
    }
    voice.block_offset += QV_ADPCM_BLOCK_BYTES;
    voice.block_index = 0;
  }
  out = static_cast<float>(voice.block[voice.block_index]) / 32768.0f;
  ++voice.block_index;
  return true;
}

namespace {
// How many of the coming frames leave the envelope's level and phase as they are, so their steps
// only move the counter: until the counter next reaches 0x8000, or for ever when it never moves
// or a sustain level sits where its steps cannot take it.
int constant_frames(const Envelope& envelope, const EnvelopeRate& rate) {
  const std::int32_t level = envelope.level;
  const auto [scaled, increment] = envelope_change(rate, level);
  constexpr int FOREVER = std::numeric_limits<int>::max();
  if (increment == 0) return FOREVER;
  if (envelope.phase == SOUND_ENVELOPE_SUSTAIN &&
      (scaled == 0 || (level == 0x7FFF && scaled > 0) || (level == 0 && scaled < 0))) {
    return FOREVER;
  }
  return static_cast<int>((0x7FFFu - envelope.counter) / increment);
}

// The counter after `frames` steps that leave the level alone.
std::uint32_t counter_after(const Envelope& envelope, const EnvelopeRate& rate, int frames) {
  const std::uint32_t increment = envelope_change(rate, envelope.level).increment;
  return (envelope.counter + increment * static_cast<std::uint32_t>(frames)) & 0x7FFF;
}

// The span loop, made once with and once without the reverb send, and once (MIX false) that
// only moves the voice on exactly as mixing would, for a device nobody hears.
template <bool MIX, bool REVERB>
void mix_span(Voice& voice, float* __restrict mix, float* __restrict send, int frames) {
  // Nothing but the voice's own frames changes its gains or rate inside a span.
  float gain_left = voice.gains[0], gain_right = voice.gains[1];
  if (voice.sequence != nullptr) {
    const float velocity = static_cast<float>(voice.velocity) / 127.0f;
    gain_left *= velocity * voice.sequence->volume[0];
    gain_right *= velocity * voice.sequence->volume[1];
  }
  const float scale_left = gain_left * gain_left * 0.49996948f;
  const float scale_right = gain_right * gain_right * 0.49996948f;
  const QvAudioTone& tone = *voice.tone;
  EnvelopeRate rate = envelope_rate(tone, voice.envelope_phase);
  // The envelope and sample state stay in locals for the span and go back into the voice at the
  // end.
  Envelope envelope{voice.envelope_phase, voice.envelope_level, voice.envelope_counter};
  float previous = voice.previous, current = voice.current;
  bool previous_valid = voice.previous_valid, current_valid = voice.current_valid;
  // The position between the two samples runs in 32.32 fixed point inside the span.
  constexpr double ONE = 4294967296.0;
  constexpr std::uint64_t WHOLE = 1ull << 32;
  std::uint64_t fraction = static_cast<std::uint64_t>(voice.fraction * ONE);
  const std::uint64_t step = static_cast<std::uint64_t>(voice.step * ONE);
  std::uint32_t block_index = voice.block_index;
  float voiced[SOUND_CHUNK_FRAMES];  // the voice's mono frames before panning
  // Takes the whole samples in `fraction` one by one past the end of the decoded block.
  const auto refill = [&] {
    voice.block_index = block_index;
    while (fraction >= WHOLE) {
      fraction -= WHOLE;
      previous_valid = current_valid;
      previous = current;
      current = 0.0f;
      current_valid = read_sample(voice, current);
    }
    block_index = voice.block_index;
  };
  int f = 0;
  while (f < frames) {
    if (envelope.phase == SOUND_ENVELOPE_OFF) break;
    if (!previous_valid) {
      envelope.phase = SOUND_ENVELOPE_OFF;
      break;
    }
    const int constant = current_valid ? constant_frames(envelope, rate) : 0;
    if (constant > 0) {
      // A run at one envelope level: the frames read the previous and current samples and the
      // rest of the decoded block from one line, by their whole position, until the run ends or
      // a sample past the block is needed.
      // The whole block is converted (a fixed count the compiler vectorises), and the previous and
      // current samples take the places of the two used up before them.
      float whole_block[2 + QV_ADPCM_BLOCK_SAMPLES];
      float* const line = whole_block + block_index;
      const std::uint32_t room = QV_ADPCM_BLOCK_SAMPLES - block_index;
      const std::uint64_t end = static_cast<std::uint64_t>(room + 1) << 32;
      const std::uint64_t to_end = step == 0 ? ~0ull : (end - fraction + step - 1) / step;
      const int wanted = std::min(constant, frames - f);
      const int run = static_cast<int>(std::min<std::uint64_t>(wanted, to_end));
      std::uint64_t position = fraction;
      if constexpr (MIX) {
        for (int j = 0; j < QV_ADPCM_BLOCK_SAMPLES; ++j) {
          whole_block[2 + j] = static_cast<float>(voice.block[j]) / 32768.0f;
        }
        line[0] = previous;
        line[1] = current;
        const float level = static_cast<float>(envelope.level) / 32768.0f;
        int k = 0;
#if defined(__SSE2__)
        // Four frames at a time, with the same operations in the same order. The position's
        // fraction becomes a float as its two halves, each exact, added with one rounding: what
        // converting it whole gives.
        const __m128 level4 = _mm_set1_ps(level);
        for (; k + 4 <= run; k += 4) {
          const std::uint64_t p0 = position, p1 = p0 + step, p2 = p1 + step, p3 = p2 + step;
          position = p3 + step;
          const float* const l0 = line + (p0 >> 32);
          const float* const l1 = line + (p1 >> 32);
          const float* const l2 = line + (p2 >> 32);
          const float* const l3 = line + (p3 >> 32);
          const __m128 a = _mm_setr_ps(l0[0], l1[0], l2[0], l3[0]);
          const __m128 b = _mm_setr_ps(l0[1], l1[1], l2[1], l3[1]);
          const __m128i part = _mm_setr_epi32(static_cast<int>(p0), static_cast<int>(p1),
                                              static_cast<int>(p2), static_cast<int>(p3));
          const __m128 high = _mm_cvtepi32_ps(_mm_srli_epi32(part, 16));
          const __m128 low = _mm_cvtepi32_ps(_mm_and_si128(part, _mm_set1_epi32(0xFFFF)));
          const __m128 t = _mm_mul_ps(_mm_add_ps(_mm_mul_ps(high, _mm_set1_ps(65536.0f)), low),
                                      _mm_set1_ps(1.0f / 4294967296.0f));
          const __m128 s = _mm_add_ps(a, _mm_mul_ps(_mm_sub_ps(b, a), t));
          _mm_storeu_ps(voiced + f + k, _mm_mul_ps(level4, s));
        }
#endif
        for (; k < run; ++k, position += step) {
          const std::uint32_t whole = static_cast<std::uint32_t>(position >> 32);
          const float a = line[whole], b = line[whole + 1];
          const float s = a + (b - a) * (static_cast<float>(static_cast<std::uint32_t>(position)) *
                                         (1.0f / 4294967296.0f));
          voiced[f + k] = level * s;
        }
      } else {
        // Adding the step `run` times wraps as this product does.
        position += step * static_cast<std::uint64_t>(run);
      }
      envelope.counter = counter_after(envelope, rate, run);
      f += run;
      // `position` is past the run's last frame; the block runs out when it reaches `end`.
      const bool past_block = position >= end;
      const std::uint64_t kept = past_block ? position - step : position;
      const std::uint32_t whole = static_cast<std::uint32_t>(kept >> 32);
      if (whole > 0) {
        if constexpr (MIX) {
          previous = line[whole];
          current = line[whole + 1];
        } else {
          // The line's places past its first two are the block's samples from `block_index` on.
          const auto at = [&](std::uint32_t i) {
            return static_cast<float>(voice.block[block_index + i - 2]) / 32768.0f;
          };
          previous = whole >= 2 ? at(whole) : current;
          current = at(whole + 1);
        }
        block_index += whole;
      }
      fraction = position - (static_cast<std::uint64_t>(whole) << 32);
      if (past_block) refill();
      continue;
    }
    if (envelope_step(envelope, rate, tone.sustain_level) &&
        envelope.phase != SOUND_ENVELOPE_OFF) {
      rate = envelope_rate(tone, envelope.phase);
    }
    const float s = MIX ? previous + (current - previous) *
                                         (static_cast<float>(static_cast<std::uint32_t>(fraction)) *
                                          (1.0f / 4294967296.0f))
                        : 0.0f;
    if constexpr (MIX) voiced[f] = static_cast<float>(envelope.level) / 32768.0f * s;
    ++f;
    fraction += step;
    if (fraction >= WHOLE) {
      // Moves on by whole samples within the decoded block; past its end the refill takes them
      // one by one.
      const std::uint32_t advance = static_cast<std::uint32_t>(fraction >> 32);
      if (block_index + advance > QV_ADPCM_BLOCK_SAMPLES) {
        refill();
        continue;
      }
      fraction &= WHOLE - 1;
      if (advance == 1) {
        previous_valid = current_valid;
        previous = current;
      } else {
        previous_valid = true;
        previous = static_cast<float>(voice.block[block_index + advance - 2]) / 32768.0f;
      }
      current = static_cast<float>(voice.block[block_index + advance - 1]) / 32768.0f;
      current_valid = true;
      block_index += advance;
    }
  }
  voice.block_index = block_index;
  // The frames made go into the output in a second pass, which the compiler vectorises.
  for (int i = 0; MIX && i < f; ++i) {
    const float out_left = voiced[i] * scale_left;
    const float out_right = voiced[i] * scale_right;
    mix[2 * i] += out_left;
    mix[2 * i + 1] += out_right;
    if constexpr (REVERB) {
      send[2 * i] += out_left;
      send[2 * i + 1] += out_right;
    }
  }
  voice.envelope_phase = envelope.phase;
  voice.envelope_level = envelope.level;
  voice.envelope_counter = envelope.counter;
  voice.previous = previous;
  voice.current = current;
  voice.previous_valid = previous_valid;
  voice.current_valid = current_valid;
  voice.fraction = static_cast<double>(fraction) / ONE;
}
}  // namespace

bool voice_mix_span(Voice& voice, float* mix, float* send, int frames) {
  if (voice.envelope_phase == SOUND_ENVELOPE_OFF) return false;
  if (sound.pause == 1 && voice.sequence == nullptr) return false;
  voice_settle(voice);
  const bool reverb = voice.tone->reverb != 0 && sound_reverb_heard();
  for (int at = 0; at < frames && voice.envelope_phase != SOUND_ENVELOPE_OFF;
       at += SOUND_CHUNK_FRAMES) {
    const int span = std::min(frames - at, SOUND_CHUNK_FRAMES);
    if (reverb) {
      mix_span<true, true>(voice, mix + 2 * at, send + 2 * at, span);
    } else {
      mix_span<true, false>(voice, mix + 2 * at, send + 2 * at, span);
    }
  }
  return reverb;
}

namespace {
// Stepping the envelope alone for up to `frames` frames, stopping after the frame that turns it
// off; the frames stepped. Runs that only move the counter are taken whole.
int envelope_advance(Envelope& envelope, EnvelopeRate& rate, const QvAudioTone& tone,
                     int frames) {
  int f = 0;
  while (f < frames) {
    const int run = std::min(constant_frames(envelope, rate), frames - f);
    if (run > 0) {
      envelope.counter = counter_after(envelope, rate, run);
      f += run;
      continue;
    }
    ++f;
    if (envelope_step(envelope, rate, tone.sustain_level)) {
      if (envelope.phase == SOUND_ENVELOPE_OFF) break;
      rate = envelope_rate(tone, envelope.phase);
    }
  }
  return f;
}

// How many samples the voice can still read after its pending ones: -1 for a loop (without
// end); -2 when its tone's sample cannot be counted on (a loop that starts at or past the end,
// blocks outside the bank, a place past the end), which then moves frame by frame.
constexpr std::int64_t ENDLESS = -1, UNCOUNTED = -2;
std::int64_t samples_ahead(const Voice& voice) {
  const SoundBank& bank = *voice.bank;
  const std::uint16_t sample = voice.tone->sample;
  const QvAudioSampleInfo& info = bank.sample_info[sample];
  const std::uint32_t end = info.count / QV_ADPCM_BLOCK_SAMPLES * QV_ADPCM_BLOCK_BYTES;
  if (std::uint64_t{bank.data.samples[sample].offset} + end > bank.body_size ||
      voice.block_offset > end || voice.block_offset % QV_ADPCM_BLOCK_BYTES != 0) {
    return UNCOUNTED;
  }
  if (info.loop_end != 0) {
    const std::uint32_t loop = info.loop_start / QV_ADPCM_BLOCK_SAMPLES * QV_ADPCM_BLOCK_BYTES;
    return loop < end ? ENDLESS : UNCOUNTED;
  }
  const std::uint64_t in_block =
      voice.block_index < QV_ADPCM_BLOCK_SAMPLES ? QV_ADPCM_BLOCK_SAMPLES - voice.block_index : 0;
  const std::uint64_t ahead =
      (end - voice.block_offset) / QV_ADPCM_BLOCK_BYTES * QV_ADPCM_BLOCK_SAMPLES + in_block;
  return static_cast<std::int64_t>(ahead > voice.pending_reads ? ahead - voice.pending_reads : 0);
}
}  // namespace

// The voice is off at the start of the first frame that finds no previous sample; until then the
// envelope steps frame by frame and the position moves by the step each frame, each whole sample
// passed being one read. Both are worked out apart: the position in closed form, the envelope by
// its level changes.
void voice_advance_span(Voice& voice, int frames) {
  if (voice.envelope_phase == SOUND_ENVELOPE_OFF) return;
  if (sound.pause == 1 && voice.sequence == nullptr) return;
  if (frames <= 0) return;
  const std::int64_t ahead = samples_ahead(voice);
  if (ahead == UNCOUNTED) {
    voice_advance_span_stepwise(voice, frames);
    return;
  }
  constexpr double ONE = 4294967296.0;
  const std::uint64_t fraction = static_cast<std::uint64_t>(voice.fraction * ONE);
  const std::uint64_t step = static_cast<std::uint64_t>(voice.step * ONE);
  // The reads after which no previous sample is left: the frame whose start has passed that many
  // whole samples finds none.
  int moving = frames;
  if (ahead != ENDLESS || !voice.previous_valid || !voice.current_valid) {
    const std::uint64_t last_read = !voice.previous_valid  ? 0
                                    : !voice.current_valid ? 1
                                                           : static_cast<std::uint64_t>(ahead) + 2;
    const std::uint64_t reach = (fraction + step * static_cast<std::uint64_t>(frames - 1)) >> 32;
    if (last_read <= reach) {
      const std::uint64_t target = last_read << 32;
      moving = target <= fraction ? 0 : static_cast<int>((target - fraction + step - 1) / step);
    }
  }
  const QvAudioTone& tone = *voice.tone;
  EnvelopeRate rate = envelope_rate(tone, voice.envelope_phase);
  Envelope envelope{voice.envelope_phase, voice.envelope_level, voice.envelope_counter};
  int moved = envelope_advance(envelope, rate, tone, moving);
  if (envelope.phase != SOUND_ENVELOPE_OFF && moving < frames) {
    envelope.phase = SOUND_ENVELOPE_OFF;
    moved = moving;
  }
  const std::uint64_t position = fraction + step * static_cast<std::uint64_t>(moved);
  const std::uint64_t reads = position >> 32;
  if (reads > 0) {
    const auto readable = [&](std::uint64_t read) {
      return ahead == ENDLESS ? voice.current_valid : read <= static_cast<std::uint64_t>(ahead);
    };
    voice.previous_valid = reads == 1 ? voice.current_valid : readable(reads - 1);
    voice.current_valid = readable(reads);
    voice.pending_reads += reads;
  }
  voice.envelope_phase = envelope.phase;
  voice.envelope_level = envelope.level;
  voice.envelope_counter = envelope.counter;
  voice.fraction = static_cast<double>(position & 0xFFFFFFFFull) / ONE;
}

void voice_settle(Voice& voice) {
  for (; voice.pending_reads > 0; --voice.pending_reads) {
    voice.previous_valid = voice.current_valid;
    voice.previous = voice.current;
    voice.current = 0.0f;
    voice.current_valid = read_sample(voice, voice.current);
  }
}

void voice_advance_span_stepwise(Voice& voice, int frames) {
  if (voice.envelope_phase == SOUND_ENVELOPE_OFF) return;
  if (sound.pause == 1 && voice.sequence == nullptr) return;
  voice_settle(voice);
  for (int at = 0; at < frames && voice.envelope_phase != SOUND_ENVELOPE_OFF;
       at += SOUND_CHUNK_FRAMES) {
    mix_span<false, false>(voice, nullptr, nullptr, std::min(frames - at, SOUND_CHUNK_FRAMES));
  }
}

std::uint32_t sound_voice_play(SoundBank* bank, short program, short tone, short note,
                               short volume_left, short volume_right) {
  sound_poll();
  return play_tone(bank, static_cast<std::uint32_t>(program), static_cast<std::uint32_t>(tone),
                   static_cast<std::uint32_t>(note), volume_gain(volume_left),
                   volume_gain(volume_right), nullptr, 127);
}

void sound_note_play(SoundBank* bank, short program, short note, short volume_left,
                     short volume_right) {
  sound_poll();
  if (bank == nullptr) return;
  const std::uint16_t wanted_program = static_cast<std::uint16_t>(program);
  const std::uint16_t wanted_note = static_cast<std::uint16_t>(note);
  if ((wanted_program | wanted_note) >= 128) return;
  const QvAudioProgram& record = bank->data.programs[wanted_program];
  for (std::uint32_t i = 0; i < record.tone_count; ++i) {
    const QvAudioTone& tone = record.tones[i];
    if (wanted_note < tone.note_min || wanted_note > tone.note_max) continue;
    play_tone(bank, wanted_program, i, wanted_note, volume_gain(volume_left),
              volume_gain(volume_right), nullptr, 127);
  }
}

void sound_voice_release(std::uint32_t handle) {
  if (handle == 0) return;
  sound_poll();
  for (Voice& voice : sound.voices) {
    if (voice.handle == handle && sounding(voice)) release(voice);
  }
}

void sound_note_release(SoundBank* bank, short program, short note) {
  sound_poll();
  for (Voice& voice : sound.voices) {
    if (voice.sequence == nullptr && voice.bank == bank && voice.program == program &&
        voice.note == note && sounding(voice)) {
      release(voice);
    }
  }
}
}  // namespace qv
