// port/platform/touch.cpp: the on-screen touch controls.
#include "port/platform/touch.h"

namespace qv {
// For now: no touch controls, so no finger acts, looks or holds anything.
void host_touch_event(SDL_Window*, const SDL_Event&) {}
TouchLook host_touch_poll(SDL_Window*, TouchCover) { return {0.0, 0.0}; }
TouchActions host_touch_take_actions() { return {0, 0}; }
std::uint32_t host_touch_held_actions() { return 0; }
}  // namespace qv
