// tests/game/items/equipment_test.cpp: a floor's item placements, their checks and start frames, and the
// drawing of an item.
#include "src/game/items/equipment.h"

#include <string>

#include <gtest/gtest.h>

#include "src/game/render/render.h"
#include "src/game/render/render_enqueuers.h"
#include "src/lib/random.h"

namespace {
struct Entry {
  std::uint16_t base;
  // The low four bits are the number of frames and the high four the facing: 0x23 is three frames
  // at a quarter turn.
  std::uint8_t frames_and_facing;
  std::uint8_t row, column;
  std::int16_t offset_z, offset_x, height;
};

std::string le16(int v) { return {static_cast<char>(v & 0xFF), static_cast<char>((v >> 8) & 0xFF)}; }

std::string placements(const std::vector<Entry>& entries, bool terminated = true) {
  std::string out;
  for (const Entry& e : entries) {
    out += le16(e.base);
    out += static_cast<char>(e.frames_and_facing);
    // A zero byte follows the packed frames and facing, which brings an entry to 12 bytes.
    out += '\0';
    out += static_cast<char>(e.row);
    out += static_cast<char>(e.column);
    out += le16(e.offset_z) + le16(e.offset_x) + le16(e.height);
  }
  // The terminator is 0xFFFF where the next entry's base would stand.
  if (terminated) out += le16(0xFFFF);
  return out;
}

class FloorItems : public testing::Test {
 protected:
  void load(const std::string& bytes) {
    item_load_floor_placements({&count, items}, heights, reinterpret_cast<const std::uint8_t*>(bytes.data()),
                               bytes.size());
  }
  // The count starts at a wrong value, so a load that never writes it is noticed, even for an
  // empty list.
  std::uint16_t count = 99;
  QvFloorItem items[QV_FLOOR_ITEM_CAPACITY] = {};
  std::uint8_t heights[10000] = {};
};

TEST_F(FloorItems, PlacementsBecomeItemsStandingOnTheirCellsFloor) {
  // Heights are indexed by row * 100 + column, and a unit of height is 100 up. The 5 here turns
  // the entry's 300 into y -200.
  heights[12 * 100 + 34] = 5;
  qv::random_seed(1);
  load(placements({{2, 0x23, 12, 34, 100, -50, 300}, {6, 0x40, 0, 0, 0, 0, 0}, {0, 0x10, 99, 99, 0, 0, 0}}));
  ASSERT_EQ(count, 3);
  EXPECT_EQ(items[0].base_sprite_index, 2);
  EXPECT_EQ(items[0].facing, QV_FLOOR_ITEM_FACING_QUARTER_TURN);
  EXPECT_EQ(items[0].frame_count, 3);
  EXPECT_EQ(items[0].position_x, 34 * 2000 - 50);
  EXPECT_EQ(items[0].position_z, 12 * 2000 + 100);
  EXPECT_EQ(items[0].position_y, 300 - 500);
  // The start frame is random, so only its range is checked.
  EXPECT_LT(items[0].animation_frame, 3);
  EXPECT_EQ(items[2].animation_frame, 0);  // no frames: never a start frame
  load(placements({}));
  EXPECT_EQ(count, 0);
}

TEST_F(FloorItems, BrokenListsStopTheProgram) {
  // Base 6 passes above with no frames; with two frames the range would run on to sprite 7.
  EXPECT_DEATH(load(placements({{6, 2, 0, 0, 0, 0, 0}})), "Invalid floor-item sprite range or position");
  // Rows end at 99, the last one accepted above.
  EXPECT_DEATH(load(placements({{0, 0, 100, 0, 0, 0, 0}})), "Invalid floor-item sprite range or position");
  EXPECT_DEATH(load(placements({{1, 1, 0, 0, 0, 0, 0}}, false)), "Floor-item placement list has no terminator");
  // A list that fills the capacity exactly is still valid, as the terminator takes no item; one
  // more entry is too many.
  const std::vector<Entry> full(QV_FLOOR_ITEM_CAPACITY, Entry{1, 1, 3, 4, 0, 0, 0});
  load(placements(full));
  EXPECT_EQ(count, QV_FLOOR_ITEM_CAPACITY);
  std::vector<Entry> over = full;
  over.push_back(full[0]);
  EXPECT_DEATH(load(placements(over)), "Truncated or oversized floor-item placement list");
  // Eight bytes cut the 12-byte entry off in the middle.
  EXPECT_DEATH(load(placements({{1, 1, 0, 0, 0, 0, 0}}).substr(0, 8)),
               "Truncated or oversized floor-item placement list");
}
struct Drawn {
  const QvSpriteQuad* quad;
  std::int16_t size;
  QvSpriteDepthCueMode mode;
  MATRIX model;
};
std::vector<Drawn> drawn;
void record(const QvSpriteQuad* quad, std::int16_t size, QvSpriteDepthCueMode mode, const MATRIX*,
            const MATRIX* model, const qv::Projection*) {
  // The matrix is copied because the pointer may not outlive the call. The results go to a global,
  // as the enqueuer is a plain function with no context argument.
  drawn.push_back({quad, size, mode, *model});
}

TEST(FloorItemDrawing, BillboardsFaceTheViewerAndFixedItemsTurnWithTheView) {
  QvRenderState state{};
  // 4096 is 1.0 in the matrices' fixed point, so both start as identity.
  for (int i = 0; i < 3; ++i) state.view_matrix.m[i][i] = state.pitch_matrix.m[i][i] = 4096;
  state.pitch_matrix.m[1][2] = 77;  // marks the pitch matrix's rotation
  state.view_position = {1000, -500, 2000, 0};
  const QvSpriteQuad quads[8] = {};
  QvFloorItem billboard{
      static_cast<QvFloorItemSpriteId>(2), QV_FLOOR_ITEM_FACING_BILLBOARD, 3, 1100, -400, 2300, 2};
  QvFloorItem fixed{
      static_cast<QvFloorItemSpriteId>(5), QV_FLOOR_ITEM_FACING_ZERO_YAW, 0, 1000, -500, 2000, 0};
  drawn.clear();
  render_floor_item(state, quads, record, billboard, nullptr);
  render_floor_item(state, quads, record, billboard, nullptr);
  render_floor_item(state, quads, record, fixed, nullptr);
  ASSERT_EQ(drawn.size(), 3u);
  // The frame is drawn first and advanced afterwards: base 2 plus frame 2 is quad 4, then the
  // frame wraps to 0 and gives quad 2.
  EXPECT_EQ(drawn[0].quad, &quads[4]);
  EXPECT_EQ(drawn[0].size, 200);
  EXPECT_EQ(drawn[0].mode, QV_SPRITE_DEPTH_CUE_STRONG);
  EXPECT_EQ(drawn[0].model.m[1][2], 77);
  // The translation is the item's position less the viewer's: 1100 - 1000 and 2300 - 2000.
  EXPECT_EQ(drawn[0].model.t[0], 100);
  EXPECT_EQ(drawn[0].model.t[2], 300);
  EXPECT_EQ(drawn[1].quad, &quads[2]);  // the third frame wrapped to the first
  EXPECT_EQ(billboard.animation_frame, 1);
  EXPECT_EQ(drawn[2].size, 150);
  EXPECT_EQ(drawn[2].model.m[0][0], 4096);  // facing 0x10 is angle 0
  EXPECT_EQ(fixed.animation_frame, 0);      // no frames: it never advances
}
}  // namespace
