// tests/lib/tmd_test.cpp: TMD headers, objects, the eight face layouts, every refusal, and the
// projection of vertices.
#include "src/lib/tmd.h"

#include <cstring>
#include <memory>

#include <gtest/gtest.h>

#include "port/platform/host/frame_handover.h"
#include "port/renderer/geometry.h"
#include "src/lib/memory_arena.h"
#include "tests/support/tmd_builder.h"

namespace {
using qvtest::AlignedBytes;
using qvtest::make_tmd;
using qvtest::TmdFaceSpec;
using qvtest::TmdObjectSpec;

// Storage behind every context in these tests. SetUp clears the slots and the vertex source, but
// not the projected vertices.
QvTmdState s_state;
QvTmdVertexSource s_source;
QvScreenVertex s_projected[QV_TMD_PROJECTED_VERTEX_COUNT];

// Holds only pointers to the storage above, so each call gives a fresh context that sees what
// earlier calls registered or selected.
QvTmdContext context() {
  return QvTmdContext{s_state.slots, QV_TMD_SLOT_COUNT, &s_state.current_tmd, &s_source,
                      s_projected};
}

// Gives vertex i an x of 10 * i, so a test can recognise it by value: vertex 59 has 590. The one
// triangle uses vertices 0 to 2 and normal 1, so at least three vertices are needed for it to be
// valid.
TmdObjectSpec cube_object(int vertex_count) {
  TmdObjectSpec object;
  for (int i = 0; i < vertex_count; ++i) {
    object.vertices.push_back(SVECTOR{static_cast<std::int16_t>(i * 10), -5, 300, 0});
  }
  object.normals = {SVECTOR{0, 0, -4096, 0}, SVECTOR{4096, 0, 0, 0}};
  object.packets.push_back(
      qvtest::tmd_face_packet(TmdFaceSpec{0x20, {0, 1, 2}, {1}, {}, 0, 0, 0x20FF8040}));
  return object;
}

class Tmd : public testing::Test {
 protected:
  void SetUp() override {
    s_state = {};
    s_source = {};
    // With no entity tag, projection leaves the part fields at zero.
    qv::render_entity_tag = 0;
    tmd_reset_module_state();
  }
  // The member keeps the aligned bytes alive after this returns, as the slot is registered from
  // their address. A second load frees the previous bytes, so it should reuse the same slot.
  void load(const std::string& bytes, int slot = 0) {
    model = std::make_unique<AlignedBytes>(bytes);
    tmd_register(context(), slot, model->data(), model->size());
  }
  std::unique_ptr<AlignedBytes> model;
};

// Reads a single packet from the start of the store. Callers keep the store in a local for as long
// as they use the packet.
QvTmdPacket packet_of(const AlignedBytes& store) {
  QvTmdPrimitiveStream stream{{store.data(), store.size()}, 1};
  return tmd_next_packet(stream);
}
}  // namespace

TEST_F(Tmd, HeaderAndObjectTableChecks) {
  const AlignedBytes empty(make_tmd({}));
  // A model without objects is just its 12-byte header.
  EXPECT_EQ(tmd_resource_view(empty.data(), 12).size, 12u);
  // The header announces one object but no table entry follows, so 12 bytes pass the header check
  // and fail the next one.
  const AlignedBytes one(make_tmd({}, 1));
  EXPECT_DEATH(tmd_resource_view(one.data(), 12), "Truncated TMD object table");
  const AlignedBytes shifted("\0" + make_tmd({}));
  EXPECT_DEATH(tmd_resource_view(shifted.data() + 1, 12), "Truncated or unaligned TMD header");
  EXPECT_DEATH(tmd_resource_view(nullptr, 12), "Truncated or unaligned TMD header");
  EXPECT_DEATH(tmd_resource_view(empty.data(), 11), "Truncated or unaligned TMD header");
  // EXPECT_DEATH runs its statement in a child process, so the state here stays as it was and the
  // checks can follow one another.
  EXPECT_DEATH(tmd_register(context(), 8, empty.data(), 12), "Invalid TMD slot");
  EXPECT_DEATH(tmd_select(context(), 3), "Unregistered TMD slot");
  EXPECT_DEATH(tmd_read_object(context(), 0), "No selected TMD resource");
  // Registering also makes the model current: the next read gets past the selection check and
  // fails only because the model has no objects.
  tmd_register(context(), 2, empty.data(), 12);
  EXPECT_DEATH(tmd_read_object(context(), 0), "TMD object index exceeds its resource");
}

TEST_F(Tmd, ObjectsVerticesAndNormals) {
  load(make_tmd({cube_object(4), cube_object(60)}), 5);
  const QvTmdObject second = tmd_read_object(context(), 1);
  EXPECT_EQ(second.vertex_count, 60u);
  tmd_select_object_vertices(context(), 1);
  const std::span<const SVECTOR> vertices = tmd_vertices(context(), 60);
  EXPECT_EQ(vertices[59].vx, 590);
  // The object has 60 vertices, so 61 is the first count refused. 1001 breaks both limits, and the
  // message shows that the capacity is checked first.
  EXPECT_DEATH(tmd_vertices(context(), 61), "Model exceeds selected vertex source.");
  EXPECT_DEATH(tmd_vertices(context(), 1001), "Model exceeds projected vertex capacity.");
  const QvTmdBytes normals = tmd_normal_bytes(context(), second);
  EXPECT_EQ(tmd_read_normal(normals, 1).vx, 4096);
  // The object has two normals, so index 2 is the first one out of range.
  EXPECT_DEATH(tmd_read_normal(normals, 2), "TMD face normal exceeds its array");
  EXPECT_DEATH(tmd_read_object(context(), 2), "TMD object index exceeds its resource");
  // Selecting a slot empties the vertex source.
  tmd_select(context(), 5);
  EXPECT_EQ(s_source.count, 0u);
}

TEST_F(Tmd, RefusesAreasPastTheModel) {
  struct Case {
    TmdObjectSpec object;
    const char* message;
    // Picks the call that must refuse: 0 selects the vertices, 1 asks for the normals and 2 for
    // the packets.
    int check;
  };
  // Each object below overrides one count or offset in the table while its data stays small, so
  // just one area is out of bounds.
  TmdObjectSpec many_vertices = cube_object(3);
  many_vertices.vertex_count = 100;
  TmdObjectSpec far_vertices = cube_object(3);
  far_vertices.vertex_offset = 100000;
  TmdObjectSpec odd_vertices = cube_object(3);
  // An odd offset inside the model, so that alignment is what fails and not the range.
  odd_vertices.vertex_offset = 29;
  TmdObjectSpec far_normals = cube_object(3);
  far_normals.normal_offset = 100000;
  TmdObjectSpec many_normals = cube_object(3);
  many_normals.normal_count = 100;
  TmdObjectSpec far_packets = cube_object(3);
  far_packets.primitive_offset = 100000;
  TmdObjectSpec many_packets = cube_object(3);
  many_packets.primitive_count = 1000;
  const Case cases[] = {
      {many_vertices, "TMD vertices exceed their resource", 0},
      {far_vertices, "TMD vertices exceed their resource", 0},
      {odd_vertices, "Unaligned TMD vertices", 0},
      {far_normals, "TMD offset exceeds its resource", 1},
      {many_normals, "TMD normals exceed their resource", 1},
      {far_packets, "TMD offset exceeds its resource", 2},
      {many_packets, "TMD primitive count exceeds its resource", 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.message);
    load(make_tmd({c.object}));
    // Reading the table entry succeeds even for a bad object; an area is checked only when it is
    // asked for.
    const QvTmdObject object = tmd_read_object(context(), 0);
    if (c.check == 0) {
      EXPECT_DEATH(tmd_select_object_vertices(context(), 0), c.message);
    } else if (c.check == 1) {
      EXPECT_DEATH(tmd_normal_bytes(context(), object), c.message);
    } else {
      EXPECT_DEATH(tmd_primitive_stream(context(), object), c.message);
    }
  }
}

TEST_F(Tmd, PacketStreamBounds) {
  TmdObjectSpec object = cube_object(3);
  object.packets.push_back(qvtest::tmd_packet(0x20, std::string(12, '\0')));
  load(make_tmd({object}));
  QvTmdPrimitiveStream stream = tmd_primitive_stream(context(), tmd_read_object(context(), 0));
  // The count covers the object's own triangle and the packet added above; the third read below
  // runs past both.
  EXPECT_EQ(stream.remaining, 2u);
  tmd_next_packet(stream);
  const QvTmdPacket second = tmd_next_packet(stream);
  EXPECT_EQ(second.body.size, 12u);
  EXPECT_DEATH(tmd_next_packet(stream), "Truncated TMD primitive header");
  // Keeps the header but cuts into the body, which then holds fewer than the 12 bytes it
  // announces.
  const AlignedBytes cut(qvtest::tmd_packet(0x20, std::string(12, '\0')).substr(0, 12));
  QvTmdPrimitiveStream short_body{{cut.data(), cut.size()}, 1};
  EXPECT_DEATH(tmd_next_packet(short_body), "Truncated TMD primitive body");
}

TEST_F(Tmd, DecodesTheEightFaceLayouts) {
  // Three bits make the eight layouts: 4 for texture, 8 for a quad and 16 for smooth shading. 0x2C
  // is a flat textured quad, for example.
  for (int layout = 0x20; layout <= 0x3C; layout += 4) {
    SCOPED_TRACE(layout);
    const bool quad = layout & 8, textured = layout & 4, smooth = layout & 16;
    // Bit 2 is set in each mode, yet the decoded layout must come back without it. The indices and
    // coordinates all differ, so a field read from the wrong place shows.
    const TmdFaceSpec shape{static_cast<std::uint8_t>(layout | 2),  // semi-transparent
                           {11, 12, 13, 14},
                           {21, 22, 23, 24},
                           {0x0102, 0x0304, 0x0506, 0x0708},
                           0x1F,
                           0x7C00,
                           0x2C808080};
    const AlignedBytes bytes(qvtest::tmd_face_packet(shape));
    // The limit is a vertex count: 15 just admits index 14, the largest a quad uses here.
    const QvTmdFace face = tmd_decode_face(packet_of(bytes), 15);
    EXPECT_EQ(face.layout, layout);
    EXPECT_EQ(face.vertex_count, quad ? 4 : 3);
    EXPECT_EQ(face.vertices[0], 11);
    EXPECT_EQ(face.vertices[2], 13);
    // Whatever a layout lacks must read as zero: the fourth corner of a triangle, the further
    // normals of a flat face, the texture fields of a plain one.
    EXPECT_EQ(face.vertices[3], quad ? 14 : 0);
    EXPECT_EQ(face.normals[0], 21);
    EXPECT_EQ(face.normals[1], smooth ? 22 : 0);
    EXPECT_EQ(face.normals[3], smooth && quad ? 24 : 0);
    EXPECT_EQ(face.uvs[1], textured ? 0x0304 : 0);
    EXPECT_EQ(face.uvs[3], textured && quad ? 0x0708 : 0);
    EXPECT_EQ(face.tpage, textured ? 0x1F : 0);
    EXPECT_EQ(face.clut, textured ? 0x7C00 : 0);
    // A textured face reports colour 0 even though the shape was given one.
    EXPECT_EQ(face.color, textured ? 0u : 0x2C808080u);
  }
}

TEST_F(Tmd, RefusesFacesItCannotDraw) {
  // 0x21 and 0x23 have bit 1 set; the others fall outside 0x20 to 0x3F. The 32-byte body keeps
  // length from being the reason for the refusal.
  for (std::uint8_t mode : {0x21, 0x23, 0x40, 0x1C, 0x00, 0x60}) {
    SCOPED_TRACE(mode);
    const AlignedBytes bytes(qvtest::tmd_packet(mode, std::string(32, '\0')));
    EXPECT_DEATH(tmd_decode_face(packet_of(bytes), 10), "Unsupported TMD face layout");
  }
  // A colour, a normal and four vertex indices need 14 bytes, so a body of 12 is too short for
  // this quad.
  const AlignedBytes short_f4(qvtest::tmd_packet(0x28, std::string(12, '\0')));
  EXPECT_DEATH(tmd_decode_face(packet_of(short_f4), 10),
               "TMD primitive is shorter than its face layout");
  // The limit is exclusive: index 1000 is refused when there are 1000 vertices.
  const AlignedBytes vertex_1000(
      qvtest::tmd_face_packet(TmdFaceSpec{0x20, {0, 1, 1000}, {0}, {}, 0, 0, 0}));
  EXPECT_DEATH(tmd_decode_face(packet_of(vertex_1000), 1000),
               "TMD face vertex exceeds its projected array");
  // Puts the bad index in the middle, so checking only the first or last corner would miss it. The
  // same packet decodes once the limit is 51.
  const AlignedBytes vertex_50(
      qvtest::tmd_face_packet(TmdFaceSpec{0x30, {0, 50, 1}, {0, 0, 0}, {}, 0, 0, 0}));
  EXPECT_DEATH(tmd_decode_face(packet_of(vertex_50), 50),
               "TMD face vertex exceeds its projected array");
  EXPECT_EQ(tmd_decode_face(packet_of(vertex_50), 51).vertices[1], 50);
}

TEST_F(Tmd, ProjectsAndTransformsTheConsoleWay) {
  load(make_tmd({cube_object(50)}));
  tmd_select_object_vertices(context(), 0);
  MATRIX matrix{};
  // 4096 is 1.0, so this is the identity. The translation moves the vertices from z 300 to 1300,
  // in front of the camera.
  matrix.m[0][0] = matrix.m[1][1] = matrix.m[2][2] = 4096;
  matrix.t[2] = 1000;
  const qv::Projection projection{160, 120, 256, 11000};
  // A marker value, to show below that projection leaves this field unwritten.
  for (QvScreenVertex& vertex : s_projected) vertex.lx = 77;
  tmd_project_vertices_depth_shift(context(), 50, 2, matrix, projection);
  // The first and last vertices check both ends of the loop against the single-point projection.
  // The shift of 2 applies to sz alone: a depth of 1300 would be stored as 325, while p2 is twice
  // the point's p.
  for (int i : {0, 49}) {
    const qv::ProjectedPoint expected =
        qv::render_project_point(matrix, projection, s_source.vertices[i]);
    EXPECT_EQ(s_projected[i].position.vx, expected.sx);
    EXPECT_EQ(s_projected[i].position.vy, expected.sy);
    EXPECT_EQ(s_projected[i].sz, expected.sz >> 2);
    EXPECT_EQ(s_projected[i].p2, 2 * expected.p);
    EXPECT_EQ(s_projected[i].w, expected.w);
    EXPECT_EQ(s_projected[i].cz, expected.cz);
    // No part tag: nothing carried, and the model-space copy is left alone.
    EXPECT_EQ(s_projected[i].part, 0);
    EXPECT_EQ(s_projected[i].bx, 0);
    EXPECT_EQ(s_projected[i].lx, 77);
  }
  // The matrix of the latest projection stays available to later code.
  EXPECT_EQ(tmd_projected_model().t[2], 1000);

  // Reuses the same array for view-space results: position holds view x, and both sz and p2 hold
  // view depth, unshifted. The w and cz of the earlier projection must be cleared, or they would
  // pass for current values.
  tmd_transform_vertices(context(), 50, matrix);
  const VECTOR view = qv::render_transform_point(matrix, s_source.vertices[49]);
  EXPECT_EQ(s_projected[49].position.vx, static_cast<std::int16_t>(view.vx));
  EXPECT_EQ(s_projected[49].sz, static_cast<std::int16_t>(view.vz));
  EXPECT_EQ(s_projected[49].p2, static_cast<std::int16_t>(view.vz));
  EXPECT_EQ(s_projected[49].w, 0);
  EXPECT_EQ(s_projected[49].cz, 0);
}

TEST_F(Tmd, ReleaseEmptiesTheSlotAndPopsTheArena) {
  // The arena is global, so it is reset here and again at the end.
  memory_arena_reset_module_state();
  memory_set_allocation_mode(&memory_arena, QV_MEMORY_ALLOCATION_MODE_FRESH);
  const std::string bytes = make_tmd({cube_object(3)});
  // The model is the arena's only allocation, which makes it the one the release pops.
  std::uint8_t* data = memory_allocate(&memory_arena, bytes.size());
  std::memcpy(data, bytes.data(), bytes.size());
  tmd_register(context(), 1, data, bytes.size());
  tmd_select_object_vertices(context(), 0);
  // One call must clear the slot, the current model and the vertex source together with the pop,
  // since all of them would otherwise refer to bytes the arena can hand out again.
  tmd_release_last_allocation(context(), &memory_arena, 1);
  EXPECT_EQ(s_state.slots[1].data, nullptr);
  EXPECT_EQ(s_state.current_tmd.data, nullptr);
  EXPECT_EQ(s_source.count, 0u);
  EXPECT_EQ(memory_arena.count, 0u);
  EXPECT_DEATH(tmd_release_last_allocation(context(), &memory_arena, -1), "Invalid TMD slot");
  memory_arena_reset_module_state();
}
