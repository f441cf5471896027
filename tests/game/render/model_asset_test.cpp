// tests/game/render/model_asset_test.cpp: model asset headers, animations and the three placement lists.
#include "src/game/render/model_asset.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/support/asset_builder.h"
#include "tests/support/chunk_builder.h"
#include "tests/support/tmd_builder.h"

namespace {
using qvtest::le16;
using qvtest::le32;

// Builds model assets and placement lists byte by byte, decodes them, and checks either the fields
// that come out or the error that is thrown. The inputs are strings, which view() lends to the
// decoders as pointer and length without copying, so a string must outlive the decoding that reads
// it. Several limits are tested in pairs, the last value accepted and the first one refused.
Bytes view(const std::string& s) { return {reinterpret_cast<const std::uint8_t*>(s.data()), s.size()}; }

// Turns a thrown codec error into its message, so that a refusal can be compared like a value. An
// exception of another type is not caught here and fails the test through gtest.
template <typename F>
std::string error_of(F&& f) {
  try {
    f();
  } catch (const qv::codec::Error& e) {
    return e.message;
  }
  return "";
}

std::string tmd_of(int vertices) {
  qvtest::TmdObjectSpec object;
  for (int i = 0; i < vertices; ++i) object.vertices.push_back({static_cast<std::int16_t>(i), 0, 0, 0});
  return qvtest::make_tmd({object});
}

TEST(ModelAsset, HeaderIsChecked) {
  const std::string plain = qvtest::make_asset(tmd_of(3), {}, {});
  const QvAsset asset(view(plain));
  EXPECT_EQ(asset.clip_count, 0u);
  EXPECT_EQ(asset.total_size, plain.size());
  EXPECT_EQ(asset.animation(3).vertex_count, 3u);

  std::string total19 = plain;
  // Sets the first four bytes to 19, low byte first, while the string keeps its full length, so
  // the stated size is wrong without the input being short.
  total19[0] = 19, total19[1] = total19[2] = total19[3] = 0;
  std::vector<std::string> bad = {std::string(19, '\0'), total19, qvtest::make_asset(tmd_of(3), {}, {}, -1, 19),
                                  qvtest::make_asset(tmd_of(3), {}, {}, 257),
                                  plain.substr(0, plain.size() - 1)};
  for (const std::string& b : bad) {
    EXPECT_EQ(error_of([&] { QvAsset a(view(b)); }), "invalid asset header");
  }
}

TEST(ModelAsset, AnimationDecodes) {
  // The two keyframes list the morphs {0} and {1, 0}. Decoding lays the lists end to end as 0, 1,
  // 0, so the second keyframe starts at index 1. The deltas are pooled likewise: morph 0 supplies
  // both and morph 1 none.
  const std::string bytes = qvtest::make_asset(
      tmd_of(4), {{{{0, 10, 1, {0}}, {1, 20, 0, {1, 0}}}}},
      {{0, {{1, 2, 3}, {4, 5, 6}}}, {4, {}}});
  const QvAnimationDecoded a = QvAsset(view(bytes)).animation(4);
  ASSERT_EQ(a.clips.size(), 1u);
  EXPECT_EQ(a.clips[0].keyframe_count, 2u);
  ASSERT_EQ(a.keyframes.size(), 2u);
  EXPECT_EQ(a.keyframes[1].reverse, 1);
  EXPECT_EQ(a.keyframes[1].duration, 20);
  EXPECT_EQ(a.keyframes[1].first_morph_index, 1u);
  EXPECT_EQ(a.morph_indices, (std::vector<std::uint16_t>{0, 1, 0}));
  ASSERT_EQ(a.morphs.size(), 2u);
  EXPECT_EQ(a.morphs[1].first_vertex, 4u);  // first vertex equal to the count, no deltas: accepted
  EXPECT_EQ(a.morphs[1].delta_count, 0u);
  ASSERT_EQ(a.deltas.size(), 2u);
  EXPECT_EQ(a.deltas[1].z, 6);
}

TEST(ModelAsset, AnimationFaults) {
  const std::string no_keys = qvtest::make_asset(tmd_of(4), {{{}}}, {});
  EXPECT_EQ(error_of([&] { QvAsset(view(no_keys)).animation(4); }), "animation clip has no keyframes");
  // The morph starts at vertex 2 and carries three deltas, so it touches vertices 2, 3 and 4. A
  // count of 4 is therefore refused and 5 passes, although the model was built with four. A count
  // of 0 gets its own message instead of the bounds one.
  const std::string one = qvtest::make_asset(tmd_of(4), {{{{0, 10, 0, {}}}}}, {{2, {{1, 1, 1}, {1, 1, 1}, {1, 1, 1}}}});
  EXPECT_EQ(error_of([&] { QvAsset(view(one)).animation(0); }), "animated asset has no vertices");
  EXPECT_EQ(error_of([&] { QvAsset(view(one)).animation(4); }), "morph vertices exceed model bounds");
  EXPECT_EQ(error_of([&] { QvAsset(view(one)).animation(5); }), "");
  const std::string missing = qvtest::make_asset(tmd_of(4), {{{{0, 10, 9, {}}}}}, {});
  EXPECT_NE(error_of([&] { QvAsset(view(missing)).animation(4); }), "");  // morph 9 is past its table
}

std::string actor(std::uint8_t state, std::uint8_t def, std::uint8_t quadrant, std::uint8_t z, std::uint8_t x,
                  std::int16_t local_z, std::int16_t local_x) {
  // Sixteen bytes: five single-byte fields, five zeros, then three 16-bit values with z ahead of
  // x. Building from a list of characters keeps the zero bytes in the string.
  return std::string{static_cast<char>(state), static_cast<char>(def), static_cast<char>(quadrant),
                     static_cast<char>(z), static_cast<char>(x), 0, 0, 0, 0, 0} +
         le16(static_cast<std::uint16_t>(local_z)) + le16(static_cast<std::uint16_t>(local_x)) + le16(0);
}

TEST(Placements, Actors) {
  const QvPlacementLimits limits{100, 32, 2000};
  QvActorPlacementData out[128];
  struct Case {
    std::string record;
    std::string error;
  } cases[] = {
      {actor(1, 0x3F, 3, 99, 99, 0, 1999), ""},
      {actor(1, 0, 0, 99, 99, 0, 2000), "actor position exceeds map bounds"},
      {actor(1, 0, 0, 0, 5, -1, 0), "actor position exceeds map bounds"},
      {actor(1, 0, 0, 100, 5, 0, 0), "placement cell exceeds map bounds"},
      {actor(4, 0, 0, 1, 1, 0, 0), "invalid actor placement"},
      {actor(1, 0, 4, 1, 1, 0, 0), "invalid actor placement"},
      {actor(1, 0, 0, 1, 1, 0, 0).substr(0, 15), "input truncated"},
  };
  for (const Case& c : cases) {
    // 0xFF marks the end of the list. In the case cut to 15 bytes it becomes the record's
    // sixteenth byte instead, so no mark follows; that case accepts whichever error text comes.
    const std::string chunk = c.record + "\xFF";
    const std::string e = error_of([&] { qv_actor_placements_decode(view(chunk), limits, out); });
    if (c.error == "input truncated") EXPECT_NE(e, "");
    else EXPECT_EQ(e, c.error);
  }
  const std::string good = cases[0].record + "\xFF";
  ASSERT_EQ(qv_actor_placements_decode(view(good), limits, out), 1u);
  // The definition byte 0x3F is 32 + 31: the low five bits give the id 31, which is under the
  // limit of 32, and the bit above them comes out as culling mode 1.
  EXPECT_EQ(out[0].definition_id, 31);
  EXPECT_EQ(out[0].culling_mode, 1);
  EXPECT_EQ(out[0].local_x, 1999);

  EXPECT_EQ(qv_actor_placements_decode(view("\xFF"), limits, out), 0u);
  EXPECT_NE(error_of([&] { qv_actor_placements_decode(view(""), limits, out); }), "");
  std::string many;
  for (int i = 0; i < 128; ++i) many += actor(1, 0, 0, 1, 1, 0, 0);
  many += "junk";  // the 129th record is never read
  EXPECT_EQ(qv_actor_placements_decode(view(many), limits, out), 128u);
}

TEST(Placements, ObjectsAndEvents) {
  QvObjectPlacementData objects[190];
  std::string object = std::string{7, 9, 3, 4} + std::string(16, '\x01') + "\xFF";
  ASSERT_EQ(qv_object_placements_decode(view(object), {100, 255, 2000}, objects), 1u);
  EXPECT_EQ(objects[0].bytes[0], 7);
  EXPECT_EQ(objects[0].bytes[1], 0);
  EXPECT_EQ(objects[0].bytes[19], 1);
  object[0] = static_cast<char>(200);
  EXPECT_EQ(error_of([&] { qv_object_placements_decode(view(object), {100, 200, 2000}, objects); }),
            "object definition exceeds available definitions");

  QvEventPlacementData events[8];
  auto event = [](std::uint8_t state, std::uint8_t model, std::uint8_t z, std::uint8_t stage, std::uint8_t behavior) {
    std::string r(24, '\0');
    r[0] = static_cast<char>(state), r[2] = static_cast<char>(model), r[3] = static_cast<char>(z);
    r[10] = static_cast<char>(stage), r[13] = static_cast<char>(behavior), r[21] = 5;
    return r + "\xFF";
  };
  const QvPlacementLimits limits{100, 10, 2000};
  // These are the highest values accepted: model 9 under a limit of 10, z 99 under 100, stage 5
  // and behavior 2. The bad records below raise model, stage and behavior by one in turn.
  ASSERT_EQ(qv_event_placements_decode(view(event(3, 9, 99, 5, 2)), limits, events), 1u);
  EXPECT_EQ(events[0].bytes[21], 5);
  for (const std::string& bad : {event(2, 0, 0, 0, 0), event(0, 10, 0, 0, 0), event(0, 0, 0, 6, 0), event(0, 0, 0, 0, 3)}) {
    EXPECT_EQ(error_of([&] { qv_event_placements_decode(view(bad), limits, events); }), "invalid event placement");
  }
  // State 2 and z 100 are both wrong here; the message shows that the cell is checked before the
  // state.
  EXPECT_EQ(error_of([&] { qv_event_placements_decode(view(event(2, 0, 100, 0, 0)), limits, events); }),
            "placement cell exceeds map bounds");
}
}  // namespace
