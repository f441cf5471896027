// tests/support/tmd_builder.cpp: TMD models for the tests.
#include "tests/support/tmd_builder.h"

#include <cstring>

#include "tests/support/chunk_builder.h"

namespace qvtest {
namespace {
// Encodes models as byte strings from the inside out: tmd_face_body lays out one face, tmd_packet
// puts a length and mode before it, and make_tmd sets such packets with their vertices and normals
// behind a header and an object table. Indices are written as given and not checked, so a caller
// must add vertices and normals in the order its faces refer to.
std::string svector_bytes(const SVECTOR& v) {
  return le16(static_cast<std::uint16_t>(v.vx)) + le16(static_cast<std::uint16_t>(v.vy)) +
         le16(static_cast<std::uint16_t>(v.vz)) + le16(static_cast<std::uint16_t>(v.pad));
}
}  // namespace

std::string tmd_face_body(const TmdFaceSpec& face) {
  // Bit 1 is masked out before the layout is read: 0x2E and 0x2C both leave 0x0C, a textured flat
  // quad.
  const int layout = (face.mode & 0xFD) - 0x20;
  const bool textured = (layout & 4) != 0, quad = (layout & 8) != 0, smooth = (layout & 16) != 0;
  const int count = quad ? 4 : 3;
  std::string body;
  if (textured) {
    body += le16(face.uvs[0]) + le16(face.clut) + le16(face.uvs[1]) + le16(face.tpage) +
            le16(face.uvs[2]) + le16(0);
    if (quad) body += le16(face.uvs[3]) + le16(0);
  } else {
    body += le32(face.color);
  }
  if (smooth) {
    for (int i = 0; i < count; ++i) body += le16(face.normals[i]) + le16(face.vertices[i]);
  } else {
    // One normal and four vertices make 10 bytes, so a flat quad needs two bytes of padding;
    // tmd_packet counts whole words and would drop the rest from its count.
    body += le16(face.normals[0]);
    for (int i = 0; i < count; ++i) body += le16(face.vertices[i]);
  }
  while (body.size() % 4 != 0) body += '\0';
  return body;
}

std::string tmd_packet(std::uint8_t mode, const std::string& body) {
  std::string out;
  out += static_cast<char>(0);
  out += static_cast<char>(body.size() / 4);
  out += static_cast<char>(0);
  out += static_cast<char>(mode);
  return out + body;
}

std::string make_tmd(const std::vector<TmdObjectSpec>& objects, std::int64_t object_count) {
  const std::uint32_t table = static_cast<std::uint32_t>(objects.size() * 28);
  std::string table_bytes, data;
  for (const TmdObjectSpec& object : objects) {
    const auto pick = [](std::int64_t forced, std::uint64_t real) {
      return le32(
          static_cast<std::uint32_t>(forced >= 0 ? static_cast<std::uint64_t>(forced) : real));
    };
    // Offsets count from the start of the table, after the 12-byte header: with one object of four
    // vertices, the vertices are at 28 and the normals at 28 + 32 = 60.
    const std::uint64_t vertex_offset = table + data.size();
    for (const SVECTOR& v : object.vertices) data += svector_bytes(v);
    const std::uint64_t normal_offset = table + data.size();
    for (const SVECTOR& n : object.normals) data += svector_bytes(n);
    const std::uint64_t primitive_offset = table + data.size();
    for (const std::string& packet : object.packets) data += packet;
    table_bytes += pick(object.vertex_offset, vertex_offset) +
                   pick(object.vertex_count, object.vertices.size()) +
                   pick(object.normal_offset, normal_offset) +
                   pick(object.normal_count, object.normals.size()) +
                   pick(object.primitive_offset, primitive_offset) +
                   pick(object.primitive_count, object.packets.size()) + le32(0);
  }
  const auto count = static_cast<std::uint32_t>(object_count >= 0 ? object_count : objects.size());
  return le32(0x41) + le32(0) + le32(count) + table_bytes + data;
}

// The word beyond the rounded-up size gives even empty input storage to point at.
AlignedBytes::AlignedBytes(const std::string& bytes)
    : m_words((bytes.size() + 7) / 8 + 1), m_size(bytes.size()) {
  std::memcpy(m_words.data(), bytes.data(), bytes.size());
}
}  // namespace qvtest
