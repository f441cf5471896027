// The title menu model: room codes and small formats, page moves, grids, typing and the choices it
// hands its driver.
#include "libquenlor/src/title/title_menu.h"

#include <gtest/gtest.h>

namespace {
using namespace quenlor;
using K = TitleRowKind;
using P = TitlePage;
using I = TitleInput;

TEST(TitleFormats, CodesNamesAndTimes) {
  EXPECT_EQ(room_code_private(0), "00000000");
  // The digits are written lowest first and cut at eight, so 1234567890 gives 09876543 and loses
  // its leading 1 and 2. Small numbers are filled up with zeros.
  EXPECT_EQ(room_code_private(12345678), "87654321");
  EXPECT_EQ(room_code_private(1234567890), "09876543");
  // After the P come seven base-32 places, lowest first, with A as 0, B as 1 and 9 as 31. So 31
  // fills the first place with 9, and 32 carries into the second as B.
  EXPECT_EQ(room_code_public(0), "PAAAAAAA");
  EXPECT_EQ(room_code_public(31), "P9AAAAAA");
  EXPECT_EQ(room_code_public(32), "PABAAAAA");
  // In order: a digit 1 in a public code, a small p, seven digits, nine digits and nothing at all.
  for (const char* bad : {"P1AAAAAA", "pAAAAAAA", "1234567", "123456789", ""}) {
    EXPECT_FALSE(room_code_valid(bad)) << bad;
  }
  for (const char* good : {"00000000", "PZZZZZZZ", "12345678"}) EXPECT_TRUE(room_code_valid(good)) << good;
  EXPECT_FALSE(room_code_is_public("12345678"));
  EXPECT_TRUE(room_code_is_public("PZZZZZZZ"));
  EXPECT_FALSE(name_valid(""));
  // Thirteen letters, one more than a name may have; the name page further down stops typing at
  // twelve.
  EXPECT_FALSE(name_valid("ABCDEFGHIJKLM"));
  EXPECT_FALSE(name_valid("Player1"));
  EXPECT_TRUE(name_valid("PLAYER1"));
  // Times are cut and not rounded: 59 seconds are 0 minutes and 3599 are 59. Time played stays in
  // hours however long it gets, as 900000 / 3600 = 250 shows, while the time since an event turns
  // to days.
  EXPECT_EQ(title_time_played(59), (TitleTime{0, TitleTimeUnit::Minutes}));
  EXPECT_EQ(title_time_played(3599), (TitleTime{59, TitleTimeUnit::Minutes}));
  EXPECT_EQ(title_time_played(7200), (TitleTime{2, TitleTimeUnit::Hours}));
  EXPECT_EQ(title_time_played(900000), (TitleTime{250, TitleTimeUnit::Hours}));
  EXPECT_EQ(title_time_ago(86399), (TitleTime{23, TitleTimeUnit::Hours}));
  EXPECT_EQ(title_time_ago(172800), (TitleTime{2, TitleTimeUnit::Days}));
  const std::vector<std::string> names = {"ALICE", "BOB", "CAROL"};
  // With one character between names, "ALICE BOB" takes 5 + 1 + 3 = 9 and all three take 15, so
  // both limits are exact fits. A limit of 3 is shorter than ALICE but still gives 1; only an
  // empty list gives 0.
  EXPECT_EQ(title_names_that_fit(names, 9), 2u);
  EXPECT_EQ(title_names_that_fit(names, 3), 1u);
  EXPECT_EQ(title_names_that_fit(names, 15), 3u);
  EXPECT_EQ(title_names_that_fit({}, 15), 0u);
  std::uint64_t state = 0;
  EXPECT_EQ(next_random(state), 0xE220A8397B1DCDAFull);  // SplitMix64's first output from 0
}

// Gives a menu already opened on three save slots, with the middle one used on request. Tests get
// it by value, so nothing they do carries over to the next.
TitleMenu opened(bool used_save, bool set_up = true, std::vector<TitleMod> mods = {}) {
  TitleMenu menu(0, TitleHosting::Allowed);
  std::vector<TitleSave> saves(3);
  // The used slot is the second, so the Load page starts on an empty one and a test has to move
  // down to reach a save.
  saves[1].used = used_save;
  TitleProfile profile;
  profile.name = "ANNA";
  profile.colours = 8;
  profile.helmets = 2;
  profile.symbols = 2;
  profile.set_up = set_up;
  menu.open(saves, {}, profile, std::move(mods));
  return menu;
}

K selected_kind(const TitleMenu& menu) {
  const TitleView v = menu.view();
  // Some pages can be asked about with a cursor past their rows; that is reported as Back instead
  // of reading outside the list.
  return menu.cursor() < v.rows.size() ? v.rows[menu.cursor()].kind : K::Back;
}

// From a page and cursor, one input leads to a page and cursor.
TEST(TitleMenu, Navigation) {
  struct Case {
    P page;
    std::uint64_t cursor;
    I input;
    P to;
    std::uint64_t to_cursor;
  };
  // The cases fix each page's shape. Main is one line of four, so Up and Down do nothing there.
  // JoinCode has cells 0 to 9 in two lines of five, then 10 and 11; Left and Right wrap inside a
  // line, Up and Down run through the lines. Name has three lines of twelve and then 36. Back
  // leads to the parent page with the cursor on the row that opened this one.
  const Case cases[] = {
      {P::Main, 0, I::Up, P::Main, 0},
      {P::Main, 0, I::Down, P::Main, 0},
      {P::Main, 0, I::Left, P::Main, 3},
      {P::Main, 3, I::Right, P::Main, 0},
      {P::Main, 0, I::Back, P::Main, 0},
      {P::JoinCode, 2, I::Up, P::JoinCode, 11},   // Join
      {P::JoinCode, 10, I::Up, P::JoinCode, 5},   // Erase to the last line's first cell
      {P::JoinCode, 7, I::Down, P::JoinCode, 10},
      {P::JoinCode, 11, I::Down, P::JoinCode, 0},
      {P::JoinCode, 11, I::Up, P::JoinCode, 10},
      {P::JoinCode, 4, I::Right, P::JoinCode, 0},
      {P::JoinCode, 5, I::Left, P::JoinCode, 9},
      {P::Name, 24, I::Left, P::Name, 35},        // Y wraps to 9 inside its line
      {P::Name, 36, I::Up, P::Name, 24},
      {P::Name, 30, I::Down, P::Name, 36},
      {P::Coop, 0, I::Up, P::Coop, 4},
      {P::Load, 0, I::Back, P::Main, 0},
      {P::Coop, 3, I::Back, P::Main, 2},
      {P::Host, 1, I::Back, P::Coop, 0},
      {P::NewWorld, 1, I::Back, P::Host, 0},
      {P::HostOptions, 0, I::Back, P::Host, 1},
      {P::JoinCode, 3, I::Back, P::Coop, 1},
      {P::PublicRooms, 0, I::Back, P::Coop, 2},
      {P::Profile, 2, I::Back, P::Coop, 3},
      {P::Settings, 0, I::Back, P::Coop, 4},
      {P::Mods, 0, I::Back, P::Main, 3},
      {P::RoomSettings, 0, I::Back, P::HostOptions, 0},
      {P::Coop, 0, I::Confirm, P::Host, 0},
      {P::Coop, 1, I::Confirm, P::JoinCode, 0},
      {P::Host, 1, I::Confirm, P::HostOptions, 0},
      {P::Main, 3, I::Confirm, P::Mods, 0},
  };
  for (const Case& c : cases) {
    // A new menu for each case, with a profile already set up and no mods, so that Coop opens
    // without its intro or its warning.
    TitleMenu menu = opened(true);
    menu.go(c.page);
    menu.point(c.cursor);
    // Stops the test if the cell could not be pointed at; otherwise a wrong result would be blamed
    // on the input.
    ASSERT_EQ(menu.cursor(), c.cursor) << static_cast<int>(c.page);
    menu.press(c.input);
    EXPECT_EQ(menu.page(), c.to) << static_cast<int>(c.page) << " " << c.cursor;
    EXPECT_EQ(menu.cursor(), c.to_cursor) << static_cast<int>(c.page) << " " << c.cursor;
  }
}

TEST(TitleMenu, OpenPicksContinueOnlyWithASave) {
  TitleMenu none = opened(false);
  EXPECT_EQ(selected_kind(none), K::NewGame);
  // Without a save the Continue row is still listed, but disabled: the pointer can reach it and
  // Confirm does nothing.
  EXPECT_FALSE(none.view().rows[0].enabled);
  none.point(0);
  none.press(I::Confirm);
  EXPECT_EQ(none.page(), P::Main);
  TitleMenu some = opened(true);
  EXPECT_EQ(selected_kind(some), K::Continue);
  some.press(I::Confirm);
  ASSERT_EQ(some.page(), P::Load);
  some.press(I::Confirm);  // slot 1 is empty
  EXPECT_FALSE(some.take_choice());
  some.press(I::Down);
  some.press(I::Confirm);
  const std::optional<TitleChoice> load = some.take_choice();
  ASSERT_TRUE(load);
  EXPECT_EQ(load->kind, TitleChoiceKind::Load);
  EXPECT_EQ(load->index, 1u);
  // A choice is handed over once; the second call finds nothing.
  EXPECT_FALSE(some.take_choice());
}

// A join that fails after the title handed it over, when the title opens again: the page it was
// made from, its code kept on the code page, and the note.
TEST(TitleMenu, AJoinThatFailsOnItsWayInReturnsToThePageItWasMadeFrom) {
  TitleMenu menu = opened(true);
  menu.go(P::JoinCode);
  for (char c : std::string("12345678")) menu.type(c);
  menu.point(11);
  menu.press(I::Confirm);
  ASSERT_EQ(menu.page(), P::Connecting);
  // The driver takes the choice before it reports that the session started, and the test keeps
  // that order. coop_started then leaves the menu on Main, so the way back has to be remembered
  // apart from the page shown.
  menu.take_choice();
  menu.coop_started();
  EXPECT_EQ(menu.page(), P::Main);
  // Opens with empty lists and a default profile, so what is checked below comes from the
  // remembered join and not from the data passed in.
  menu.open(std::vector<TitleSave>(3), {}, {}, {});
  menu.coop_start_failed("host_left");
  EXPECT_EQ(menu.page(), P::JoinCode);
  EXPECT_EQ(menu.cursor(), 11u);
  EXPECT_EQ(menu.view().typed, "12345678");
  EXPECT_EQ(menu.view().notice, "host_left");

  // From a listed room whose row is gone once the title opens again: the list's page, on a row.
  menu.go(P::PublicRooms);
  menu.set_rooms({{"PAAAAAAB", "A", 1, 1, 4}, {"PAAAAAAC", "B", 1, 1, 4}}, RoomListState::Listed);
  menu.point(1);
  menu.press(I::Confirm);
  ASSERT_EQ(menu.page(), P::Connecting);
  menu.take_choice();
  menu.coop_started();
  menu.open(std::vector<TitleSave>(3), {}, {}, {});
  menu.coop_start_failed("service_lost");
  EXPECT_EQ(menu.page(), P::PublicRooms);
  // The join was made from row 1, but no rooms are listed after the reopening. The cursor has to
  // be brought back inside the rows that remain.
  EXPECT_LT(menu.cursor(), menu.view().rows.size());
  EXPECT_EQ(menu.view().typed, "");
  EXPECT_EQ(menu.view().notice, "service_lost");
}

TEST(TitleMenu, TypingLimitsAndTheNamePage) {
  TitleMenu menu = opened(true);
  menu.go(P::JoinCode);
  // Nine digits for eight places: the last one is dropped, and so is the letter after it.
  for (char c : std::string("123456789")) menu.type(c);
  menu.type('a');
  EXPECT_EQ(menu.view().typed, "12345678");
  // Row 11 is Join, usable now that the code is complete.
  EXPECT_TRUE(menu.view().rows[11].enabled);
  menu.point(11);
  menu.press(I::Confirm);
  EXPECT_EQ(menu.page(), P::Connecting);
  EXPECT_EQ(menu.take_choice()->text, "12345678");
  menu.coop_failed("no_host");
  EXPECT_EQ(menu.page(), P::JoinCode);  // the typed code stays for another try
  EXPECT_EQ(menu.view().typed, "12345678");
  EXPECT_EQ(menu.view().notice, "no_host");
  // An edit clears the notice of the failed try along with the last digit.
  menu.erase();
  EXPECT_EQ(menu.view().notice, "");
  EXPECT_EQ(menu.view().typed, "1234567");

  menu.go(P::Profile);
  menu.press(I::Confirm);  // Name
  ASSERT_EQ(menu.page(), P::Name);
  EXPECT_EQ(menu.view().typed, "ANNA");
  // A small letter is taken as a capital. ANNA becomes ANNAA, and seven of the twenty sevens then
  // fill the name up to twelve characters.
  menu.type('a');
  for (int i = 0; i < 20; ++i) menu.type('7');
  EXPECT_EQ(menu.view().typed, "ANNAA7777777");
  menu.back();  // the edit is dropped
  EXPECT_EQ(menu.page(), P::Profile);
  EXPECT_EQ(menu.view().profile.name, "ANNA");
  EXPECT_FALSE(menu.take_choice());

  // Keys: the first letter replaces the name the page opened with, unless the name was edited.
  menu.press(I::Confirm);
  // The dash is no name character, so it is ignored and does not use up the replacement. The b
  // that follows replaces ANNA, and the 7 is added to it.
  menu.type_key('-');
  menu.type_key('b');
  menu.type_key('7');
  EXPECT_EQ(menu.view().typed, "B7");
  menu.back();
  menu.press(I::Confirm);
  // This counts as an edit, so the key after it adds to the name instead of replacing it: ANNA,
  // ANNAA, ANNAAB.
  menu.type('a');
  menu.type_key('b');
  EXPECT_EQ(menu.view().typed, "ANNAAB");
}

TEST(TitleMenu, FirstCoopVisitAndProfileSteps) {
  // The profile is not set up, so Coop leads through the intro to the profile page, and Back from
  // there returns to the intro and not to Coop.
  TitleMenu menu = opened(false, false);
  menu.point(2);
  menu.press(I::Confirm);
  ASSERT_EQ(menu.page(), P::CoopIntro);
  menu.press(I::Confirm);
  ASSERT_EQ(menu.page(), P::Profile);
  menu.back();
  EXPECT_EQ(menu.page(), P::CoopIntro);
  menu.press(I::Confirm);
  menu.point(1);  // Colour
  // With eight colours, one step left from the default ends on 7, the last index.
  menu.press(I::Left);
  std::optional<TitleChoice> c = menu.take_choice();
  ASSERT_TRUE(c);
  EXPECT_EQ(c->kind, TitleChoiceKind::ChangeProfile);
  EXPECT_EQ(c->profile.colour, 7u);
  menu.point(4);  // DONE
  menu.press(I::Confirm);
  c = menu.take_choice();
  ASSERT_TRUE(c);
  // Leaving by DONE sends a choice of its own kind with set_up already true, and the menu moves on
  // to Coop without waiting for the driver.
  EXPECT_EQ(c->kind, TitleChoiceKind::SetUpProfile);
  EXPECT_TRUE(c->profile.set_up);
  EXPECT_EQ(menu.page(), P::Coop);
}

TEST(TitleMenu, ModsAndTheirWarnings) {
  // A mod in the Error state is switched off by Confirm, not on, as the DisableMod choice below
  // shows.
  TitleMod plain{"plain", "Plain", TitleModState::Error, {}};
  TitleMod tuned{"tuned", "Tuned", TitleModState::On, {{"Speed", "1", true}, {"Off", "-", false}}};
  TitleMenu menu = opened(true, true, {plain, tuned});
  menu.point(2);
  menu.press(I::Confirm);  // Coop with a mod on
  EXPECT_EQ(menu.page(), P::CoopModsWarning);
  EXPECT_EQ(selected_kind(menu), K::Enter);
  // Back from the warning returns to the row it was reached from, so the cursor is on Coop again.
  menu.press(I::Back);
  EXPECT_EQ(menu.page(), P::Main);
  EXPECT_EQ(selected_kind(menu), K::Coop);
  menu.go(P::Mods);
  menu.press(I::Confirm);  // a mod without settings switches at once
  std::optional<TitleChoice> c = menu.take_choice();
  ASSERT_TRUE(c);
  EXPECT_EQ(c->kind, TitleChoiceKind::DisableMod);
  EXPECT_EQ(c->text, "plain");
  EXPECT_EQ(menu.page(), P::Mods);
  menu.point(1);
  menu.press(I::Confirm);
  ASSERT_EQ(menu.page(), P::Mod);
  // Settings start at row 1 of a mod's page, one after their own index, so row 1 steps setting 0.
  // Row 2 is the disabled one.
  menu.point(1);
  menu.press(I::Left);
  c = menu.take_choice();
  ASSERT_TRUE(c);
  EXPECT_EQ(c->kind, TitleChoiceKind::StepModSetting);
  EXPECT_EQ(c->index, 0u);
  EXPECT_EQ(c->step, -1);
  menu.point(2);
  menu.press(I::Confirm);  // disabled
  EXPECT_FALSE(menu.take_choice());
  menu.set_mods({plain});  // the shown mod went away
  EXPECT_EQ(menu.page(), P::Mods);
  EXPECT_EQ(menu.cursor(), 0u);

  std::vector<TitleSave> saves(3);
  saves[0].used = true;
  // A changed mod on a used slot is what puts the warning between Load and the choice.
  saves[0].mod_changes = {{"Tuned", SaveModChange::New}};
  menu.set_saves(saves);
  menu.go(P::Load);
  menu.press(I::Confirm);
  ASSERT_EQ(menu.page(), P::SaveModsWarning);
  // The warning starts on Back, so a second Confirm pressed in haste does not load the save. Row 0
  // has to be picked on purpose.
  EXPECT_EQ(selected_kind(menu), K::Back);
  EXPECT_EQ(menu.view().rows.size(), 3u);
  menu.point(0);
  menu.press(I::Confirm);
  c = menu.take_choice();
  ASSERT_TRUE(c);
  EXPECT_EQ(c->kind, TitleChoiceKind::Load);
  EXPECT_EQ(c->index, 0u);
}

TEST(TitleMenu, HostingRoomsAndWorlds) {
  TitleMenu menu = opened(true);
  TitleWorld old_world{"00000001", 3, {}, 0, 60, 100};
  TitleWorld new_world{"PAAAAAAA", 5, {"BOB"}, 2, 7200, 500};
  menu.set_worlds({old_world, new_world});
  menu.go(P::Host);
  EXPECT_EQ(menu.view().rows[0].world->room, "PAAAAAAA");  // newest first
  menu.press(I::Confirm);
  std::optional<TitleChoice> c = menu.take_choice();
  ASSERT_TRUE(c);
  EXPECT_EQ(c->kind, TitleChoiceKind::Host);
  EXPECT_TRUE(c->flag);
  EXPECT_EQ(menu.page(), P::Connecting);
  menu.press(I::Confirm);  // nothing on Connecting
  EXPECT_FALSE(menu.take_choice());
  menu.press(I::Back);
  c = menu.take_choice();
  // The choice names the room, so the driver knows which wait to end although the menu has already
  // gone back to Host.
  ASSERT_TRUE(c);
  EXPECT_EQ(c->kind, TitleChoiceKind::StopWaiting);
  EXPECT_EQ(c->text, "PAAAAAAA");
  EXPECT_EQ(menu.page(), P::Host);
  EXPECT_EQ(menu.view().typed, "");

  // The two worlds take rows 0 and 1.
  menu.point(2);  // NewWorld
  menu.press(I::Confirm);
  menu.press(I::Confirm);  // Private
  ASSERT_EQ(menu.page(), P::PrivateCode);
  const std::string code = menu.view().typed;
  EXPECT_TRUE(room_code_valid(code) && !room_code_is_public(code));
  menu.press(I::Back);
  // Back left the cursor on the row just used, so Confirm enters the private page a second time.
  menu.press(I::Confirm);
  EXPECT_NE(menu.view().typed, code);  // a new code per visit

  menu.go(P::DeleteWorld);
  // Row 1 is the older world, because the list is shown newest first and not in the order it was
  // set.
  menu.point(1);
  menu.press(I::Confirm);
  ASSERT_EQ(menu.page(), P::DeleteWarning);
  EXPECT_EQ(menu.view().rows[0].world->room, "00000001");
  menu.point(0);
  menu.press(I::Confirm);
  c = menu.take_choice();
  ASSERT_TRUE(c);
  EXPECT_EQ(c->kind, TitleChoiceKind::DeleteWorld);
  EXPECT_EQ(c->text, "00000001");
  // The menu leaves the warning before the driver has deleted anything; a failure arrives later as
  // a notice on the page shown by then.
  EXPECT_EQ(menu.page(), P::Host);
  menu.failed_to_delete_world("delete_failed");
  EXPECT_EQ(menu.view().notice, "delete_failed");

  menu.go(P::PublicRooms);
  menu.set_rooms({{"PAAAAAAB", "A", 1, 1, 4}, {"PAAAAAAC", "B", 2, 4, 4}}, RoomListState::Listed);
  EXPECT_FALSE(menu.view().rows[1].enabled);  // full
  menu.point(0);
  // The new list puts another room in front, so the room pointed at moves from row 0 to row 1. The
  // cursor follows its code and not its position.
  menu.set_rooms({{"PAAAAAAD", "C", 1, 1, 4}, {"PAAAAAAB", "A", 1, 1, 4}}, RoomListState::Listed);
  EXPECT_EQ(menu.cursor(), 1u);  // stays on the same room
  // Row 2 is Back after two rooms. With one room left Back is row 1, and the cursor goes with it.
  menu.point(2);
  menu.set_rooms({{"PAAAAAAD", "C", 1, 1, 4}}, RoomListState::Listed);
  EXPECT_EQ(selected_kind(menu), K::Back);
  menu.point(0);
  menu.press(I::Confirm);
  menu.coop_failed("full");
  EXPECT_EQ(menu.page(), P::PublicRooms);
  EXPECT_EQ(menu.view().typed, "");  // a listed room's code is not kept
}
}  // namespace
