// tests/libquenlor/agent/state_trace_test.cpp: state trace hashing, writing and the comparison of two traces.
#include "libquenlor/src/agent/state_trace.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "tests/support/temp_dir.h"

namespace {
using quenlor::trace_compare;

// Checks the state trace from both ends: StateTrace writes a hash per region for each update, and
// trace_compare() reads two such files and names the first place where they differ. One test
// records through a real StateTrace and reads the file back. The comparison tests write the trace
// text by hand, which lets them hold cut-off lines and foreign headers. hash_of() hands a string's
// bytes to trace_hash() without copying them.
std::uint64_t hash_of(const std::string& text) {
  return quenlor::trace_hash({reinterpret_cast<const std::uint8_t*>(text.data()), text.size()});
}

TEST(StateTrace, HashIsFnv1a) {
  // With no bytes to mix in, FNV-1a returns its starting value; the region "empty" below shows the
  // same hash.
  EXPECT_EQ(hash_of(""), 0xcbf29ce484222325ull);
  EXPECT_EQ(hash_of("abc"), 0xe71fa2190541574bull);
}

TEST(StateTrace, WritesHeaderAndOneLinePerUpdateAndComparesEqualWithItself) {
  qvtest::TempDir dir;
  std::uint32_t value = 7;
  // value is captured by reference, so each record() sees what it holds at that moment: 7 for
  // update 1 and 8 for update 2.
  std::vector<quenlor::TraceRegion> regions = {
      {"value", [&](std::vector<std::uint8_t>& out) { quenlor::trace_append(out, value); }},
      {"empty", [](std::vector<std::uint8_t>&) {}},
  };
  {
    // The block ends the trace's life before the file is read, so the check does not depend on
    // lines that are still buffered.
    std::optional<quenlor::StateTrace> trace = quenlor::StateTrace::create((dir / "a.trace").string(), regions);
    ASSERT_TRUE(trace);
    trace->record(1, 12);
    value = 8;
    trace->record(2, 14);
  }
  const std::string text = qvtest::read_file(dir / "a.trace");
  // The number 7 as trace_append() stores it: four bytes, lowest first.
  const std::uint8_t seven[4] = {7, 0, 0, 0};
  // 16 hex digits and the closing null.
  char expected_hash[17];
  std::snprintf(expected_hash, sizeof expected_hash, "%016llx",
                static_cast<unsigned long long>(quenlor::trace_hash(seven)));
  const std::string first_lines =
      std::string("# quenlor-trace 1\nregions value empty\n1 12 ") + expected_hash + " cbf29ce484222325\n2 14 ";
  EXPECT_EQ(text.substr(0, first_lines.size()), first_lines);
  // Two header lines and two updates.
  EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 4);

  const auto same = trace_compare((dir / "a.trace").string(), (dir / "a.trace").string());
  ASSERT_TRUE(same);
  EXPECT_EQ(same->updates, 2u);
  EXPECT_FALSE(same->difference);
}

TEST(StateTrace, CreateFailsInMissingFolderOrWithoutRegions) {
  qvtest::TempDir dir;
  EXPECT_FALSE(quenlor::StateTrace::create((dir / "missing" / "t").string(), {{"r", [](auto&) {}}}));
  EXPECT_FALSE(quenlor::StateTrace::create((dir / "t").string(), {}));
  EXPECT_EQ(qvtest::read_file(dir / "t"), "");
}

struct CompareCase {
  const char* name;
  std::string a, b;
  std::uint64_t updates;
  std::uint64_t updates_a, updates_b;  // each trace's readable lines
  const char* region;  // null: equal
  std::uint64_t update, tick_a, tick_b;
};

const std::string HEADER = "# quenlor-trace 1\nregions random player\n";
std::string lines(int count, int changed_line = 0, const char* change = "") {
  std::string text = HEADER;
  for (int i = 1; i <= count; ++i) {
    text += i == changed_line ? change : std::to_string(i) + " " + std::to_string(i * 2) + " 00000000000000aa 00000000000000bb";
    text += "\n";
  }
  return text;
}

TEST(StateTrace, ComparisonFindsFirstDifferingUpdateAndRegion) {
  // When tick and region hash differ in the same update, the region is reported. In "short line
  // ends it" the first trace stops at 3 because its fourth line has one hash for two regions; the
  // second counts all 6, since a hash of "0" is readable too.
  const CompareCase cases[] = {
      {"equal", lines(6), lines(6), 6, 6, 6, nullptr, 0, 0, 0},
      {"tick only", lines(6), lines(6, 5, "5 11 00000000000000aa 00000000000000bb"), 5, 6, 6, "tick", 5, 10, 11},
      {"region before tick", lines(6), lines(6, 5, "5 11 00000000000000aa 00000000000000bc"), 5, 6, 6, "player", 5, 10,
       11},
      {"first region", lines(6, 3, "3 6 0000000000000001 00000000000000bb"), lines(8), 3, 6, 8, "random", 3, 6, 6},
      {"prefix", lines(3), lines(8), 3, 3, 8, nullptr, 0, 0, 0},
      {"longer first", lines(8), lines(3), 3, 8, 3, nullptr, 0, 0, 0},
      {"header only", HEADER, lines(4), 0, 0, 4, nullptr, 0, 0, 0},
      {"short line ends it", lines(6, 4, "4 8 00000000000000aa"), lines(6, 5, "5 10 0 0"), 3, 3, 6, nullptr, 0, 0, 0},
      {"crlf", "# quenlor-trace 1\r\nregions random player\r\n1 2 00000000000000aa 00000000000000bb\r\n", lines(1), 1, 1,
       1, nullptr, 0, 0, 0},
  };
  qvtest::TempDir dir;
  for (const CompareCase& c : cases) {
    SCOPED_TRACE(c.name);
    qvtest::write_file(dir / "a", c.a);
    qvtest::write_file(dir / "b", c.b);
    const auto result = trace_compare((dir / "a").string(), (dir / "b").string());
    ASSERT_TRUE(result);
    EXPECT_EQ(result->updates, c.updates);
    EXPECT_EQ(result->updates_a, c.updates_a);
    EXPECT_EQ(result->updates_b, c.updates_b);
    if (c.region == nullptr) {
      EXPECT_FALSE(result->difference);
      // Without a difference the optional is empty, and the fields checked below must not be read.
      continue;
    }
    ASSERT_TRUE(result->difference);
    EXPECT_EQ(result->difference->region, c.region);
    EXPECT_EQ(result->difference->update, c.update);
    EXPECT_EQ(result->difference->tick_a, c.tick_a);
    EXPECT_EQ(result->difference->tick_b, c.tick_b);
  }
}

TEST(StateTrace, TracesThatCannotBeComparedGiveNothing) {
  const std::pair<const char*, std::string> cases[] = {
      {"other order", "# quenlor-trace 1\nregions player random\n"},
      {"fewer regions", "# quenlor-trace 1\nregions random\n"},
      {"no regions", "# quenlor-trace 1\nregions\n"},
      {"wrong first line", "# quenlor-trace 2\nregions random player\n"},
      {"no regions line", "# quenlor-trace 1\n"},
  };
  qvtest::TempDir dir;
  qvtest::write_file(dir / "a", lines(2));
  for (const auto& [name, text] : cases) {
    SCOPED_TRACE(name);
    qvtest::write_file(dir / "b", text);
    // An empty result means that no comparison took place, which differs from a result without a
    // difference: a trace with just a matching header still compares, with 0 updates.
    EXPECT_FALSE(trace_compare((dir / "a").string(), (dir / "b").string()));
  }
  EXPECT_FALSE(trace_compare((dir / "a").string(), (dir / "missing").string()));
}
}  // namespace
