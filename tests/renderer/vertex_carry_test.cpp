// tests/renderer/vertex_carry_test.cpp: drawings matched with the previous game update's.
#include "port/renderer/vertex_carry.h"

#include <gtest/gtest.h>

namespace {
// Replays short sequences of game updates and checks which drawings are matched with one from the
// update before. Within an update the drawings of one owner are paired in the order they come; a
// match returns a part number counted from 1 and the way back to the old vertices, while 0 or an
// empty span means no match. The part number indexes parts(), which holds the old and new
// placement. Each update calls begin_update and then seen_from, and a drawing is recorded for the
// next update whether or not it matched.
constexpr qv::PartOwner OWNER = 0x0101 | (qv::PartOwner{7} << 32);

qv::CameraPose camera() { return {{0, 0, 0, 0}, {0, 0, 0, 0}, {160, 120, 200, 11000}, {}}; }

// A turn about the y axis, with 4096 as one, at x and a fixed depth of 5000. The defaults give no
// turn.
MATRIX placed(std::int32_t x, std::int16_t turn_cos = 4096, std::int16_t turn_sin = 0) {
  return {{{turn_cos, 0, turn_sin}, {0, 4096, 0}, {static_cast<std::int16_t>(-turn_sin), 0, turn_cos}},
          {x, 0, 5000}};
}

struct Carry {
  qv::VertexCarry carry;
  std::vector<SVECTOR> vertices = {{0, 0, 0, 0}, {10, 20, 30, 0}};
  void update() {
    carry.begin_update();
    carry.seen_from(camera());
  }
};

TEST(VertexCarry, MatchesEachOwnersDrawingsInOrder) {
  Carry c;
  c.update();
  EXPECT_EQ(c.carry.carry_model(OWNER, placed(0), c.vertices).part, 0);  // nothing before
  EXPECT_EQ(c.carry.carry_model(OWNER, placed(100), c.vertices).part, 0);

  c.carry.begin_update();  // a menu frame without a camera keeps the record
  c.update();
  std::vector<SVECTOR> moved = c.vertices;
  moved[1].vx = 13;
  const qv::CarriedModel first = c.carry.carry_model(OWNER, placed(50), moved);
  EXPECT_EQ(first.part, 1);
  ASSERT_EQ(first.back.size(), 6u);
  // The way back is old minus new, three floats per vertex: x of vertex 1 went from 10 to 13, so
  // entry 3 is -3.
  EXPECT_EQ(first.back[3], -3.0f);
  const qv::CarriedModel second = c.carry.carry_model(OWNER, placed(150), c.vertices);
  EXPECT_EQ(second.part, 2);
  ASSERT_EQ(c.carry.parts().size(), 2u);
  const qv::ModelMove& move = std::get<qv::ModelMove>(c.carry.parts()[1]);
  // Entry 3 is the x translation. 100 belongs to the owner's second drawing of the last update,
  // which proves pairing by order.
  EXPECT_EQ(move.previous[3], 100.0f);
  EXPECT_EQ(move.current[3], 150.0f);
}

// The carry keeps its storage between updates: only the update just before is matched, whatever
// earlier updates left in the slots, and owners drawing in turns each find their own drawings.
TEST(VertexCarry, MatchesOnlyTheUpdateJustBefore) {
  constexpr qv::PartOwner OTHER = 0x0202 | (qv::PartOwner{9} << 32);
  Carry c;
  c.update();
  c.carry.carry_model(OTHER, placed(500), c.vertices);
  c.carry.carry_model(OWNER, placed(0), c.vertices);
  c.carry.carry_model(OWNER, placed(100), c.vertices);
  c.update();
  c.carry.carry_model(OWNER, placed(10), c.vertices);
  c.update();
  const float points[2] = {1, 2};
  EXPECT_TRUE(c.carry.carry_screen(OTHER, points).empty());  // its model is two updates old
  // The owner drew once in the update before, at 10, so the first drawing here matches and the
  // second finds no partner.
  EXPECT_EQ(c.carry.carry_model(OWNER, placed(20), c.vertices).part, 1);
  EXPECT_EQ(c.carry.carry_model(OWNER, placed(110), c.vertices).part, 0);  // two updates old
  ASSERT_EQ(c.carry.parts().size(), 1u);
  EXPECT_EQ(std::get<qv::ModelMove>(c.carry.parts()[0]).previous[3], 10.0f);
  c.update();
  // The shape that found no match in the last update was recorded there, so it matches now.
  EXPECT_EQ(c.carry.carry_screen(OTHER, points).size(), 2u);
  EXPECT_EQ(c.carry.carry_model(OWNER, placed(30), c.vertices).part, 1);
  EXPECT_EQ(c.carry.carry_model(OWNER, placed(120), c.vertices).part, 2);
}

TEST(VertexCarry, RefusesFarMovesSharpTurnsAndOtherModels) {
  struct Case {
    const char* what;
    // Compared with placed(0) from the update before; each row breaks one condition for a match.
    MATRIX next;
    qv::PartOwner owner;
    std::size_t vertices;
  };
  const Case cases[] = {
      {"moved 2500", placed(2500), OWNER, 2},
      {"turned 90 degrees", placed(0, 0, 4096), OWNER, 2},
      {"another model", placed(0), OWNER + (qv::PartOwner{1} << 32), 2},
      {"fewer vertices", placed(0), OWNER, 1},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    // A new carry for each case, so that the refused drawing of one is not the record of the next.
    Carry c;
    c.update();
    c.carry.carry_model(OWNER, placed(0), c.vertices);
    c.update();
    EXPECT_EQ(c.carry.carry_model(k.owner, k.next, std::span(c.vertices).first(k.vertices)).part, 0);
    EXPECT_TRUE(c.carry.parts().empty());
  }
}

TEST(VertexCarry, ScreenShapesAndDials) {
  Carry c;
  EXPECT_EQ(c.carry.add_dial(1, 2), 0);  // no pose yet
  c.update();
  const float points[4] = {10, 20, 30, 40};
  // The first appearance has nothing to return to, but it is recorded for the update that follows.
  EXPECT_TRUE(c.carry.carry_screen(OWNER, points).empty());
  EXPECT_TRUE(c.carry.carry_screen(0, points).empty());  // owner 0 carries nothing
  c.update();
  const float moved[4] = {11, 20, 30, 38};
  const std::span<const float> back = c.carry.carry_screen(OWNER, moved);
  ASSERT_EQ(back.size(), 4u);
  // Old minus new again, per coordinate: 10 - 11 is -1 and 40 - 38 is 2.
  EXPECT_EQ(back[0], -1.0f);
  EXPECT_EQ(back[3], 2.0f);
  // The dial gets part 1 although a shape was carried before it, so screen shapes take no part
  // number.
  EXPECT_EQ(c.carry.add_dial(160, 200), 1);
  EXPECT_EQ(std::get<qv::DialTurn>(c.carry.parts()[0]).y, 200.0f);
}
}  // namespace
