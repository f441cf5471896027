// tests/libquenlor/fuzz/fuzz_test.cpp: the fuzz engine: its generator, press schedule, macros,
// invariants, events, recording and replay.
#include "libquenlor/src/fuzz/fuzz.h"

#include <gtest/gtest.h>

#include <sys/resource.h>

#include <climits>
#include <csignal>
#include <regex>
#include <string>
#include <vector>

#include "libquenlor/src/fuzz/fuzz_recording.h"
#include "tests/support/temp_dir.h"

namespace {
using quenlor::FuzzConfig;
using quenlor::FuzzRandom;

FuzzConfig quiet_config() {
  FuzzConfig config;
  config.tag = "T";
  config.out.clear();
  config.status_ticks = 0;
  config.ticks = 1'000'000;
  return config;
}

// Starts the engine and runs its first poll at tick 100.
void start(FuzzConfig config) {
  testing::internal::CaptureStdout();
  ASSERT_TRUE(quenlor::fuzz_start(std::move(config)));
  quenlor::fuzz_poll(100);
  testing::internal::GetCapturedStdout();
}

std::vector<std::uint32_t> buttons_over(std::uint64_t from, std::uint64_t to, std::uint64_t step) {
  std::vector<std::uint32_t> seen;
  for (std::uint64_t t = from; t <= to; t += step) seen.push_back(quenlor::fuzz_buttons(t));
  return seen;
}

TEST(FuzzRandom, DrawsSplitMix64AndKeepsRangesExact) {
  FuzzRandom zero(0);
  EXPECT_EQ(zero.next(), 0xE220A8397B1DCDAFull);

  FuzzRandom r(5);
  const std::uint64_t before = r.state();
  EXPECT_EQ(r.below(0), 0u);
  EXPECT_EQ(r.between(3, 3), 3);
  EXPECT_EQ(r.between(9, 2), 9);
  EXPECT_EQ(r.state(), before);
  EXPECT_TRUE(r.chance(10000));
  EXPECT_FALSE(r.chance(0));
  EXPECT_NE(r.state(), before);

  // The whole 32-bit range spans 2^32 values; it must neither divide by zero nor leave the range.
  FuzzRandom copy = r;
  const std::int32_t any = r.between(INT_MIN, INT_MAX);
  EXPECT_EQ(any, static_cast<std::int32_t>(static_cast<std::int64_t>(INT_MIN) +
                                           static_cast<std::int64_t>(copy.next() % (1ull << 32))));
  for (int i = 0; i < 1000; ++i) {
    const std::int32_t v = r.between(-2, 2);
    EXPECT_GE(v, -2);
    EXPECT_LE(v, 2);
  }
}

TEST(FuzzEngine, PressScheduleHoldsAndGapsByTickHoweverOftenAsked) {
  FuzzConfig config = quiet_config();
  config.presses = {{"walk", 0x1000, 1, 2, 2}};
  config.gap_ticks = 5;
  start(config);
  // From the first tick after the start: 2 ticks held, then 5 of nothing, in turn.
  const std::vector<std::uint32_t> expected = {0x1000, 0x1000, 0, 0, 0, 0, 0, 0x1000, 0x1000, 0};
  EXPECT_EQ(buttons_over(101, 110, 1), expected);

  FuzzConfig varied = quiet_config();
  varied.presses = {{"a", 1, 3, 4, 30}, {"b", 2, 5, 1, 9}, {"idle", 0, 2, 3, 12}};
  start(varied);
  const std::vector<std::uint32_t> every_tick = buttons_over(101, 2000, 1);
  start(varied);
  const std::vector<std::uint32_t> every_tenth = buttons_over(101, 2000, 10);
  for (std::size_t i = 0; i < every_tenth.size(); ++i) EXPECT_EQ(every_tenth[i], every_tick[i * 10]) << i;
}

TEST(FuzzEngine, PressChoiceEdges) {
  struct Case {
    const char* what;
    std::vector<quenlor::FuzzPress> presses;
    std::int32_t gap;
    std::vector<std::uint32_t> expected;  // ticks 101 to 106
  };
  const Case cases[] = {
      {"hold 0..0 and a gap of 0 last one tick", {{"p", 4, 1, 0, 0}}, 0, {4, 0, 4, 0, 4, 0}},
      {"all weights 0 choose the first", {{"first", 8, 0, 1, 1}, {"second", 16, -3, 1, 1}}, 1, {8, 0, 8, 0, 8, 0}},
      {"a negative hold counts as one tick", {{"p", 2, 1, -50, -40}}, 1, {2, 0, 2, 0, 2, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    FuzzConfig config = quiet_config();
    config.presses = c.presses;
    config.gap_ticks = c.gap;
    start(config);
    EXPECT_EQ(buttons_over(101, 106, 1), c.expected);
  }

  // The widest hold range and weights near the 32-bit limit work out without overflow.
  FuzzConfig wide = quiet_config();
  wide.presses = {{"c", 4, 1, INT32_MIN, INT32_MAX}};
  start(wide);
  EXPECT_EQ(quenlor::fuzz_buttons(101), 4u);
  FuzzConfig heavy = quiet_config();
  heavy.presses = {{"a", 1, INT32_MAX, 1, 1}, {"b", 2, INT32_MAX, 1, 1}, {"c", 4, INT32_MAX, 1, 1}};
  start(heavy);
  std::uint32_t seen = 0;
  for (std::uint64_t t = 101; t < 400; ++t) {
    seen |= quenlor::fuzz_buttons(t);
    quenlor::fuzz_between_updates(t);
  }
  EXPECT_EQ(seen, 7u);
}

TEST(FuzzEngine, MenuPressesAndTheUnstickCycle) {
  FuzzConfig config = quiet_config();
  config.presses = {{"play", 0x1000, 1, 3, 3}};
  config.menu_presses = {{"menu", 0x20, 1, 3, 3}};
  bool menu = true;
  config.in_menu = [&] { return menu; };
  config.unstick = {0x40, 0x20};
  config.gap_ticks = 5;
  start(config);
  EXPECT_EQ(quenlor::fuzz_buttons(101), 0x20u);
  menu = false;
  EXPECT_EQ(quenlor::fuzz_buttons(110), 0x1000u);  // the menu press and its gap are over

  // 601 ticks without an update: each unstick entry for 5 ticks, then 5 of nothing, by absolute tick.
  EXPECT_EQ(quenlor::fuzz_buttons(701), 0x40u);  // 701 mod 10 = 1: entry (701 / 10) mod 2 = 0
  EXPECT_EQ(quenlor::fuzz_buttons(706), 0u);
  EXPECT_EQ(quenlor::fuzz_buttons(711), 0x20u);
  quenlor::fuzz_between_updates(712);
  EXPECT_EQ(quenlor::fuzz_buttons(713), 0x1000u);  // a new press at once

  // With an empty press table nothing is pressed, whatever the menu says.
  FuzzConfig none = quiet_config();
  none.in_menu = [] { return true; };
  start(none);
  EXPECT_EQ(buttons_over(101, 120, 1), std::vector<std::uint32_t>(20, 0));
}

TEST(FuzzEngine, MacrosFireByWeightAndRateAndSettleTheChecks) {
  int runs = 0, checks = 0;
  auto make = [&](std::int32_t weight, std::int32_t rate, std::int32_t settle, bool once) {
    FuzzConfig config = quiet_config();
    config.macro_rate = rate;
    auto choose = [&runs, once](FuzzRandom&) -> std::optional<std::string> {
      if (once && runs > 0) return std::nullopt;
      return std::string();
    };
    auto run = [&runs](const std::string&) {
      ++runs;
      return true;
    };
    config.macro_table = {{"m", weight, choose, run, settle}};
    config.invariants = {{"count", [&checks] {
                            ++checks;
                            return std::optional<std::string>();
                          }}};
    return config;
  };
  struct Case {
    std::int32_t weight, rate;
    int low, high;  // runs in 10000 updates
  };
  const Case cases[] = {
      {50, 100, 20, 90},                  // 50 in 10000 per update
      {50, 0, 0, 0},                      // never
      {INT32_MAX, 100000, 10000, 10000},  // always, without overflow
      {-4, 100, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.weight << " at " << c.rate);
    runs = 0;
    start(make(c.weight, c.rate, 0, false));
    testing::internal::CaptureStdout();
    for (int i = 0; i < 10000; ++i) quenlor::fuzz_between_updates(101);
    testing::internal::GetCapturedStdout();
    EXPECT_GE(runs, c.low);
    EXPECT_LE(runs, c.high);
  }

  // A macro that settles 3 updates skips the checks of 3 updates, its own included.
  runs = checks = 0;
  start(make(INT32_MAX, 100, 3, true));
  testing::internal::CaptureStdout();
  for (int i = 0; i < 3; ++i) quenlor::fuzz_between_updates(101);
  EXPECT_EQ(checks, 0);
  quenlor::fuzz_between_updates(101);
  EXPECT_EQ(checks, 1);
  testing::internal::GetCapturedStdout();
  EXPECT_EQ(runs, 1);
}

// A whole run's events, written into `path` by a child that ends with the run.
void run_to_the_end(const std::string& path) {
  std::freopen(path.c_str(), "w", stdout);
  FuzzConfig config = quiet_config();
  config.seed = 7;
  config.ticks = 10;
  config.status_ticks = 4;
  config.invariants = {{"Zed", [] { return std::optional<std::string>("bad \"one\""); }}};
  config.status = [] { return std::string(",\"x\":1"); };
  config.on_finish = [](int code) { std::printf("finish %d\n", code); };
  config.macro_table = {{"m", 0, {}, [](const std::string& a) { return a == "ok"; }, 0}};
  quenlor::fuzz_start(config);
  quenlor::fuzz_poll(100);
  for (std::uint64_t t = 101; t <= 106; ++t) quenlor::fuzz_between_updates(t);
  quenlor::fuzz_trigger("m", "ok");
  quenlor::fuzz_trigger("m", "");
  quenlor::fuzz_trigger("nothing", "x");
  quenlor::fuzz_note("n");
  quenlor::fuzz_poll(104);
  quenlor::fuzz_poll(110);
}

TEST(FuzzEngine, EventLinesOfARun) {
  qvtest::TempDir dir;
  const std::string out_path = (dir / "out.txt").string();
  EXPECT_EXIT(run_to_the_end(out_path), testing::ExitedWithCode(0), "");
  const std::string expected =
      "[T-FUZZ] {\"event\":\"start\",\"seed\":7,\"ticks\":10,\"ticksPerSecond\":60,\"replay\":false}\n"
      "[T-FUZZ] {\"event\":\"violation\",\"kind\":\"Zed\",\"update\":1,\"tick\":1,\"detail\":\"bad \\\"one\\\"\"}\n"
      "[T-FUZZ] {\"event\":\"violation\",\"kind\":\"Zed\",\"update\":2,\"tick\":2,\"detail\":\"bad \\\"one\\\"\"}\n"
      "[T-FUZZ] {\"event\":\"violation\",\"kind\":\"Zed\",\"update\":3,\"tick\":3,\"detail\":\"bad \\\"one\\\"\"}\n"
      "[T-FUZZ] {\"event\":\"violation\",\"kind\":\"Zed\",\"update\":4,\"tick\":4,\"detail\":\"bad \\\"one\\\"\"}\n"
      "[T-FUZZ] {\"event\":\"violation\",\"kind\":\"Zed\",\"update\":5,\"tick\":5,\"detail\":\"bad \\\"one\\\"\"}\n"
      "[T-FUZZ] {\"event\":\"macro\",\"name\":\"m\",\"args\":\"ok\",\"update\":6}\n"
      "[T-FUZZ] {\"event\":\"macro\",\"name\":\"m\",\"args\":\"\",\"update\":6}\n"
      "[T-FUZZ] {\"event\":\"violation\",\"kind\":\"bad-macro\",\"update\":6,\"tick\":6,\"detail\":\"m \"}\n"
      "[T-FUZZ] {\"event\":\"violation\",\"kind\":\"bad-macro\",\"update\":6,\"tick\":6,\"detail\":\"no macro nothing\"}\n"
      "[T-FUZZ] {\"event\":\"note\",\"what\":\"n\",\"update\":6}\n"
      "[T-FUZZ] {\"event\":\"status\",\"tick\":4,\"updates\":6,\"violations\":8,\"macros\":{\"m\":1},\"x\":1}\n"
      "[T-FUZZ] {\"event\":\"status\",\"tick\":10,\"updates\":6,\"violations\":8,\"macros\":{\"m\":1},\"x\":1}\n"
      "[T-FUZZ] {\"event\":\"end\",\"code\":0,\"updates\":6,\"violations\":8,\"kinds\":{\"Zed\":6,\"bad-macro\":2},"
      "\"macros\":{\"m\":1},\"notes\":{\"n\":1},\"x\":1}\n"
      "finish 0\n";
  EXPECT_EQ(qvtest::read_file(dir / "out.txt"), expected);
}

void stall_with_stop() {
  FuzzConfig config = quiet_config();
  config.stop_on_violation = true;
  config.stall_ticks = 50;
  quenlor::fuzz_start(config);
  quenlor::fuzz_poll(100);
  quenlor::fuzz_poll(151);
}

TEST(FuzzEngine, StopOnViolationEndsWithCodeThree) {
  EXPECT_EXIT(stall_with_stop(), testing::ExitedWithCode(3), "");
}

TEST(FuzzEngine, StallIsReportedOncePerStall) {
  FuzzConfig config = quiet_config();
  config.stall_ticks = 50;
  start(config);
  testing::internal::CaptureStdout();
  quenlor::fuzz_poll(150);
  quenlor::fuzz_poll(151);
  quenlor::fuzz_poll(160);
  quenlor::fuzz_between_updates(170);
  quenlor::fuzz_poll(221);
  const std::string out = testing::internal::GetCapturedStdout();
  EXPECT_EQ(out,
            "[T-FUZZ] {\"event\":\"violation\",\"kind\":\"stall\",\"update\":0,\"tick\":0,\"detail\":\"no update for 51 ticks\"}\n"
            "[T-FUZZ] {\"event\":\"violation\",\"kind\":\"stall\",\"update\":1,\"tick\":70,\"detail\":\"no update for 51 ticks\"}\n");
}

// A live run writes its recording; replaying it gives the same buttons by tick and the same macros
// by update, writes nothing, and warns once when the settings differ.
TEST(FuzzEngine, RecordingReplaysTheRun) {
  qvtest::TempDir dir;
  const std::string path = (dir / "fuzz-input.log").string();
  std::vector<std::string> ran;
  auto make = [&] {
    FuzzConfig config = quiet_config();
    config.seed = 42;
    config.out = path;
    config.notes = {"QV_FUZZ_KIT=1", "QV_FUZZ_TICKS=500"};
    config.presses = {{"a", 0x1000, 3, 2, 20}, {"b", 0x20, 2, 1, 5}, {"idle", 0, 1, 1, 9}};
    auto note = [&ran](const std::string& name) {
      return [&ran, name](const std::string& args) {
        ran.push_back(name + " " + args);
        return true;
      };
    };
    auto floor = [](FuzzRandom& r) -> std::optional<std::string> { return std::to_string(r.between(1, 5)); };
    config.macro_table = {{"warp", 900, floor, note("warp"), 0}, {"kit", 0, {}, note("kit"), 0}};
    return config;
  };
  auto play = [&] {
    std::vector<std::uint32_t> seen;
    for (std::uint64_t t = 101; t <= 600; ++t) {
      seen.push_back(quenlor::fuzz_buttons(t));
      if (t % 4 == 0) quenlor::fuzz_between_updates(t);
      if (t == 120) quenlor::fuzz_trigger("kit", "");
    }
    return seen;
  };
  start(make());
  testing::internal::CaptureStdout();
  const std::vector<std::uint32_t> live = play();
  testing::internal::GetCapturedStdout();
  const std::vector<std::string> live_macros = std::exchange(ran, {});
  ASSERT_GT(live_macros.size(), 2u);

  const std::string text = qvtest::read_file(path);
  EXPECT_EQ(text.rfind("# quenlor-fuzz 1\nseed 42\nnote QV_FUZZ_KIT=1\nnote QV_FUZZ_TICKS=500\nb ", 0), 0u) << text;
  EXPECT_NE(text.find("\nm 5 kit\n"), std::string::npos) << text;
  const std::optional<quenlor::FuzzRecording> loaded = quenlor::fuzz_recording_load(path);
  ASSERT_TRUE(loaded);
  EXPECT_EQ(loaded->seed.value_or(0), 42u);

  FuzzConfig replay = make();
  replay.seed = 0;
  replay.replay = path;
  replay.notes = {"QV_FUZZ_KIT=1", "QV_FUZZ_TICKS=600"};
  testing::internal::CaptureStderr();
  start(replay);
  testing::internal::CaptureStdout();
  // The run never finished, so its recording has no end line.
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "[T] fuzz: the recording " + path +
                " was made with other settings (recorded: QV_FUZZ_TICKS=500; now: QV_FUZZ_TICKS=600); it replays as "
                "recorded\n[T] fuzz: the recording " + path +
                " has no end line: its run did not end normally; the replay plays it and ends with "
                "recording-incomplete if it plays past its inputs without a fault\n");
  EXPECT_TRUE(quenlor::fuzz_replaying());
  EXPECT_EQ(quenlor::fuzz_seed(), 42u);
  EXPECT_EQ(play(), live);
  EXPECT_EQ(ran, live_macros);
  testing::internal::GetCapturedStdout();
  EXPECT_EQ(qvtest::read_file(path), text);  // a replay writes no recording
}

// The world updates run_updates has made so far in this process.
int s_updates_made = 0;

// A run of `updates` world updates over 10 ticks, its events written into `out` by a child that
// ends with the run; after `stopped_after` updates, if given, the host asks it to end with
// `stop_code`.
void run_updates(const FuzzConfig& config, int updates, const std::string& out,
                 int stopped_after = -1, int stop_code = quenlor::FUZZ_INCOMPLETE) {
  std::freopen(out.c_str(), "w", stdout);
  quenlor::fuzz_start(config);
  quenlor::fuzz_poll(100);
  for (s_updates_made = 1; s_updates_made <= updates; ++s_updates_made) {
    const auto tick = 100 + static_cast<std::uint64_t>(s_updates_made);
    if (s_updates_made - 1 == stopped_after) quenlor::fuzz_stop(stop_code, "asked to stop", tick);
    quenlor::fuzz_between_updates(tick);
  }
  quenlor::fuzz_poll(110);
}

// A run of 10 ticks that makes 6 world updates and ends by itself, recorded into `log`.
void record_finished_run(const std::string& log, const std::string& out) {
  FuzzConfig live = quiet_config();
  live.ticks = 10;
  live.out = log;
  EXPECT_EXIT(run_updates(live, 6, out), testing::ExitedWithCode(0), "");
}

// A finished run's recording ends with its count of world updates; a replay that ends with fewer
// has not repeated the run: it reports so and ends with code 3.
TEST(FuzzEngine, AReplayThatStopsShortOfTheRecordedRunFails) {
  qvtest::TempDir dir;
  const std::string log = (dir / "r.log").string(), out = (dir / "out.txt").string();
  record_finished_run(log, out);
  const std::string text = qvtest::read_file(log);
  EXPECT_EQ(text.substr(text.size() - 7), "\ne 6 0\n") << text;
  const std::optional<quenlor::FuzzRecording> loaded = quenlor::fuzz_recording_load(log);
  ASSERT_TRUE(loaded);
  EXPECT_EQ(loaded->updates, 6u);

  FuzzConfig replay = quiet_config();
  replay.ticks = 10;
  replay.replay = log;
  EXPECT_EXIT(run_updates(replay, 6, out), testing::ExitedWithCode(0), "");
  EXPECT_EQ(qvtest::read_file(out).find("replay-short"), std::string::npos);
  EXPECT_EXIT(run_updates(replay, 4, out), testing::ExitedWithCode(3), "");
  const std::string events = qvtest::read_file(out);
  EXPECT_NE(events.find("{\"event\":\"violation\",\"kind\":\"replay-short\",\"update\":4,\"tick\":4,"
                        "\"detail\":\"the replay made 4 world updates, the recorded run 6\"}\n"),
            std::string::npos)
      << events;
  EXPECT_NE(events.find("{\"event\":\"end\",\"code\":3,\"updates\":4,\"violations\":1,"), std::string::npos) << events;
  EXPECT_EQ(qvtest::read_file(log), text);
}

// A run ended short of its ticks (stopped on a problem, or by the player) was replayed on past
// where it stopped, to a normal end with status 0; one that ended normally was replayed past its
// last update with status 0 too. A replay ends where its run ended, with the run's status, and one
// that would play past a normal end fails. A run quit with 0 was replayed past its end into
// replay-long, and a replay that met no problem where its run stopped on one ended with the run's 3
// without a word: it reports replay-missed.
TEST(FuzzEngine, AReplayEndsWhereItsRunEnded) {
  qvtest::TempDir dir;
  const std::string log = (dir / "r.log").string(), out = (dir / "out.txt").string();
  const auto broken_from_4 = [] {
    return s_updates_made >= 4 ? std::optional<std::string>("broken") : std::nullopt;
  };
  struct Case {
    const char* what;
    bool stop;
    int live_updates, stopped_after, stop_code, live_code;
    std::string end_line;
    bool replay_breaks;
    int replay_code;
    std::string replay_event;
  };
  const Case cases[] = {
      {"stopped on a problem", true, 6, -1, 0, 3, "e 4 3", true, 3,
       "{\"event\":\"note\",\"what\":\"the recorded run ended here with status "
       "3\",\"update\":4}\n"},
      {"interrupted", false, 6, 2, quenlor::FUZZ_INCOMPLETE, quenlor::FUZZ_INCOMPLETE, "e 3 5",
       true, quenlor::FUZZ_INCOMPLETE,
       "{\"event\":\"note\",\"what\":\"the recorded run ended here with status "
       "5\",\"update\":3}\n"},
      {"quit", false, 6, 1, 0, 0, "e 2 0 stopped", true, 0,
       "{\"event\":\"note\",\"what\":\"the recorded run ended here with status "
       "0\",\"update\":2}\n"},
      {"ended normally", false, 3, -1, 0, 0, "e 3 0", true, 3,
       "{\"event\":\"violation\",\"kind\":\"replay-long\",\"update\":3,\"tick\":3,\"detail\":\"the "
       "replay "
       "goes on past world update 3, where the recorded run ended\"}\n"},
      {"stopped on a problem the replay does not meet", true, 6, -1, 0, 3, "e 4 3", false, 3,
       "{\"event\":\"violation\",\"kind\":\"replay-missed\",\"update\":4,\"tick\":4,\"detail\":"
       "\"the recorded "
       "run stopped on a problem at world update 4, the replay found none there\"}\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    FuzzConfig live = quiet_config();
    live.ticks = 10;
    live.out = log;
    live.stop_on_violation = c.stop;
    live.invariants = {{"broken", broken_from_4}};
    EXPECT_EXIT(run_updates(live, c.live_updates, out, c.stopped_after, c.stop_code),
                testing::ExitedWithCode(c.live_code), "");
    const std::string text = qvtest::read_file(log);
    EXPECT_EQ(text.substr(text.size() - c.end_line.size() - 2), "\n" + c.end_line + "\n") << text;

    FuzzConfig replay = quiet_config();
    replay.ticks = 10;
    replay.replay = log;
    if (c.replay_breaks) replay.invariants = live.invariants;
    EXPECT_EXIT(run_updates(replay, 6, out), testing::ExitedWithCode(c.replay_code), "");
    const std::string events = qvtest::read_file(out);
    EXPECT_NE(events.find(c.replay_event), std::string::npos) << events;
    const std::string updates = c.end_line.substr(2, c.end_line.find(' ', 2) - 2);
    EXPECT_NE(events.find("{\"event\":\"end\",\"code\":" + std::to_string(c.replay_code) + ",\"updates\":" +
                          updates + ","),
              std::string::npos)
        << events;
  }
}

// A run asked from outside at tick 103, after its second world update, to end with `code` (then
// asked again otherwise), polled until `polled_to` and then updated; its events go into `out`.
void stop_asked(int code, std::uint64_t polled_to, const std::string& out) {
  std::freopen(out.c_str(), "w", stdout);
  FuzzConfig config = quiet_config();
  config.stuck_ticks = 50;
  quenlor::fuzz_start(config);
  quenlor::fuzz_poll(100);
  quenlor::fuzz_between_updates(101);
  quenlor::fuzz_between_updates(102);
  quenlor::fuzz_stop(code, "asked", 103);
  quenlor::fuzz_stop(7, "asked again", 103);
  for (std::uint64_t tick = 103; tick <= polled_to; ++tick) quenlor::fuzz_poll(tick);
  quenlor::fuzz_between_updates(polled_to + 1);
  quenlor::fuzz_between_updates(polled_to + 2);
}

// An end asked for from outside was taken at once, wherever the host was in a world update, so the
// run's end told another state than its replay's. It is taken at the end of the next step between
// world updates, and only a game that makes none for twice the stuck ticks ends at a poll.
TEST(FuzzEngine, AStopAskedForIsTakenBetweenUpdates) {
  qvtest::TempDir dir;
  const std::string out = (dir / "out.txt").string();
  struct Case {
    const char* what;
    int code;
    std::uint64_t polled_to;
    std::string ended;
  };
  const Case cases[] = {
      {"an update within twice the stuck ticks", quenlor::FUZZ_INCOMPLETE, 203,
       "{\"event\":\"note\",\"what\":\"asked\",\"update\":3}\n"
       "[T-FUZZ] "
       "{\"event\":\"end\",\"code\":5,\"updates\":3,\"violations\":0,\"kinds\":{},\"macros\":{},"
       "\"notes\":{\"asked\":1}}\n"},
      {"no update within twice the stuck ticks", 0, 300,
       "{\"event\":\"note\",\"what\":\"asked\",\"update\":2}\n"
       "[T-FUZZ] "
       "{\"event\":\"end\",\"code\":0,\"updates\":2,\"violations\":0,\"kinds\":{},\"macros\":{},"
       "\"notes\":{\"asked\":1}}\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EXIT(stop_asked(c.code, c.polled_to, out), testing::ExitedWithCode(c.code), "");
    const std::string events = qvtest::read_file(out);
    EXPECT_EQ(events.substr(events.find("{\"event\":\"note\"")), c.ended) << events;
  }
}

// The tick of the host's last call into the engine, which the runs below give as their status.
std::uint64_t s_tick = 0;

// A run whose events go into `out`: a poll at tick 100, a world update and a poll at every tick from
// 101 for `updates` updates, then polls alone to tick `held_to`, as in a game held in a screen, then
// one more update and poll. At tick `stop_tick` (0 never), before the host's calls of that tick, it
// asks the run to end with `stop_code`. Its status is the tick of the last call.
void run_and_hold(FuzzConfig config, int updates, std::uint64_t held_to, const std::string& out,
                  std::uint64_t stop_tick = 0, int stop_code = quenlor::FUZZ_INCOMPLETE) {
  std::freopen(out.c_str(), "w", stdout);
  config.status = [] { return ",\"at\":" + std::to_string(s_tick); };
  quenlor::fuzz_start(config);
  const auto poll = [&](std::uint64_t tick, bool update) {
    s_tick = tick;
    if (tick == stop_tick) quenlor::fuzz_stop(stop_code, "asked", tick);
    if (update) quenlor::fuzz_between_updates(tick);
    quenlor::fuzz_poll(tick);
  };
  poll(100, false);
  std::uint64_t tick = 101;
  for (int update = 1; update <= updates; ++update) poll(tick++, true);
  while (tick <= held_to) poll(tick++, false);
  poll(tick, true);
  quenlor::fuzz_end(0);
}

// The end line of a recording, without the digest of the state its run ended in.
std::string end_line_of(const std::string& path) {
  const std::string text = qvtest::read_file(path);
  std::string line = text.substr(text.rfind('\n', text.size() - 2) + 1);
  line.pop_back();
  const std::size_t state = line.find(" state ");
  return state == std::string::npos ? line : line.substr(0, state);
}

// Runs that ended at a look at their events, where no world update came. A replay of a run stopped
// on a stall ended at the run's last world update, before the look where the stall was found, and
// reported replay-missed; one of a run whose end, asked for from outside, waited out a game held
// without world updates ended at that update too, in another state; and an end asked for before the
// first world update waited for that update. The end line names the look (in ticks from the run's
// start) when the run ended at one short of its ticks, the replay plays on to it, and an end asked
// for before the first world update is taken at once.
TEST(FuzzEngine, AReplayOfARunThatEndedAtALookAtItsEventsEndsThere) {
  qvtest::TempDir dir;
  const std::string log = (dir / "r.log").string(), out = (dir / "out.txt").string();
  struct Case {
    const char* what;
    bool stop;
    std::uint64_t stop_tick;
    int code;
    std::string end_line;
    std::int32_t replay_stall_ticks;
    int replay_code;
    std::vector<std::string> replay_events;
  };
  const Case cases[] = {
      {"stopped on a stall", true, 0, 3, "e 3 3 poll 54", 50, 3,
       {"{\"event\":\"violation\",\"kind\":\"stall\",\"update\":3,\"tick\":3,\"detail\":\"no update for 51 ticks\"}",
        "{\"event\":\"note\",\"what\":\"the recorded run ended here with status 3\",\"update\":3}",
        "{\"event\":\"end\",\"code\":3,\"updates\":3,\"violations\":1,\"kinds\":{\"stall\":1},"}},
      {"stopped on a stall the replay does not meet", true, 0, 3, "e 3 3 poll 54", 1000, 3,
       {"{\"event\":\"violation\",\"kind\":\"replay-missed\",\"update\":3,\"tick\":3,\"detail\":\"the recorded "
        "run stopped on a problem at world update 3, the replay found none there\"}",
        "\"at\":154}"}},
      {"stopped from outside in a held game", false, 105, 5, "e 3 5 poll 106", 1000, 5,
       {"{\"event\":\"note\",\"what\":\"the recorded run ended here with status 5\",\"update\":3}",
        "{\"event\":\"end\",\"code\":5,\"updates\":3,\"violations\":0,", "\"at\":206}"}},
      {"stopped from outside before the first world update", false, 100, 5, "e 0 5 poll 0", 1000, 5,
       {"{\"event\":\"note\",\"what\":\"the recorded run ended here with status 5\",\"update\":0}",
        "{\"event\":\"end\",\"code\":5,\"updates\":0,\"violations\":0,", "\"at\":100}"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    FuzzConfig live = quiet_config();
    live.out = log;
    live.stop_on_violation = c.stop;
    live.stall_ticks = 50;
    live.stuck_ticks = 50;
    EXPECT_EXIT(run_and_hold(live, 3, 300, out, c.stop_tick), testing::ExitedWithCode(c.code), "");
    EXPECT_EQ(end_line_of(log), c.end_line);
    if (c.stop_tick == 100) {
      const std::string events = qvtest::read_file(out);
      EXPECT_EQ(events.substr(events.find("{\"event\":\"note\"")),
                "{\"event\":\"note\",\"what\":\"asked\",\"update\":0}\n[T-FUZZ] {\"event\":\"end\",\"code\":5,"
                "\"updates\":0,\"violations\":0,\"kinds\":{},\"macros\":{},\"notes\":{\"asked\":1},\"at\":100}\n");
    }

    FuzzConfig replay = quiet_config();
    replay.replay = log;
    replay.stall_ticks = c.replay_stall_ticks;
    replay.stuck_ticks = 50;
    EXPECT_EXIT(run_and_hold(replay, 3, 300, out), testing::ExitedWithCode(c.replay_code), "");
    const std::string events = qvtest::read_file(out);
    for (const std::string& event : c.replay_events) {
      EXPECT_NE(events.find(event), std::string::npos) << event << "\n" << events;
    }
    const bool missed = c.replay_stall_ticks == 1000 && c.code == 3;
    EXPECT_EQ(events.find("replay-missed") != std::string::npos, missed) << events;
  }
}

// A replay stopped from outside short of its recorded run's end, by the agent shell's quit or by a
// signal, reported replay-short, and the quit's replay ended with 3. It ends as asked, with its note,
// and reports nothing.
TEST(FuzzEngine, AReplayStoppedFromOutsideEndsAsAsked) {
  qvtest::TempDir dir;
  const std::string log = (dir / "r.log").string(), out = (dir / "out.txt").string();
  record_finished_run(log, out);
  for (const int code : {0, quenlor::FUZZ_INCOMPLETE}) {
    SCOPED_TRACE(code);
    FuzzConfig replay = quiet_config();
    replay.ticks = 10;
    replay.replay = log;
    EXPECT_EXIT(run_updates(replay, 6, out, 2, code), testing::ExitedWithCode(code), "");
    const std::string events = qvtest::read_file(out);
    EXPECT_EQ(events.substr(events.find("{\"event\":\"note\"")),
              "{\"event\":\"note\",\"what\":\"asked to stop\",\"update\":3}\n[T-FUZZ] {\"event\":\"end\",\"code\":" +
                  std::to_string(code) +
                  ",\"updates\":3,\"violations\":0,\"kinds\":{},\"macros\":{},\"notes\":{\"asked to stop\":1}}\n");
  }
}

// A replay that made as many world updates as its run, in another state, ended with the run's 0 as
// though it had repeated the run. The run's end line names a digest of the state it ended in (its
// status members), and a replay that ends where its run ended in another state reports
// replay-diverged and ends with 3.
TEST(FuzzEngine, AReplayThatEndsInAnotherStateFails) {
  qvtest::TempDir dir;
  const std::string log = (dir / "r.log").string(), out = (dir / "out.txt").string();
  std::string state = ",\"x\":1";
  FuzzConfig live = quiet_config();
  live.ticks = 10;
  live.out = log;
  live.status = [&state] { return state; };
  EXPECT_EXIT(run_updates(live, 6, out), testing::ExitedWithCode(0), "");
  const std::string text = qvtest::read_file(log);
  EXPECT_TRUE(std::regex_search(text, std::regex("\ne 6 0 state [0-9a-f]{16}\n$"))) << text;

  FuzzConfig replay = live;
  replay.out.clear();
  replay.replay = log;
  EXPECT_EXIT(run_updates(replay, 6, out), testing::ExitedWithCode(0), "");
  EXPECT_EQ(qvtest::read_file(out).find("\"violation\""), std::string::npos) << qvtest::read_file(out);
  state = ",\"x\":2";
  EXPECT_EXIT(run_updates(replay, 6, out), testing::ExitedWithCode(3), "");
  const std::string events = qvtest::read_file(out);
  EXPECT_NE(events.find("{\"event\":\"violation\",\"kind\":\"replay-diverged\",\"update\":6,\"tick\":6,"),
            std::string::npos)
      << events;
  EXPECT_NE(events.find("{\"event\":\"end\",\"code\":3,\"updates\":6,\"violations\":1,"), std::string::npos)
      << events;
}

// A child's run with files limited to 2048 bytes, as a full disk would limit them, its events written
// into `out`; the run presses often, so its recording outgrows the limit.
void run_on_a_small_disk(const FuzzConfig& config, const std::string& out) {
  std::freopen(out.c_str(), "w", stdout);
  std::signal(SIGXFSZ, SIG_IGN);
  const rlimit small{2048, 2048};
  setrlimit(RLIMIT_FSIZE, &small);
  quenlor::fuzz_start(config);
  quenlor::fuzz_poll(100);
  for (std::uint64_t t = 101; t <= 100'000; ++t) {
    quenlor::fuzz_buttons(t);
    quenlor::fuzz_between_updates(t);
    quenlor::fuzz_poll(t);
  }
}

// A recording that stops taking lines would replay another run: the first failed line says so, and
// the run, which was played to its end with status 0, ends there as incomplete. One that cannot take
// even its head does not start.
TEST(FuzzEngine, ARunWhoseRecordingStopsTakingLinesEndsIncomplete) {
  qvtest::TempDir dir;
  const std::string log = (dir / "r.log").string(), out = (dir / "out.txt").string();
  FuzzConfig config = quiet_config();
  config.out = log;
  config.presses = {{"p", 1, 1, 1, 1}};
  EXPECT_EXIT(run_on_a_small_disk(config, out), testing::ExitedWithCode(quenlor::FUZZ_INCOMPLETE),
              "^\\[T\\] fuzz: cannot write [^\n]*r\\.log\n$");
  const std::string events = qvtest::read_file(out);
  EXPECT_NE(events.find("{\"event\":\"note\",\"what\":\"recording-failed\","), std::string::npos) << events;
  EXPECT_NE(events.find("{\"event\":\"end\",\"code\":5,"), std::string::npos) << events;
  const std::string text = qvtest::read_file(log);
  EXPECT_GT(text.size(), 1500u);
  EXPECT_EQ(text.find("\ne "), std::string::npos) << text;

  config.out = "/dev/full";
  testing::internal::CaptureStderr();
  EXPECT_FALSE(quenlor::fuzz_start(config));
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "[T] fuzz: cannot write /dev/full\n");
  EXPECT_FALSE(quenlor::fuzz_active());
}

TEST(FuzzRecording, LoadsLinesAsTheyStand) {
  qvtest::TempDir dir;
  struct Case {
    const char* what;
    std::string text;
    bool loads;
    std::size_t buttons, macros;
  };
  const Case cases[] = {
      {"carriage returns", "# quenlor-fuzz 1\r\nseed 9\r\nb 10 20\r\nm 3 goto 7 9\r\n", true, 1, 1},
      {"header at the end", "b 10 20\nb 30 0\n# quenlor-fuzz 1\n", true, 2, 0},
      {"no header", "seed 9\nb 10 20\n", false, 0, 0},
      {"bad lines skipped", "# quenlor-fuzz 1\nb x 20\nb 10 zz\nm 4\nnote a b\nwhat 5\nb 11 FF\n", true, 1, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    qvtest::write_file(dir / "r.log", c.text);
    const std::optional<quenlor::FuzzRecording> r = quenlor::fuzz_recording_load((dir / "r.log").string());
    ASSERT_EQ(r.has_value(), c.loads);
    if (!r) continue;
    EXPECT_EQ(r->buttons.size(), c.buttons);
    EXPECT_EQ(r->macros.size(), c.macros);
  }
  qvtest::write_file(dir / "r.log", "# quenlor-fuzz 1\nm 3 goto   7 9 \nm 3 kit\nb 11 FF\n");
  const std::optional<quenlor::FuzzRecording> r = quenlor::fuzz_recording_load((dir / "r.log").string());
  ASSERT_TRUE(r);
  EXPECT_EQ(r->macros[0].args, "7 9 ");
  EXPECT_EQ(r->macros[1].args, "");
  EXPECT_EQ(r->buttons[0].buttons, 0xFFu);
  // The end line's words after the status, whatever their order; those it does not know, and values
  // that are not numbers, are left out.
  struct End {
    std::string line;
    bool stopped;
    std::optional<std::uint64_t> poll, state;
  };
  const End ends[] = {
      {"e 5 3 poll 12 state 00ff", false, 12, 0xff},
      {"e 5 0 stopped later state 1f poll 7", true, 7, 0x1f},
      {"e 5 5 poll x state -1 poll", false, std::nullopt, std::nullopt},
  };
  for (const End& end : ends) {
    SCOPED_TRACE(end.line);
    qvtest::write_file(dir / "r.log", "# quenlor-fuzz 1\nb 11 FF\n" + end.line + "\n");
    const std::optional<quenlor::FuzzRecording> ended = quenlor::fuzz_recording_load((dir / "r.log").string());
    ASSERT_TRUE(ended);
    EXPECT_EQ(ended->updates, 5u);
    EXPECT_EQ(ended->stopped, end.stopped);
    EXPECT_EQ(ended->poll, end.poll);
    EXPECT_EQ(ended->state, end.state);
  }
  EXPECT_EQ(quenlor::fuzz_recording_end_line(5, 0, true, 7, 0x1f), "e 5 0 stopped poll 7 state 000000000000001f");
  EXPECT_EQ(quenlor::fuzz_recording_macro_line(3, "kit", ""), "m 3 kit");
  EXPECT_EQ(quenlor::fuzz_recording_buttons_line(61, 0x1000), "b 61 1000");
}

TEST(FuzzEngine, ReplayedButtonsHoldBetweenEntries) {
  qvtest::TempDir dir;
  qvtest::write_file(dir / "r.log", "# quenlor-fuzz 1\nb 10 20\nb 30 0\n");
  FuzzConfig config = quiet_config();
  config.replay = (dir / "r.log").string();
  testing::internal::CaptureStdout();
  ASSERT_TRUE(quenlor::fuzz_start(config));
  quenlor::fuzz_poll(1);
  testing::internal::GetCapturedStdout();
  EXPECT_EQ(quenlor::fuzz_buttons(9), 0u);
  EXPECT_EQ(quenlor::fuzz_buttons(10), 0x20u);
  EXPECT_EQ(quenlor::fuzz_buttons(29), 0x20u);
  EXPECT_EQ(quenlor::fuzz_buttons(31), 0u);

  config.replay = (dir / "missing.log").string();
  testing::internal::CaptureStderr();
  EXPECT_FALSE(quenlor::fuzz_start(config));
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "[T] fuzz: cannot read the recording " + *config.replay + ": No such file or directory\n");
  EXPECT_FALSE(quenlor::fuzz_active());
  qvtest::write_file(dir / "empty.log", "");
  config.replay = (dir / "empty.log").string();
  testing::internal::CaptureStderr();
  EXPECT_FALSE(quenlor::fuzz_start(config));
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "[T] fuzz: cannot read the recording " + *config.replay +
                ": it is not a fuzz recording (it has no \"# quenlor-fuzz 1\" line)\n");
}
}  // namespace
