// tests/ext/board/message_box_test.cpp: the message box's choices and pages, its status line, and the
// good ratings gained by own messages.
#include "port/ext/board/message_box.h"

#include <gtest/gtest.h>

namespace {
using qv::Language;
using namespace qv::ext;

// One box is carried through the whole test, so each press starts from the cursor and page left by
// the one before it.
TEST(MessageBox, ChoicesPagesAndClosing) {
  MessageBox box;
  box.open({10, 11}, {5, 5});
  EXPECT_EQ(box.choices(MESSAGE_MAY_RATE).size(), 3u);
  EXPECT_EQ(box.choices(MESSAGE_MAY_NOT_RATE),
            (std::vector<MessageChoice>{MESSAGE_CHOICE_LEAVE, MESSAGE_CHOICE_NEXT}));
  box.press(MESSAGE_KEY_UP, MESSAGE_MAY_RATE);  // wraps to NEXT
  EXPECT_EQ(box.cursor(MESSAGE_MAY_RATE), 2u);
  EXPECT_FALSE(box.press(MESSAGE_KEY_CONFIRM, MESSAGE_MAY_RATE));
  EXPECT_EQ(box.current(), 11u);
  // One DOWN reaches GOOD, the middle choice, only because turning the page put the cursor back on
  // the first choice.
  box.press(MESSAGE_KEY_DOWN, MESSAGE_MAY_RATE);
  EXPECT_EQ(box.press(MESSAGE_KEY_CONFIRM, MESSAGE_MAY_RATE), 11u);  // GOOD
  EXPECT_TRUE(box.is_open());
  // Two DOWNs land on NEXT because rating also returned the cursor to 0; from GOOD they would wrap
  // to LEAVE.
  box.press(MESSAGE_KEY_DOWN, MESSAGE_MAY_RATE);
  box.press(MESSAGE_KEY_DOWN, MESSAGE_MAY_RATE);
  box.press(MESSAGE_KEY_CONFIRM, MESSAGE_MAY_RATE);
  EXPECT_EQ(box.current(), 10u);  // NEXT wraps to the first

  // The box opened at cell 5,5. Position 6.9, 4.0 lies in cell 6,4, one cell off on both axes,
  // which still keeps it open.
  box.follow(6.9f, 4.0f);
  EXPECT_TRUE(box.is_open());
  box.follow(7.0f, 5.0f);  // two cells away
  EXPECT_FALSE(box.is_open());
  box.open({10}, {5, 5});
  box.press(MESSAGE_KEY_BACK, MESSAGE_MAY_RATE);
  EXPECT_FALSE(box.is_open());
}

TEST(MessageBox, StatusLines) {
  struct Case {
    Language language;
    std::size_t page, count;
    bool own, rated;
    std::uint32_t good;
    const char* status;
  };
  // Pages count from 0 but are shown from 1, and a lone message shows no page. When the reader has
  // rated, good includes that rating, so 3 reads as YOU AND 2.
  const Case cases[] = {
      {Language::English, 0, 2, false, false, 0, "1 OF 2"},
      {Language::Japanese, 1, 2, false, false, 0, "2 のうち 2"},
      {Language::English, 0, 1, false, true, 1, "YOU FOUND IT GOOD"},
      {Language::English, 0, 1, false, true, 3, "YOU AND 2 FOUND IT GOOD"},
      {Language::English, 0, 1, false, false, 3, "3 FOUND IT GOOD"},
      {Language::English, 1, 3, true, false, 1, "2 OF 3  YOUR MESSAGE  1 FOUND IT GOOD"},
      {Language::English, 0, 1, true, false, 0, "YOUR MESSAGE"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(message_status(c.language, c.page, c.count, c.own, c.rated, c.good), c.status);
  }
}

TEST(MessageBox, GoodGainedCountsOnlyRisesOfKnownIds) {
  const std::vector<MessageCount> before{{1, 0}, {2, 5}};
  // Id 1 rises by 2, id 2 falls and takes nothing off, and id 3 has no earlier count to compare
  // with, which leaves 2.
  EXPECT_EQ(message_good_gained(before, {{1, 2}, {2, 4}, {3, 9}}), 2u);
  EXPECT_EQ(message_good_gained({}, {{1, 2}}), 0u);
}
}  // namespace
