// tests/support/chunk_builder.h: chunked game files (a 32-bit little-endian size, then the payload,
// back to back) for the tests.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace qvtest {
// The chunks in order; give `declared_size` to write a header that lies about its payload.
struct Chunk {
  std::string payload;
  std::int64_t declared_size = -1;  // -1: the payload's own size
};

std::string make_chunked_file(const std::vector<Chunk>& chunks);
std::string le32(std::uint32_t value);
std::string le16(std::uint16_t value);
}  // namespace qvtest
