// tests/libquenlor/presence/update_check_test.cpp: the release check with an injected feed: hourly pacing,
// forcing, skipped tags, refused addresses, version order and the state file.
#include "libquenlor/src/presence/update_check.h"

#include <optional>
#include <string>

#include <gtest/gtest.h>

#include "tests/support/temp_dir.h"

using quenlor::UpdatePace;

namespace {
// A fixed clock, passed in through the request, lets the pacing rows sit exactly on either side of
// the hour. The skipping test also spells this value out as 1800000000 in the file text it
// expects.
constexpr std::int64_t NOW = 1'800'000'000;
constexpr const char* PAGE = "https://releases.example/quenlor1/v0.3.0";

// Tag and address are pasted into the JSON unescaped, so a quote or backslash in either would turn
// the answer into broken JSON and test something else.
std::string feed(const std::string& tag, const std::string& address = PAGE) {
  return R"({"tag_name": ")" + tag + R"(", "html_url": ")" + address + R"(", "draft": false})";
}

// Builds the stored counterpart of the feed: its "tag" and "url" hold what the feed calls
// "tag_name" and "html_url". Values go in unescaped here too, and `checked` goes in as a bare
// number.
std::string state(std::int64_t checked, const std::string& tag, const std::string& skipped = "",
                  const std::string& address = PAGE) {
  return R"({"checked_s": )" + std::to_string(checked) + R"(, "tag": ")" + tag + R"(", "url": ")" +
         address + R"(", "skipped": ")" + skipped + R"("})";
}
}  // namespace

TEST(UpdateCheck, FetchesHourlyOffersOnlyNewerUnskippedReleasesAndKeepsWhatItRead) {
  struct Case {
    const char* what;
    std::optional<std::string> stored;  // "update.json" before the check; none: no file
    UpdatePace pace;
    std::optional<std::string> body;  // the feed's answer; none: the fetch fails
    // Tells whether the callback is to run, not whether it succeeds: the failed fetch has no body
    // and still expects true here.
    bool fetched;
    std::string offered;         // the tag offered; "" for nothing
    // Zero covers both no file and nothing kept, as in the rows where a first answer is refused.
    std::int64_t checked_after;  // "checked_s" in the file afterwards
    std::string tag_after;
  };
  // The hour is an exclusive bound: a state aged 3600 seconds is not fetched again, one aged 3601
  // is. Forcing lifts only this pacing, so a skipped tag stays unoffered. A refused or unreadable
  // answer leaves the earlier time and tag in place, which is why the non-JSON body still offers
  // v0.2.5.
  const Case cases[] = {
      {"first start, a newer release", std::nullopt, UpdatePace::Normal, feed("v0.3.0"), true,
       "v0.3.0", NOW, "v0.3.0"},
      {"the running version itself, with its v", std::nullopt, UpdatePace::Normal, feed("v0.2.0"),
       true, "", NOW, "v0.2.0"},
      {"a pre-release reads by its numbers", std::nullopt, UpdatePace::Normal,
       feed("0.2.1-beta"), true, "0.2.1-beta", NOW, "0.2.1-beta"},
      {"a tag that is no version is kept but never offered", std::nullopt, UpdatePace::Normal,
       feed("release-5"), true, "", NOW, "release-5"},
      {"a plain web address is refused and nothing is kept", std::nullopt, UpdatePace::Normal,
       feed("v0.3.0", "http://releases.example/quenlor1"), true, "", 0, ""},
      {"the bare scheme is refused", std::nullopt, UpdatePace::Normal, feed("v0.3.0", "https://"),
       true, "", 0, ""},
      {"an empty tag is refused", std::nullopt, UpdatePace::Normal, feed(""), true, "", 0, ""},
      {"a body that is not JSON changes nothing", state(NOW - 7200, "v0.2.5"), UpdatePace::Normal,
       "<html>busy</html>", true, "v0.2.5", NOW - 7200, "v0.2.5"},
      {"a failed fetch offers what was read before", state(NOW - 7200, "v0.2.5"),
       UpdatePace::Normal, std::nullopt, true, "v0.2.5", NOW - 7200, "v0.2.5"},
      {"ten seconds after a fetch: no fetch, the stored release offered",
       state(NOW - 10, "v0.2.5"), UpdatePace::Normal, feed("v0.4.0"), false, "v0.2.5", NOW - 10,
       "v0.2.5"},
      {"exactly an hour after: not yet", state(NOW - 3600, "v0.2.5"), UpdatePace::Normal,
       feed("v0.4.0"), false, "v0.2.5", NOW - 3600, "v0.2.5"},
      {"an hour and a second after: fetched", state(NOW - 3601, "v0.2.5"), UpdatePace::Normal,
       feed("v0.4.0"), true, "v0.4.0", NOW, "v0.4.0"},
      {"forced ten seconds after a fetch", state(NOW - 10, "v0.2.5"), UpdatePace::Forced,
       feed("v0.4.0"), true, "v0.4.0", NOW, "v0.4.0"},
      {"a skipped tag stays skipped, even forced", state(NOW - 10, "v0.3.0", "v0.3.0"),
       UpdatePace::Forced, feed("v0.3.0"), true, "", NOW, "v0.3.0"},
      {"a newer tag than the skipped one is offered", state(NOW - 7200, "v0.3.0", "v0.3.0"),
       UpdatePace::Normal, feed("v0.3.1"), true, "v0.3.1", NOW, "v0.3.1"},
      {"a stored release with a refused address is not offered",
       state(NOW - 10, "v0.3.0", "", "http://releases.example"), UpdatePace::Normal,
       std::nullopt, false, "", NOW - 10, "v0.3.0"},
      {"a state file that is not JSON reads as never checked", "not json", UpdatePace::Normal,
       feed("v0.3.0"), true, "v0.3.0", NOW, "v0.3.0"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Each row gets its own directory, so a state file written by one row can't pace or skip the
    // next.
    qvtest::TempDir dir;
    const std::filesystem::path file = dir / "update.json";
    // A row without stored text leaves the file absent, which is a different start from the row
    // whose file holds text that isn't JSON.
    if (c.stored) qvtest::write_file(file, *c.stored);
    int fetches = 0;
    // 0.2.0 plays the running version, so v0.2.0 is no offer while v0.2.5 is. The callback
    // captures by reference: it counts its calls in `fetches` and answers with this row's body, so
    // both must outlive the check.
    quenlor::UpdateCheckRequest request{"0.2.0", file, NOW, c.pace, [&] {
                                          ++fetches;
                                          return c.body;
                                        }};
    const std::optional<quenlor::UpdateRelease> offered = quenlor::update_check_run(request);
    // The count is compared exactly, so a second try after a failed fetch would show up as well as
    // a fetch made too early.
    EXPECT_EQ(fetches, c.fetched ? 1 : 0);
    EXPECT_EQ(offered ? offered->tag : "", c.offered);
    if (offered) {
      EXPECT_TRUE(offered->address.starts_with("https://"));
    }
    // The state is read back from disk because offering and keeping are separate results:
    // "release-5" is never offered, yet it must be stored with the new time.
    const quenlor::UpdateState after = quenlor::update_state_load(file);
    EXPECT_EQ(after.checked_s, c.checked_after);
    EXPECT_EQ(after.tag, c.tag_after);
  }
}

TEST(UpdateCheck, VersionOrder) {
  struct Case {
    const char* candidate;
    const char* current;
    bool newer;
  };
  // Parts compare as numbers, so 0.10.0 beats 0.9.0 and 00.002.001 reads as 0.2.1. Missing parts
  // count as zero, which makes 0.2 equal to 0.2.0, and a fourth part is ignored. A part may go up
  // to 4294967295; one more makes the version unreadable, and an unreadable version on either side
  // gives false.
  const Case cases[] = {
      {"v0.2.0", "0.2.0", false},       {"0.2.1-beta", "0.2.0", true},
      {"V0.3", "0.2.9", true},          {"1", "0.9.9", true},
      {"0.2", "0.2.0", false},          {"0.10.0", "0.9.0", true},
      {"00.002.001", "0.2.0", true},    {"0.2.0.1000", "0.2.0", false},
      {"0.2.", "0.1.0", true},          {"0.1.0", "0.2.0", false},
      {"release-5", "0.2.0", false},    {"v", "0.2.0", false},
      {"", "0.2.0", false},             {"4294967295.0.0", "0.2.0", true},
      {"4294967296.0.0", "0.2.0", false}, {"0.2.1", "vx", false},
      {"0.2.1", "0.2.4294967296", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.candidate << " against " << c.current);
    EXPECT_EQ(quenlor::version_is_newer(c.candidate, c.current), c.newer);
  }
}

TEST(UpdateCheck, StateFileFieldsAndSkipping) {
  qvtest::TempDir dir;
  const std::filesystem::path file = dir / "update.json";
  // Fields are read independently: the number under "tag" and the null under "skipped" become
  // empty strings while the address beside them is still taken. The fraction of checked_s is cut
  // off, not rounded, so 1700000000.9 gives 1700000000.
  qvtest::write_file(file, R"({"checked_s": 1700000000.9, "tag": 5, "url": "https://a.example/r",
                               "skipped": null})");
  quenlor::UpdateState read = quenlor::update_state_load(file);
  EXPECT_EQ(read.checked_s, 1700000000);
  EXPECT_EQ(read.tag, "");
  EXPECT_EQ(read.address, "https://a.example/r");
  EXPECT_EQ(read.skipped, "");
  // A string and numbers far outside the range of a 64-bit integer all read as 0. Converting such
  // a double straight to an integer would be undefined in C++, so the range has to be tested
  // first.
  for (const char* checked : {R"("soon")", "1e300", "-1e300"}) {
    qvtest::write_file(file, std::string(R"({"checked_s": )") + checked + "}");
    EXPECT_EQ(quenlor::update_state_load(file).checked_s, 0) << checked;
  }

  qvtest::write_file(file, state(NOW, "v0.3.0"));
  ASSERT_TRUE(quenlor::update_check_skip(file, "v0.3.0"));
  // Skipping rewrites the file but changes only "skipped": the time, tag and address come through
  // as they were. The comparison is byte for byte, so the order of fields, the tabs and the
  // missing final newline are part of what is expected.
  EXPECT_EQ(qvtest::read_file(file),
            "{\n\t\"checked_s\":\t1800000000,\n\t\"tag\":\t\"v0.3.0\",\n\t\"url\":\t\"" +
                std::string(PAGE) + "\",\n\t\"skipped\":\t\"v0.3.0\"\n}");
  // The parent directory doesn't exist and isn't created, so the write fails and the caller learns
  // it from the result.
  EXPECT_FALSE(quenlor::update_check_skip(dir / "missing" / "update.json", "v0.3.0"));
}
