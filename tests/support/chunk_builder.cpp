// tests/support/chunk_builder.cpp: chunked game files for the tests.
#include "tests/support/chunk_builder.h"

namespace qvtest {
// Builds little-endian byte strings by shifting, so the result is the same on any host; 258
// becomes 02 01 00 00. make_chunked_file uses them to put a size before each payload.
std::string le32(std::uint32_t value) {
  std::string out(4, '\0');
  for (int i = 0; i < 4; ++i) out[i] = static_cast<char>(value >> (8 * i));
  return out;
}

std::string le16(std::uint16_t value) {
  return std::string{static_cast<char>(value & 0xFF), static_cast<char>(value >> 8)};
}

std::string make_chunked_file(const std::vector<Chunk>& chunks) {
  std::string out;
  for (const Chunk& chunk : chunks) {
    // A declared size of 0 is written as given; only negative values select the real size.
    const auto size = chunk.declared_size >= 0 ? static_cast<std::uint32_t>(chunk.declared_size)
                                               : static_cast<std::uint32_t>(chunk.payload.size());
    out += le32(size);
    out += chunk.payload;
  }
  return out;
}
}  // namespace qvtest
