// tests/support/vab_builder.cpp: small VAB sound banks and SPU-ADPCM samples built for tests.
#include "tests/support/vab_builder.h"

namespace qvtest {
// Builds sound banks by writing fields into a zero-filled header at fixed offsets and appending
// the samples to a separate body. The put functions overwrite bytes in place, so the string must
// already reach past the field. make_vab does the layout, vab_chunk frames its two parts with
// sizes, and the ADPCM functions supply sample bytes for it.
void put_u16(std::string& out, std::size_t at, std::uint16_t value) {
  out[at] = static_cast<char>(value & 0xFF);
  out[at + 1] = static_cast<char>(value >> 8);
}

void put_u32(std::string& out, std::size_t at, std::uint32_t value) {
  for (int i = 0; i < 4; ++i) out[at + i] = static_cast<char>((value >> (8 * i)) & 0xFF);
}

VabFile make_vab(const VabSpec& shape) {
  const std::size_t ps = shape.programs.size();
  VabFile vab;
  // The fixed 2592 bytes are 32 of header, 128 program entries of 16 and a 512-byte size table;
  // each program adds a 512-byte tone block, so one program gives 3104.
  vab.header.assign(2592 + 512 * ps, '\0');
  std::string& h = vab.header;
  h.replace(0, 4, "pBAV");
  put_u32(h, 4, 7);
  std::size_t tone_total = 0;
  for (const VabProgram& program : shape.programs) tone_total += program.tones.size();
  put_u16(h, 18, static_cast<std::uint16_t>(ps));
  put_u16(h, 20, static_cast<std::uint16_t>(tone_total));
  put_u16(h, 22, static_cast<std::uint16_t>(shape.samples.size()));
  h[24] = static_cast<char>(shape.volume);
  h[25] = static_cast<char>(shape.pan);
  for (std::size_t i = 0; i < ps; ++i) {
    const VabProgram& program = shape.programs[i];
    // The entry is placed by program number but the tone block by list position: number 5 listed
    // first has its entry at 112 and its tones at 2080. Numbers must stay below 128 to keep clear
    // of the tones.
    const std::size_t entry = 32 + 16 * program.number;
    h[entry] = static_cast<char>(program.tones.size());
    h[entry + 1] = static_cast<char>(program.volume);
    h[entry + 2] = static_cast<char>(program.priority);
    h[entry + 4] = static_cast<char>(program.pan);
    for (std::size_t t = 0; t < program.tones.size(); ++t) {
      const VabTone& tone = program.tones[t];
      // A block holds 16 tones of 32 bytes; a seventeenth would run into the next program's block.
      const std::size_t at = 2080 + 512 * i + 32 * t;
      const std::uint8_t bytes[14] = {
          tone.priority,       tone.mode,          tone.volume, tone.pan, tone.centre, tone.fine,
          tone.note_min,       tone.note_max,      0,           0,        0,           0,
          tone.pitch_bend_min, tone.pitch_bend_max};
      for (int b = 0; b < 14; ++b) h[at + b] = static_cast<char>(bytes[b]);
      put_u16(h, at + 16, tone.adsr1);
      put_u16(h, at + 18, tone.adsr2);
      put_u16(
          h, at + 20,
          static_cast<std::uint16_t>(tone.program_index < 0 ? program.number : tone.program_index));
      put_u16(h, at + 22, static_cast<std::uint16_t>(tone.sample));
    }
  }
  const std::size_t sizes = 2080 + 512 * ps;
  for (std::size_t k = 0; k < shape.samples.size(); ++k) {
    // Sizes are in units of 8 bytes, so a sample of two blocks stores 4. Entry 0 stays zero
    // because tones count samples from 1.
    put_u16(h, sizes + 2 * (k + 1), static_cast<std::uint16_t>(shape.samples[k].size() / 8));
    vab.body += shape.samples[k];
  }
  // Written last, when the body is complete: 3104 + 32 = 3136 for the tiny bank.
  put_u32(h, 12, static_cast<std::uint32_t>(h.size() + vab.body.size()));
  return vab;
}

std::string vab_chunk(const VabFile& vab) {
  std::string out(4, '\0');
  put_u32(out, 0, static_cast<std::uint32_t>(vab.header.size()));
  out += vab.header;
  std::string size(4, '\0');
  put_u32(size, 0, static_cast<std::uint32_t>(vab.body.size()));
  return out + size + vab.body;
}

std::string adpcm_block(int filter, int shift, int flags, const std::vector<int>& nibbles) {
  std::string block(16, '\0');
  block[0] = static_cast<char>((filter << 4) | shift);
  block[1] = static_cast<char>(flags);
  for (std::size_t i = 0; i < nibbles.size() && i < 28; ++i) {
    // The even-numbered code goes in the low half of a byte: codes 1, 2 give 0x21. Codes past the
    // 28th are dropped and absent ones stay 0.
    block[2 + i / 2] = static_cast<char>(block[2 + i / 2] | ((nibbles[i] & 15) << ((i & 1) * 4)));
  }
  return block;
}

std::string adpcm_tone_sample(int blocks, int end_flags) {
  std::string sample;
  for (int b = 0; b < blocks; ++b) {
    // Filter 0, shift 0: every code 4 is the level 16384.
    sample += adpcm_block(0, 0, b + 1 == blocks ? end_flags : 0, std::vector<int>(28, 4));
  }
  return sample;
}

VabFile tiny_vab() {
  VabSpec shape;
  VabProgram program;
  program.tones.push_back(VabTone{});
  shape.programs.push_back(program);
  shape.samples.push_back(adpcm_tone_sample(2, 3));
  return make_vab(shape);
}
}  // namespace qvtest
