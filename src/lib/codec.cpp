// src/lib/codec.cpp: the one bounds-checked byte reader of the game-data decoders, and their error.
#include "src/lib/codec.h"

#include <cstdio>

namespace qv::codec {
// Reads numbers and byte ranges from a view without ever passing its end. The typed reads all go
// through read_bytes, and so through slice, which checks the range before it forms a pointer. Each
// passes its caller's location down, so an error names the decoder line that asked.
void Error::report() const {
  std::fprintf(stderr, "qv-codec: %s:%u:%u: %s\n", location.file_name(),
               static_cast<unsigned>(location.line()), static_cast<unsigned>(location.column()),
               message.c_str());
}

Bytes slice(Bytes bytes, std::uint64_t offset, std::uint64_t count, std::source_location where) {
  // Comparing with the remainder avoids offset + count, which could wrap. Size 10, offset 8, count
  // 4 fails because only 2 remain.
  if (offset > bytes.size || count > bytes.size - offset) {
    const std::uint64_t available = offset > bytes.size ? 0 : bytes.size - offset;
    throw Error("truncated input at " + std::to_string(offset) + ": need " + std::to_string(count) +
                    " bytes, have " + std::to_string(available),
                where);
  }
  return Bytes{bytes.data == nullptr ? nullptr : bytes.data + offset, count};
}

Bytes read_bytes(Reader& in, std::uint64_t count, std::source_location where) {
  const Bytes out = slice(in.bytes, in.position, count, where);
  in.position += count;
  return out;
}

std::uint8_t read_u8(Reader& in, std::source_location where) {
  return read_bytes(in, 1, where).data[0];
}

std::uint16_t read_u16(Reader& in, std::source_location where) {
  return load_u16(read_bytes(in, 2, where).data);
}

std::uint32_t read_u32(Reader& in, std::source_location where) {
  return load_u32(read_bytes(in, 4, where).data);
}

std::int16_t read_s16(Reader& in, std::source_location where) {
  // Keeps the bits, so 0xFFFF becomes -1.
  return static_cast<std::int16_t>(read_u16(in, where));
}
}  // namespace qv::codec
