// port/ext/coop/wire/bytes.h: the little-endian byte writer and the bounds-checked reader of co-op
// messages and world files.
#pragma once
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace qv::ext {
// Appends little-endian numbers and blocks to a growing byte vector.
class CoopByteWriter {
 public:
  void u8(std::uint8_t value) { m_bytes.push_back(value); }
  void u16(std::uint16_t value);
  void u32(std::uint32_t value);
  void u64(std::uint64_t value);
  void raw(std::span<const std::uint8_t> bytes);
  void block(std::span<const std::uint8_t> bytes);  // a u32 length, then the bytes
  void name(std::string_view text);  // one length byte (its low 8 bits), then the text
  const std::vector<std::uint8_t>& bytes() const { return m_bytes; }
  std::vector<std::uint8_t> take() { return std::move(m_bytes); }

 private:
  std::vector<std::uint8_t> m_bytes;
};

// Reads from borrowed bytes. Sticky: a read past the end fails, gives 0 (or nothing) without
// moving, and every later read fails too, so a decoder tests ok() once at the end.
class CoopByteReader {
 public:
  explicit CoopByteReader(std::span<const std::uint8_t> bytes) : m_bytes(bytes) {}
  std::uint8_t u8();
  std::uint16_t u16();
  std::uint32_t u32();
  std::uint64_t u64();
  bool raw(std::span<std::uint8_t> out);  // fills out whole, or fails and zeroes it
  std::vector<std::uint8_t> block();      // a u32 length, then that many bytes
  std::string name();                     // one length byte, then that many bytes
  bool ok() const { return m_ok; }
  bool at_end() const { return m_ok && m_position == m_bytes.size(); }  // every byte used
  std::size_t remaining() const { return m_bytes.size() - m_position; }

 private:
  const std::uint8_t* take(std::size_t count);  // moves on, or fails the reader
  std::span<const std::uint8_t> m_bytes;
  std::size_t m_position = 0;
  bool m_ok = true;
};
}  // namespace qv::ext
