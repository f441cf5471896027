// tests/ext/board/messages_test.cpp: the board in the game against the records stand-in: when it opens
// and which floor it shows, which records become marks, the reach and the box, and the stone's
// place in the extra items.
#include "port/ext/board/messages.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>

#include "port/ext/board/message_place.h"
#include "port/ext/board/message_words.h"
#include "port/ext/mods/mod_content.h"
#include "port/ext/settings/settings.h"
#include "port/platform/host/automap.h"
#include "tests/support/record_builder.h"
#include "tests/support/records_stand_in.h"
#include "tests/support/temp_dir.h"

namespace {
using qv::Language;
constexpr int FLOOR = 3;  // the floor of qvtest::signed_record

std::string body(const qv::ext::Message& message) {
  const auto bytes = qv::ext::message_encode(message);
  return {bytes.begin(), bytes.end()};
}

class Messages : public testing::Test {
 protected:
  void SetUp() override {
    qv::ext::settings_use_user_dir(dir.path());
    qv::ext::settings_forget();
    setenv("QV_ONLINE_SERVICE", service.address().c_str(), 1);
    qv::AutomapSnapshot& map = *qv::automap_snapshot();
    map.floor = FLOOR;
    map.player_x = 5.5f;
    map.player_z = 4.5f;
    map.player_yaw = 0.0f;  // faces +z: the cell ahead is (5, 5)
  }
  void TearDown() override {
    qv::ext::messages_stop();
    unsetenv("QV_ONLINE_SERVICE");
    qv::ext::settings_forget();
    qv::ext::settings_use_user_dir({});
    qv::automap_snapshot()->floor = 0;
  }
  // Polls until the floor shows `count` marks; fails after five seconds.
  void poll_until_marks(std::size_t count) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (qv::messages_marks(FLOOR).size() != count) {
      ASSERT_LT(std::chrono::steady_clock::now(), deadline) << qv::ext::messages_json();
      qv::ext::messages_poll();
    }
  }

  qvtest::RecordsStandIn service;
  qvtest::TempDir dir;
};

TEST_F(Messages, OffUntilTheSwitchThenShowsOnlyValidRecordsOfTheFloor) {
  const auto signer = qvtest::record_signer(9);
  const std::uint32_t cell55 = 5 | 5 << 8 | 64 << 16;
  service.store(qvtest::signed_record(signer, 1, body({12, 0, 1}), cell55), 3);
  service.store(qvtest::signed_record(signer, 2, body({15, 0xFFFF, 0xFFFF}), cell55));
  service.store(qvtest::signed_record(signer, 3, body({15, 0xFFFF, 0xFFFF}), 101 | 5 << 8));
  service.store(qvtest::signed_record(signer, 4, body({14, 0, 0xFFFF}), cell55));

  qv::ext::messages_poll();
  EXPECT_EQ(qv::ext::messages_json().rfind("\"floor\":0,", 0), 0u);
  EXPECT_FALSE(std::filesystem::exists(dir / "message_key"));
  EXPECT_FALSE(qv::ext::messages_stone_offered());
  EXPECT_TRUE(qv::extra_items_offered().empty());

  qv::ext::settings().messages = true;
  poll_until_marks(2);
  EXPECT_TRUE(std::filesystem::exists(dir / "message_key"));
  EXPECT_EQ(qv::extra_items_offered(), std::vector<std::uint8_t>{79});
  const qv::GroundMark mark = qv::messages_marks(FLOOR)[0];
  EXPECT_EQ(mark.cell_x, 5);
  EXPECT_EQ(mark.facing, 64);
  EXPECT_EQ(mark.kind, 0);

  // Facing a talking character nothing is in reach; facing the open cell ahead, its two messages.
  EXPECT_FALSE(qv::messages_reach(FLOOR, 5.5f, 4.5f, 0.0f, qv::PlayerFront::World));
  EXPECT_FALSE(qv::messages_reach(FLOOR, 5.5f, 4.5f, 0.0f, qv::PlayerFront::Wall));
  ASSERT_TRUE(qv::messages_reach(FLOOR, 5.5f, 4.5f, 0.0f, qv::PlayerFront::Clear));
  EXPECT_EQ(qv::messages_prompt(Language::Japanese), "ことばを よむ");
  qv::messages_open_reached();
  ASSERT_TRUE(qv::messages_box_open());
  auto reading = qv::messages_reading(Language::Japanese, FLOOR, 5.5f, 4.5f);
  ASSERT_TRUE(reading);
  EXPECT_EQ(reading->rating_line.rfind("2 のうち 1", 0), 0u) << reading->rating_line;
  EXPECT_EQ(reading->choices, (std::vector<std::string>{"とじる", "よい", "つぎ"}));
  EXPECT_EQ(qv::messages_marks(FLOOR)[0].kind, 1);  // read

  // Walking two cells away closes the box; the title screen leaves the floor but keeps the board.
  EXPECT_FALSE(qv::messages_reading(Language::English, FLOOR, 5.5f, 7.5f));
  EXPECT_FALSE(qv::messages_box_open());
  qv::automap_snapshot()->floor = 4;
  qv::ext::messages_poll();
  EXPECT_TRUE(qv::messages_marks(FLOOR).empty());
  EXPECT_EQ(qv::ext::messages_json().rfind("\"floor\":4,", 0), 0u);
}
}  // namespace
