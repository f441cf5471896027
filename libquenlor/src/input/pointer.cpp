// libquenlor/src/input/pointer.cpp: a mouse or finger over the rows of the game's menus: hit tests
// against the last shown frame's rows, the row the cursor should move to and the pad press to
// report.
#include "libquenlor/src/input/pointer.h"

#include <algorithm>

namespace quenlor {
namespace {
// Rows are collected into `building` while a frame is put together and swapped into `shown` by
// frame_shown, and pointer events are tested only against `shown`. A frame runs begin_frame, then
// begin_widget ahead of that widget's add_row calls, then frame_shown. Events leave flags behind;
// take_row turns them into a cursor move and take_press into a pad press. A click therefore
// confirms only after the cursor has arrived at the clicked row.
constexpr float NEAR = 8.0f;      // pixels around a row that still count as on it
constexpr int CHOICE_FRAMES = 3;  // frames a choice waits for the cursor
}  // namespace

bool menu_box_holds(MenuBox box, float x, float y, float margin) {
  return x >= box.x - margin && x < box.x + box.w + margin && y >= box.y - margin &&
         y < box.y + box.h + margin;
}

void MenuPointer::begin_frame() {
  building.clear();
  widgets = 0;
}

void MenuPointer::begin_widget(std::uint32_t id, std::int32_t selected) {
  widget = id;
  selected_row = selected;
  ++widgets;
}

bool MenuPointer::add_row(std::int32_t row, MenuBox box) {
  building.push_back(MenuRow{widget, widgets, row, box, row == selected_row, false});
  return pressing && pressed_row.widget == widget && pressed_row.row == row && pointer_on(box);
}

void MenuPointer::frame_shown() {
  shown.swap(building);
  building.clear();
  if (shown.empty()) {
    pressing = pressed_outside = chosen = false;
    scroll_steps = 0;
    return;
  }
  // Widgets are numbered in the order they begin, so the last row belongs to the topmost widget
  // that has rows; a later widget without rows does not block it.
  const std::int32_t top = shown.back().widget_number;
  for (MenuRow& row : shown) row.active = row.widget_number == top;
  // A choice lasts through three calls and is dropped on the fourth if the cursor has not reached
  // its row.
  if (chosen && ++chosen_frames > CHOICE_FRAMES) chosen = false;
}

bool MenuPointer::pointer_on(MenuBox box) const {
  return present && menu_box_holds(box, point[0], point[1]);
}

const MenuRow* MenuPointer::input_row_at(float x, float y) const {
  for (const MenuRow& row : shown) {
    if (row.active && menu_box_holds(row.box, x, y)) return &row;
  }
  return nullptr;
}

bool MenuPointer::near_a_row(float x, float y) const {
  return std::any_of(shown.begin(), shown.end(),
                     [&](const MenuRow& row) { return menu_box_holds(row.box, x, y, NEAR); });
}

void MenuPointer::moved(float x, float y) {
  point[0] = x;
  point[1] = y;
  present = true;
  moved_since_take = true;
}

void MenuPointer::pressed(float x, float y) {
  moved(x, y);
  pressing = pressed_outside = false;
  if (const MenuRow* row = input_row_at(x, y)) {
    pressing = true;
    pressed_row = {row->widget, row->row};
  } else {
    // A near miss, within 8 pixels of a row, counts neither as a choice nor as a press outside, so
    // it does not go back.
    pressed_outside = !near_a_row(x, y);
  }
}

void MenuPointer::released(float x, float y) {
  moved(x, y);
  if (pressing) {
    const MenuRow* row = input_row_at(x, y);
    // Compared by widget and row number, since a new frame may have replaced the rows between
    // press and release.
    if (row != nullptr && row->widget == pressed_row.widget && row->row == pressed_row.row) {
      chosen = true;
      chosen_row = pressed_row;
      chosen_frames = 0;
    }
  } else if (pressed_outside && !near_a_row(x, y)) {
    back_requested = true;
  }
  pressing = pressed_outside = false;
}

void MenuPointer::back() { back_requested = true; }

void MenuPointer::scroll(int steps) {
  if (shown.empty()) return;
  scroll_steps = std::clamp(scroll_steps + steps, -4, 4);
}

void MenuPointer::gone() { present = pressing = pressed_outside = false; }

std::optional<std::int32_t> MenuPointer::take_row(std::uint32_t id) {
  if (!present || !moved_since_take) return std::nullopt;
  const MenuRow* top = nullptr;
  for (const MenuRow& row : shown) {
    if (row.active) top = &row;
  }
  if (top == nullptr || top->widget != id) return std::nullopt;
  // Cleared even when no row is hit, so a resting pointer does not keep pulling the cursor back.
  moved_since_take = false;
  const MenuRow* row = input_row_at(point[0], point[1]);
  if (row == nullptr || row->selected) return std::nullopt;
  return row->row;
}

MenuPress MenuPointer::take_press() {
  // Each reported press is followed by one `none`, so two scroll steps up read as up, none, up
  // instead of one long press.
  if (reported) {
    reported = false;
    return MenuPress::none;
  }
  MenuPress press = MenuPress::none;
  if (back_requested) {
    back_requested = chosen = false;
    press = MenuPress::back;
  } else if (chosen) {
    for (const MenuRow& row : shown) {
      if (row.active && row.selected && row.widget == chosen_row.widget &&
          row.row == chosen_row.row) {
        chosen = false;
        press = MenuPress::confirm;
        break;
      }
    }
  } else if (scroll_steps < 0) {
    ++scroll_steps;
    press = MenuPress::up;
  } else if (scroll_steps > 0) {
    --scroll_steps;
    press = MenuPress::down;
  }
  reported = press != MenuPress::none;
  return press;
}
}  // namespace quenlor
