// libquenlor/src/input/pointer.h: a mouse or finger over the rows of the game's menus: hit tests against
// the last shown frame's rows, the row the cursor should move to and the pad press to report.
#pragma once
#include <cstdint>
#include <optional>
#include <vector>

namespace quenlor {
struct MenuBox {
  float x, y, w, h;  // game pixels
};

struct MenuRow {
  std::uint32_t widget;
  std::int32_t widget_number;  // order of the widget in the frame
  std::int32_t row;
  MenuBox box;
  bool selected;  // the widget's cursor row
  bool active;    // belongs to the topmost widget
};
static_assert(sizeof(MenuRow) == 32);

struct MenuRowRef {
  std::uint32_t widget = 0;
  std::int32_t row = -1;
};

enum class MenuPress : std::uint8_t { none = 0, confirm = 1, back = 2, up = 3, down = 4 };

class MenuPointer {
 public:
  void begin_frame();
  void begin_widget(std::uint32_t widget, std::int32_t selected_row);
  // Returns true while this row is being pressed by a pointer that is on it.
  bool add_row(std::int32_t row, MenuBox box);
  void frame_shown();

  void moved(float x, float y);
  void pressed(float x, float y);
  void released(float x, float y);
  void back();
  void scroll(int steps);
  void gone();

  std::optional<std::int32_t> take_row(std::uint32_t widget);
  MenuPress take_press();

  bool pointer_on(MenuBox box) const;
  const MenuRow* input_row_at(float x, float y) const;
  bool near_a_row(float x, float y) const;
  bool has_rows() const { return !shown.empty(); }

  std::vector<MenuRow> building;
  std::vector<MenuRow> shown;
  std::uint32_t widget = 0;
  std::int32_t selected_row = -1;
  std::int32_t widgets = 0;
  float point[2] = {-1.0f, -1.0f};
  bool present = false;
  bool moved_since_take = false;
  bool pressing = false;
  MenuRowRef pressed_row;
  bool pressed_outside = false;
  MenuRowRef chosen_row;
  bool chosen = false;
  std::int32_t chosen_frames = 0;
  bool back_requested = false;
  std::int32_t scroll_steps = 0;  // -4 ... 4
  bool reported = false;
};

// Whether a point lies in a box grown by `margin` on every side.
bool menu_box_holds(MenuBox box, float x, float y, float margin = 0.0f);
}  // namespace quenlor
