// tests/ext/board/message_place_test.cpp: place words and the cells of the player's reach.
#include "port/ext/board/message_place.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <vector>

namespace {
using qv::ext::MessageCell;
constexpr float PI = std::numbers::pi_v<float>;

// A place word holds x in its low byte, z in the next and the facing in the third, as 256 steps to
// a full turn. Each case that encodes is also decoded again.
TEST(MessagePlace, PlaceWordsKeepCellsOnTheMapAndWrapTheFacing) {
  struct Case {
    MessageCell cell;
    float angle;
    std::optional<std::uint32_t> place;
  };
  // Both coordinates run from 0 to 100. An angle of -PI / 2 becomes three quarters of a turn, 192;
  // one just short of a full turn rounds to 256 and wraps to 0; NAN gives facing 0.
  const Case cases[] = {
      {{100, 100}, 0.0f, 0x006464},
      {{101, 0}, 0.0f, std::nullopt},
      {{0, -1}, 0.0f, std::nullopt},
      {{3, 4}, -PI / 2, 3 | 4 << 8 | 192 << 16},
      {{3, 4}, 2 * PI - 0.0001f, 3 | 4 << 8},
      {{3, 4}, PI, 3 | 4 << 8 | 128 << 16},
      {{3, 4}, NAN, 3 | 4 << 8},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.cell.x << "," << c.cell.z << " " << c.angle);
    EXPECT_EQ(qv::ext::message_place_encode(c.cell, c.angle), c.place);
    if (!c.place) continue;
    const auto back = qv::ext::message_place_decode(*c.place);
    ASSERT_TRUE(back);
    EXPECT_EQ(back->cell, c.cell);
    EXPECT_EQ(back->facing, *c.place >> 16);
  }
  // A bit above the three bytes makes the whole word invalid.
  EXPECT_FALSE(qv::ext::message_place_decode(0x1000000));
  EXPECT_FALSE(qv::ext::message_place_decode(0x0065));  // x 101
}

TEST(MessagePlace, CellsOfAPositionAndItsReach) {
  EXPECT_EQ(qv::ext::message_cell_at(5.99f, 7.0f), (MessageCell{5, 7}));
  // Cells round down, not toward zero, so -0.5 is in cell -1. Cells are held within -1000 to 1000,
  // and NAN gives the lower bound.
  EXPECT_EQ(qv::ext::message_cell_at(-0.5f, NAN), (MessageCell{-1, -1000}));
  EXPECT_EQ(qv::ext::message_cell_at(5000.0f, -5000.0f), (MessageCell{1000, -1000}));
  // Angle 0 faces +z and PI / 2 faces -x. As z is exactly on a cell edge, a step drifting slightly
  // below 7 would give row 6.
  EXPECT_EQ(qv::ext::message_cell_ahead(5.99f, 7.0f, 0.0f), (MessageCell{5, 8}));
  EXPECT_EQ(qv::ext::message_cell_ahead(5.99f, 7.0f, PI / 2), (MessageCell{4, 7}));

  const std::vector<MessageCell> ahead{{5, 8}}, both{{5, 8}, {5, 7}};
  using qv::ext::MESSAGE_REACH_AHEAD;
  using qv::ext::MESSAGE_REACH_OWN_CELL;
  EXPECT_EQ(qv::ext::message_cell_for_action(ahead, 5.5f, 7.5f, 0, MESSAGE_REACH_AHEAD),
            (MessageCell{5, 8}));
  EXPECT_FALSE(qv::ext::message_cell_for_action(ahead, 5.5f, 7.5f, 0, MESSAGE_REACH_OWN_CELL));
  EXPECT_EQ(qv::ext::message_cell_for_action(both, 5.5f, 7.5f, 0, MESSAGE_REACH_OWN_CELL),
            (MessageCell{5, 7}));
  // The player's own cell wins over the one ahead, even though it is listed second.
  EXPECT_EQ(qv::ext::message_cell_for_action(both, 5.5f, 7.5f, 0, MESSAGE_REACH_AHEAD),
            (MessageCell{5, 7}));
  // Turned by PI the player faces cell 5,6, which holds no message.
  EXPECT_FALSE(qv::ext::message_cell_for_action(ahead, 5.5f, 7.5f, PI, MESSAGE_REACH_AHEAD));
}
}  // namespace
