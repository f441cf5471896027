// src/lib/tmd.cpp: the reader of the console's TMD models, every read bounded by the model.
#include "src/lib/tmd.h"

#include <cstring>

#include "port/platform/host/host.h"
#include "src/lib/codec.h"
#include "src/lib/memory_arena.h"
#include "src/lib/restore_initial_value.h"

// Checks TMD models in memory and decodes them step by step, from object table to vertices,
// normals, packets and faces. The context is passed by value, but its pointers lead to shared
// state: the slots, the current model and the vertex source. A model must be registered or
// selected before its objects are read, and both calls empty the vertex source, so
// tmd_select_object_vertices has to follow before tmd_vertices can return any. Models are viewed
// in place and not copied, so their memory must outlive their use. The checks rely on host_fail
// not returning.
MATRIX tmd_last_projected_model;

namespace {
constexpr std::uint64_t ELEMENT_BYTES = 8;  // a vertex or a normal

// A packet body starts with texture_bytes of colour or texture data, followed by index_bytes of
// 16-bit indices. A flat face has one normal and its vertices, so a flat quad needs 2 + 4 * 2 =
// 10; a smooth one has a normal and a vertex per corner, so a smooth quad needs 4 * 4 = 16.
struct FaceLayout {
  std::uint8_t vertices;
  bool smooth, textured;
  std::uint8_t texture_bytes, index_bytes;
};

// Indexed by (mode & 0xFD) - 0x20, in steps of 4.
constexpr FaceLayout FACE_LAYOUTS[8] = {
    {3, false, false, 4, 8},  {3, false, true, 12, 8}, {4, false, false, 4, 10},
    {4, false, true, 16, 10}, {3, true, false, 4, 12}, {3, true, true, 12, 12},
    {4, true, false, 4, 16},  {4, true, true, 16, 16},
};

std::uint32_t object_count(const QvTmdResource& model) {
  return qv::codec::load_u32(model.data + 8);
}

const QvTmdResource& current_model(const QvTmdContext& context) {
  if (context.current == nullptr || context.current->data == nullptr ||
      context.current->size < QV_TMD_HEADER_BYTES) {
    qv::host_fail("No selected TMD resource");
  }
  return *context.current;
}

// The area of `count` elements at `offset` past the object table, or null when the offset or the
// elements pass the model's end.
bool area_fits(const QvTmdResource& model, std::uint64_t offset, std::uint64_t count,
               std::uint64_t element) {
  const std::uint64_t body = model.size - QV_TMD_HEADER_BYTES;
  // Testing the offset first keeps body - offset from wrapping, and dividing avoids a product that
  // could overflow. With a body of 100, an offset of 80 and 8-byte elements, 20 / 8 = 2, so two
  // fit and three do not.
  return offset <= body && count <= (body - offset) / element;
}

void check_slot(const QvTmdContext& context, int slot) {
  if (slot < 0 || slot >= QV_TMD_SLOT_COUNT || slot >= context.slot_count) {
    qv::host_fail("Invalid TMD slot");
  }
}

// The source points into a model's bytes, so it must not survive a change of model; with a count
// of 0, tmd_vertices refuses every request above 0.
void empty_source(const QvTmdContext& context) {
  if (context.source != nullptr) *context.source = QvTmdVertexSource{nullptr, 0};
}
}  // namespace

QvTmdBytes tmd_resource_view(const void* data, std::uint64_t size) {
  if (data == nullptr || size < QV_TMD_HEADER_BYTES ||
      reinterpret_cast<std::uintptr_t>(data) % 4 != 0) {
    qv::host_fail("Truncated or unaligned TMD header");
  }
  const auto* bytes = static_cast<const std::uint8_t*>(data);
  // An object entry is 7 words of 4 bytes. A size of 68 leaves 56 bytes and allows 2 objects; a
  // size of 67 allows only 1.
  if (qv::codec::load_u32(bytes + 8) > (size - QV_TMD_HEADER_BYTES) / 4 / 7) {
    qv::host_fail("Truncated TMD object table");
  }
  return QvTmdBytes{bytes, size};
}

void tmd_register(QvTmdContext context, int slot, const void* data, std::uint64_t size) {
  const QvTmdBytes view = tmd_resource_view(data, size);
  check_slot(context, slot);
  context.slots[slot] = QvTmdResource{view.data, view.size};
  *context.current = context.slots[slot];
  empty_source(context);
}

void tmd_select(QvTmdContext context, int slot) {
  check_slot(context, slot);
  if (context.slots[slot].data == nullptr) qv::host_fail("Unregistered TMD slot");
  *context.current = context.slots[slot];
  empty_source(context);
}

QvTmdObject tmd_read_object(QvTmdContext context, std::uint32_t index) {
  const QvTmdResource& model = current_model(context);
  // The count comes from the model's own bytes, so the second test bounds the index by the size as
  // well, whatever the count says.
  if (index >= object_count(model) ||
      index >= (model.size - QV_TMD_HEADER_BYTES) / QV_TMD_OBJECT_BYTES) {
    qv::host_fail("TMD object index exceeds its resource");
  }
  const std::uint8_t* entry = model.data + QV_TMD_HEADER_BYTES + index * QV_TMD_OBJECT_BYTES;
  QvTmdObject object;
  // The order of these pointers is the order of the words in the file: the vertex offset at byte
  // 0, the scale at byte 24.
  std::uint32_t* fields[7] = {
      &object.vertex_offset, &object.vertex_count,     &object.normal_offset,
      &object.normal_count,  &object.primitive_offset, &object.primitive_count,
      &object.scale};
  for (int i = 0; i < 7; ++i) *fields[i] = qv::codec::load_u32(entry + 4 * i);
  return object;
}

void tmd_select_object_vertices(QvTmdContext context, std::uint32_t index) {
  const QvTmdObject object = tmd_read_object(context, index);
  const QvTmdResource& model = *context.current;
  if (!area_fits(model, object.vertex_offset, object.vertex_count, ELEMENT_BYTES)) {
    qv::host_fail("TMD vertices exceed their resource");
  }
  const std::uint8_t* vertices = model.data + QV_TMD_HEADER_BYTES + object.vertex_offset;
  // Vertices are read in place through an SVECTOR pointer, so they must be aligned for it;
  // tmd_read_normal copies its bytes and needs no such test.
  if (reinterpret_cast<std::uintptr_t>(vertices) % alignof(SVECTOR) != 0) {
    qv::host_fail("Unaligned TMD vertices");
  }
  *context.source =
      QvTmdVertexSource{reinterpret_cast<const SVECTOR*>(vertices), object.vertex_count};
}

std::span<const SVECTOR> tmd_vertices(QvTmdContext context, int count) {
  if (count < 0 || count > QV_TMD_PROJECTED_VERTEX_COUNT) {
    qv::host_fail("Model exceeds projected vertex capacity.");
  }
  // The cast is sound because negative counts were refused above.
  if (context.source == nullptr || static_cast<std::uint32_t>(count) > context.source->count) {
    qv::host_fail("Model exceeds selected vertex source.");
  }
  if (count == 0) return {};
  return {context.source->vertices, static_cast<std::size_t>(count)};
}

// The object must come from the model that is current now, as its offsets are applied to that one.
// Without normals the offset is not looked at.
QvTmdBytes tmd_normal_bytes(QvTmdContext context, const QvTmdObject& object) {
  const QvTmdResource& model = current_model(context);
  if (object.normal_count == 0) return QvTmdBytes{nullptr, 0};
  // A count of 0 tests the offset alone, which gives a bad offset its own message.
  if (!area_fits(model, object.normal_offset, 0, 1)) {
    qv::host_fail("TMD offset exceeds its resource");
  }
  if (!area_fits(model, object.normal_offset, object.normal_count, ELEMENT_BYTES)) {
    qv::host_fail("TMD normals exceed their resource");
  }
  return QvTmdBytes{model.data + QV_TMD_HEADER_BYTES + object.normal_offset,
                    object.normal_count * ELEMENT_BYTES};
}

SVECTOR tmd_read_normal(QvTmdBytes normals, std::uint32_t index) {
  // An empty view has size 0, so any index stops here before the null pointer is used.
  if (index >= normals.size / ELEMENT_BYTES) qv::host_fail("TMD face normal exceeds its array");
  SVECTOR normal;
  std::memcpy(&normal, normals.data + index * ELEMENT_BYTES, sizeof normal);
  return normal;
}

QvTmdPrimitiveStream tmd_primitive_stream(QvTmdContext context, const QvTmdObject& object) {
  const QvTmdResource& model = current_model(context);
  if (object.primitive_count == 0) return QvTmdPrimitiveStream{{nullptr, 0}, 0};
  if (!area_fits(model, object.primitive_offset, 0, 1)) {
    qv::host_fail("TMD offset exceeds its resource");
  }
  // A packet takes at least its 4-byte header, so this is only a lower bound; tmd_next_packet
  // checks the real lengths.
  if (!area_fits(model, object.primitive_offset, object.primitive_count, 4)) {
    qv::host_fail("TMD primitive count exceeds its resource");
  }
  // Packet lengths are known only once read, so the view runs to the model's end and the packet
  // count tells where to stop.
  const std::uint64_t area = model.size - QV_TMD_HEADER_BYTES - object.primitive_offset;
  return QvTmdPrimitiveStream{{model.data + QV_TMD_HEADER_BYTES + object.primitive_offset, area},
                              object.primitive_count};
}

// Moves the stream past the packet it returns, so callers must stop when remaining reaches 0. The
// mode is not checked until tmd_decode_face.
QvTmdPacket tmd_next_packet(QvTmdPrimitiveStream& stream) {
  if (stream.remaining == 0 || stream.bytes.size < 4) {
    qv::host_fail("Truncated TMD primitive header");
  }
  // The header's second byte is the body length in words: 3 means 12 bytes, and the stream moves
  // on by 16.
  const std::uint64_t body = 4ull * stream.bytes.data[1];
  if (body > stream.bytes.size - 4) qv::host_fail("Truncated TMD primitive body");
  const QvTmdPacket packet{static_cast<QvTmdMode>(stream.bytes.data[3]), {stream.bytes.data + 4, body}};
  stream.bytes.data += 4 + body;
  stream.bytes.size -= 4 + body;
  --stream.remaining;
  return packet;
}

QvTmdFace tmd_decode_face(const QvTmdPacket& packet, int projected_count) {
  // Clearing bit 1 gives both transparency variants one layout. Mode 0x2E becomes 0x2C, then 0x0C,
  // which is entry 3, the flat textured quad; modes below 0x20 turn negative and are refused.
  const int layout = (packet.mode & 0xFD) - 0x20;
  if (layout < 0 || layout > 0x1C || layout % 4 != 0) qv::host_fail("Unsupported TMD face layout");
  const FaceLayout& shape = FACE_LAYOUTS[layout / 4];
  // A longer body is accepted, since bodies come in whole words: a flat untextured quad uses 14
  // bytes of 16.
  if (packet.body.size < static_cast<std::uint64_t>(shape.texture_bytes + shape.index_bytes)) {
    qv::host_fail("TMD primitive is shorter than its face layout");
  }
  QvTmdFace face{};
  face.layout = static_cast<std::uint8_t>(layout + 0x20);
  face.vertex_count = shape.vertices;
  const std::uint8_t* body = packet.body.data;
  if (shape.textured) {
    face.uvs[0] = qv::codec::load_u16(body);
    face.clut = qv::codec::load_u16(body + 2);
    face.uvs[1] = qv::codec::load_u16(body + 4);
    face.tpage = qv::codec::load_u16(body + 6);
    face.uvs[2] = qv::codec::load_u16(body + 8);
    // Each corner takes 4 bytes with its uv first, so the fourth uv is at byte 12.
    if (shape.vertices == 4) face.uvs[3] = qv::codec::load_u16(body + 12);
  } else {
    face.color = qv::codec::load_u32(body);
  }
  const std::uint8_t* indices = body + shape.texture_bytes;
  for (int i = 0; i < shape.vertices; ++i) {
    // Smooth corners are pairs of normal and vertex, so corner 2 has its normal at byte 8 and its
    // vertex at 10. Flat faces put their one normal first, and corner 2 has its vertex at byte 6.
    if (shape.smooth) {
      face.normals[i] = qv::codec::load_u16(indices + 4 * i);
      face.vertices[i] = qv::codec::load_u16(indices + 4 * i + 2);
    } else {
      face.vertices[i] = qv::codec::load_u16(indices + 2 + 2 * i);
    }
    // The fixed limit holds even if the caller passes a larger count. Normal indices are left for
    // tmd_read_normal to check.
    if (face.vertices[i] >= QV_TMD_PROJECTED_VERTEX_COUNT || face.vertices[i] >= projected_count) {
      qv::host_fail("TMD face vertex exceeds its projected array");
    }
  }
  if (!shape.smooth) face.normals[0] = qv::codec::load_u16(indices);
  return face;
}

// The arena pops its newest allocation whichever slot is named, even an empty one, so the caller
// must release models in the reverse order of their allocation.
void tmd_release_last_allocation(QvTmdContext context, QvMemoryArena* arena, int slot) {
  check_slot(context, slot);
  const QvTmdResource released = context.slots[slot];
  context.slots[slot] = QvTmdResource{nullptr, 0};
  if (released.data != nullptr && context.current != nullptr &&
      context.current->data == released.data) {
    *context.current = QvTmdResource{nullptr, 0};
    empty_source(context);
  } else if (released.data != nullptr && context.source != nullptr &&
             context.source->vertices != nullptr) {
    const auto* vertices = reinterpret_cast<const std::uint8_t*>(context.source->vertices);
    // Another model may be current while the source still points into the released one, so the
    // source is tested by address, with the end excluded.
    if (vertices >= released.data && vertices < released.data + released.size) {
      empty_source(context);
    }
  }
  memory_release_last(arena);
}

MATRIX tmd_projected_model() { return tmd_last_projected_model; }

void tmd_reset_module_state() { qv::restore_initial_value(tmd_last_projected_model); }
