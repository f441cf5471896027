// tests/ext/online/online_player_model_test.cpp: the built-in knight reads as a model with its 18 objects,
// its colour positions are its faces' colour words, and the painted copies.
#include "port/ext/online/online_player_model.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <set>
#include <vector>

#include <gtest/gtest.h>

#include "port/ext/coop/wire/profiles.h"
#include "src/lib/tmd.h"

namespace {
// Reads the built-in knight with the game's own TMD reader and checks the tables that go with it:
// colour offsets, joints, object numbers and the painted copies. The reader works through a
// context that points at slots, a current model and a vertex buffer owned by the test, so these
// must outlive it, and the model has to be registered and selected before an object is read. This
// first case gathers the byte offset of the colour word of every face and requires the paint and
// ink offsets to be among them, since painting at another offset would overwrite other model data.
// The later cases rely on those offsets to find the painted bytes.
TEST(OnlinePlayerModel, TheKnightReadsWithTheGamesModelReader) {
  const std::span<const std::uint8_t> model = qv::online_player_model_tmd();
  QvTmdResource slots[QV_TMD_SLOT_COUNT] = {};
  QvTmdResource current{nullptr, 0};
  QvTmdVertexSource source{nullptr, 0};
  std::vector<QvScreenVertex> projected(QV_TMD_PROJECTED_VERTEX_COUNT);
  const QvTmdContext context{slots, QV_TMD_SLOT_COUNT, &current, &source, projected.data()};
  tmd_register(context, 0, model.data(), model.size());
  tmd_select(context, 0);
  std::set<std::uint32_t> colour_words;
  for (std::uint32_t i = 0; i < qv::ONLINE_KNIGHT_OBJECTS; ++i) {
    const QvTmdObject object = tmd_read_object(context, i);
    ASSERT_GT(object.vertex_count, 0u) << i;
    QvTmdPrimitiveStream stream = tmd_primitive_stream(context, object);
    ASSERT_GT(stream.remaining, 0u);
    while (stream.remaining > 0) {
      const QvTmdPacket packet = tmd_next_packet(stream);
      const QvTmdFace face = tmd_decode_face(packet, static_cast<int>(object.vertex_count));
      EXPECT_EQ(face.vertex_count, 4);
      colour_words.insert(static_cast<std::uint32_t>(packet.body.data - model.data()));
    }
  }
  const auto paint = qv::online_player_model_colour_offsets();
  const auto ink = qv::online_player_model_ink_offsets();
  EXPECT_FALSE(paint.empty());
  EXPECT_FALSE(ink.empty());
  EXPECT_TRUE(std::is_sorted(paint.begin(), paint.end()));
  for (const std::uint32_t p : paint) EXPECT_TRUE(colour_words.contains(p)) << p;
  for (const std::uint32_t p : ink) EXPECT_TRUE(colour_words.contains(p)) << p;
}

// Faces of one object that face the same way, overlap and lie close together fight for depth: the
// picture shows one or the other from frame to frame. The marked tabards and the badge have none.
TEST(OnlinePlayerModel, NoMarkLiesOverAFaceOfItsObject) {
  const std::span<const std::uint8_t> model = qv::online_player_model_tmd();
  QvTmdResource slots[QV_TMD_SLOT_COUNT] = {};
  QvTmdResource current{nullptr, 0};
  QvTmdVertexSource source{nullptr, 0};
  std::vector<QvScreenVertex> projected(QV_TMD_PROJECTED_VERTEX_COUNT);
  const QvTmdContext context{slots, QV_TMD_SLOT_COUNT, &current, &source, projected.data()};
  tmd_register(context, 0, model.data(), model.size());
  tmd_select(context, 0);
  struct Flat {
    int normal, depth, x0, y0, x1, y1;
  };
  // The pairs are compared within one object at a time, as the numbers of vertices and normals
  // belong to their object.
  for (const int index : {qv::online_player_model_tabard_object(0), qv::online_player_model_tabard_object(1),
                          qv::online_player_model_badge_object(1)}) {
    const QvTmdObject object = tmd_read_object(context, static_cast<std::uint32_t>(index));
    SVECTOR vertices[1000];
    // Guards the copy below, which would run past the fixed array if an object had more vertices.
    ASSERT_LE(object.vertex_count, 1000u);
    // Vertex offsets count from the end of the 12-byte TMD header, hence the added 12. Copying
    // gives properly aligned vertices whatever the alignment of the byte data.
    std::memcpy(vertices, model.data() + 12 + object.vertex_offset, object.vertex_count * sizeof(SVECTOR));
    std::vector<Flat> flats;
    QvTmdPrimitiveStream stream = tmd_primitive_stream(context, object);
    while (stream.remaining > 0) {
      const QvTmdFace face = tmd_decode_face(tmd_next_packet(stream), static_cast<int>(object.vertex_count));
      if (face.normals[0] != 4 && face.normals[0] != 5) continue;  // only the front and back
      // The first corner's z stands for the whole face, which holds for faces that lie flat. The
      // bounds start inside out at the 16-bit limits, so the first corner sets all four.
      Flat f{face.normals[0], vertices[face.vertices[0]].vz, 32767, 32767, -32768, -32768};
      for (int i = 0; i < face.vertex_count; ++i) {
        f.x0 = std::min<int>(f.x0, vertices[face.vertices[i]].vx);
        f.y0 = std::min<int>(f.y0, vertices[face.vertices[i]].vy);
        f.x1 = std::max<int>(f.x1, vertices[face.vertices[i]].vx);
        f.y1 = std::max<int>(f.y1, vertices[face.vertices[i]].vy);
      }
      flats.push_back(f);
    }
    for (std::size_t a = 0; a < flats.size(); ++a) {
      for (std::size_t b = a + 1; b < flats.size(); ++b) {
        const Flat& p = flats[a];
        const Flat& q = flats[b];
        // The comparisons are strict, so faces that merely share an edge do not count: x 0 to 10
        // and x 10 to 20 fail 10 < 10.
        const bool overlap = p.x0 < q.x1 && q.x0 < p.x1 && p.y0 < q.y1 && q.y0 < p.y1;
        // A mark may lie over another face if it stands off far enough: a gap of 50 units passes,
        // 49 does not.
        EXPECT_FALSE(p.normal == q.normal && overlap && std::abs(p.depth - q.depth) < 50)
            << "object " << index << ": faces " << a << " and " << b;
      }
    }
  }
}

TEST(OnlinePlayerModel, TheTablesOfTheKnight) {
  const auto joints = qv::online_player_model_joints();
  // -1 marks the root joint, which has no parent.
  EXPECT_EQ(joints[0].parent, -1);
  EXPECT_EQ(joints[4].parent, 3);
  EXPECT_EQ(joints[12].x, 278);
  EXPECT_EQ(joints[12].z, -8);
  // Mirrors joint 12 across the middle of the body, 278 against -278, so a change to one arm has
  // to be made to the other.
  EXPECT_EQ(qv::online_player_model_right_wrist().vx, -278);
  EXPECT_EQ(qv::online_player_model_helmet_object(1), 14);
  EXPECT_EQ(qv::online_player_model_tabard_object(0), 15);
  // 17 is the last of the 18 objects, which are numbered from 0.
  EXPECT_EQ(qv::online_player_model_badge_object(1), 17);
  EXPECT_EQ(qv::online_player_model_tabard_depth_bias(), -26);
}

TEST(OnlinePlayerModel, CopiesArePaintedInTheProfileColour) {
  const auto& colours = qv::ext::coop_colours();
  struct Case {
    int colour, as;
  };
  // A colour number outside the table, above it or negative, falls back to colour 0 instead of
  // reading past the end.
  for (const Case c : {Case{3, 3}, Case{7, 7}, Case{9, 0}, Case{-1, 0}}) {
    EXPECT_EQ(qv::online_player_colour_rgb(c.colour), colours[c.as].paint) << c.colour;
    for (const auto copy : {qv::online_player_tmd_in(c.colour), qv::online_player_title_tmd_in(c.colour)}) {
      // Painting replaces bytes in place, so a copy keeps the model's size and the model's offsets
      // are valid in it. The assert stops the case before those offsets are used on a copy of
      // another size.
      ASSERT_EQ(copy.size(), qv::online_player_model_tmd().size());
      const std::uint32_t p = qv::online_player_model_colour_offsets()[0];
      const std::uint32_t i = qv::online_player_model_ink_offsets()[0];
      EXPECT_TRUE(std::equal(colours[c.as].paint.begin(), colours[c.as].paint.end(), &copy[p]));
      EXPECT_TRUE(std::equal(colours[c.as].ink.begin(), colours[c.as].ink.end(), &copy[i]));
    }
  }
}

TEST(OnlinePlayerModel, PaintingAndTitlePagesStayInsideTheBytesAndTouchOnlyPlayPages) {
  // A page is two bytes, low byte first. Of the offsets 0, 2, 4 and 9, just the first holds 151, 0
  // and becomes 130, 0. Offset 2 has high byte 1, offset 4 holds 142, and 9 is the last byte, with
  // no room for a pair. The 151, 0 at offset 6 stays because it is not in the list.
  std::vector<std::uint8_t> bytes = {151, 0, 151, 1, 142, 0, 151, 0, 9, 9};
  const std::uint32_t pages[] = {0, 2, 4, 9};
  qv::ext::online_player_title_pages(bytes, pages);
  EXPECT_EQ(bytes, (std::vector<std::uint8_t>{130, 0, 151, 1, 142, 0, 151, 0, 9, 9}));

  std::vector<std::uint8_t> small(8, 0);
  // A colour takes three bytes. Paint at 6 would need byte 8, past the end of the eight.
  const std::uint32_t paint[] = {0, 6};
  // Ink at 3 fills bytes 3 to 5, and ink at 5 then overwrites byte 5 and runs to 7, the last byte,
  // which is still allowed. That is why ink[0] stands at both 3 and 5 in the expected result.
  const std::uint32_t ink[] = {3, 5};
  qv::ext::online_player_paint(small, paint, ink, 2);
  const auto& colour = qv::ext::coop_colours()[2];
  EXPECT_EQ(small, (std::vector<std::uint8_t>{colour.paint[0], colour.paint[1], colour.paint[2],
                                              colour.ink[0], colour.ink[1], colour.ink[0],
                                              colour.ink[1], colour.ink[2]}));
}
}  // namespace
