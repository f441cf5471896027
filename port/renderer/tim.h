// port/renderer/tim.h: the console's TIM image format: reading, checking, composing and RGBA pictures.
#pragma once
#include <cstdint>
#include <optional>
#include <span>

#include "src/lib/codec.h"

// One block of a TIM: its place and size in video memory (16-bit words) and its words.
struct QvTimBlock {
  std::int16_t x, y, width, height;
  Bytes words;
  bool present;
};

struct QvTimSize {
  std::uint32_t width, height;
};

struct QvTimInfo {
  std::uint32_t mode;  // pixel mode, bit 3 set when a colour table is present
  std::uint32_t width, height;
  std::uint64_t byte_size;
  std::int32_t x, y;            // pixel block
  std::int32_t clut_x, clut_y;  // 0 without a colour table
};

// One parsed TIM; the blocks view the bytes it was read from.
struct QvTimImage {
  std::uint32_t mode;  // 0 four-bit, 1 eight-bit, 2 fifteen-bit, 3 twenty-four-bit
  QvTimBlock clut;
  QvTimBlock pixels;
  std::uint64_t byte_size;

  // Empty when fewer than 4 bytes remain or the identifier is not 0x10; faults throw qv::codec::Error.
  static std::optional<QvTimImage> parse(std::span<const std::uint8_t> bytes, std::uint64_t offset);
  // Advances past the TIM, or past the identifier only when it is not a TIM.
  static std::optional<QvTimImage> read(qv::codec::Reader& in);
  QvTimSize dimensions() const;
  QvTimInfo info() const;
  // Writes width x height RGBA pixels; indexed modes use colour-table row `palette_row`.
  void rgba(std::uint32_t palette_row, std::span<std::uint8_t> out) const;
  // Throws "invalid texture rectangle" unless the block lies within video memory's bounds.
  static void validate_rectangle(const QvTimBlock& block);
  // Writes the block's words into a 1024 x 512 image, wrapping at its edges.
  static void copy_block(const QvTimBlock& block, std::span<std::uint16_t> image);
};

// Writes every TIM of the buffer into a 1024 x 512 image; nothing is written when any is refused.
void qv_tim_compose(std::span<const std::uint8_t> bytes, std::span<std::uint16_t> image);
