// tests/support/tim_builder.cpp: builds TIM image files for the tests.
#include "tests/support/tim_builder.h"

namespace qvtest {
namespace {
// Assembles image files byte by byte, low byte first: 0x1234 is stored as 34 12. A file is two
// 32-bit words, then the colour table block if there is one, then the pixel block, each block
// preceded by its own length, place and size.
void put_u16(std::vector<std::uint8_t>& out, std::uint16_t v) {
  out.push_back(static_cast<std::uint8_t>(v));
  out.push_back(static_cast<std::uint8_t>(v >> 8));
}

void put_u32(std::vector<std::uint8_t>& out, std::uint32_t v) {
  put_u16(out, static_cast<std::uint16_t>(v));
  put_u16(out, static_cast<std::uint16_t>(v >> 16));
}

// Blocks are padded to whole 4-byte words, as their length is read rounded down to one.
void put_block(std::vector<std::uint8_t>& out, const TimBlock& block) {
  const bool pad = block.words.size() % 2 != 0;
  // The 12 covers this length word and the four 16-bit fields after it. Three words are padded to
  // four, giving 12 + 4 * 2 = 20 bytes.
  put_u32(out, static_cast<std::uint32_t>(12 + (block.words.size() + (pad ? 1 : 0)) * 2));
  put_u16(out, static_cast<std::uint16_t>(block.x));
  put_u16(out, static_cast<std::uint16_t>(block.y));
  put_u16(out, static_cast<std::uint16_t>(block.width));
  put_u16(out, static_cast<std::uint16_t>(block.height));
  for (std::uint16_t word : block.words) put_u16(out, word);
  if (pad) put_u16(out, 0);
}
}  // namespace

TimBlock tim_block(std::int16_t x, std::int16_t y, std::int16_t width, std::int16_t height,
                   std::uint16_t fill) {
  TimBlock block{x, y, width, height, {}};
  // A zero or negative size gives no words but stays in the block as passed, so tests can write
  // such headers.
  const int count = width > 0 && height > 0 ? width * height : 0;
  block.words.assign(static_cast<std::size_t>(count), fill);
  return block;
}

std::vector<std::uint8_t> tim_file_with_flags(std::uint32_t flags, const std::optional<TimBlock>& clut,
                                              const TimBlock& pixels) {
  std::vector<std::uint8_t> out;
  put_u32(out, 0x10);
  put_u32(out, flags);
  // The table is written whenever it is given, whatever the flags say, so the two can be made to
  // disagree.
  if (clut) put_block(out, *clut);
  put_block(out, pixels);
  return out;
}

std::vector<std::uint8_t> tim_file(std::uint32_t mode, const std::optional<TimBlock>& clut,
                                   const TimBlock& pixels) {
  // Bit 3 announces the colour table: mode 1 becomes 9 with one and stays 1 without.
  return tim_file_with_flags(mode | (clut ? 8u : 0u), clut, pixels);
}

void append_bytes(std::vector<std::uint8_t>& a, const std::vector<std::uint8_t>& b) {
  a.insert(a.end(), b.begin(), b.end());
}
}  // namespace qvtest
