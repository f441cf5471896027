// tests/game/menus/menu_root_test.cpp: scripted root menu sessions (wrap, close, the item list and its
// medicines, back out of an empty list), menu sessions left by an exception, windows and list
// moves.
#include "src/game/menus/menu_root.h"

#include <cstring>
#include <stdexcept>

#include <gtest/gtest.h>

#include "port/platform/input/menu_pointer.h"
#include "port/platform/input/pad_word.h"
#include "src/game/effects/effect_pool.h"
#include "src/game/items/item_stock.h"
#include "src/game/menus/menu_list.h"
#include "src/game/menus/menu_resources.h"
#include "src/game/menus/menu_runtime.h"
#include "src/game/player/player.h"
#include "tests/support/menu_host.h"

namespace {
class MenuRoot : public testing::Test {
 protected:
  void SetUp() override {
    std::memset(item_stock, 0, sizeof item_stock);
    player_state = QvPlayerState{};
    player_state.vitals = {100, 10, 40, 5};
  }
  static void script(const char* input) { qvtest::MenuHost::script(input); }
  // The top of the opaque cursor sprite in the last frame (the first opaque face of depth 2000).
  float cursor_drawn_at() const {
    for (const qv::DrawFace& face : host.frames().back().faces) {
      if (face.order_depth == 2000 && face.semi_transparent == 0) return face.vertices[0].screen_y;
    }
    return -1;
  }
  static float row_y(int row) { return static_cast<float>(menu_resources().windows[0].rows[row].position.y); }
  static std::uint8_t& carried(int item) { return item_stock[QV_ITEM_STOCK_PLAYER][item]; }

  qvtest::MenuHost host;
};

TEST_F(MenuRoot, TheCursorWrapsAndTheLastRowOrBackCloses) {
  struct Case {
    const char* input;
    int cursor;  // in the closing frame
  };
  // Read 0 waits for the buttons to be up; the session's presses start at read 1.
  const Case cases[] = {
      {"1:up:1,2:back:1", 8},              // up on row 0 goes to the last row
      {"1:up:1,2:down:1,3:back:1", 0},     // down on the last row goes to row 0
      {"1:up:1,2:confirm:1", 8},           // confirm on the last row leaves
      {"1:down:1,2:up:1,3:down:1,5:down:1,6:back:1", 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.input);
    qv::host_set_input_context(qv::InputContext::Gameplay);
    script(c.input);
    const QvMenuRootResult result = menu_open_root();
    ASSERT_TRUE(std::holds_alternative<QvMenuAction>(result));
    EXPECT_EQ(std::get<QvMenuAction>(result), QvMenuAction::Close);
    EXPECT_EQ(cursor_drawn_at(), row_y(c.cursor) - 2);
    EXPECT_EQ(qv::host_input_context(), qv::InputContext::Gameplay);
    EXPECT_EQ(qv::host_screen(), qv::GameScreen::World);
  }
}

TEST_F(MenuRoot, APanelOpensAndClosesOnBack) {
  // Down to the equipment row (2), confirm at 4; the root waits at 5, the panel at 6 and closes on
  // back at 7; the root waits again at 8 and closes on back at 9.
  script("1:down:1,3:down:1,4:confirm:1,7:back:1,9:back:1");
  const QvMenuRootResult result = menu_open_root();
  EXPECT_EQ(std::get<QvMenuAction>(result), QvMenuAction::Close);
  EXPECT_EQ(cursor_drawn_at(), row_y(2) - 2);
}

TEST_F(MenuRoot, AMedicinalHerbFromTheItemListHealsAndIsUsedUp) {
  carried(43) = 2;
  carried(47) = 1;
  // Row 0 at read 1; the list opens at read 2 (waiting) and confirms the herb at 3; the question waits
  // at 4 and takes "use" at 5.
  script("1:confirm:1,3:confirm:1,5:confirm:1");
  const QvMenuRootResult result = menu_open_root();
  ASSERT_TRUE(std::holds_alternative<std::uint8_t>(result));
  EXPECT_EQ(std::get<std::uint8_t>(result), 43);
  EXPECT_EQ(carried(43), 1);
  EXPECT_EQ(carried(47), 1);
  EXPECT_EQ(player_state.vitals.current_hp, 35);
  EXPECT_EQ(menu_item_model_allocation, 0);  // the preview model is released
}

TEST_F(MenuRoot, BackingOutOfTheItemListAndAnEmptyList) {
  carried(43) = 1;
  script("1:confirm:1,3:back:1,5:back:1");
  EXPECT_EQ(std::get<QvMenuAction>(menu_open_root()), QvMenuAction::Close);
  EXPECT_EQ(carried(43), 1);
  carried(43) = 0;
  script("1:confirm:1,3:up:1,5:back:1");  // any button leaves an empty list
  EXPECT_EQ(std::get<QvMenuAction>(menu_open_root()), QvMenuAction::Close);
}

TEST_F(MenuRoot, BackHeldOutOfAnEmptyMagicListGoesBackToTheRootOnly) {
  // No spell learned: row 1 (read 1) confirmed at 3; the root waits at 4, the panel at 5; back from
  // read 6 to 8 leaves the empty list, which waits until it is let go (read 9). The root stays
  // open: up at 12 moves its cursor to row 0 and back at 14 closes it.
  std::memset(&effect_state.magic, 0, sizeof effect_state.magic);
  script("1:down:1,3:confirm:1,6:back:3,12:up:1,14:back:1");
  EXPECT_EQ(std::get<QvMenuAction>(menu_open_root()), QvMenuAction::Close);
  EXPECT_EQ(cursor_drawn_at(), row_y(0) - 2);
}

TEST_F(MenuRoot, TheItemListKeepsItsOrder) {
  for (const int id : {3, 47, 79, 55, 42, 60, 73, 50}) carried(id) = static_cast<std::uint8_t>(id % 9 + 1);
  std::uint8_t items[QV_MENU_ITEM_LIST_CAPACITY], counts[QV_MENU_ITEM_LIST_CAPACITY];
  ASSERT_EQ(menu_root_item_entries(items, counts), 6);
  const std::uint8_t order[6] = {55, 73, 42, 47, 60, 79};
  for (int i = 0; i < 6; ++i) {
    EXPECT_EQ(items[i], order[i]);
    EXPECT_EQ(counts[i], order[i] % 9 + 1);
  }
}

TEST_F(MenuRoot, MedicinesHealClampAndClearTheirStatus) {
  struct Case {
    std::uint8_t item;
    std::uint16_t hp, mp;
    std::uint16_t flags;
  };
  const Case cases[] = {
      {42, 10, 5, 0xF}, {43, 35, 5, 0xF}, {44, 20, 5, 0xB}, {45, 90, 5, 0x3}, {46, 100, 5, 0}, {47, 100, 40, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(int{c.item});
    player_state.vitals = {100, 10, 40, 5};
    player_state.status_effect_flags = static_cast<QvPlayerStatusFlags>(0xF);
    carried(c.item) = 3;
    menu_root_apply_medicine(c.item);
    EXPECT_EQ(carried(c.item), 2);
    EXPECT_EQ(player_state.vitals.current_hp, c.hp);
    EXPECT_EQ(player_state.vitals.current_mp, c.mp);
    EXPECT_EQ(player_state.status_effect_flags, c.flags);
  }
}

TEST_F(MenuRoot, ASessionLeftByAnExceptionRestoresContextAndMotion) {
  qv::host_set_input_context(qv::InputContext::Gameplay);
  player_state.motion_state.forward_velocity = 300;
  try {
    MenuSession session;
    EXPECT_EQ(qv::host_input_context(), qv::InputContext::Menu);
    throw std::runtime_error("a panel failed");
  } catch (const std::runtime_error&) {
  }
  EXPECT_EQ(qv::host_input_context(), qv::InputContext::Gameplay);
  EXPECT_EQ(player_state.motion_state.forward_velocity, 0);
}

TEST_F(MenuRoot, WindowsClampTheirRowsAndRefuseUnknownKinds) {
  struct Case {
    std::int32_t kind, rows;
    std::size_t pointer_rows;
  };
  const Case cases[] = {{QV_MENU_WINDOW_ROOT, 10, 10}, {QV_MENU_WINDOW_ROOT, 40, 10}, {QV_MENU_WINDOW_SHOP, -3, 0},
                        {8, 3, 0},                      {-1, 3, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.kind << " " << c.rows);
    qv::host_set_input_context(qv::InputContext::Menu);
    menu_frame_begin();
    menu_draw_window(static_cast<QvMenuWindowKind>(c.kind), c.rows, 1, QV_MENU_CONFIRM_IDLE);
    menu_present_frame();
    EXPECT_EQ(qv::host_menu_pointer().shown.size(), c.pointer_rows);
    if (c.kind > 7 || c.kind < 0) {
      EXPECT_TRUE(host.frames().back().faces.empty());
    }
  }
}

TEST_F(MenuRoot, ListMovesScrollAndWrap) {
  struct Case {
    int entries;
    std::vector<std::uint16_t> presses;  // one read each, the previous read being empty
    int selected, scroll, cursor;
  };
  const std::uint16_t up = qv::PAD_FORWARD, down = qv::PAD_BACKWARD;
  const Case cases[] = {
      {12, std::vector<std::uint16_t>(10, down), 10, 0, 10},
      {12, std::vector<std::uint16_t>(11, down), 11, 1, 10},  // past the 11th row: scrolls by one
      {12, std::vector<std::uint16_t>(12, down), 0, 0, 0},    // past the last entry: the top
      {12, {up}, 11, 1, 10},                                  // up from the top: entries 2 to 12
      {5, {up}, 4, 0, 4},
      {5, {static_cast<std::uint16_t>(up | down)}, 4, 0, 4},  // up and down together: up only
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.entries << " entries, " << c.presses.size() << " presses");
    QvMenuList list{};
    menu_list_init(&list, QV_MENU_WINDOW_ROOT, 0);
    list.entry_count = static_cast<std::uint8_t>(c.entries);
    for (const std::uint16_t press : c.presses) EXPECT_TRUE(menu_list_handle_navigation(&list, press, 0));
    EXPECT_EQ(list.selected_index, c.selected);
    EXPECT_EQ(list.scroll_offset, c.scroll);
    EXPECT_EQ(list.cursor_row, c.cursor);
  }
}
}  // namespace
