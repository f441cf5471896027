// The title screen's driver and texts: pad bits to menu inputs, saves read into the LOAD page, a
// load choice, typing, a failed join and its notice in both languages.
#include "port/ext/title.h"

#include <gtest/gtest.h>

#include <cstring>

#include "port/ext/settings.h"
#include "port/ext/settings_page.h"
#include "port/platform/save_storage.h"
#include "src/game/save_system.h"
#include "tests/support/save_card_builder.h"
#include "tests/support/temp_dir.h"

namespace {
constexpr std::uint16_t UP = 0x1000, DOWN = 0x4000, RIGHT = 0x2000, CONFIRM = 0x20, BACK = 0x40;

class TitleDriver : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(qv::save_storage_start(dir.path().c_str()));
    const std::vector<std::uint8_t> image = qvtest::card_image({{2, qvtest::valid_saved_game(1200)}});
    ASSERT_EQ(qv::save_card_write(qv::SaveCard::Main, image.data()), qv::SAVE_DONE);
  }
  void TearDown() override { qv::save_storage_shutdown(); }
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
  EXPECT_TRUE(qv::title_type('7'));
  EXPECT_TRUE(qv::title_type('q'));
  EXPECT_FALSE(qv::title_type('-'));
  EXPECT_EQ(qv::title_text(qv::Language::English).typed, "PLAYER00017Q");
  EXPECT_TRUE(qv::title_type(8));
  EXPECT_EQ(qv::title_text(qv::Language::English).typed, "PLAYER00017");
  qv::title_update(BACK);  // the edit is dropped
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
  EXPECT_EQ(qv::title_update(CONFIRM), 0);
  // Without online play the join ends at once; the page comes back with the code and the notice.
  const qv::TitleText failed = qv::title_text(qv::Language::English);
  EXPECT_EQ(failed.heading, "ROOM CODE");
  EXPECT_EQ(failed.typed, "12345678");
  EXPECT_EQ(failed.note, "THIS BUILD HAS NO ONLINE PLAY");
  EXPECT_EQ(qv::title_text(qv::Language::Japanese).note, "オンラインはつかえません");
  qv::title_update(BACK);
  EXPECT_EQ(qv::title_text(qv::Language::English).note, "");
  EXPECT_FALSE(qv::title_type(8));  // the COOP page takes no text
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
