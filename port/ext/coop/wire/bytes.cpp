// port/ext/coop/wire/bytes.cpp: the little-endian byte writer and the bounds-checked reader of co-op
// messages and world files.
#include "port/ext/coop/wire/bytes.h"

#include <algorithm>

#include "online/client/src/encoding/little_endian.h"

namespace qv::ext {
namespace {
// Appends numbers to a byte vector in little-endian order and reads them back within the bounds of
// the borrowed bytes. Reads go through take, which either hands out a pointer and moves on or
// marks the reader failed, so a decoder can carry on with zeros and test the flag once. Blocks and
// names put their length first, and reading one takes that length before its bytes.
template <typename Number>
void put(std::vector<std::uint8_t>& bytes, Number value) {
  const std::size_t at = bytes.size();
  bytes.resize(at + sizeof(Number));
  qo::put_le(bytes.data() + at, value);
}
}  // namespace

void CoopByteWriter::u16(std::uint16_t value) { put(m_bytes, value); }
void CoopByteWriter::u32(std::uint32_t value) { put(m_bytes, value); }
void CoopByteWriter::u64(std::uint64_t value) { put(m_bytes, value); }
void CoopByteWriter::raw(std::span<const std::uint8_t> bytes) {
  m_bytes.insert(m_bytes.end(), bytes.begin(), bytes.end());
}
void CoopByteWriter::block(std::span<const std::uint8_t> bytes) {
  u32(static_cast<std::uint32_t>(bytes.size()));
  raw(bytes);
}
void CoopByteWriter::name(std::string_view text) {
  u8(static_cast<std::uint8_t>(text.size()));
  m_bytes.insert(m_bytes.end(), text.begin(), text.end());
}

// An empty read of empty bytes may give a null pointer with the reader still ok.
const std::uint8_t* CoopByteReader::take(std::size_t count) {
  // The count is compared with what remains rather than added to the position, so a huge length
  // cannot wrap around. With 3 bytes left, take(4) fails and the position stays.
  if (!m_ok || remaining() < count) {
    m_ok = false;
    return nullptr;
  }
  const std::uint8_t* at = m_bytes.data() + m_position;
  m_position += count;
  return at;
}

std::uint8_t CoopByteReader::u8() {
  const std::uint8_t* at = take(1);
  return at != nullptr ? *at : 0;
}
std::uint16_t CoopByteReader::u16() {
  const std::uint8_t* at = take(2);
  return at != nullptr ? qo::get_le<std::uint16_t>(at) : 0;
}
std::uint32_t CoopByteReader::u32() {
  const std::uint8_t* at = take(4);
  return at != nullptr ? qo::get_le<std::uint32_t>(at) : 0;
}
std::uint64_t CoopByteReader::u64() {
  const std::uint8_t* at = take(8);
  return at != nullptr ? qo::get_le<std::uint64_t>(at) : 0;
}
bool CoopByteReader::raw(std::span<std::uint8_t> out) {
  const std::uint8_t* at = take(out.size());
  // The flag decides, not the pointer, since a zero-length read can succeed with a null one.
  if (!m_ok) {
    std::fill(out.begin(), out.end(), std::uint8_t{0});
    return false;
  }
  if (!out.empty()) std::copy(at, at + out.size(), out.begin());
  return true;
}
std::vector<std::uint8_t> CoopByteReader::block() {
  const std::uint32_t length = u32();
  // A length past the end fails here, before a vector of that size is made.
  const std::uint8_t* at = take(length);
  return m_ok ? std::vector<std::uint8_t>(at, at + length) : std::vector<std::uint8_t>();
}
std::string CoopByteReader::name() {
  const std::uint8_t length = u8();
  const std::uint8_t* at = take(length);
  return m_ok && length != 0 ? std::string(reinterpret_cast<const char*>(at), length)
                             : std::string();
}
}  // namespace qv::ext
