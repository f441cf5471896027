// tests/support/vab_builder.h: small VAB sound banks and SPU-ADPCM samples built for tests.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace qvtest {
struct VabTone {
  std::uint8_t priority = 0;
  std::uint8_t mode = 0;  // 4: reverb
  std::uint8_t volume = 127, pan = 64, centre = 60, fine = 0;
  std::uint8_t note_min = 0, note_max = 127;
  std::uint8_t pitch_bend_min = 2, pitch_bend_max = 2;
  // Attack in three frames, a slow decay to a full sustain held for ever, release in two frames.
  std::uint16_t adsr1 = 0x00FF;
  std::uint16_t adsr2 = 0x1FC0;
  int sample = 1;          // counted from 1
  int program_index = -1;  // -1: the program's own number
};

struct VabProgram {
  int number = 0;
  std::uint8_t volume = 127, priority = 0, pan = 64;
  std::vector<VabTone> tones;
};

struct VabSpec {
  std::uint8_t volume = 127, pan = 64;
  std::vector<VabProgram> programs;  // in program order
  std::vector<std::string> samples;  // ADPCM bytes of each sample
};

struct VabFile {
  std::string header, body;
};

// A header and body that decode as `shape` says (tests then break single bytes).
VabFile make_vab(const VabSpec& shape);
// A floor's sound-bank chunk: header size, header, body size, body (little-endian sizes).
std::string vab_chunk(const VabFile& vab);

// One 16-byte block; `nibbles` are the 28 four-bit codes (0 to 15).
std::string adpcm_block(int filter, int shift, int flags, const std::vector<int>& nibbles);
// A sample of `blocks` blocks of a steady non-zero level; the last block carries `end_flags`
// (1 end, 3 end and repeat).
std::string adpcm_tone_sample(int blocks, int end_flags);
// The tiny bank of the synthetic world: program 0 with one looping tone.
VabFile tiny_vab();

void put_u16(std::string& out, std::size_t at, std::uint16_t value);
void put_u32(std::string& out, std::size_t at, std::uint32_t value);
}  // namespace qvtest
