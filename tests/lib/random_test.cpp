// tests/lib/random_test.cpp: the game's random sequence.
#include "src/lib/random.h"

#include <gtest/gtest.h>

TEST(Random, SequenceFromSeedOne) {
  qv::random_seed(1);
  EXPECT_EQ(qv::random_next(), 16838);
  EXPECT_EQ(qv::random_next(), 5758);
  EXPECT_EQ(qv::random_next(), 10113);
  for (int expected : {17515, 31051, 5627, 23010, 7419}) EXPECT_EQ(qv::random_next(), expected);
  // The peeked value is the whole state, so seeding with it repeats the next number.
  const std::uint32_t state = qv::random_peek();
  const int next = qv::random_next();
  qv::random_seed(state);
  EXPECT_EQ(qv::random_next(), next);
  qv::random_seed(0xFFFFFFFFu);
  const int value = qv::random_next();
  EXPECT_GE(value, 0);
  EXPECT_LE(value, 32767);
  // The generator's state is global; this leaves it at seed 1 for whatever runs next.
  qv::random_seed(1);
}
