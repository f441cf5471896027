// tests/libquenlor/raw/raw_function_test.cpp: descriptions built from listings, and invokers run on fixture functions.
#include <array>
#include <vector>

#include <gtest/gtest.h>

#include "libquenlor/src/raw/raw_types.h"

using namespace quenlor;

namespace {
// Stands for a record that functions take by pointer but callers name by its slot number. Each id
// is 10 plus the slot, so a result of 12 shows that slot 2 was reached and not merely that the
// number was passed through.
struct FxSlotRecord {
  std::int32_t id;
};
FxSlotRecord fx_records[4] = {{10}, {11}, {12}, {13}};
// A real record that lies outside the pool, for a function returning a pointer that matches no
// slot.
FxSlotRecord fx_outside{99};

struct FxPoint {
  std::int32_t x;
  std::int32_t y;
};
}  // namespace

// Marks the type as a pool record and gives its start and size, from which slot numbers run 0 to
// 3. The specialization must stand before the first raw_function that uses the type, and outside
// the unnamed namespace, because C++ wants it in a scope enclosing the template.
template <>
struct quenlor::RawPoolRecord<FxSlotRecord> : std::true_type {
  static FxSlotRecord* first() { return fx_records; }
  static constexpr std::uint64_t count = 4;
};

// The order of the fields here is the order in which a point is flattened into values, x before y.
// The invoker test relies on it when it lists its numbers.
QV_RAW_DECLARE(FxPoint)
QV_RAW_DEFINE_STRUCT_BEGIN(FxPoint)
QV_RAW_DEFINE_FIELD(x, std::int32_t, raw_no_limits)
QV_RAW_DEFINE_FIELD(y, std::int32_t, raw_no_limits)
QV_RAW_DEFINE_STRUCT_END(FxPoint)

namespace {
const FxPoint* fx_seen_by = nullptr;

// Moves `at` by `by` times `times`; gives the record's id, or -1 without one.
std::int32_t fx_step(const FxSlotRecord* who, FxPoint* at, const FxPoint& by, std::int16_t times) {
  fx_seen_by = &by;
  at->x += by.x * times;
  at->y += by.y * times;
  return who ? who->id : -1;
}

// Record `which` of the pool, none for -1, and a record outside the pool for anything else.
FxSlotRecord* fx_find(std::int32_t which) {
  if (which == -1) return nullptr;
  return which >= 0 && which < 4 ? &fx_records[which] : &fx_outside;
}

FxPoint fx_corners[2] = {{5, 6}, {7, 8}};
const FxPoint& fx_corner(std::int32_t n) { return fx_corners[n]; }

int fx_calls = 0;
void fx_nothing() { ++fx_calls; }

// The body is empty because this function is only described, never run. Its parameters mix record
// pointers, a record reference and plain bytes, so the builder has to treat each by its type.
void fx_slots(FxSlotRecord*, const FxSlotRecord*, FxSlotRecord*, const FxSlotRecord&, std::uint8_t, std::uint8_t) {}

std::string_view fx_check(std::int64_t) { return {}; }

std::vector<RawValue> run(const RawFunction& function, std::vector<RawValue> values) {
  std::vector<RawValue> results;
  raw_run_checked(function, values, results);
  return results;
}

std::vector<RawValue> ints(std::initializer_list<std::int64_t> list) { return {list.begin(), list.end()}; }

// Sizes are compared first, which keeps b[i] within bounds when the second list is shorter.
bool same(const std::vector<RawValue>& a, const std::vector<RawValue>& b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (!raw_same_value(a[i], b[i])) return false;
  return true;
}

TEST(RawFunction, InvokerTakesInOrderAndGivesTheResultThenTheInOutCopy) {
  const RawFunction step = raw_function<&fx_step>(
      "fx_step",
      raw_rows(raw_row("who"), raw_row("at", {}, nullptr, RAW_IN_OUT), raw_row("by"), raw_row("times")), {});
  // who, at.x, at.y, by.x, by.y, times
  EXPECT_TRUE(same(run(step, ints({2, 1, 2, 10, 20, 3})), ints({12, 31, 62})));
  EXPECT_TRUE(same(run(step, ints({-1, 0, 0, 1, 1, 1})), ints({-1, 1, 1})));  // a negative slot is no record
  EXPECT_NE(fx_seen_by, nullptr);
  const RawFunction find = raw_function<&fx_find>("fx_find", raw_rows(raw_row("which")), {});
  EXPECT_TRUE(same(run(find, ints({3})), ints({3})));
  EXPECT_TRUE(same(run(find, ints({-1})), ints({-1})));
  // Both -1 and 7 end as -1: the first because the function returns null, the second because its
  // pointer matches none of the four records.
  EXPECT_TRUE(same(run(find, ints({7})), ints({-1})));  // outside the pool
  // A referenced result is read in place.
  const RawFunction corner = raw_function<&fx_corner>("fx_corner", raw_rows(raw_row("n")), {});
  // Changed after the description was built, so a 9 in place of the original 8 shows that the
  // value is read during the call.
  fx_corners[1].y = 9;
  EXPECT_TRUE(same(run(corner, ints({1})), ints({7, 9})));
  // No parameters and no result: the function runs, the site is left untouched.
  const RawFunction nothing = raw_function<&fx_nothing>("fx_nothing", raw_rows(), {RAW_ANYWHERE, {}, nullptr});
  std::vector<RawValue> results;
  // Invoked directly, not through run, so that the site itself can be looked at afterwards: its
  // position must still be 0, as no value was taken.
  RawCallSite site{&nothing, {}, &results, 0};
  nothing.invoke(site);
  EXPECT_EQ(fx_calls, 1);
  EXPECT_EQ(site.position, 0u);
  EXPECT_TRUE(results.empty());
}

TEST(RawFunction, BuilderPullsSlotRangesIntoThePoolAndKeepsOrdinaryListings) {
  const RawFunction slots = raw_function<&fx_slots>(
      "fx_slots",
      raw_rows(raw_row("none"), raw_row("wide", raw_range(-5, 500, "a note"), fx_check),
               raw_row("above", raw_range(200, 300)), raw_row("narrow", raw_range(1, 2)),
               raw_row("byte", raw_range(0, 300)), raw_row("plain")),
      {RAW_RUNS_FRAMES, "doc", nullptr});
  struct Expected {
    std::int64_t min, max;
    bool has_range;
  };
  // Without a range a slot gets the whole pool, 0 to 3, and -5 to 500 is pulled in to the same.
  // Bounds move separately: 200 to 300 keeps its 200 and gets 3 on top, an empty range, while 1 to
  // 2 already fits. A byte is no slot, so its 0 to 300 stays as listed, even beyond 255.
  const Expected expected[] = {{0, 3, true}, {0, 3, true}, {200, 3, true}, {1, 2, true}, {0, 300, true}, {0, 0, false}};
  ASSERT_EQ(slots.params.size(), 6u);
  for (std::size_t i = 0; i < 6; ++i) {
    SCOPED_TRACE(slots.params[i].name);
    EXPECT_EQ(slots.params[i].limits.has_range, expected[i].has_range);
    // The bounds are compared only where a range exists; for "plain" the two zeros in the table
    // are just fillers.
    if (expected[i].has_range) {
      EXPECT_EQ(slots.params[i].limits.range.min, expected[i].min);
      EXPECT_EQ(slots.params[i].limits.range.max, expected[i].max);
    }
  }
  EXPECT_EQ(slots.params[1].limits.note, "a note");
  EXPECT_EQ(slots.params[1].check, fx_check);
  // A record parameter is described as an integer, its slot number. Types are compared by address,
  // which works because type() gives the same object each time.
  EXPECT_EQ(slots.params[0].type, &RawTypeOf<long long>::type());
  EXPECT_EQ(slots.params[4].type, &RawTypeOf<std::uint8_t>::type());
  EXPECT_EQ(slots.result, nullptr);
  EXPECT_EQ(slots.mode, RAW_RUNS_FRAMES);
  EXPECT_EQ(slots.doc, "doc");
  // Built again, the same array is rewritten with the same values.
  const RawFunction again = raw_function<&fx_slots>(
      "fx_slots", raw_rows(raw_row("a"), raw_row("b"), raw_row("c"), raw_row("d"), raw_row("e"), raw_row("f")), {});
  // The array belongs to the function and not to the description, so both descriptions view the
  // same storage. That is why the rows of `slots` are checked before the second build.
  EXPECT_EQ(again.params.data(), slots.params.data());

  const RawFunction none = raw_function<&fx_nothing>("fx_nothing", raw_rows(), {});
  EXPECT_EQ(none.params.data(), nullptr);
  EXPECT_TRUE(none.params.empty());
  const RawFunction find = raw_function<&fx_find>("fx_find", raw_rows(raw_row("which")), {});
  EXPECT_EQ(find.result, &RawTypeOf<long long>::type());
  // A returned record pointer may be null, so its slot number is marked as nil for none. The plain
  // integer of fx_step is not marked, although that function also uses -1 for a missing record.
  EXPECT_TRUE(find.result_nil_for_none);
  const RawFunction step = raw_function<&fx_step>(
      "fx_step", raw_rows(raw_row("who"), raw_row("at"), raw_row("by"), raw_row("times")), {});
  EXPECT_EQ(step.result, &RawTypeOf<std::int32_t>::type());
  EXPECT_FALSE(step.result_nil_for_none);
  EXPECT_EQ(step.params[1].type, &RawTypeOf<FxPoint>::type());
}
}  // namespace
