// tests/support/tmd_builder.h: TMD models (header, object table, vertices, normals and primitive
// packets of the eight face layouts) for the tests.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "src/lib/console_types.h"

namespace qvtest {
// One face to encode; fields a layout does not use are ignored.
struct TmdFaceSpec {
  std::uint8_t mode;  // 0x20 F3 ... 0x3C GT4, possibly with bit 1 or other bits set
  std::uint16_t vertices[4];
  std::uint16_t normals[4];
  std::uint16_t uvs[4];
  std::uint16_t tpage, clut;
  std::uint32_t color;
};

// The packet's body for the face's layout (texture part, then index part), padded to words.
std::string tmd_face_body(const TmdFaceSpec& face);
// A packet header (body length in words, mode) and the body.
std::string tmd_packet(std::uint8_t mode, const std::string& body);
inline std::string tmd_face_packet(const TmdFaceSpec& face) {
  return tmd_packet(face.mode, tmd_face_body(face));
}

struct TmdObjectSpec {
  std::vector<SVECTOR> vertices;
  std::vector<SVECTOR> normals;
  std::vector<std::string> packets;
  // When set, written into the object table instead of the real values.
  std::int64_t vertex_count = -1, normal_count = -1, primitive_count = -1;
  std::int64_t vertex_offset = -1, normal_offset = -1, primitive_offset = -1;
};

// Header, object table, then each object's vertices, normals and packets.
std::string make_tmd(const std::vector<TmdObjectSpec>& objects, std::int64_t object_count = -1);

// Bytes at an address that is a multiple of 8 (models must start 4-aligned).
class AlignedBytes {
 public:
  explicit AlignedBytes(const std::string& bytes);
  const std::uint8_t* data() const { return reinterpret_cast<const std::uint8_t*>(m_words.data()); }
  std::uint64_t size() const { return m_size; }

 private:
  std::vector<std::uint64_t> m_words;
  std::uint64_t m_size;
};
}  // namespace qvtest
