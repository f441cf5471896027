// tests/ext/options/settings_page_test.cpp: the settings pages of the game's menu over the program's option
// table: their contents in both languages, stepping their rows, keeping and putting back edits
// (the stick sensitivities included), the multiplayer and host pages, and the start-up text check.
#include "port/ext/options/settings_page.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "port/ext/mods/mod_menu.h"
#include "port/ext/options/options.h"
#include "port/ext/settings/settings.h"
#include "port/ext/settings/settings_apply.h"
#include "port/ext/options/settings_page_tables.h"
#include "tests/support/quiet_outlets.h"

namespace {
using qv::Language;

// Holds just what these pages ask about: the room, its guests and the set-up. The remaining
// services keep their defaults.
struct World {
  bool hosting = false;
  std::string guests[3];
  int setup_runs = 0;
};
World s_world;

// The chosen page, the selected row and the held edits outlive a single call, so the fixture drops
// them before and after each test, along with the settings and services.
class SettingsPage : public testing::Test {
 protected:
  void SetUp() override {
    qvtest::forget_settings_quietly();
    s_world = World{};
    // Starts from the default services and replaces five by name, so the order of the members does
    // not matter here.
    qv::ext::OptionServices services = qv::ext::default_option_services();
    services.coop_hosting = [] { return s_world.hosting; };
    services.coop_guest_name = [](std::size_t slot) { return slot < 3 ? s_world.guests[slot] : std::string(); };
    // These two do nothing, so that stepping a row of the host page touches no room.
    services.coop_send_away = [](std::size_t) {};
    services.coop_room_settings_changed = [] {};
    services.setup_run = [] { ++s_world.setup_runs; };
    qv::ext::options_use_services(services);
    qv::ext::settings_page_forget();
  }
  void TearDown() override {
    qv::ext::settings_page_forget();
    qv::ext::options_use_services(qv::ext::default_option_services());
    qv::ext::apply_use_outlets(qv::ext::default_apply_outlets());
    qv::ext::settings_forget();
    qv::ext::apply_forget();
  }
};

// Collects the labels in row order, so that one comparison covers a page's contents and its order.
std::vector<std::string> labels(const qv::SettingsPageView& view) {
  std::vector<std::string> out;
  for (const qv::SettingsPageRow& row : view.rows) out.push_back(row.label);
  return out;
}

std::vector<std::string> values(const qv::SettingsPageView& view) {
  std::vector<std::string> out;
  for (const qv::SettingsPageRow& row : view.rows) out.push_back(row.value);
  return out;
}

// Opens the settings pages on page `page` (from 0), row `row`.
void go_to(int page, int row) {
  // Opening may keep the page left by an earlier call, so the loop pages forward until the view's
  // number, which counts from 1, matches. Paging wraps round, so pages 0 to 3 are reached from
  // anywhere; a number outside that range would loop without end.
  qv::settings_page_open(qv::SettingsPages::Port);
  while (qv::settings_page_view(Language::English).page != page + 1) qv::settings_page_move_page(1);
  qv::settings_page_select_row(row);
}

TEST_F(SettingsPage, FourPagesOfTheMostUsedOptionsInBothLanguages) {
  qv::settings_page_open(qv::SettingsPages::Port);
  qv::SettingsPageView view = qv::settings_page_view(Language::English);
  EXPECT_EQ(view.title, "DISPLAY");
  EXPECT_EQ(view.page, 1);
  EXPECT_EQ(view.pages, 4);
  EXPECT_EQ(labels(view), (std::vector<std::string>{"FULLSCREEN", "RESOLUTION", "ASPECT", "HUD AT EDGES", "FRAME RATE",
                                                    "ANTIALIASING", "CLASSIC MODE", "RUN SETUP"}));
  // HUD AT EDGES shows its stored ON although the option has no effect to offer at 4/3. RUN SETUP
  // is an action and has an empty value.
  EXPECT_EQ(values(view), (std::vector<std::string>{"OFF", "WINDOW", "4/3", "ON", "MONITOR", "FXAA", "OFF", ""}));
  EXPECT_TRUE(view.rows[0].selected);
  // The language is an argument of the view and not part of the pages' state, so the same page can
  // be read in either language without opening it again.
  EXPECT_EQ(values(qv::settings_page_view(Language::Japanese))[0], "オフ");

  qv::settings_page_move_page(1);
  view = qv::settings_page_view(Language::Japanese);
  EXPECT_EQ(view.title, "がしつ");
  EXPECT_EQ(view.page, 2);
  EXPECT_EQ(view.pages, 4);
  EXPECT_EQ(view.rows.size(), 8u);
  qv::settings_page_move_page(1);
  view = qv::settings_page_view(Language::English);
  EXPECT_EQ(labels(view), (std::vector<std::string>{"CONTROLS", "PAD BUTTONS", "INVERT CAMERA", "STICK SENS",
                                                    "ENEMY TURN", "ON DEATH"}));
  EXPECT_EQ(values(view), (std::vector<std::string>{"2D", "WEST", "OFF", "X1", "AUTO", "RELOAD"}));
  qv::settings_page_move_page(1);
  view = qv::settings_page_view(Language::English);
  EXPECT_EQ(view.title, "SOUND");
  EXPECT_EQ(values(view), (std::vector<std::string>{"100"}));
  // The fourth page is the last, so one more move wraps to the first.
  qv::settings_page_move_page(1);
  EXPECT_EQ(qv::settings_page_view(Language::English).title, "DISPLAY");

  EXPECT_EQ(qv::settings_page_entry_text(Language::English), "PORT SETTINGS");
  EXPECT_EQ(qv::settings_page_entry_text(Language::Japanese), "カスタム");
  EXPECT_EQ(qv::settings_page_save_text(Language::English), "SAVE CHANGES");
  EXPECT_EQ(qv::settings_page_discard_text(Language::Japanese), "もとにもどす");
  EXPECT_EQ(qv::settings_page_multiplayer_entry_text(Language::Japanese), "マルチプレイ");
}

TEST_F(SettingsPage, RowsStepThroughTheirListsAndShowUnlistedValues) {
  // This reference is used across the resets in the loop, which relies on settings_forget
  // resetting the same object and not replacing it.
  qv::ext::Settings& s = qv::ext::settings();
  struct Case {
    int page, row;
    void (*prepare)(qv::ext::Settings&);
    int delta;
    const char* before;
    const char* after;
  };
  // The first list runs 2D, 2D ACCEL, 3D and wraps, so three steps return to 2D. DPAD is not in
  // it: a step forward enters at the first entry, a step back at the last. An unlisted number
  // moves to its neighbours, so a volume of 35 goes to 40 or 30.
  const Case cases[] = {
      {2, 0, [](qv::ext::Settings&) {}, 1, "2D", "2D ACCEL"},
      {2, 0, [](qv::ext::Settings&) {}, 3, "2D", "2D"},
      {2, 0, [](qv::ext::Settings&) {}, -1, "2D", "3D"},
      {2, 0, [](qv::ext::Settings& r) { r.analog.enabled = false; }, 1, "DPAD", "2D"},
      {2, 0, [](qv::ext::Settings& r) { r.analog.enabled = false; }, -1, "DPAD", "3D"},
      {2, 4, [](qv::ext::Settings& r) { r.enemy_turn_auto = false; }, 1, "CUSTOM", "2X"},
      {2, 4, [](qv::ext::Settings& r) { r.enemy_turn_auto = false; }, -1, "CUSTOM", "ORIGINAL"},
      {3, 0, [](qv::ext::Settings& r) { r.volume = 35; }, 1, "35", "40"},
      {3, 0, [](qv::ext::Settings& r) { r.volume = 35; }, -1, "35", "30"},
      {3, 0, [](qv::ext::Settings&) {}, 1, "100", "0"},
      {0, 2, [](qv::ext::Settings&) {}, 1, "4/3", "16/9"},
      {0, 1, [](qv::ext::Settings&) {}, -1, "WINDOW", "1920P"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "page " << c.page << " row " << c.row << " delta " << c.delta);
    qv::ext::settings_forget();
    c.prepare(s);
    go_to(c.page, c.row);
    EXPECT_EQ(qv::settings_page_view(Language::English).rows[c.row].value, c.before);
    EXPECT_TRUE(qv::settings_page_step(c.delta));
    EXPECT_EQ(qv::settings_page_view(Language::English).rows[c.row].value, c.after);
    // Three steps round a list of three end on the starting value, so the pages need not report a
    // change in that case.
    EXPECT_TRUE(qv::settings_page_changed() || std::string(c.before) == c.after);
    // Putting back must restore unlisted values too, such as 35 or CUSTOM, which stepping through
    // the list could not reach again.
    qv::settings_page_discard();
    EXPECT_EQ(qv::settings_page_view(Language::English).rows[c.row].value, c.before);
  }
}

TEST_F(SettingsPage, DiscardRestoresBothStickSensitivitiesAndSaveKeeps) {
  qv::ext::Settings& s = qv::ext::settings();
  // One row stands for both sensitivities. Unequal values match no entry of its list, so it shows
  // CUSTOM, and a step writes 0.5 to both.
  s.analog.turn_sensitivity = 1.0f;
  s.analog.pitch_sensitivity = 2.0f;
  EXPECT_FALSE(qv::ext::settings_page_holding());  // built before the menu was ever opened
  go_to(2, 3);
  EXPECT_EQ(qv::settings_page_view(Language::English).rows[3].value, "CUSTOM");
  EXPECT_TRUE(qv::settings_page_step(1));
  EXPECT_EQ(s.analog.turn_sensitivity, 0.5f);
  EXPECT_EQ(s.analog.pitch_sensitivity, 0.5f);
  EXPECT_TRUE(qv::ext::settings_page_holding());
  // Both originals have to be held separately: restoring a single shared value would lose the
  // difference between 1.0 and 2.0.
  qv::settings_page_discard();
  EXPECT_EQ(s.analog.turn_sensitivity, 1.0f);
  EXPECT_EQ(s.analog.pitch_sensitivity, 2.0f);
  // Putting values back also writes to the settings, so they stay dirty although the pages
  // themselves report no change.
  EXPECT_TRUE(qv::ext::settings_dirty());
  EXPECT_FALSE(qv::settings_page_changed());

  EXPECT_TRUE(qv::settings_page_step(1));
  // Saving lets go of the held originals, which makes 0.5 the value that later edits fall back to.
  qv::settings_page_save();
  EXPECT_FALSE(qv::ext::settings_page_holding());
  qv::ext::settings_page_abandon();  // nothing held: nothing put back
  EXPECT_EQ(s.analog.turn_sensitivity, 0.5f);

  // Opening keeps the page but selects row 0, so the next step edits CONTROLS. Abandoning puts
  // that edit back and leaves the saved sensitivity at 0.5.
  qv::settings_page_open(qv::SettingsPages::Port);
  EXPECT_TRUE(qv::settings_page_step(1));
  qv::ext::settings_page_abandon();
  EXPECT_EQ(s.analog.turn_sensitivity, 0.5f);
  EXPECT_FALSE(qv::ext::settings_page_holding());
}

TEST_F(SettingsPage, RunSetupPutsEditsBackFirstAndOnlyRunsForwards) {
  go_to(0, 0);
  EXPECT_TRUE(qv::settings_page_step(1));
  EXPECT_TRUE(qv::ext::settings().fullscreen);
  qv::settings_page_select_row(7);
  // An action has no previous value, so a step backwards is refused and starts nothing.
  EXPECT_FALSE(qv::settings_page_step(-1));
  EXPECT_EQ(s_world.setup_runs, 0);
  // The unsaved fullscreen edit is undone as part of this step, so the set-up does not leave it
  // behind in the settings.
  EXPECT_TRUE(qv::settings_page_step(1));
  EXPECT_EQ(s_world.setup_runs, 1);
  EXPECT_FALSE(qv::ext::settings().fullscreen);
  // Row numbers wrap: -1 selects the last of the eight rows, index 7.
  qv::settings_page_select_row(-1);
  EXPECT_TRUE(qv::settings_page_view(Language::English).rows[7].selected);
}

TEST_F(SettingsPage, OpeningKeepsThePageUntilTheSetChanges) {
  // Starts on the third page with its fourth row selected, so the checks can tell that opening the
  // same set keeps the page but returns to the first row.
  go_to(2, 3);
  qv::settings_page_open(qv::SettingsPages::Port);
  qv::SettingsPageView view = qv::settings_page_view(Language::English);
  EXPECT_EQ(view.title, "CONTROLS");
  EXPECT_TRUE(view.rows[0].selected);

  // Another set starts on its own first page. It has one page here because no room is hosted.
  qv::settings_page_open(qv::SettingsPages::Multiplayer);
  view = qv::settings_page_view(Language::English);
  EXPECT_EQ(view.title, "MULTIPLAYER");
  EXPECT_EQ(view.pages, 1);
  EXPECT_EQ(labels(view), (std::vector<std::string>{"NAME BARS", "PARTY FEED"}));
  EXPECT_EQ(values(view), (std::vector<std::string>{"ALWAYS", "ON"}));

  // Coming back counts as a change of set as well, so the place on CONTROLS is lost and the first
  // page opens.
  qv::settings_page_open(qv::SettingsPages::Port);
  EXPECT_EQ(qv::settings_page_view(Language::English).title, "DISPLAY");
}

TEST_F(SettingsPage, TheHostPageNamesTheGuestsOnItsSendAwayRows) {
  // Hosting adds the second page. Guest rows are numbered from 1, so slot 0 shows its guest's name
  // while the empty slots 1 and 2 become GUEST 2 and GUEST 3, disabled and without a value.
  s_world.hosting = true;
  s_world.guests[0] = "ALICE7";
  qv::settings_page_open(qv::SettingsPages::Multiplayer);
  qv::settings_page_move_page(1);
  qv::SettingsPageView view = qv::settings_page_view(Language::English);
  EXPECT_EQ(view.title, "YOUR ROOM");
  EXPECT_EQ(view.page, 2);
  EXPECT_EQ(view.pages, 2);
  EXPECT_EQ(labels(view),
            (std::vector<std::string>{"TICK RATE", "NEW PLAYERS", "REVIVE WAIT", "ALICE7", "GUEST 2", "GUEST 3"}));
  EXPECT_EQ(values(view), (std::vector<std::string>{"15", "WELCOME", "30 SECONDS", "SEND AWAY", "", ""}));
  EXPECT_FALSE(view.rows[4].enabled);
  EXPECT_FALSE(view.rows[5].enabled);
  view = qv::settings_page_view(Language::Japanese);
  EXPECT_EQ(view.title, "あなたのルーム");
  EXPECT_EQ(view.rows[3].value, "おいだす");
  EXPECT_EQ(view.rows[4].label, "なかま 2");

  // The tick rate steps through the option's choices in their order, 30, 20, 15, 12.
  qv::settings_page_select_row(0);
  // 15 is third of the four, so the first step gives 12 and the second wraps to 30.
  EXPECT_TRUE(qv::settings_page_step(1));
  EXPECT_EQ(qv::ext::settings().tick_rate, 12);
  EXPECT_TRUE(qv::settings_page_step(1));
  EXPECT_EQ(qv::ext::settings().tick_rate, 30);
  // Goes back to the value from before the first of the two steps, not to the 12 in between.
  qv::settings_page_discard();
  EXPECT_EQ(qv::ext::settings().tick_rate, 15);
}

TEST_F(SettingsPage, ValueTextsFallBackToNumbersAndSwitches) {
  using qv::ext::settings_pages::Row;
  // A row with a single listed value, 2.0, with its English and Japanese texts. Any other value
  // has to take the fallback.
  const Row row{"any.row", {"ROW", "ROW"}, {{2.0, {"TWO", "に"}}}, {}};
  struct Case {
    quenlor::OptionValue value;
    Language language;
    const char* text;
  };
  // Unlisted numbers are rounded to whole ones, 1.5 to "2" and -1.5 to "-2", and an unlisted text
  // gives an empty string. 2.0000001 is too far from 2.0 to count as the listed value, so it
  // prints "2" and not "TWO".
  const Case cases[] = {
      {2.0, Language::English, "TWO"},       {2.0, Language::Japanese, "に"},   {1.5, Language::English, "2"},
      {-1.5, Language::Japanese, "-2"},      {25.0, Language::English, "25"},   {true, Language::English, "ON"},
      {false, Language::Japanese, "オフ"},   {std::string("5:4"), Language::English, ""},
      {2.0000001, Language::English, "2"},
  };
  for (const Case& c : cases) EXPECT_EQ(qv::ext::settings_pages::value_text(row, c.value, c.language), c.text);
}

TEST_F(SettingsPage, TheCheckCountsThirtyOneRowsAndFindsNoProblem) {
  // Capturing has to start before the check, because its result is read from what it prints.
  testing::internal::CaptureStdout();
  qv::ext::settings_page_check();
  // The count covers all the sets: 8 + 8 + 6 + 1 rows on the four port pages, and 2 + 6 on the
  // multiplayer and host pages. Adding or removing a row changes this text.
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "[settings page] check: 31 rows, 0 problem(s)\n");
}

TEST(ModMenu, RowsAsOptionsShowTheirLabelsAndValues) {
  quenlor::ModMenuRow row;
  row.key = "speed";
  row.label = "walk speed";
  row.type = quenlor::ModMenuType::number;
  // No value is set for this row, so its default is shown. A million prints in the short exponent
  // form, and its small "e" shows that numbers are not put through the capitals.
  row.default_value = 1000000.0;
  EXPECT_EQ(qv::ext::mod_menu_option_id("run", row), "mods.run.speed");
  // Without a Japanese label the English one is used, in capitals; once one is given, it is shown
  // as it stands.
  EXPECT_EQ(qv::ext::mod_menu_label(row, Language::Japanese), "WALK SPEED");
  EXPECT_EQ(qv::ext::mod_menu_value("run", row, Language::English), "1e+06");
  row.japanese = "はやさ";
  EXPECT_EQ(qv::ext::mod_menu_label(row, Language::Japanese), "はやさ");
  row.type = quenlor::ModMenuType::choice;
  row.default_value = std::string("b");
  // Each choice holds its value, its label and its Japanese label. The default "b" selects the
  // second, and the later default "c" matches none and gives an empty text.
  row.choices = {{std::string("a"), "slow", ""}, {std::string("b"), "fast", "はやい"}};
  EXPECT_EQ(qv::ext::mod_menu_value("run", row, Language::English), "FAST");
  EXPECT_EQ(qv::ext::mod_menu_value("run", row, Language::Japanese), "はやい");
  row.default_value = std::string("c");
  EXPECT_EQ(qv::ext::mod_menu_value("run", row, Language::English), "");
  row.type = quenlor::ModMenuType::toggle;
  row.default_value = true;
  EXPECT_EQ(qv::ext::mod_menu_value("run", row, Language::Japanese), "オン");
  // Only the letters a to z are raised. The bytes of the accented letter pass through unchanged,
  // which keeps UTF-8 text whole.
  EXPECT_EQ(qv::ext::mod_menu_capitals("ab-Zé"), "AB-Zé");
}
}  // namespace
