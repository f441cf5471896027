// tests/lib/restore_initial_value_test.cpp: game globals put back to their first-seen values.
#include "src/lib/restore_initial_value.h"

#include <gtest/gtest.h>

namespace {
struct Record {
  int a;
  short b[3];
};
Record record = {7, {1, 2, 3}};
int counter = 5;

TEST(RestoreInitialValue, FirstCallRecordsLaterCallsRestore) {
  // The first call for an object stores its current value, so it must come before any change. Each
  // object has its own stored value, and later calls copy it back.
  qv::restore_initial_value(record);
  qv::restore_initial_value(counter);
  record.a = 99;
  record.b[2] = -1;
  counter = 0;
  qv::restore_initial_value(record);
  qv::restore_initial_value(counter);
  EXPECT_EQ(record.a, 7);
  EXPECT_EQ(record.b[2], 3);
  EXPECT_EQ(counter, 5);
}
}  // namespace
