// src/lib/codec.h: the one bounds-checked byte reader of the game-data decoders, and their error.
#pragma once
#include <cstdint>
#include <source_location>
#include <string>

// A read-only view of bytes; it never owns them, and the buffer must outlive every decode over it.
struct Bytes {
  const std::uint8_t* data;
  std::uint64_t size;
};

namespace qv::codec {
// A fault in game data: an English message and the place of the check that failed.
struct Error {
  std::string message;
  std::source_location location;

  explicit Error(std::string text, std::source_location where = std::source_location::current())
      : message(std::move(text)), location(where) {}
  // One line on standard error: "qv-codec: FILE:LINE:COLUMN: MESSAGE".
  void report() const;
};

// A cursor over bytes; a plain value, so a copy may look ahead without moving the first.
struct Reader {
  Bytes bytes;
  std::uint64_t position;
};

// Bytes [offset, offset + count); throws Error at the caller's location when they are not all
// there.
Bytes slice(Bytes bytes, std::uint64_t offset, std::uint64_t count,
            std::source_location where = std::source_location::current());

inline Reader reader_of(Bytes bytes) { return Reader{bytes, 0}; }

// Each read slices at the position and advances it only when the slice succeeded.
Bytes read_bytes(Reader& in, std::uint64_t count,
                 std::source_location where = std::source_location::current());
std::uint8_t read_u8(Reader& in, std::source_location where = std::source_location::current());
std::uint16_t read_u16(Reader& in, std::source_location where = std::source_location::current());
std::uint32_t read_u32(Reader& in, std::source_location where = std::source_location::current());
std::int16_t read_s16(Reader& in, std::source_location where = std::source_location::current());

// Little-endian values from a view already sliced to hold them.
inline std::uint16_t load_u16(const std::uint8_t* p) {
  return static_cast<std::uint16_t>(p[0] | (p[1] << 8));
}
inline std::uint32_t load_u32(const std::uint8_t* p) {
  return static_cast<std::uint32_t>(p[0]) | (static_cast<std::uint32_t>(p[1]) << 8) |
         (static_cast<std::uint32_t>(p[2]) << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
}
}  // namespace qv::codec
