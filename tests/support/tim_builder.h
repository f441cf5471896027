// tests/support/tim_builder.h: builds TIM image files for the tests.
#pragma once
#include <cstdint>
#include <optional>
#include <vector>

namespace qvtest {
// One TIM block: its place and size in 16-bit words, and its words (width * height of them).
struct TimBlock {
  std::int16_t x = 0, y = 0, width = 0, height = 0;
  std::vector<std::uint16_t> words;
};

// A block of one repeated word.
TimBlock tim_block(std::int16_t x, std::int16_t y, std::int16_t width, std::int16_t height,
                   std::uint16_t fill = 0);

// A TIM of pixel mode 0..3 (4-bit, 8-bit, 15-bit, 24-bit), with a colour table when one is given.
std::vector<std::uint8_t> tim_file(std::uint32_t mode, const std::optional<TimBlock>& clut,
                                   const TimBlock& pixels);
// The same with the flags word written as given (for refused modes).
std::vector<std::uint8_t> tim_file_with_flags(std::uint32_t flags, const std::optional<TimBlock>& clut,
                                              const TimBlock& pixels);

// Appends b to a.
void append_bytes(std::vector<std::uint8_t>& a, const std::vector<std::uint8_t>& b);

// A video-memory pixel from 5-bit channels and the semi-transparency bit.
constexpr std::uint16_t vram_pixel(unsigned r, unsigned g, unsigned b, bool stp = false) {
  return static_cast<std::uint16_t>((r & 31) | ((g & 31) << 5) | ((b & 31) << 10) | (stp ? 0x8000 : 0));
}
}  // namespace qvtest
