// libquenlor/src/input/touch_controls.h: fingers on the on-screen controls: which control each finger
// holds, stick aims, look drags and taps, read as one frame of states at a time.
#pragma once
#include <cstdint>
#include <optional>
#include <vector>

namespace quenlor {
enum TouchKind : std::uint8_t {
  TOUCH_STICK = 0,
  TOUCH_BUTTON = 1,
  TOUCH_PAD = 2,   // eight-way pad
  TOUCH_LOOK = 3,  // drag area
  TOUCH_TAP = 4,   // tap area
};

struct TouchControl {
  std::int32_t id;  // index among the shown controls
  std::uint8_t kind;
  float x, y, w, h;  // hit box, normalised to the safe area
  float size;        // a stick's or pad's size, in units of the safe area's height
};

struct TouchState {
  bool held = false;
  float aim[2] = {0, 0};
  float drag[2] = {0, 0};
  bool tapped = false;
  float origin[2] = {0, 0};
};

// The eight directions of the pad, from the right turning toward positive y; diagonals as they are.
extern const float dpad_ways[8][2];

class TouchControls {
 public:
  struct Finger {
    std::uint64_t id;
    std::int32_t control;
    float start[2];
    float current[2];
    std::uint64_t down_ms;
    bool moved;
  };

  void set_safe_area(float x, float y, float w, float h);
  void set_layout(const std::vector<TouchControl>& layout);
  void finger_down(std::uint64_t id, float x, float y, std::uint64_t time_ms);  // pixels
  void finger_moved(std::uint64_t id, float x, float y);
  void finger_up(std::uint64_t id, std::optional<std::uint64_t> time_ms);  // none: no tap
  void release_all();
  const std::vector<TouchState>& take_frame();
  std::optional<std::int32_t> control_at(float x, float y) const;  // pixels
  bool any_held() const { return !fingers.empty(); }
  void refresh_held(std::int32_t control);
  void aim(Finger& finger);

  float safe[4] = {0, 0, 1, 1};
  std::vector<TouchControl> controls;
  std::vector<TouchState> states;
  std::vector<TouchState> frame;
  std::vector<Finger> fingers;

 private:
  void normalise(float x, float y, float out[2]) const;
};
}  // namespace quenlor
