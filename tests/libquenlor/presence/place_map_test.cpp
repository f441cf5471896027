// tests/libquenlor/presence/place_map_test.cpp: the place map's flood from its seeds: reach, ties, walls and
// the seeds it ignores.
#include "libquenlor/src/presence/place_map.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

using quenlor::PlaceMap;
using quenlor::PlaceSeed;

namespace {
// A grid from rows of text: '#' a wall, anything else walkable.
struct Grid {
  std::int32_t width = 0, height = 0;
  // Stored row by row, so the cell at x, y is at x + width * y; 0 is a wall and 1 is walkable.
  std::vector<std::uint8_t> cells;
};

Grid grid(const std::vector<std::string>& rows) {
  // The width comes from the first row, so there must be at least one row and all rows must be
  // equally long.
  Grid g{static_cast<std::int32_t>(rows[0].size()), static_cast<std::int32_t>(rows.size()), {}};
  for (const std::string& row : rows) {
    for (char c : row) g.cells.push_back(c == '#' ? 0 : 1);
  }
  return g;
}

// The map drawn back as rows: each cell the first letter of its name, '.' when unnamed and '#' for
// a wall.
std::vector<std::string> drawn(const PlaceMap& map, const Grid& g) {
  std::vector<std::string> rows;
  for (std::int32_t y = 0; y < g.height; ++y) {
    std::string row;
    for (std::int32_t x = 0; x < g.width; ++x) {
      const std::string_view name = map.at(x, y);
      // A wall is drawn as '#' only while it has no name, so a map that wrongly named a wall would
      // show a letter and fail. Since only the first letter is drawn, names to be told apart
      // within a case need different initials.
      row += g.cells[x + g.width * y] == 0 && name.empty() ? '#' : name.empty() ? '.' : name[0];
    }
    rows.push_back(row);
  }
  return rows;
}
}  // namespace

TEST(PlaceMap, FloodsByWalkingDistanceWithTiesToTheEarlierSeed) {
  struct Case {
    const char* what;
    std::vector<std::string> floor;
    std::vector<PlaceSeed> seeds;
    std::int32_t reach;
    std::vector<std::string> named;
  };
  // In the first two cases the middle cell is three steps from both seeds, so list order alone
  // decides it. In the case with walls, the top cell at x 2 is two columns from Apse but six steps
  // on foot, against four from Bell.
  const Case cases[] = {
      {"equal distance: the seed listed first",
       {"......."},
       {{0, 0, "Apse"}, {6, 0, "Bell"}},
       10,
       {"AAAABBB"}},
      {"the same seeds listed the other way round",
       {"......."},
       {{6, 0, "Bell"}, {0, 0, "Apse"}},
       10,
       {"AAABBBB"}},
      {"walls lengthen the walk: the top row goes to the seed nearer by walking",
       {".#...",
        ".#.#.",
        "...#."},
       {{0, 0, "Apse"}, {4, 2, "Bell"}},
       10,
       {"A#BBB",
        "A#A#B",
        "AAA#B"}},
      {"reach 2: two steps named, the third not",
       {"......"},
       {{0, 0, "Apse"}},
       2,
       {"AAA..."}},
      {"a region cut off by walls stays unnamed",
       {"..#.."},
       {{0, 0, "Apse"}},
       10,
       {"AA#.."}},
      {"a seed on a wall, outside the grid or on a named cell names nothing",
       {"#....", "....."},
       {{0, 0, "Wall"}, {-1, 0, "Out"}, {5, 1, "Out"}, {1, 0, "Apse"}, {1, 0, "Late"},
        {4, 1, "Bell"}},
       1,
       {"#AA.B", ".A.BB"}},
      {"two seeds of one name act as one region with two centres",
       {"........."},
       {{0, 0, "Spider"}, {8, 0, "Spider"}, {4, 0, "Crypt"}},
       2,
       {"SSSCCCSSS"}},
      {"reach 0: the seed cells alone",
       {"..."},
       {{1, 0, "Apse"}},
       0,
       {".A."}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const Grid g = grid(c.floor);
    const PlaceMap map(g.width, g.height, g.cells, c.seeds, c.reach);
    EXPECT_EQ(drawn(map, g), c.named);
  }
}

TEST(PlaceMap, ReachTenOnTheFullFloorNamesTenStepsAndNotEleven) {
  // The cells hold 2, not 1, so this also shows that walkable means any value but 0.
  const std::vector<std::uint8_t> open(100 * 100, 2);
  const PlaceSeed seeds[] = {{50, 50, "Treasure Room"}};
  const PlaceMap map(100, 100, open, seeds, 10);
  EXPECT_EQ(map.at(60, 50), "Treasure Room");
  // Five across and five up make ten steps, because a diagonal costs two; one column further is
  // eleven and out of reach.
  EXPECT_EQ(map.at(55, 45), "Treasure Room");
  EXPECT_EQ(map.at(61, 50), "");
  EXPECT_EQ(map.at(56, 45), "");
  EXPECT_EQ(map.at(100, 50), "");
  EXPECT_EQ(map.at(50, -1), "");
}

TEST(PlaceMap, AWrongShapeGivesAnEmptyMap) {
  // Twelve cells don't fill 4 by 4. The product of -3 and -4 is also 12, so comparing it with the
  // number of cells would not be enough to turn negative sizes away.
  const std::vector<std::uint8_t> cells(12, 1);
  const PlaceSeed seeds[] = {{0, 0, "Apse"}};
  for (const auto& [width, height] : {std::pair{4, 4}, {0, 12}, {12, 0}, {-3, -4}}) {
    SCOPED_TRACE(testing::Message() << width << " by " << height);
    const PlaceMap map(width, height, cells, seeds, 10);
    // A refused shape leaves no size behind, so lookups have no cells to read and give an empty
    // name.
    EXPECT_EQ(map.width(), 0);
    EXPECT_EQ(map.height(), 0);
    EXPECT_EQ(map.at(0, 0), "");
  }
}
