// tests/online/records/record_pool_test.cpp: the record pool's verdicts, its serial window per author (also
// near the top of the 32-bit range) and its bounds.
#include "online/client/src/records/record_pool.h"

#include <algorithm>
#include <vector>

#include <gtest/gtest.h>

#include "tests/support/record_builder.h"

namespace {
using Verdict = qo::RecordPool::Verdict;

// Lists an author's serials in the order the pool holds them, which is the order of arrival and
// not of size: 11, 20, 15 is a valid answer.
std::vector<std::uint32_t> held_serials(const qo::RecordPool& pool, const qo::Key& author) {
  std::vector<std::uint32_t> serials;
  for (const qo::RecordPool::Held& held : pool.held()) {
    if (held.record.author == author) serials.push_back(held.record.serial);
  }
  return serials;
}

// An unsigned record of a made-up author, for add_own, which does not verify.
qo::Record own_record(std::uint8_t author, std::uint32_t serial) {
  // One byte repeated through the whole key is enough to tell authors apart. Tests also call this
  // with serial 0 just to get an author's key.
  qo::Record record;
  record.author.fill(author);
  record.serial = serial;
  return record;
}

TEST(RecordPool, AddVerifiesThenKeepsOnce) {
  const qo::RecordSigner signer = qvtest::record_signer(3);
  qo::RecordPool pool("qv1");
  const qo::Record record = qvtest::signed_record(signer, 1);
  EXPECT_EQ(pool.add(record), Verdict::kept);
  EXPECT_EQ(pool.add(record), Verdict::duplicate);
  // Signing again for another area replaces the signature. Serial 2 is new to this pool, so the
  // verdict can come only from the signature check.
  qo::Record other_area = signer.sign(qvtest::signed_record(signer, 2), "qv2");
  EXPECT_EQ(pool.add(other_area), Verdict::forged);
  qo::Record tampered = qvtest::signed_record(signer, 3);
  tampered.place += 1;
  EXPECT_EQ(pool.add(tampered), Verdict::forged);
  // Neither the duplicate nor the two forged records left anything behind in the pool.
  ASSERT_EQ(pool.held().size(), 1u);
  EXPECT_EQ(pool.held()[0].id, qo::record_id(record));
  EXPECT_EQ(pool.held()[0].good, 0u);
  EXPECT_EQ(pool.add_own(tampered), Verdict::kept);  // own records are not verified
}

// The newest serial n keeps n - 9 to n open and retires the rest. Serial 11 drops 1 but keeps 2,
// serial 20 drops 2 and 10 but keeps 11, and serial 30 drops all that was held, with 21 the lowest
// still welcome.
TEST(RecordPool, KeepsTenSerialsPerAuthor) {
  struct Step {
    std::uint32_t serial;
    Verdict verdict;
    std::vector<std::uint32_t> held_after;
  };
  const std::vector<Step> steps = {
      {1, Verdict::kept, {1}},           {2, Verdict::kept, {1, 2}},
      {10, Verdict::kept, {1, 2, 10}},   {11, Verdict::kept, {2, 10, 11}},
      {20, Verdict::kept, {11, 20}},     {10, Verdict::stale, {11, 20}},
      {1, Verdict::stale, {11, 20}},  // retired: stale, not duplicate
      {15, Verdict::kept, {11, 20, 15}}, {12, Verdict::kept, {11, 20, 15, 12}},
      {30, Verdict::kept, {30}},         {21, Verdict::kept, {30, 21}},
  };
  qo::RecordPool pool("qv1");
  // The steps share one pool, so each verdict depends on those before it, and the rows can't be
  // reordered.
  for (const Step& step : steps) {
    SCOPED_TRACE(step.serial);
    EXPECT_EQ(pool.add_own(own_record(1, step.serial)), step.verdict);
    EXPECT_EQ(held_serials(pool, own_record(1, 0).author), step.held_after);
  }
  // Serial 21 came last, but an author has one newest entry, and it stays at the highest serial.
  ASSERT_EQ(pool.newest().size(), 1u);
  EXPECT_EQ(pool.newest()[0].serial, 30u);

  // Clearing drops the held records but keeps each author's window. With 30 still the newest, 20
  // stays stale and 25 is welcome, so cleared records can't return once retired.
  pool.clear();
  EXPECT_TRUE(pool.held().empty());
  EXPECT_EQ(pool.add_own(own_record(1, 20)), Verdict::stale);
  EXPECT_EQ(pool.add_own(own_record(1, 25)), Verdict::kept);
  EXPECT_EQ(pool.newest()[0].serial, 30u);
}

// With the newest serial at the 32-bit maximum, top - 9 is the lowest one kept. Adding 10 to a
// serial this high would wrap to a small number, so a window reckoned that way could take 4 as
// newer. It has to come out stale.
TEST(RecordPool, SerialsNearTheTopDoNotWrap) {
  const std::uint32_t top = 4294967295u;
  struct Step {
    std::uint32_t serial;
    Verdict verdict;
  };
  const Step steps[] = {
      {top - 20, Verdict::kept}, {top, Verdict::kept},       {top - 5, Verdict::kept},
      {top - 9, Verdict::kept},  {top - 10, Verdict::stale}, {4, Verdict::stale},
  };
  qo::RecordPool pool("qv1");
  for (const Step& step : steps) {
    SCOPED_TRACE(step.serial);
    EXPECT_EQ(pool.add_own(own_record(2, step.serial)), step.verdict);
  }
  EXPECT_EQ(held_serials(pool, own_record(2, 0).author),
            (std::vector<std::uint32_t>{top, top - 5, top - 9}));
  // Passing the serial that is already newest gives the same window, so nothing is dropped.
  pool.retire_below(own_record(2, 0).author, top);
  EXPECT_EQ(held_serials(pool, own_record(2, 0).author),
            (std::vector<std::uint32_t>{top, top - 5, top - 9}));
}

TEST(RecordPool, GoodCountsAndRetiringByHand) {
  qo::RecordPool pool("qv1");
  for (std::uint32_t serial = 1; serial <= 10; ++serial) pool.add_own(own_record(1, serial));
  pool.add_own(own_record(2, 3));
  // Entry 4 is author 1's serial 5, as that author's ten records were added first.
  const std::uint64_t id = pool.held()[4].id;
  pool.set_good(id, 7);
  // No held record has this id, so the call changes no count.
  pool.set_good(12345, 9);
  for (const qo::RecordPool::Held& held : pool.held())
    EXPECT_EQ(held.good, held.id == id ? 7u : 0u);

  // The serial passed in acts as a newest serial, not as the lowest to keep: 15 leaves 6 to 10 and
  // retires 1 to 5. Author 2's serial 3 stays, since windows are kept per author, and newest still
  // shows 10, the highest record really added.
  pool.retire_below(own_record(1, 0).author, 15);
  EXPECT_EQ(held_serials(pool, own_record(1, 0).author),
            (std::vector<std::uint32_t>{6, 7, 8, 9, 10}));
  EXPECT_EQ(held_serials(pool, own_record(2, 0).author), (std::vector<std::uint32_t>{3}));
  EXPECT_EQ(pool.newest()[0].serial, 10u);
}

TEST(RecordPool, DropsOldestPastItsBounds) {
  // The bounds here are 8 held records and 4 authors, small enough to reach both.
  qo::RecordPool pool("qv1", 8, 4);
  // Author 1 holds serials 1 to 3, then authors 2 to 4 two each, filling the held records.
  for (std::uint32_t serial = 1; serial <= 3; ++serial) pool.add_own(own_record(1, serial));
  for (std::uint8_t author = 2; author <= 4; ++author) {
    pool.add_own(own_record(author, 1));
    pool.add_own(own_record(author, 2));
  }
  ASSERT_EQ(pool.held().size(), 8u);
  // Three records and then six make nine, one over the bound, so the oldest, author 1's serial 1,
  // went.
  EXPECT_EQ(held_serials(pool, own_record(1, 0).author), (std::vector<std::uint32_t>{2, 3}));
  // A fifth author pushes out the longest quiet author, 1, with its records.
  EXPECT_EQ(pool.add_own(own_record(5, 7)), Verdict::kept);
  ASSERT_EQ(pool.newest().size(), 4u);
  // The newest list runs from the longest quiet author to the latest, so its front is the next to
  // go.
  EXPECT_EQ(pool.newest()[0].author, own_record(2, 0).author);
  // Eight held, less author 1's two, plus the new one.
  EXPECT_EQ(pool.held().size(), 7u);
  EXPECT_TRUE(held_serials(pool, own_record(1, 0).author).empty());
  EXPECT_EQ(pool.held().back().record.author, own_record(5, 0).author);
  // Raising an author's serial makes it the newest; author 3 goes before author 2 now.
  EXPECT_EQ(pool.add_own(own_record(2, 3)), Verdict::kept);
  // This one call passes both bounds: a ninth record and a fifth author. The record bound acts
  // first and takes author 2's serial 1. Had author 3's two records gone first, there would have
  // been room and serial 1 would have stayed.
  EXPECT_EQ(pool.add_own(own_record(6, 1)), Verdict::kept);
  EXPECT_TRUE(held_serials(pool, own_record(3, 0).author).empty());
  // The ninth held record pushed out the oldest one, author 2's first.
  EXPECT_EQ(held_serials(pool, own_record(2, 0).author), (std::vector<std::uint32_t>{2, 3}));
  // The rule to keep is that a held record's author also has a newest entry, so dropping an author
  // must drop its records too.
  for (const qo::RecordPool::Held& held : pool.held()) {
    EXPECT_TRUE(std::any_of(pool.newest().begin(), pool.newest().end(),
                            [&](const auto& n) { return n.author == held.record.author; }));
  }
}
}  // namespace
