// tests/libquenlor/mods/pickup_feed_test.cpp: the feed's merging, line limit and fading over time.
#include "libquenlor/src/mods/pickup_feed.h"

#include <gtest/gtest.h>

using quenlor::PickupFeed;
using quenlor::PickupLine;

namespace {
constexpr quenlor::PickupFeedShape COOP{3, 3000, 600, 1500};

PickupLine line(std::int16_t which, std::uint32_t count = 1) { return {1, 2, which, count}; }
}  // namespace

TEST(PickupFeed, MergesCloseRepeatsAndKeepsItsLimit) {
  PickupFeed feed(COOP);
  feed.add(line(5, 2), 0);
  feed.add(line(5, 3), 1000);
  ASSERT_EQ(feed.entries().size(), 1u);
  EXPECT_EQ(feed.entries()[0].line.count, 5u);
  feed.add(line(5, 1), 3000);  // 2000 ms after the last add: a line of its own
  EXPECT_EQ(feed.entries().size(), 2u);
  feed.add(line(6), 3000);
  feed.add(line(7), 3000);  // the fourth line pushes out the oldest
  ASSERT_EQ(feed.entries().size(), 3u);
  EXPECT_EQ(feed.entries()[0].line.which, 5);
  EXPECT_EQ(feed.entries()[0].line.count, 1u);
  // A merge of the first line moves it to the end; the new first starts counting at the add.
  feed.add(line(5, 4294967295u), 3500);
  ASSERT_EQ(feed.entries().size(), 3u);
  EXPECT_EQ(feed.entries()[0].line.which, 6);
  EXPECT_EQ(feed.entries()[0].start_ms, 3500u);
  EXPECT_EQ(feed.entries()[2].line.count, 4294967295u);

  PickupFeed one({0, 3000, 600, 1500});
  one.add(line(1), 0);
  one.add(line(2), 0);
  ASSERT_EQ(one.entries().size(), 1u);
  EXPECT_EQ(one.entries()[0].line.which, 2);
}

TEST(PickupFeed, TheOldestLineFadesThenTheNextStarts) {
  PickupFeed feed(COOP);
  feed.add(line(1), 0);
  feed.add(line(2), 100);
  struct Case {
    std::uint64_t now;
    std::size_t lines;
    float first_alpha;
    std::int16_t first;
  };
  const Case cases[] = {
      {0, 2, 1.0f, 1},    {3000, 2, 1.0f, 1}, {3300, 2, 0.5f, 1}, {3600, 1, 1.0f, 2},
      {6600, 1, 1.0f, 2}, {6900, 1, 0.5f, 2}, {7200, 0, 0.0f, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.now);
    const auto shown = feed.shown(c.now);
    ASSERT_EQ(shown.size(), c.lines);
    if (c.lines == 0) continue;
    EXPECT_FLOAT_EQ(shown[0].alpha, c.first_alpha);
    EXPECT_EQ(shown[0].line.which, c.first);
    if (c.lines > 1) EXPECT_FLOAT_EQ(shown[1].alpha, 1.0f);
  }
  feed.add(line(3), 8000);
  feed.add(line(4), 8000);
  feed.drop(0, 9000);
  ASSERT_EQ(feed.entries().size(), 1u);
  EXPECT_EQ(feed.entries()[0].start_ms, 9000u);
  feed.clear();
  EXPECT_TRUE(feed.shown(9000).empty());
}
