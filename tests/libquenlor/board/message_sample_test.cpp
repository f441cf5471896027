// tests/libquenlor/board/message_sample_test.cpp: which offered messages a floor shows.
#include "libquenlor/src/board/message_sample.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace {
using quenlor::MessageSample;
using quenlor::OfferedMessage;
constexpr quenlor::MessageSampleShape GAME_SHAPE{8, 2, 24};

std::vector<OfferedMessage> spread(int count, int step) {
  std::vector<OfferedMessage> offered;
  for (int i = 0; i < count; ++i) {
    offered.push_back(
        {static_cast<std::uint64_t>(1000 + i), (i % 10) * step, (i / 10) * step, 0, false});
  }
  return offered;
}

bool holds(const std::vector<std::uint64_t>& ids, std::uint64_t id) {
  return std::find(ids.begin(), ids.end(), id) != ids.end();
}

TEST(MessageSample, LimitsPerBlockAndInAll) {
  MessageSample crowded(7, GAME_SHAPE);
  EXPECT_EQ(crowded.shown(spread(30, 0)).size(), 2u);  // 30 in one block
  MessageSample apart(7, GAME_SHAPE);
  EXPECT_EQ(apart.shown(spread(30, 8)).size(), 24u);  // each in its own block
  MessageSample cells(7, {0, 1, 100});
  EXPECT_EQ(cells.shown(spread(30, 1)).size(), 30u);  // block 0: single cells

  // A message at cell -1 lies in block -1, so it does not crowd block 0.
  std::vector<OfferedMessage> edge{{1, 0, 0, 0, false}, {2, 1, 0, 0, false}, {3, -1, 0, 0, false}};
  MessageSample edges(7, {8, 2, 24});
  EXPECT_EQ(edges.shown(edge).size(), 3u);
}

TEST(MessageSample, OwnAlwaysKeptStaysAndDrawIsSeeded) {
  std::vector<OfferedMessage> offered = spread(30, 0);
  offered.push_back({1, 0, 0, 0, true});
  offered.push_back({1000, 50, 50, 0, false});  // a repeat: the first offer counts
  MessageSample sample(42, GAME_SHAPE);
  const auto first = sample.shown(offered);
  ASSERT_EQ(first.size(), 3u);
  EXPECT_EQ(first[0], 1u);  // own first, outside the limits
  EXPECT_EQ(std::count(first.begin(), first.end(), 1000u), holds(first, 1000) ? 1 : 0);

  MessageSample same(42, GAME_SHAPE);
  EXPECT_EQ(same.shown(offered), first);
  bool differs = false;
  for (std::uint64_t seed = 1; seed < 20 && !differs; ++seed) {
    MessageSample other(seed, GAME_SHAPE);
    differs = other.shown(offered) != first;
  }
  EXPECT_TRUE(differs);

  // Shown once, kept while offered even when better rated ones arrive; kept ones come first.
  std::vector<OfferedMessage> next = offered;
  for (auto& m : next) m.good = holds(first, m.id) ? 0 : 1000;
  const auto again = sample.shown(next);
  EXPECT_EQ(again, (std::vector<std::uint64_t>{first[1], first[2], 1}));

  EXPECT_TRUE(sample.shown({}).empty());
  sample.clear();
}

TEST(MessageSample, GoodRatingsAreFavoured) {
  // Over many seeds, a message with more good ratings wins the one place more often.
  int favoured = 0;
  for (std::uint64_t seed = 0; seed < 200; ++seed) {
    MessageSample sample(seed, {8, 1, 1});
    const std::vector<OfferedMessage> offered{{10, 0, 0, 0, false}, {11, 0, 0, 3, false}};
    favoured += sample.shown(offered) == std::vector<std::uint64_t>{11};
  }
  EXPECT_GT(favoured, 140);
}
}  // namespace
