// tests/ext/presence/discord_test.cpp: the presence's wish at each poll from the game's state: the title,
// details and state by the four switches, the place from the floor's place map, the idle rule, the
// 50 ms pacing and the switch turned off.
#include "port/ext/presence/discord.h"

#include <cstdlib>
#include <string>

#include <gtest/gtest.h>

#include "libquenlor/src/presence/discord_ipc.h"
#include "port/ext/settings/settings.h"
#include "port/platform/host/automap.h"
#include "port/platform/input/pad_word.h"
#include "src/game/player/player.h"
#include "tests/support/temp_dir.h"

namespace {
// The fake time in milliseconds. Nothing sets it back between tests, so a later test starts at or
// after the time where an earlier one ended.
std::uint64_t s_ticks_ms = 1000;
std::uint64_t ticks() { return s_ticks_ms; }

// Turns on the four switches that choose what the texts may tell; the other settings keep their
// defaults.
qv::ext::Settings all_on() {
  qv::ext::Settings s;
  s.discord_level = s.discord_location = s.discord_vitals = s.discord_exp = true;
  return s;
}

class DiscordPresence : public testing::Test {
 protected:
  // The surroundings are set before discord_start() at the end: the variables, an empty user
  // folder, the fake clock, then player, map, screen and input context as on the title.
  void SetUp() override {
    setenv("XDG_RUNTIME_DIR", dir.path().c_str(), 1);  // no chat app there
    // The virtual call reaches a derived fixture's answer because SetUp() runs after construction;
    // from the constructor it would get the base's.
    if (named_application()) {
      setenv("QV_DISCORD_APP", "1234", 1);
    } else {
      unsetenv("QV_DISCORD_APP");
    }
    qv::ext::settings_use_user_dir(dir.path());
    qv::ext::settings_forget();
    qv::ext::settings_use_clock(ticks);
    player_core_reset_module_state();
    qv::automap_reset();
    qv::host_set_screen(qv::GameScreen::World);
    qv::host_set_input_context(qv::InputContext::Opening);
    qv::ext::discord_start();
  }
  // Stops the presence first, while the settings, clock and game state that its polls read are
  // still in place, and then puts those back for the next test.
  void TearDown() override {
    qv::ext::discord_stop();
    qv::host_set_input_context(qv::InputContext::Opening);
    qv::host_set_screen(qv::GameScreen::World);
    player_core_reset_module_state();
    qv::automap_reset();
    qv::ext::settings_use_clock(nullptr);
    qv::ext::settings_forget();
    qv::ext::settings_use_user_dir({});
    unsetenv("QV_DISCORD_APP");
  }
  virtual bool named_application() const { return true; }
  // A poll 50 ms after the last; what it printed.
  std::string poll(std::uint64_t after_ms = 50) {
    // The clock moves before the poll, so the poll sees exactly `after_ms` more than the one
    // before it.
    s_ticks_ms += after_ms;
    testing::internal::CaptureStdout();
    qv::ext::discord_poll();
    return testing::internal::GetCapturedStdout();
  }
  // In play on floor 2 beside the Treasure Room's seed cell, on open floor.
  void play_on_floor_two() {
    qv::AutomapSnapshot& map = *qv::automap_snapshot();
    map.floor = 2;
    map.serial = 1;
    // With floor in each cell no wall stops a place from spreading out from its seed, so distance
    // alone ends it.
    for (std::uint8_t& cell : map.cells) cell = qv::AUTOMAP_CELL_FLOOR;
    map.player_x = 50.7f;
    map.player_z = 54.2f;
    player_state.progress_state.level = 1;
    // The maximum comes before the current value here: the 12 and 10 are shown as "MP 10/12".
    // PresenceFacts takes them the other way round, as 10, 12.
    player_state.vitals = {30, 30, 12, 10};
    // 1500 - 250 gives the "1,250 EXP to next level" of the texts.
    player_state.experience = 250;
    player_state.next_level_experience = 1500;
    qv::host_set_input_context(qv::InputContext::Gameplay);
  }
  qvtest::TempDir dir;
};
}  // namespace

TEST(DiscordPresenceTexts, DetailsAndStateFollowTheSwitches) {
  using qv::ext::PresenceFacts;
  // In order: level, floor, place, screen, current and maximum HP, current and maximum MP,
  // experience and the next level's experience. The cases show the screen numbers: 0 none, 1 the
  // menu, 2 the shop, 3 saving.
  const PresenceFacts shop{1, 2, "Treasure Room", 2, 30, 30, 10, 12, 250, 1500};
  qv::ext::Settings off = all_on();
  off.discord_level = off.discord_location = off.discord_vitals = off.discord_exp = false;
  struct Case {
    const char* what;
    PresenceFacts facts;
    qv::ext::Settings settings;
    const char* details;
    const char* state;
  };
  // Level 0 and the floors 0 and 6 leave their part out, and floor 6 takes its place name with it.
  // The screen's text has no switch of its own, so "Saving" stays with everything off. The EXP
  // part needs something left to gain: 1001 - 1 gives "1,000", while 1500 - 1500 and 1500 - 2000
  // give nothing.
  const Case cases[] = {
      {"everything on, in a shop", shop, all_on(), "Level 1 \u00B7 Floor 2 \u00B7 Treasure Room",
       "Shopping \u00B7 HP 30/30 \u00B7 MP 10/12 \u00B7 1,250 EXP to next level"},
      {"everything off, no screen", {1, 2, "Treasure Room", 0, 30, 30, 10, 12, 250, 1500}, off,
       "Exploring", ""},
      {"everything off, a screen", {1, 2, "", 3, 30, 30, 10, 12, 250, 1500}, off, "Exploring",
       "Saving"},
      {"no place, level 0, in the menu", {0, 4, "", 1, 1, 99, 0, 0, 0, 12345678}, all_on(),
       "Floor 4", "In the menu \u00B7 HP 1/99 \u00B7 MP 0/0 \u00B7 12,345,678 EXP to next level"},
      {"experience at the next level's: no EXP part", {7, 0, "", 0, 5, 9, 1, 2, 1500, 1500},
       all_on(), "Level 7", "HP 5/9 \u00B7 MP 1/2"},
      {"experience past it, off the game's floors", {7, 6, "Great Hall", 0, 5, 9, 1, 2, 2000, 1500},
       all_on(), "Level 7", "HP 5/9 \u00B7 MP 1/2"},
      {"999 and 1000 to go", {2, 1, "", 0, 5, 9, 1, 2, 1, 1001}, all_on(), "Level 2 \u00B7 Floor 1",
       "HP 5/9 \u00B7 MP 1/2 \u00B7 1,000 EXP to next level"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(qv::ext::discord_details(c.facts, c.settings), c.details);
    EXPECT_EQ(qv::ext::discord_state(c.facts, c.settings), c.state);
  }
}

TEST_F(DiscordPresence, TitleThenPlayWithThePlaceThenIdleAndOff) {
  poll();
  std::optional<quenlor::DiscordActivity> wanted = quenlor::discord_wanted();
  ASSERT_TRUE(wanted);
  // The start of 0 goes with the title: play time is counted only from entering play.
  EXPECT_EQ(*wanted, (quenlor::DiscordActivity{"At the title screen", "", "qv1",
                                               "Qerenvald \u00B7 the Royal Cemetery", 0}));

  play_on_floor_two();
  qv::host_set_screen(qv::GameScreen::Shop);
  // (The publisher's own lines, from its thread, may come between.)
  const std::string printed = poll();
  // The place line is looked for from this position on, which also checks that it is printed after
  // the line for entering play.
  const std::size_t in_game = printed.find("[QV1] discord: in game, floor 2, level 1\n");
  ASSERT_NE(in_game, std::string::npos) << printed;
  EXPECT_NE(printed.find("[QV1] discord: place Treasure Room\n", in_game), std::string::npos);
  wanted = quenlor::discord_wanted();
  ASSERT_TRUE(wanted);
  EXPECT_EQ(wanted->details, "Level 1 \u00B7 Floor 2 \u00B7 Treasure Room");
  EXPECT_EQ(wanted->state, "Shopping \u00B7 HP 30/30 \u00B7 MP 10/12 \u00B7 1,250 EXP to next level");
  // Seconds since 1970 from the real clock. The fake clock stands at little more than a thousand
  // milliseconds here and could not give such a number.
  EXPECT_GT(wanted->start, 1'600'000'000);
  // Kept to show further down that an idle pause does not start the play time anew.
  const std::int64_t started = wanted->start;

  // Within 50 ms of the last poll nothing is looked at.
  player_state.vitals.current_hp = 20;
  // A poll that comes too early must not restart the wait: 49 ms and then 1 ms make up the 50
  // since the last poll that looked, so the second one sees the new HP.
  poll(49);
  EXPECT_EQ(quenlor::discord_wanted()->state.find("HP 20/30"), std::string::npos);
  poll(1);
  EXPECT_NE(quenlor::discord_wanted()->state.find("HP 20/30"), std::string::npos);

  // Eleven cells from the seed the place ends; beyond the grid there is none either.
  qv::automap_snapshot()->player_x = 59.0f;
  EXPECT_NE(poll().find("[QV1] discord: place (none)\n"), std::string::npos);
  EXPECT_EQ(quenlor::discord_wanted()->details, "Level 1 \u00B7 Floor 2");
  qv::automap_snapshot()->player_x = 58.0f;
  EXPECT_NE(poll().find("[QV1] discord: place Treasure Room\n"), std::string::npos);

  // Ten idle minutes with the shop open keep the presence; with it shut they clear it.
  poll(700'000);
  // 700,000 ms are 11 minutes 40 seconds, past the ten-minute limit; the open shop alone keeps the
  // presence.
  EXPECT_TRUE(quenlor::discord_wanted());
  // Shutting the shop does not count as activity. The idle time ran on behind it, so the very next
  // poll clears the presence.
  qv::host_set_screen(qv::GameScreen::World);
  poll();
  EXPECT_FALSE(quenlor::discord_wanted());
  qv::automap_snapshot()->serial = 2;  // the world moves on
  poll();
  ASSERT_TRUE(quenlor::discord_wanted());
  EXPECT_EQ(quenlor::discord_wanted()->start, started) << "play time counts on";

  // Back on the title, and into play again: a new start.
  qv::host_set_input_context(qv::InputContext::Opening);
  poll();
  EXPECT_EQ(quenlor::discord_wanted()->details, "At the title screen");

  // Switching off takes effect at the next poll, without stopping and starting the presence.
  qv::ext::settings().discord_enabled = false;
  poll();
  EXPECT_FALSE(quenlor::discord_wanted());
}

TEST_F(DiscordPresence, APlaceMapPerFloorFromItsOwnSeedsOverWalkableCells) {
  play_on_floor_two();
  qv::AutomapSnapshot& map = *qv::automap_snapshot();
  struct Case {
    const char* what;
    std::int32_t floor;
    float x, z;
    std::uint8_t seed_cell;  // the class of the cell under the place's seed
    const char* place;
  };
  // The position is tied to its floor: x 33, z 26 has a place on floor 3 and none on floor 0. The
  // two floor 1 cases differ only in the class of the seed's cell: a door can be walked on and
  // carries the place, a wall cannot.
  const Case cases[] = {
      {"floor 4: a Spider Room seed", 4, 16.5f, 80.0f, qv::AUTOMAP_CELL_FLOOR, "Spider Room"},
      {"floor 1: its entrance", 1, 15.0f, 9.9f, qv::AUTOMAP_CELL_DOOR, "Entrance"},
      {"floor 1 again, the entrance's seed a wall: no place", 1, 15.0f, 9.9f,
       qv::AUTOMAP_CELL_WALL, ""},
      {"floor 3: the same cell is another place", 3, 33.0f, 26.0f, qv::AUTOMAP_CELL_FLOOR,
       "Udo Fenmark's Room"},
      {"no floor", 0, 33.0f, 26.0f, qv::AUTOMAP_CELL_FLOOR, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // A new map comes only with another floor (not with none between): go through another one.
    map.floor = c.floor == 2 ? 3 : 2;
    // This poll takes in the other floor, so that the next one sees a change and makes the place
    // map again from the cells as they are then.
    poll();
    map.floor = c.floor;
    map.player_x = c.x;
    map.player_z = c.z;
    // Row 5, column 15 of a grid 100 cells wide, stored row by row. It must be written before the
    // poll that makes the new map; the cases for other floors write plain floor and so change
    // nothing.
    map.cells[5 * 100 + 15] = c.seed_cell;  // floor 1's "Entrance" seed
    poll();
    const std::optional<quenlor::DiscordActivity> wanted = quenlor::discord_wanted();
    ASSERT_TRUE(wanted);
    const std::string details = wanted->details;
    const std::string place = c.place;
    if (place.empty()) {
      EXPECT_EQ(details.find("Floor " + std::to_string(c.floor) + " \u00B7"), std::string::npos);
    } else {
      EXPECT_EQ(details, "Level 1 \u00B7 Floor " + std::to_string(c.floor) + " \u00B7 " + place);
    }
    // Puts the floor back, so that the wall of one case does not reach the next.
    map.cells[5 * 100 + 15] = qv::AUTOMAP_CELL_FLOOR;
  }
}

// The same set-up with QV_DISCORD_APP unset, to see what happens when no application is named.
class DiscordPresenceWithoutApplication : public DiscordPresence {
 protected:
  bool named_application() const override { return false; }
};

TEST_F(DiscordPresenceWithoutApplication, SaysSoOnceAndStaysOffForTheRun) {
  const std::string printed = poll();
  // No line at all means that an application id is built in, and then there is nothing to check
  // here.
  if (printed.empty()) GTEST_SKIP() << "this build names an application";
  EXPECT_EQ(printed, "[QV1] discord: no application id (QV_DISCORD_APP); presence off\n");
  play_on_floor_two();
  // Being in play would normally print a line and set a presence; without an id the later poll
  // does neither.
  EXPECT_EQ(poll(), "");
  EXPECT_FALSE(quenlor::discord_wanted());
}
