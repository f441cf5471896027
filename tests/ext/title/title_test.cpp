// The title screen's driver and texts: pad bits to menu inputs, saves read into the LOAD page, a
// load choice, typing, a join that a stand-in online service answers and its notice in both
// languages, a mod's menu rows shown and stepped; with online play and the stored worlds' format
// faked: the join time-out on a fake steady clock, and the wait for a host that is held, every
// failure's note, Enter after typing,
// hosting, the public room list and the stored worlds with a failed delete.
#include "port/ext/title/title.h"

#include <SDL3/SDL_keycode.h>
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <thread>

#include "port/ext/coop/coop_session.h"
#include "port/ext/coop/identity.h"
#include "port/ext/mods/mods.h"
#include "port/ext/online/online.h"
#include "port/ext/settings/settings.h"
#include "port/ext/options/settings_page.h"
#include "port/platform/host/event_pump.h"
#include "port/platform/saves/save_storage.h"
#include "src/game/saves/save_system.h"
#include "tests/support/language_folders.h"
#include "tests/support/mod_folder.h"
#include "tests/support/save_card_builder.h"
#include "tests/support/standin_service.h"
#include "tests/support/temp_dir.h"

namespace {
constexpr std::uint16_t UP = 0x1000, DOWN = 0x4000, LEFT = 0x8000, RIGHT = 0x2000, CONFIRM = 0x20,
                        BACK = 0x40;

class TitleDriver : public testing::Test {
 protected:
  void SetUp() override {
    qv::title_reset_module_state();  // a title another test opened in this process is not ours
    qv::ext::settings_use_user_dir(dir.path());  // "coop.id" and "coop.profile" land here
    qv::ext::coop_identity_reset_module_state();
    qvtest::write_file(dir / "coop.id", "10001\n");  // the default profile's name: PLAYER0001
    ASSERT_TRUE(qv::save_storage_start(dir.path().c_str()));
    const std::vector<std::uint8_t> image = qvtest::card_image({{2, qvtest::valid_saved_game(1200)}});
    ASSERT_EQ(qv::save_card_write(qv::SaveCard::Main, image.data()), qv::SAVE_DONE);
  }
  void TearDown() override {
    qv::save_storage_shutdown();
    qv::ext::coop_identity_reset_module_state();
    qv::ext::settings_use_user_dir({});
  }
  static std::vector<std::string> texts(qv::Language language) {
    std::vector<std::string> out;
    for (const qv::TitleRowText& row : qv::title_text(language).rows) out.push_back(row.text);
    return out;
  }
  static std::string selected(qv::Language language) {
    for (const qv::TitleRowText& row : qv::title_text(language).rows) {
      if (row.selected) return row.text;
    }
    return {};
  }
  qvtest::TempDir dir;
};

TEST_F(TitleDriver, SavesLoadAndPadPriority) {
  EXPECT_EQ(qv::title_update(CONFIRM), 0);  // not open yet
  EXPECT_TRUE(qv::title_text(qv::Language::English).rows.empty());
  qv::title_open();
  ASSERT_TRUE(qv::title_is_open());
  EXPECT_EQ(texts(qv::Language::English), (std::vector<std::string>{"CONTINUE", "NEW GAME", "COOP", "MODS"}));
  EXPECT_EQ(texts(qv::Language::Japanese),
            (std::vector<std::string>{"つづきから", "はじめから", "マルチ", "かいぞう"}));
  EXPECT_EQ(qv::title_update(UP | CONFIRM), 0);  // only Up, which does nothing on the main title
  EXPECT_EQ(selected(qv::Language::English), "CONTINUE");
  EXPECT_EQ(qv::title_update(0x100), 0);  // start confirms too
  const qv::TitleText load = qv::title_text(qv::Language::English);
  EXPECT_EQ(load.heading, "LOAD");
  EXPECT_EQ(texts(qv::Language::English), (std::vector<std::string>{"1  EMPTY", "2  FLOOR 2  EXP 1200", "3  EMPTY"}));
  EXPECT_EQ(texts(qv::Language::Japanese)[1], "2  2かい  けいけんち 1200");
  EXPECT_EQ(qv::title_update(DOWN), 0);
  EXPECT_EQ(qv::title_update(CONFIRM), 0x101);
  EXPECT_FALSE(qv::title_is_open());
  EXPECT_EQ(qv::title_update(CONFIRM), 0);  // the title has ended
}

TEST_F(TitleDriver, TypingAndAFailedJoin) {
  qv::title_open();
  EXPECT_FALSE(qv::title_type('7'));  // the main title takes no text
  qv::title_update(RIGHT);            // CONTINUE to NEW GAME
  qv::title_update(RIGHT);            // COOP
  qv::title_update(CONFIRM);
  ASSERT_EQ(qv::title_text(qv::Language::English).heading, "COOP");
  EXPECT_EQ(qv::title_text(qv::Language::English).intro.size(), 6u);  // first visit: the introduction
  qv::title_update(CONFIRM);  // NEXT
  qv::title_update(CONFIRM);  // NAME
  ASSERT_EQ(qv::title_text(qv::Language::English).heading, "NAME");
  // The first key typed replaces the name the page opened with; Backspace edits that name instead.
  EXPECT_EQ(qv::title_text(qv::Language::English).typed, "PLAYER0001");
  EXPECT_FALSE(qv::title_type('-'));
  EXPECT_TRUE(qv::title_type('c'));
  EXPECT_TRUE(qv::title_type('7'));
  EXPECT_EQ(qv::title_text(qv::Language::English).typed, "C7");
  qv::title_update(BACK);  // the edit is dropped
  qv::title_update(CONFIRM);  // NAME again
  EXPECT_TRUE(qv::title_type(8));
  EXPECT_TRUE(qv::title_type('q'));
  EXPECT_EQ(qv::title_text(qv::Language::English).typed, "PLAYER000Q");
  qv::title_update(BACK);
  qv::title_update(BACK);  // to the introduction: the profile is not set up yet
  qv::title_update(BACK);
  EXPECT_EQ(selected(qv::Language::English), "COOP");
  qv::title_update(CONFIRM);
  qv::title_update(CONFIRM);  // NEXT
  for (int i = 0; i < 4; ++i) qv::title_update(DOWN);
  ASSERT_EQ(selected(qv::Language::English), "DONE");
  qv::title_update(CONFIRM);
  ASSERT_EQ(qv::title_text(qv::Language::English).heading, "COOP");
  qv::title_update(DOWN);  // JOIN BY CODE
  qv::title_update(CONFIRM);
  ASSERT_EQ(qv::title_text(qv::Language::English).heading, "ROOM CODE");
  EXPECT_FALSE(qv::title_type('x'));
  for (char c : std::string("12345678")) EXPECT_TRUE(qv::title_type(c));
  qv::title_update(UP);  // from cell 0 to JOIN
  ASSERT_EQ(selected(qv::Language::English), "JOIN");
  // The join goes to a stand-in online service, where nobody hosts that room.
  qvtest::StandinService service;
  setenv("QV_ONLINE_SERVICE", service.base().c_str(), 1);
  qvtest::use_language_folder(qv::Language::English, dir.path());
  EXPECT_EQ(qv::title_update(CONFIRM), 0);
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (qv::title_text(qv::Language::English).heading != "ROOM CODE" &&
         std::chrono::steady_clock::now() < deadline) {
    qv::ext::online_poll();
    qv::title_update(0);
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  qvtest::forget_language_folders();
  unsetenv("QV_ONLINE_SERVICE");
  // The page comes back with the code and the service's answer.
  const qv::TitleText failed = qv::title_text(qv::Language::English);
  EXPECT_EQ(failed.heading, "ROOM CODE");
  EXPECT_EQ(failed.typed, "12345678");
  EXPECT_EQ(failed.note, "NO ONE IS HOSTING THAT ROOM");
  EXPECT_EQ(qv::title_text(qv::Language::Japanese).note, "そのルームにホストがいません");
  qv::title_update(BACK);
  EXPECT_EQ(qv::title_text(qv::Language::English).note, "");
  EXPECT_FALSE(qv::title_type(8));  // the COOP page takes no text
}

// A mod with a menu on the MODS and MOD pages: its name, labels and choices in the menu font's
// capitals (the Japanese labels where it has them), and its rows stepped as the option table steps
// them.
TEST_F(TitleDriver, ModRowsShowAsTheMenuFontDrawsThemAndStepThroughTheOptionTable) {
  qv::ext::settings_forget();
  qv::ext::settings_use_user_dir(dir.path());
  qvtest::write_mod(
      dir / "mods", "tweaks", "function on_load() end",
      R"({"default_enabled": true, "name": "Speed Tweaks", "menu": [)"
      R"({"key": "pace", "label": "Speed", "japanese": "はやさ", "type": "choice", "choices": [)"
      R"({"value": "slow", "label": "Slow", "japanese": "おそい"}, {"value": "fast", "label": "Fast"}]},)"
      R"({"key": "jump", "label": "Jump", "type": "number", "min": 0, "max": 10, "step": 4},)"
      R"({"key": "sounds", "label": "Sounds", "type": "toggle", "default": true}]})");
  testing::internal::CaptureStdout();
  qv::ext::mods_start();
  testing::internal::GetCapturedStdout();
  const qv::Language language = qv::game_language();
  qv::game_set_language(qv::Language::English);
  qv::title_open();
  for (int i = 0; i < 3; ++i) qv::title_update(RIGHT);
  qv::title_update(CONFIRM);
  const qv::TitleText mods = qv::title_text(qv::Language::English);
  EXPECT_EQ(mods.heading, "MODS");
  ASSERT_EQ(mods.rows.size(), 2u);
  EXPECT_EQ(mods.rows[0].text, "SPEED TWEAKS");
  qv::title_update(CONFIRM);
  // The title reads the mods' values again at the start of each frame: a step shows on the next.
  auto press = [](std::uint16_t bits) {
    qv::title_update(bits);
    qv::title_update(0);
  };
  auto rows = [] {
    std::vector<std::string> out;
    for (const qv::TitleRowText& row : qv::title_text(qv::Language::English).rows) {
      out.push_back(row.text + "=" + row.value);
    }
    return out;
  };
  EXPECT_EQ(qv::title_text(qv::Language::English).heading, "SPEED TWEAKS");
  EXPECT_EQ(rows(), (std::vector<std::string>{"SWITCH=ON", "SPEED=SLOW", "JUMP=0", "SOUNDS=ON"}));

  // Right on the jump row steps 0, 4, 8 and wraps to 0, as the in-game settings pages do; right on
  // the choice row moves to FAST and the switch row turns SOUNDS off.
  press(DOWN);
  press(RIGHT);
  press(DOWN);
  for (const char* value : {"JUMP=4", "JUMP=8", "JUMP=0"}) {
    press(RIGHT);
    EXPECT_EQ(rows()[2], value);
  }
  press(DOWN);
  press(RIGHT);
  EXPECT_EQ(rows(), (std::vector<std::string>{"SWITCH=ON", "SPEED=FAST", "JUMP=0", "SOUNDS=OFF"}));

  // In Japanese the title reads its rows again in the game's language.
  qv::game_set_language(qv::Language::Japanese);
  qv::title_update(0);
  const qv::TitleText japanese = qv::title_text(qv::Language::Japanese);
  ASSERT_EQ(japanese.rows.size(), 4u);
  EXPECT_EQ(japanese.rows[1].text, "はやさ");
  EXPECT_EQ(japanese.rows[1].value, "FAST");
  EXPECT_EQ(japanese.rows[2].text, "JUMP");
  EXPECT_EQ(japanese.rows[3].value, "オフ");
  press(UP);
  press(UP);
  press(LEFT);
  EXPECT_EQ(qv::title_text(qv::Language::Japanese).rows[1].value, "おそい");

  qvtest::shut_mods_down_quietly();
  qv::game_set_language(language);
  qv::ext::settings_use_user_dir({});
  qv::ext::settings_forget();
}

// Online play and the co-op world format as the title sees them, faked: a join ends at once with
// the failure the test names, or waits while the test moves the steady clock.
struct FakeServices {
  std::vector<std::string> calls;  // "join <code> <host|guest> <name>", "stop", "open", "close"
  qv::ext::OnlineStatus status;
  qv::ext::OnlineStatus after_join{true, false, 0};
  std::vector<quenlor::TitleRoom> rooms;
  bool list_open = false;
  bool list_sent = false;
  std::chrono::steady_clock::time_point now{};
};
FakeServices fake;

const qv::TitleServices FAKE_SERVICES = {
    [](std::string_view code, qv::ext::RoomRole role, std::string_view name) {
      fake.calls.push_back("join " + std::string(code) + (role == qv::ext::RoomRole::Host ? " host " : " guest ") +
                           std::string(name));
      fake.status = fake.after_join;
    },
    [] { return fake.status; },
    [] {
      fake.calls.push_back("stop");
      fake.status = {};
    },
    [] {
      fake.calls.push_back("open");
      fake.list_open = true;
      fake.list_sent = false;
    },
    [] {
      fake.calls.push_back("close");
      fake.list_open = false;
    },
    [](std::vector<quenlor::TitleRoom>& rooms, quenlor::RoomListState& state) {
      if (!fake.list_open || fake.list_sent) return false;
      fake.list_sent = true;
      rooms = fake.rooms;
      state = quenlor::RoomListState::Listed;
      return true;
    },
    // A world file here is "W" and its party: this install's player and ALICE.
    [](std::span<const std::uint8_t> bytes) -> std::optional<qv::ext::CoopWorldFile> {
      if (bytes.size() != 1 || bytes[0] != 'W') return std::nullopt;
      qv::ext::CoopWorldFile file;
      file.current.party = qv::ext::CoopParty(
          {{qv::ext::coop_own_id(), "ME", {}, qv::ext::COOP_NOTHING_WORN, 3},
           {qv::ext::coop_own_id() + 1, "ALICE", {}, qv::ext::COOP_NOTHING_WORN, 1}},
          {}, 0);
      return file;
    },
};

class TitleOnline : public TitleDriver {
 protected:
  void SetUp() override {
    TitleDriver::SetUp();
    fake = {};
    qv::title_set_services(&FAKE_SERVICES);
    qv::title_set_clock([] { return fake.now; });
    qv::ext::coop_set_up_own_profile(qv::ext::coop_own_profile());  // straight to the COOP page
  }
  void TearDown() override {
    qv::title_set_services(nullptr);
    qv::title_set_clock(nullptr);
    TitleDriver::TearDown();
  }
  // Moves the cursor to the row with this text (sideways on the main title) and confirms it.
  static void choose(const std::string& text) {
    const bool main = qv::title_text(qv::Language::English).heading.empty();
    for (int i = 0; i < 40 && selected(qv::Language::English) != text; ++i) qv::title_update(main ? RIGHT : DOWN);
    ASSERT_EQ(selected(qv::Language::English), text);
    qv::title_update(CONFIRM);
  }
  static std::string heading() { return qv::title_text(qv::Language::English).heading; }
  static std::string note(qv::Language language) { return qv::title_text(language).note; }
  // From the main title to the room code page with a code typed.
  static void type_code(const std::string& code) {
    qv::title_open();
    choose("COOP");
    choose("JOIN BY CODE");
    for (char c : code) ASSERT_TRUE(qv::title_type(c));
  }
};

TEST_F(TitleOnline, AJoinWithNoAnswerEndsJustAfterThirtySeconds) {
  // Both while joining and once in a room that never gets ready for the title.
  for (const qv::ext::OnlineStatus waiting : {qv::ext::OnlineStatus{true, false, 0}, qv::ext::OnlineStatus{false, true, 0}}) {
    SCOPED_TRACE(waiting.joining ? "joining" : "in the room");
    fake.after_join = waiting;
    fake.calls.clear();
    ASSERT_NO_FATAL_FAILURE(type_code("12345678"));
    ASSERT_NO_FATAL_FAILURE(choose("JOIN"));
    EXPECT_EQ(fake.calls, (std::vector<std::string>{"join 12345678 guest "}));
    EXPECT_EQ(heading(), "CONNECTING");
    EXPECT_EQ(note(qv::Language::English), "12345678");
    fake.now += std::chrono::seconds(30);
    EXPECT_EQ(qv::title_update(0), 0);
    EXPECT_EQ(heading(), "CONNECTING");
    EXPECT_EQ(fake.calls.size(), 1u);
    fake.now += std::chrono::nanoseconds(1);
    EXPECT_EQ(qv::title_update(0), 0);
    EXPECT_EQ(fake.calls.back(), "stop");
    EXPECT_EQ(heading(), "ROOM CODE");
    EXPECT_EQ(qv::title_text(qv::Language::English).typed, "12345678");
    EXPECT_EQ(note(qv::Language::English), "THE HOST DID NOT ANSWER");
    EXPECT_EQ(note(qv::Language::Japanese), "ホストのへんじがありません");
    fake.now += std::chrono::seconds(60);
    EXPECT_EQ(qv::title_update(0), 0);  // no longer waiting: nothing more is stopped
    EXPECT_EQ(fake.calls.size(), 2u);
  }
  // Back while connecting stops the attempt at once.
  fake.after_join = {true, false, 0};
  ASSERT_NO_FATAL_FAILURE(choose("JOIN"));
  qv::title_update(BACK);
  EXPECT_EQ(fake.calls.back(), "stop");
  EXPECT_EQ(heading(), "ROOM CODE");
  EXPECT_EQ(note(qv::Language::English), "");
}

// In the room, with the hello at the host for a few seconds and no welcome (the host's game is
// held): the page says so, and the join waits past thirty seconds for the host to go on.
TEST_F(TitleOnline, AJoinWhoseHostIsHeldWaitsAndSaysSo) {
  static std::uint64_t coop_ms = 1000;
  qv::ext::coop_session_use_clock([] { return coop_ms; });
  fake.after_join = {false, true, 0};
  ASSERT_NO_FATAL_FAILURE(type_code("12345678"));
  ASSERT_NO_FATAL_FAILURE(choose("JOIN"));
  qv::ext::coop_room_joined("12345678", 5);
  qv::ext::coop_peer_open(5);  // the hello goes to the host
  EXPECT_TRUE(qv::title_text(qv::Language::English).details.empty());
  coop_ms += 3000;
  fake.now += std::chrono::seconds(31);
  EXPECT_EQ(qv::title_update(0), 0);
  EXPECT_EQ(heading(), "CONNECTING");
  EXPECT_EQ(fake.calls.size(), 1u);
  EXPECT_EQ(qv::title_text(qv::Language::English).details,
            (std::vector<std::string>{"THE HOST IS BUSY", "YOU JOIN WHEN IT GOES ON"}));
  // Back still stops the wait.
  qv::title_update(BACK);
  EXPECT_EQ(fake.calls.back(), "stop");
  EXPECT_EQ(heading(), "ROOM CODE");
  qv::ext::coop_room_left();
  qv::ext::coop_session_use_clock(nullptr);
}

// Enter as the event pump hands it on: taken by the title's text field, or else the confirm button.
void press_enter() {
  const char character = qv::title_character_for_key(SDLK_RETURN);
  if (character == 0 || !qv::title_type(character)) qv::title_update(CONFIRM);
}

// Enter after typing on the keyboard finishes the name (DONE) or the code (JOIN); after a letter
// picked on the grid it stays the confirm button that picks the next one.
TEST_F(TitleOnline, EnterAfterTypingMeansDoneOrJoin) {
  EXPECT_EQ(qv::title_character_for_key(SDLK_KP_ENTER), qv::title_character_for_key(SDLK_RETURN));
  qv::title_open();
  choose("COOP");
  choose("PROFILE");
  choose("NAME");
  ASSERT_EQ(heading(), "NAME");
  for (int i = 0; i < 12; ++i) ASSERT_TRUE(qv::title_type(8));
  for (char c : std::string("alice")) ASSERT_TRUE(qv::title_type(c));
  press_enter();
  ASSERT_EQ(heading(), "PROFILE");
  EXPECT_EQ(qv::title_text(qv::Language::English).rows[0].value, "ALICE");

  choose("NAME");
  qv::title_update(CONFIRM);  // the grid's highlighted letter, A
  press_enter();              // and once more
  EXPECT_EQ(qv::title_text(qv::Language::English).typed, "ALICEAA");
  ASSERT_TRUE(qv::title_type('b'));
  press_enter();
  ASSERT_EQ(heading(), "PROFILE");
  EXPECT_EQ(qv::title_text(qv::Language::English).rows[0].value, "ALICEAAB");

  qv::title_update(BACK);
  ASSERT_NO_FATAL_FAILURE(type_code("1234567"));
  press_enter();  // JOIN waits for the eighth digit
  EXPECT_EQ(heading(), "ROOM CODE");
  EXPECT_EQ(qv::title_text(qv::Language::English).typed, "1234567");
  ASSERT_TRUE(qv::title_type('8'));
  press_enter();
  qv::title_update(0);  // the next frame carries the choice out
  EXPECT_EQ(fake.calls, (std::vector<std::string>{"join 12345678 guest "}));
  EXPECT_EQ(heading(), "CONNECTING");
}

TEST_F(TitleOnline, EachFailureShowsItsNoteInBothLanguages) {
  struct Case {
    std::uint8_t failure;
    const char* english;
    const char* japanese;
  };
  const Case cases[] = {
      {1, "NO ONE IS HOSTING THAT ROOM", "そのルームにホストがいません"},
      {2, "THAT ROOM IS ALREADY IN USE", "そのルームはつかわれています"},
      {3, "THAT ROOM IS FULL", "そのルームはまんいんです"},
      {4, "THAT ROOM HAS ANOTHER VERSION", "ゲームのはんがちがいます"},
      {5, "THE SERVER CANNOT BE REACHED", "サーバーにつながりません"},
      {6, "THIS BUILD HAS NO ONLINE PLAY", "オンラインはつかえません"},
      {7, "COOP NEEDS THE ENGLISH FILES", "マルチプレイには えいごばんが いります"},
      {8, "THE ROOM IS CLOSED", "ルームは しめきりです"},
      {9, "THE HOST SENT YOU AWAY", "ホストに おいだされました"},
      {0, "COULD NOT JOIN THE ROOM", "さんかできませんでした"},
      {10, "COULD NOT JOIN THE ROOM", "さんかできませんでした"},
  };
  ASSERT_NO_FATAL_FAILURE(type_code("00000007"));
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "failure " << int(c.failure));
    fake.after_join = {false, false, c.failure};
    ASSERT_NO_FATAL_FAILURE(choose("JOIN"));  // ends within the same frame
    EXPECT_EQ(heading(), "ROOM CODE");
    EXPECT_EQ(note(qv::Language::English), c.english);
    EXPECT_EQ(note(qv::Language::Japanese), c.japanese);
  }
}

TEST_F(TitleOnline, HostingSendsTheProfileNameOnlyForAPublicRoom) {
  qv::title_open();
  ASSERT_NO_FATAL_FAILURE(choose("COOP"));
  ASSERT_NO_FATAL_FAILURE(choose("HOST"));
  ASSERT_NO_FATAL_FAILURE(choose("NEW WORLD"));
  ASSERT_NO_FATAL_FAILURE(choose("PUBLIC"));
  ASSERT_EQ(fake.calls.size(), 1u);
  const std::string public_code = fake.calls[0].substr(5, 8);
  EXPECT_TRUE(quenlor::room_code_is_public(public_code)) << fake.calls[0];
  EXPECT_EQ(fake.calls[0], "join " + public_code + " host " + qv::ext::coop_own_profile().name);
  EXPECT_EQ(note(qv::Language::English), "");  // a public code is not shown while connecting
  qv::title_update(BACK);
  EXPECT_EQ(heading(), "NEW WORLD");
  ASSERT_NO_FATAL_FAILURE(choose("PRIVATE"));
  const std::string private_code = qv::title_text(qv::Language::English).typed;
  EXPECT_TRUE(quenlor::room_code_valid(private_code) && !quenlor::room_code_is_public(private_code)) << private_code;
  EXPECT_EQ(note(qv::Language::English), "TELL YOUR FRIENDS THIS CODE");
  ASSERT_NO_FATAL_FAILURE(choose("START"));
  EXPECT_EQ(fake.calls.back(), "join " + private_code + " host ");
}

TEST_F(TitleOnline, TheRoomListDropsBadCodesAndClosesWhenLeft) {
  // A host's name comes from outside: it is shown as it stands, never read as a format or markup.
  const std::string odd_name = "%s%n <B>\"{0}\"";
  fake.rooms = {{"12345678", "ALICE", 3, 1, 4}, {"P1AAAAAA", "MALLORY", 2, 1, 4}, {"PABCDEFG", "BOB", 5, 2, 4},
                {"1234567", "EVE", 1, 1, 4}, {"PZZZZZZZ", odd_name, 1, 4, 4}};
  qv::title_open();
  ASSERT_NO_FATAL_FAILURE(choose("COOP"));
  ASSERT_NO_FATAL_FAILURE(choose("PUBLIC ROOMS"));
  EXPECT_TRUE(fake.calls.empty());  // the list opens on the page's next frame
  EXPECT_EQ(note(qv::Language::English), "CONNECTING");
  qv::title_update(0);
  EXPECT_EQ(fake.calls, (std::vector<std::string>{"open"}));
  EXPECT_EQ(texts(qv::Language::English), (std::vector<std::string>{"ALICE", "BOB", odd_name, "BACK"}));
  EXPECT_EQ(qv::title_text(qv::Language::English).rows[1].value, "FLOOR 5  2/4");
  EXPECT_FALSE(qv::title_text(qv::Language::English).rows[2].enabled);  // full
  fake.after_join = {false, false, 3};
  ASSERT_NO_FATAL_FAILURE(choose("BOB"));
  EXPECT_EQ(fake.calls, (std::vector<std::string>{"open", "join PABCDEFG guest "}));
  EXPECT_EQ(heading(), "PUBLIC ROOMS");
  EXPECT_EQ(note(qv::Language::English), "THAT ROOM IS FULL");
  qv::title_update(BACK);
  EXPECT_EQ(heading(), "COOP");
  qv::title_update(0);
  EXPECT_EQ(fake.calls.back(), "close");
  EXPECT_FALSE(fake.list_open);
}

TEST_F(TitleOnline, StoredWorldsSkipBadFilesAndAFailedDeleteSaysSo) {
  qvtest::write_file(dir / "coop-12345678.qvcoop", "W");
  qvtest::write_file(dir / "coop-87654321.qvcoop", "not a world");
  qvtest::write_file(dir / "coop-abcdefgh.qvcoop", "W");  // not a room code
  // A folder where the old copy would be cannot be removed, so the delete fails.
  qvtest::write_file(dir / "coop-12345678.qvcoop.bak" / "kept", "");
  qv::title_open();
  ASSERT_NO_FATAL_FAILURE(choose("COOP"));
  ASSERT_NO_FATAL_FAILURE(choose("HOST"));
  EXPECT_EQ(texts(qv::Language::English), (std::vector<std::string>{"ALICE", "NEW WORLD", "OPTIONS"}));
  EXPECT_EQ(qv::title_text(qv::Language::English).rows[0].value, "FLOOR 3");
  const auto delete_world = [] {
    ASSERT_NO_FATAL_FAILURE(choose("OPTIONS"));
    ASSERT_NO_FATAL_FAILURE(choose("DELETE"));
    ASSERT_NO_FATAL_FAILURE(choose("ALICE"));
    ASSERT_EQ(heading(), "WARNING");
    ASSERT_NO_FATAL_FAILURE(choose("DELETE"));
  };
  ASSERT_NO_FATAL_FAILURE(delete_world());
  EXPECT_EQ(heading(), "HOST");
  EXPECT_EQ(note(qv::Language::English), "THE WORLD COULD NOT BE DELETED");
  EXPECT_EQ(note(qv::Language::Japanese), "ワールドをけせませんでした");
  EXPECT_EQ(texts(qv::Language::English), (std::vector<std::string>{"ALICE", "NEW WORLD", "OPTIONS"}));
  std::filesystem::remove_all(dir / "coop-12345678.qvcoop.bak");
  ASSERT_NO_FATAL_FAILURE(delete_world());
  EXPECT_EQ(note(qv::Language::English), "");
  EXPECT_EQ(texts(qv::Language::English), (std::vector<std::string>{"NEW WORLD", "OPTIONS"}));
  EXPECT_FALSE(std::filesystem::exists(dir / "coop-12345678.qvcoop"));
  EXPECT_TRUE(std::filesystem::exists(dir / "coop-87654321.qvcoop"));
}
}  // namespace

namespace {
// The title's co-op rows: which rows each set lists and how a row steps through its option's values
// (the tick rate's choices run 30, 20, 15, 12).
TEST(TitleCoopSettings, RowsAndSteps) {
  using qv::ext::TitleCoopRows;
  qv::ext::settings().tick_rate = 15;
  const std::vector<quenlor::TitleModSetting> room = qv::ext::title_coop_settings(TitleCoopRows::Room, qv::Language::English);
  ASSERT_EQ(room.size(), 3u);
  EXPECT_EQ(room[0].label, "TICK RATE");
  EXPECT_EQ(room[0].value, "15");
  EXPECT_EQ(qv::ext::title_coop_settings(TitleCoopRows::Player, qv::Language::Japanese).size(), 2u);
  EXPECT_EQ(qv::ext::title_coop_settings(TitleCoopRows::Player, qv::Language::Japanese)[0].label, "なまえのひようじ");
  struct Case {
    std::int32_t from;
    int delta;
    std::int32_t to;
  };
  for (const Case& c : {Case{15, 1, 12}, Case{15, -5, 20}, Case{12, 1, 30}, Case{15, 0, 12}, Case{25, 1, 20},
                        Case{25, -1, 12}}) {
    qv::ext::settings().tick_rate = c.from;
    qv::ext::title_coop_setting_step(TitleCoopRows::Room, 0, c.delta);
    EXPECT_EQ(qv::ext::settings().tick_rate, c.to) << c.from << " " << c.delta;
  }
  qv::ext::settings().tick_rate = 25;
  EXPECT_EQ(qv::ext::title_coop_settings(TitleCoopRows::Room, qv::Language::English)[0].value, "25");
  qv::ext::title_coop_setting_step(TitleCoopRows::Room, 3, 1);  // no such row
  EXPECT_EQ(qv::ext::settings().tick_rate, 25);
  const bool feed = qv::ext::settings().pickup_feed;
  qv::ext::title_coop_setting_step(TitleCoopRows::Player, 1, 1);
  EXPECT_EQ(qv::ext::settings().pickup_feed, !feed);
}
}  // namespace
