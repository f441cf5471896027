// src/audio/sound_bank.cpp: VAB sound banks, their SPU-ADPCM samples and the engine's bank objects.
#include "src/audio/sound_bank.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "src/audio/sound_engine.h"
#include "src/audio/sound_sequence.h"

using qv::codec::Error;
using qv::codec::load_u16;
using qv::codec::slice;

namespace {
// Turns a VAB header and body into a SoundBank by checking and unpacking the program, tone and
// sample tables, and decodes 16-byte ADPCM blocks into 28 samples each on request. sound_bank_load
// runs qv_audio_bank_decode first, because the sample ranges it yields are what
// qv_audio_sample_info then scans, and links the bank into sound.banks after the steps that can
// refuse it. A sample is decoded by calling qv_audio_decode_block block after block with one
// predictor, which carries the history across. Banks are reference counted: the load holds one, a
// loaded sequence holds another, and dropping the last frees the bank.
constexpr std::uint64_t VAB_FIXED_HEADER = 2592;  // without the tone blocks
constexpr std::uint64_t VAB_PROGRAM_TABLE = 32;
// The 128 program entries of 16 bytes end here: 32 + 2048 = 2080. The 512-byte sample size table
// after the tone blocks brings the fixed part to 2592.
constexpr std::uint64_t VAB_TONE_BLOCKS = 2080;
constexpr std::uint64_t VAB_TONE_BLOCK_BYTES = 512;
// 153,391,689 blocks of 28 samples make 4,294,967,292, the last multiple of 28 below 2^32. Those
// blocks take 2,454,267,024 bytes, and the remaining 15 are less than one more block.
constexpr std::uint64_t MAX_SAMPLE_BYTES = 2454267039;  // more blocks do not fit a 32-bit count

struct AdpcmHeader {
  std::int32_t k0, k1;  // in 64ths
  std::uint8_t shift;
  bool end, repeat, loop_start;
};

[[gnu::cold, gnu::noinline]] std::int32_t saturate16(std::int32_t s) {
  return std::clamp(s, -32768, 32767);
}

// Indexed by the filter number in a block's first byte. Row 1 predicts 60/64 of the last sample;
// rows 2 to 4 also subtract a share of the one before it.
constexpr std::int32_t ADPCM_FILTERS[5][2] = {{0, 0}, {60, 0}, {115, -52}, {98, -55}, {122, -60}};

AdpcmHeader adpcm_header(Bytes block) {
  // A full block skips the slice call; only a block shorter than two bytes takes it.
  const std::uint8_t* p = block.size >= 2 ? block.data : slice(block, 0, 2).data;
  const std::uint8_t filter = p[0] >> 4;
  const std::uint8_t shift = p[0] & 15;
  const std::uint8_t flags = p[1];
  if (flags >= 8) throw Error("unknown ADPCM flags");
  if (filter >= 5) throw Error("invalid ADPCM filter");
  AdpcmHeader header{};
  header.k0 = ADPCM_FILTERS[filter][0];
  header.k1 = ADPCM_FILTERS[filter][1];
  // Shifts 13 to 15 act as 9: nibble 7 gives 28672 >> 9 = 56.
  header.shift = shift >= 13 ? 9 : shift;
  header.end = (flags & 1) != 0;
  header.repeat = (flags & 2) != 0;
  header.loop_start = (flags & 4) != 0;
  return header;
}

// Unpacks one 32-byte tone entry. All checks come before the first write, so a refused entry
// leaves the tone as it was. `program` is the slot being read, and the entry must name that same
// slot.
void decode_tone(const std::uint8_t* entry, int program, int sample_count, QvAudioTone& tone) {
  const std::uint8_t mode = entry[1];
  if (mode != 0 && mode != 4) throw Error("unknown VAB tone flags");
  const std::uint16_t adsr1 = load_u16(entry + 16);
  const std::uint16_t adsr2 = load_u16(entry + 18);
  const std::uint16_t program_index = load_u16(entry + 20);
  // Sample numbers in the file start at 1 and are stored less one. Read as signed, values from
  // 0x8000 up turn negative and are refused together with 0.
  const std::int16_t sample_number = static_cast<std::int16_t>(load_u16(entry + 22));
  // entry[6] needs no limit of its own: it may not exceed entry[7], which is below 128.
  if (program_index != program || sample_number <= 0 || sample_number > sample_count ||
      entry[2] >= 128 || entry[3] >= 128 || entry[5] >= 128 || entry[7] >= 128 ||
      entry[6] > entry[7]) {
    throw Error("invalid VAB tone");
  }
  tone.priority = entry[0];
  tone.reverb = mode >> 2;
  tone.volume = entry[2];
  tone.pan = entry[3];
  tone.centre = entry[4];
  tone.fine = entry[5];
  tone.note_min = entry[6];
  tone.note_max = entry[7];
  tone.vibrato_width = entry[8];
  tone.vibrato_time = entry[9];
  tone.portamento_width = entry[10];
  tone.portamento_time = entry[11];
  tone.pitch_bend_min = entry[12];
  tone.pitch_bend_max = entry[13];
  tone.sample = static_cast<std::uint16_t>(sample_number - 1);
  tone.attack_shift = (adsr1 >> 10) & 31;
  tone.attack_step = (adsr1 >> 8) & 3;
  tone.decay_shift = (adsr1 >> 4) & 15;
  tone.sustain_shift = (adsr2 >> 8) & 31;
  tone.sustain_step = (adsr2 >> 6) & 3;
  tone.release_shift = adsr2 & 31;
  // Levels 0 to 14 give 2048 to 30720. Level 15 would give 32768, so it is held at 32767, the
  // highest 16-bit sample value.
  tone.sustain_level =
      (adsr1 & 15) == 15 ? 32767 : static_cast<std::uint16_t>(((adsr1 & 15) + 1) * 2048);
  tone.attack_exponential = adsr1 >> 15;
  tone.sustain_exponential = adsr2 >> 15;
  tone.sustain_decreasing = (adsr2 >> 14) & 1;
  tone.release_exponential = (adsr2 >> 5) & 1;
}
}  // namespace

// Checks the header against both buffer sizes, then fills `out`. Faults found before the memset
// leave `out` alone, but later ones leave it partly filled, so a caller must discard it after a
// throw.
void qv_audio_bank_decode(Bytes header, Bytes body, QvAudioBankData& out) {
  qv::codec::Reader in = qv::codec::reader_of(header);
  const Bytes magic = qv::codec::read_bytes(in, 4);
  if (std::memcmp(magic.data, "pBAV", 4) != 0) throw Error("invalid VAB magic");
  qv::codec::read_u32(in);  // version
  qv::codec::read_u32(in);  // bank id
  const std::uint32_t total_size = qv::codec::read_u32(in);
  qv::codec::read_u16(in);  // reserved
  const std::uint16_t program_count = qv::codec::read_u16(in);
  const std::uint16_t tone_count = qv::codec::read_u16(in);
  const std::uint16_t sample_count = qv::codec::read_u16(in);
  const std::uint8_t volume = qv::codec::read_u8(in);
  const std::uint8_t pan = qv::codec::read_u8(in);
  // At most 255 samples keeps the last size entry, index 255, inside the 512-byte table.
  if (program_count > 128 || tone_count > 16 * program_count || sample_count >= 256) {
    throw Error("invalid VAB counts");
  }
  const std::uint64_t header_size = VAB_FIXED_HEADER + VAB_TONE_BLOCK_BYTES * program_count;
  if (header.size != header_size) throw Error("VAB header size mismatch");
  // The first test keeps the subtraction in the second from wrapping.
  if (total_size < header_size || body.size != total_size - header_size) {
    throw Error("VAB file size mismatch");
  }
  if (volume >= 128 || pan >= 128) throw Error("invalid VAB volume or pan");
  // Unused program slots are skipped below, so this is what gives them a tone count of 0.
  std::memset(&out, 0, sizeof out);
  out.volume = volume;
  out.pan = pan;
  out.sample_count = sample_count;
  // Tone blocks are packed in the order of the used programs, not by slot. With only slots 0 and 5
  // in use, the tones of slot 5 are in block 1, at 2080 + 512 = 2592.
  int filled = 0;
  for (int p = 0; p < 128; ++p) {
    const std::uint8_t* entry = slice(header, VAB_PROGRAM_TABLE + 16 * p, 16).data;
    if (entry[0] == 0) continue;
    // The test on `filled` stops a surplus program from reading the size table as tones.
    if (entry[0] > 16 || entry[1] >= 128 || entry[4] >= 128 || filled >= program_count) {
      throw Error("invalid VAB program");
    }
    QvAudioProgram& program = out.programs[p];
    program.tone_count = entry[0];
    program.volume = entry[1];
    program.pan = entry[4];
    program.priority = entry[2];
    for (int t = 0; t < program.tone_count; ++t) {
      const Bytes tone =
          slice(header, VAB_TONE_BLOCKS + VAB_TONE_BLOCK_BYTES * filled + 32 * t, 32);
      decode_tone(tone.data, p, sample_count, program.tones[t]);
    }
    ++filled;
  }
  if (filled != program_count) throw Error("VAB program count mismatch");
  const Bytes sizes = slice(header, VAB_TONE_BLOCKS + VAB_TONE_BLOCK_BYTES * program_count, 512);
  // Entry 0 belongs to no sample; the size of sample k is in entry k + 1.
  if (load_u16(sizes.data) != 0) throw Error("invalid VAB first sample offset");
  std::uint64_t offset = 0;
  for (int k = 0; k < sample_count; ++k) {
    // Sizes are stored in units of 8 bytes, so 4 means 32 bytes. Samples lie back to back, which
    // makes each offset the sum of the sizes before it.
    const std::uint64_t size = std::uint64_t{load_u16(sizes.data + 2 * (k + 1))} * 8;
    out.samples[k].offset = static_cast<std::uint32_t>(offset);
    out.samples[k].size = static_cast<std::uint32_t>(size);
    offset += size;
  }
  if (offset != body.size) throw Error("VAB body size mismatch");
}

// Walks the block headers up to the first end block without decoding samples. An empty sample is
// refused, and through sound_bank_load that refuses its whole bank.
QvAudioSampleInfo qv_audio_sample_info(Bytes sample) {
  if (sample.size == 0 || sample.size % QV_ADPCM_BLOCK_BYTES != 0 ||
      sample.size > MAX_SAMPLE_BYTES) {
    throw Error("invalid ADPCM size");
  }
  QvAudioSampleInfo info{};
  for (std::uint64_t at = 0; at < sample.size; at += QV_ADPCM_BLOCK_BYTES) {
    const AdpcmHeader header = adpcm_header(slice(sample, at, QV_ADPCM_BLOCK_BYTES));
    // Taken before the count grows, so it names the block's first sample: 56 for the third block.
    // A later mark replaces an earlier one.
    if (header.loop_start) info.loop_start = info.count;
    info.count += QV_ADPCM_BLOCK_SAMPLES;
    if (header.end) {
      info.loop_end = header.repeat ? info.count : 0;
      return info;
    }
  }
  // With no end block the sample plays once over its full length, so a loop mark met on the way is
  // dropped.
  info.loop_start = 0;
  return info;
}

// Decodes one block and moves the predictor on. Each check comes before the first write, so a
// throw leaves both the output and the predictor unchanged.
void qv_audio_decode_block(Bytes block, QvAudioPredictor& predictor, std::span<std::int16_t> out) {
  if (block.size != QV_ADPCM_BLOCK_BYTES) throw Error("invalid ADPCM block size");
  if (out.size() < QV_ADPCM_BLOCK_SAMPLES) throw Error("codec output is full");
  const AdpcmHeader header = adpcm_header(block);
  if (predictor.last < -32768 || predictor.last > 32767 || predictor.before_last < -32768 ||
      predictor.before_last > 32767) {
    throw Error("invalid ADPCM predictor");
  }
  // The block's 16 bytes were checked above; the samples run while the voices play, so the
  // loop reads them in place.
  const std::uint8_t* nibbles = block.data + 2;
  const std::int32_t k0 = header.k0, k1 = header.k1;
  const int shift = header.shift;
  std::int32_t last = predictor.last, before_last = predictor.before_last;
  auto next = [&](std::int32_t code) {  // code: the signed 4-bit value times 16
    // Nibble 7 arrives as 112; times 256 and shifted by 4 it gives 1792. With filter 1 and a last
    // sample of 1000 the prediction is (60000 + 32) >> 6 = 938, so the sample is 2730.
    std::int32_t s = ((code * 256) >> shift) + ((k0 * last + k1 * before_last + 32) >> 6);
    // A call rather than a select: clamping is rare, and this keeps it off the chain from one
    // sample to the next.
    if (static_cast<std::uint32_t>(s + 32768) > 0xFFFF) [[unlikely]]
      s = saturate16(s);
    // The history takes the clamped value, which keeps the predictor within the range checked at
    // entry.
    before_last = last;
    last = s;
    return static_cast<std::int16_t>(s);
  };
  for (int i = 0; i < QV_ADPCM_BLOCK_SAMPLES / 2; ++i) {
    const std::uint8_t byte = nibbles[i];
    // The low nibble is the earlier sample: byte 0x7F gives -16 first, then 112.
    out[2 * i] = next(static_cast<std::int8_t>(static_cast<std::uint8_t>(byte << 4)));
    out[2 * i + 1] = next(static_cast<std::int8_t>(byte & 0xF0));
  }
  predictor.last = last;
  predictor.before_last = before_last;
}

bool qv_audio_block_history_free(Bytes block) {
  // Only filter 0 has two zero weights. A bad block header throws here as well.
  const AdpcmHeader header = adpcm_header(block);
  return header.k0 == 0 && header.k1 == 0;
}

namespace qv {
// Until the release at the end the bank is held by a unique_ptr, so each failure path frees it.
// Running out of memory returns null without a report.
SoundBank* sound_bank_load(const void* header, std::uint64_t header_size, const void* body,
                           std::uint64_t body_size) {
  std::unique_ptr<SoundBank> bank;
  try {
    bank = std::make_unique<SoundBank>();
    const Bytes header_bytes{static_cast<const std::uint8_t*>(header), header_size};
    const Bytes body_bytes{static_cast<const std::uint8_t*>(body), body_size};
    qv_audio_bank_decode(header_bytes, body_bytes, bank->data);
    for (int k = 0; k < bank->data.sample_count; ++k) {
      const QvAudioSampleRange& range = bank->data.samples[k];
      // Done at load so that a bad block header, up to the sample's end block, refuses the bank
      // here and not during playback.
      bank->sample_info[k] = qv_audio_sample_info(slice(body_bytes, range.offset, range.size));
    }
    bank->body = std::make_unique_for_overwrite<std::uint8_t[]>(body_size > 0 ? body_size : 1);
    if (body_size > 0) std::memcpy(bank->body.get(), body, body_size);
  } catch (const qv::codec::Error& error) {
    error.report();
    return nullptr;
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
  bank->body_size = body_size;
  bank->references = 1;
  // Frames already due are mixed before the engine's list changes.
  sound_poll();
  bank->next = sound.banks;
  sound.banks = bank.get();
  return bank.release();
}

// Walking the links themselves lets the first bank be removed like the others. Voices are not
// touched: clear_all and sound_bank_release blank them before calling.
void sound_bank_free(SoundBank* bank) {
  for (SoundBank** link = &sound.banks; *link != nullptr; link = &(*link)->next) {
    if (*link == bank) {
      *link = bank->next;
      break;
    }
  }
  std::unique_ptr<SoundBank> owned(bank);
}

void sound_bank_release(SoundBank* bank) {
  if (bank == nullptr) return;
  sound_poll();
  for (Voice& voice : sound.voices) {
    if (voice.bank == bank) voice = Voice{};
  }
  for (MusicSequence* sequence = sound.sequences; sequence != nullptr; sequence = sequence->next) {
    // The sequence keeps its pointer and its reference. With one sequence loaded the count goes
    // from 2 to 1 here, and releasing the sequence later frees the bank.
    if (sequence->bank == bank) sequence->playing = false;
  }
  if (--bank->references == 0) sound_bank_free(bank);
}
}  // namespace qv
