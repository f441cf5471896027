// tests/port/crash/crash_test.cpp: the game's trail of events, its test switch and the environment
// section.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "libquenlor/src/crash/crash_report.h"
#include "port/platform/crash/crash.h"
#include "port/platform/host/host.h"
#include "src/game/actors/actor_pool.h"
#include "src/game/effects/effect_pool.h"
#include "src/game/player/player.h"
#include "tests/support/temp_dir.h"

namespace fs = std::filesystem;

namespace {
// Exercises the text the game contributes to a crash report and the trail of events that polling
// leaves behind. Section writers run against a writer over a stack buffer, and the resulting
// string is compared in whole or in part. The polling scenario needs an installed crash handler
// and ends its process, so it runs in a child while the parent reads the report folders from disk.
// The tests work on the global actor, effect, player and host state, so each one sets what it
// reads first.
std::string environment_entry(std::string_view entry) {
  char buffer[256];
  quenlor::CrashWriter out(buffer);
  qv::crash_write_environment_entry(out, entry);
  return std::string(out.written());
}

TEST(Crash, EnvironmentMasksSecretsAndAddressUsers) {
  struct Case {
    const char* entry;
    const char* shown;
  };
  const Case cases[] = {
      {"QV_HANG=2", "QV_HANG=2\n"},
      {"QV_API_KEY=abc", "QV_API_KEY=***\n"},
      {"QV_DISCORD_TOKEN=t", "QV_DISCORD_TOKEN=***\n"},
      {"QV_SECRET_X=s", "QV_SECRET_X=***\n"},
      {"QV_PASSWORD=", "QV_PASSWORD=\n"},
      {"QV_ONLINE_SERVICE=wss://u:p@host:1/x", "QV_ONLINE_SERVICE=wss://***@host:1/x\n"},
      {"QV_ONLINE_SERVICE=wss://host/a@b", "QV_ONLINE_SERVICE=wss://host/a@b\n"},
      {"QV_A=x https://a@h y http://c:d@e", "QV_A=x https://***@h y http://***@e\n"},
      {"QV_B=a=b", "QV_B=a=b\n"},
  };
  for (const Case& c : cases) EXPECT_EQ(environment_entry(c.entry), c.shown) << c.entry;
}

// Takes any callable that accepts a CrashWriter. The text is copied into a string before the stack
// buffer goes away.
template <typename Writer>
std::string section(Writer write) {
  char buffer[1024];
  quenlor::CrashWriter out(buffer);
  write(out);
  return std::string(out.written());
}

// The current actor and effect are read only when they point at the start of a record of their pools.
TEST(Crash, TheWindowSaysWhereTheReportIsKept) {
  EXPECT_EQ(qv::crash_window_text("The game stopped.", "/home/p/.local/share/Quenlor/Quenlor1/crashes/crash-1"),
            "The game stopped.\n\nA report was saved in this folder:\n\n"
            "/home/p/.local/share/Quenlor/Quenlor1/crashes/crash-1\n\n"
            "Sending it, along with what you were doing, helps get this fixed.");
  // Without a user folder the reports are kept below the working folder, which the text names.
  const std::string text = qv::crash_window_text("The game stopped.", "crashes/crash-2");
  // The expected path is built from the current folder, so the test holds wherever it is started.
  // The blank lines on both sides make sure the full path stands on its own.
  EXPECT_NE(text.find(":\n\n" + (fs::current_path() / "crashes/crash-2").string() + "\n\n"), std::string::npos)
      << text;
}

TEST(Crash, ActorAndEffectSectionsReadTheCurrentRecords) {
  actor_state.current_actor = nullptr;
  effect_state.current_record = nullptr;
  EXPECT_EQ(section(qv::crash_write_actor), "(none: no actor was being updated)\n");
  EXPECT_EQ(section(qv::crash_write_effect), "(none yet)\n");

  // Two ways to be wrong: the actor pointer lies inside the pool but one byte past the start of
  // slot 3, while the effect pointer is properly aligned but one record past the end.
  actor_state.current_actor = reinterpret_cast<QvActor*>(reinterpret_cast<char*>(&actor_state.actors[3]) + 1);
  effect_state.current_record = effect_state.records + QV_EFFECT_CAPACITY;
  // rfind with position 0 is a starts-with test; whatever follows the prefix is left unchecked.
  EXPECT_EQ(section(qv::crash_write_actor).rfind("damaged pointer: ", 0), 0u);
  EXPECT_EQ(section(qv::crash_write_effect).rfind("damaged pointer: ", 0), 0u);

  QvActor& actor = actor_state.actors[3];
  // Clearing the record first is what makes the slot state and lifecycle lines read 0, whatever
  // earlier code left in the slot.
  actor = QvActor{};
  actor.definition_id = 2;
  actor.action = QV_ACTOR_ACTION_MULTI_HIT_ATTACK;
  actor.health = 40;
  actor.position = {100, -200, 300, 0};
  actor_state.current_actor = &actor;
  const std::string shown = section(qv::crash_write_actor);
  EXPECT_EQ(shown.rfind("slot: 3\ndefinition: 2\nslot state: 0\nlifecycle: 0\naction: multi-hit attack\n", 0), 0u)
      << shown;
  EXPECT_NE(shown.find("health: 40\nposition: 100, -200, 300\n"), std::string::npos) << shown;
  // An action without a name is written as its number.
  actor.action = static_cast<QvActorAction>(7);
  EXPECT_NE(section(qv::crash_write_actor).find("action: 7\n"), std::string::npos);

  // The slot number has to come from the pointer's place in the pool, as the record itself is
  // given no index here.
  QvEffectRecord& effect = effect_state.records[47];
  effect = QvEffectRecord{};
  effect.kind = static_cast<QvEffectKind>(5);
  effect.frames_remaining = 9;
  effect_state.current_record = &effect;
  const std::string effect_shown = section(qv::crash_write_effect);
  EXPECT_EQ(effect_shown.rfind("slot: 47\ntype: ", 0), 0u) << effect_shown;
  EXPECT_NE(effect_shown.find("kind: 5\n"), std::string::npos) << effect_shown;
  EXPECT_NE(effect_shown.find("frames remaining: 9\nposition: 0, 0, 0\n"), std::string::npos) << effect_shown;
  // Leaves no pointer to a test record in the shared state for later tests.
  actor_state.current_actor = nullptr;
  effect_state.current_record = nullptr;
}

// Runs in a child process: polls through a short game, then one more soft report.
[[noreturn]] void poll_through_a_game(const fs::path& crashes) {
  // The child starts from the state the tests before it in this process left: no game, no context.
  player_state = {};
  qv::host.context = {};
  // Asks for a soft fault at the third counted poll. Polls before a game is loaded do not count,
  // so the fault falls on the fifth poll after the opening one.
  setenv("QV_TEST_CRASH", "soft@3", 1);
  quenlor::CrashConfig config;
  config.app = "QV1";
  config.folder = crashes.string();
  config.sections = {{"game", qv::crash_write_game}, {"player", qv::crash_write_player}};
  // Exit codes 3 and 4 tell a failed installation from a failed last report; the parent accepts
  // only 0.
  if (!quenlor::crash_install(std::move(config))) std::_Exit(3);
  qv::crash_poll();  // opening: nothing
  qv::host.context = qv::InputContext::Menu;
  qv::crash_poll();
  qv::host.context = qv::InputContext::Gameplay;
  qv::crash_poll();  // no game loaded yet: not counted
  player_state.vitals.maximum_hp = 10;
  player_state.vitals.current_hp = 10;
  player_state.progress_state.current_floor = static_cast<QvFloorId>(1);
  qv::crash_poll();
  // Nothing has changed since the poll before, so this one counts as the second but adds no event.
  qv::crash_poll();
  // The floor and the health change before a single poll, which must log the new floor, then the
  // death, then the fault.
  player_state.progress_state.current_floor = static_cast<QvFloorId>(2);
  player_state.vitals.current_hp = 0;
  qv::crash_poll();  // the third counted poll
  // Health is still 0, and the same death must not be logged twice. Rising to 5 below arms the
  // event again, so the next drop to 0 gives a second line.
  qv::crash_poll();
  player_state.vitals.current_hp = 5;
  qv::crash_poll();
  player_state.vitals.current_hp = 0;
  qv::crash_poll();
  std::_Exit(quenlor::crash_report_soft("last") ? 0 : 4);
}

TEST(Crash, PollsLeaveATrailAndTheTestSwitchWritesASoftReport) {
  qvtest::TempDir dir;
  const fs::path crashes = dir / "crashes";
  EXPECT_EXIT(poll_through_a_game(crashes), testing::ExitedWithCode(0),
              "QV1 soft fault: report in ");
  std::vector<fs::path> found;
  for (const auto& entry : fs::directory_iterator(crashes)) found.push_back(entry.path());
  // Directory iteration has no fixed order. Sorting by name puts the switch's report first and the
  // one named last second.
  std::sort(found.begin(), found.end());
  ASSERT_EQ(found.size(), 2u);
  const std::string report = qvtest::read_file(found[0] / "report.txt");
  EXPECT_FALSE(fs::exists(found[0] / "unseen"));
  EXPECT_NE(report.find("\nfault: soft: QV_TEST_CRASH\n"), std::string::npos) << report;
  // Matching from the heading to the files section proves the list is complete: the opening poll
  // and the poll without a game left no line.
  EXPECT_NE(report.find("== events (oldest first)\ncontext: menu\ncontext: gameplay\nfloor 1\n"
                        "floor 2\nthe player died\nsoft: QV_TEST_CRASH\n== files\n"),
            std::string::npos)
      << report;
  EXPECT_NE(report.find("qv::crash_poll"), std::string::npos) << report;
  // The health is the value at the third counted poll, not the later 5.
  EXPECT_NE(report.find("\n== player\nhp: 0\nmax hp: 10\n"), std::string::npos) << report;
  const std::string last = qvtest::read_file(found[1] / "report.txt");
  // The trail carries on across reports, so the first fault appears in it as an event.
  EXPECT_NE(last.find("the player died\nsoft: QV_TEST_CRASH\nthe player died\nsoft: last\n"),
            std::string::npos)
      << last;
}
}  // namespace
