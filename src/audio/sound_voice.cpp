// src/audio/sound_voice.cpp: the engine's 24 voices: tone playing, ADSR envelopes and sample fetching.
#include "src/audio/sound_voice.h"

#include <algorithm>
#include <cmath>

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
  if (pan < 64) right *= static_cast<float>(pan) / 64.0f;
  else left *= static_cast<float>(127 - pan) / 64.0f;
}

float volume_gain(short volume) { return static_cast<float>(std::clamp<int>(volume, 0, 127)) / 127.0f; }

void envelope_step(Voice& voice) {
  const QvAudioTone& tone = *voice.tone;
  int shift = 0, step = 0;
  bool exponential = false, decreasing = false, never = false;
  switch (voice.envelope_phase) {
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
  std::int32_t scaled = shift < 11 ? step * (1 << (11 - shift)) : step;
  std::uint32_t increment = shift < 12 ? 0x8000u : 0x8000u >> (shift - 11);
  const std::int32_t level = voice.envelope_level;
  if (exponential && !decreasing && level >= 0x6001) {
    if (shift <= 9) {
      scaled >>= 2;
    } else if (shift == 10) {
      scaled >>= 1;
      increment = 0x4000;
    } else {
      increment >>= 2;
    }
  } else if (exponential && decreasing) {
    scaled = static_cast<std::int32_t>((static_cast<std::int64_t>(scaled) * level) >> 15);
  }
  voice.envelope_counter += increment != 0 ? increment : (never ? 0u : 1u);
  if (voice.envelope_counter < 0x8000) return;
  voice.envelope_counter &= 0x7FFF;
  const std::int32_t next = level + scaled;
  voice.envelope_level = std::clamp<std::int32_t>(next, 0, 0x7FFF);
  switch (voice.envelope_phase) {
    case SOUND_ENVELOPE_ATTACK:
      if (next >= 0x7FFF) {
        voice.envelope_phase = SOUND_ENVELOPE_DECAY;
        voice.envelope_counter = 0;
      }
      break;
    case SOUND_ENVELOPE_DECAY:
      if (voice.envelope_level <= tone.sustain_level) {
        voice.envelope_phase = SOUND_ENVELOPE_SUSTAIN;
        voice.envelope_counter = 0;
      }
      break;
    case SOUND_ENVELOPE_RELEASE:
      if (next <= 0) voice.envelope_phase = SOUND_ENVELOPE_OFF;
      break;
    default:
      break;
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

bool read_sample(Voice& voice, float& out) {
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
      const Bytes block =
          qv::codec::slice(body, std::uint64_t{bank.data.samples[sample].offset} + voice.block_offset,
                           QV_ADPCM_BLOCK_BYTES);
      qv_audio_decode_block(block, voice.predictor, voice.block);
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

void voice_mix_frame(Voice& voice, float& left, float& right, float& send_left, float& send_right) {
  if (voice.envelope_phase == SOUND_ENVELOPE_OFF) return;
  if (sound.pause == 1 && voice.sequence == nullptr) return;
  if (!voice.previous_valid) {
    voice.envelope_phase = SOUND_ENVELOPE_OFF;
    return;
  }
  envelope_step(voice);
  const float s = static_cast<float>(
      voice.previous + static_cast<double>(voice.current - voice.previous) * voice.fraction);
  float gain_left = voice.gains[0], gain_right = voice.gains[1];
  if (voice.sequence != nullptr) {
    const float velocity = static_cast<float>(voice.velocity) / 127.0f;
    gain_left *= velocity * voice.sequence->volume[0];
    gain_right *= velocity * voice.sequence->volume[1];
  }
  const float base = static_cast<float>(voice.envelope_level) / 32768.0f * s;
  const float out_left = base * gain_left * gain_left * 0.49996948f;
  const float out_right = base * gain_right * gain_right * 0.49996948f;
  left += out_left;
  right += out_right;
  if (voice.tone->reverb != 0) {
    send_left += out_left;
    send_right += out_right;
  }
  voice.fraction += voice.step;
  while (voice.fraction >= 1.0) {
    voice.fraction -= 1.0;
    voice.previous_valid = voice.current_valid;
    voice.previous = voice.current;
    voice.current = 0.0f;
    voice.current_valid = read_sample(voice, voice.current);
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
