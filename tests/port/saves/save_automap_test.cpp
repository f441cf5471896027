// tests/port/saves/save_automap_test.cpp: explored cells by line of sight, and their side file beside a save slot.
#include "port/platform/host/automap.h"

#include <gtest/gtest.h>

#include <cstring>

#include "tests/support/temp_dir.h"

namespace {
// A floor of open cells (class 2) with the player standing at the centre of (50, 50).
void open_floor() {
  qv::automap_reset();
  qv::AutomapSnapshot& s = *qv::automap_snapshot();
  std::memset(&s, 0, sizeof s);
  std::memset(s.cells, 2, sizeof s.cells);
  s.floor = 2;
  s.player_x = 50.5f;
  s.player_z = 50.5f;
}

TEST(SaveAutomap, LineOfSightOverTheGrid) {
  open_floor();
  qv::AutomapSnapshot& s = *qv::automap_snapshot();
  for (int z = 40; z <= 60; ++z) s.cells[52 + z * 100] = 1;  // a wall two cells east
  s.cells[51 + 51 * 100] = 7;                                 // a blocking cell next to the player
  qv::automap_published();
  EXPECT_TRUE(qv::automap_seen(2, 51, 51));   // next to the player: always seen
  EXPECT_TRUE(qv::automap_seen(2, 52, 50));   // the wall's face
  EXPECT_FALSE(qv::automap_seen(2, 53, 50));  // behind the wall
  EXPECT_FALSE(qv::automap_seen(2, 58, 50));
  EXPECT_TRUE(qv::automap_seen(2, 41, 50));   // 9 cells west, centre at 9.0
  EXPECT_FALSE(qv::automap_seen(2, 40, 50));  // 10 cells away
  EXPECT_FALSE(qv::automap_seen(3, 50, 50));  // another floor
  for (auto [floor, x, z] : {std::tuple{0, 50, 50}, {6, 50, 50}, {2, 100, 50}, {2, 50, -1}}) {
    EXPECT_FALSE(qv::automap_seen(floor, x, z));
  }
}

TEST(SaveAutomap, TheRadiusIsNineAndAHalfCells) {
  open_floor();
  qv::AutomapSnapshot& s = *qv::automap_snapshot();
  s.player_x = 50.0f;  // on a cell edge: the centre of (59, 50) lies 9.5 cells east
  s.player_z = 50.5f;
  qv::automap_published();
  EXPECT_TRUE(qv::automap_seen(2, 59, 50));   // squared distance 90.25 exactly
  EXPECT_FALSE(qv::automap_seen(2, 59, 52));  // 9.5 and 2 cells: outside
  s.owns_map = true;
  qv::automap_published();
  EXPECT_TRUE(qv::automap_seen(2, 0, 99));
}

TEST(SaveAutomap, OneUnseenCellInViewIsFoundAmongSeenOnes) {
  // Everything round the player seen but one cell, at each corner and edge of the view in turn,
  // and at the map's edge.
  struct Case {
    float px, pz;
    int x, z;
    bool marked;
  };
  const Case cases[] = {
      {50.5f, 50.5f, 41, 50, true},  {50.5f, 50.5f, 59, 50, true},  {50.5f, 50.5f, 50, 41, true},
      {50.5f, 50.5f, 50, 59, true},  {50.5f, 50.5f, 44, 44, true},  {50.5f, 50.5f, 41, 41, false},
      {50.5f, 50.5f, 56, 57, true},  {0.5f, 0.5f, 0, 9, true},      {99.5f, 99.5f, 99, 90, true},
      {99.5f, 99.5f, 91, 92, false}, {50.5f, 50.5f, 48, 40, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.x << ", " << c.z);
    open_floor();
    qv::AutomapSnapshot& s = *qv::automap_snapshot();
    s.player_x = c.px;
    s.player_z = c.pz;
    std::memset(qv::seen + qv::AUTOMAP_BITMAP_BYTES, 0xFF, qv::AUTOMAP_BITMAP_BYTES);
    const int bit = c.x + c.z * 100;
    qv::seen[qv::AUTOMAP_BITMAP_BYTES + bit / 8] &= static_cast<std::uint8_t>(~(1u << (bit % 8)));
    qv::automap_published();
    EXPECT_EQ(qv::automap_seen(2, c.x, c.z), c.marked);
  }
}

TEST(SaveAutomap, AnUnseenCellAtEitherEndOfAViewRowIsFoundAtEveryBitAlignment) {
  // The view's rows start at each of the eight places in a byte; the last floor's last row ends
  // at the bitmap's last byte.
  for (int floor : {2, qv::AUTOMAP_FLOORS}) {
    for (int px = 9; px <= 99; px += (px < 16 ? 1 : 83)) {
      for (int dx : {-9, 9}) {
        SCOPED_TRACE(testing::Message() << floor << ": " << px << " + " << dx);
        open_floor();
        qv::AutomapSnapshot& s = *qv::automap_snapshot();
        s.floor = floor;
        s.player_x = px + 0.5f;
        s.player_z = 99.5f;
        std::uint8_t* bits = qv::seen + (floor - 1) * qv::AUTOMAP_BITMAP_BYTES;
        std::memset(bits, 0xFF, qv::AUTOMAP_BITMAP_BYTES);
        const int bit = px + dx + 99 * 100;
        if (px + dx > 99) continue;
        bits[bit / 8] &= static_cast<std::uint8_t>(~(1u << (bit % 8)));
        qv::automap_published();
        EXPECT_TRUE(qv::automap_seen(floor, px + dx, 99));
      }
    }
  }
}

// A look from where the last one stood is skipped only while everything it reads is unchanged:
// each change below must mark cells again.
TEST(SaveAutomap, ALookFromTheSamePlaceSeesEachChange) {
  open_floor();
  qv::AutomapSnapshot& s = *qv::automap_snapshot();
  for (int z = 40; z <= 60; ++z) s.cells[52 + z * 100] = 1;  // a wall two cells east
  s.cells[52 + 50 * 100] = 7;                                 // with a shut door in it
  for (int look = 0; look < 3; ++look) qv::automap_published();
  EXPECT_FALSE(qv::automap_seen(2, 54, 50));

  s.cells[52 + 50 * 100] = 8;  // the door opens
  qv::automap_published();
  EXPECT_TRUE(qv::automap_seen(2, 54, 50));
  EXPECT_FALSE(qv::automap_seen(2, 54, 53));  // still behind the wall

  qv::automap_reset();  // the explored cells are cleared (a load, a new game)
  qv::automap_published();
  EXPECT_TRUE(qv::automap_seen(2, 50, 50));
  EXPECT_TRUE(qv::automap_seen(2, 54, 50));

  s.floor = 3;  // the same place on another floor
  qv::automap_published();
  EXPECT_TRUE(qv::automap_seen(3, 51, 50));
}

TEST(SaveAutomap, ExploredCellsTravelWithTheSlot) {
  qvtest::TempDir dir;
  ASSERT_TRUE(qv::save_storage_start(dir.path().c_str()));
  open_floor();
  qv::automap_published();
  qv::automap_save(2);
  EXPECT_EQ(std::filesystem::file_size(dir / "slot2.qvs.map"), 6255u);
  qv::automap_reset();
  qv::automap_load(2);
  EXPECT_TRUE(qv::automap_seen(2, 50, 50));

  for (std::size_t size : {6254u, 6256u}) {
    qvtest::write_file(dir / "slot3.qvs.map", "QVAM\1" + std::string(size - 5, '\xFF'));
    testing::internal::CaptureStdout();
    qv::automap_load(3);
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "[automap] explored map file is not valid; starting unexplored\n");
    EXPECT_FALSE(qv::automap_seen(2, 50, 50));
  }
  qv::automap_load(1);  // no file: unexplored, silently
  EXPECT_FALSE(qv::automap_seen(2, 50, 50));
  qv::save_storage_shutdown();
}
}  // namespace
