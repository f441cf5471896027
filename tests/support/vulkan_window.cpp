// tests/support/vulkan_window.cpp: an X11 window with SDL's video started, for tests that draw
// through the real Vulkan backend (on Mesa's software driver under Xvfb).
#include "tests/support/vulkan_window.h"

#include <cstdlib>

#include <SDL3/SDL.h>

#include "tests/support/window_libraries.h"

namespace qvtest {
VulkanWindow::VulkanWindow(int width, int height) {
  const char* display = std::getenv("DISPLAY");
  if (!display || !*display) {
    m_skip_reason = "no X display (run the tests under xvfb-run)";
    return;
  }
  // The suites ask for SDL's dummy video driver, which has no Vulkan surfaces.
  setenv("SDL_VIDEO_DRIVER", "x11", 1);
  keep_window_libraries_loaded();
  if (!SDL_InitSubSystem(SDL_INIT_VIDEO)) {
    m_skip_reason = std::string("no X11 video: ") + SDL_GetError();
    return;
  }
  m_video = true;
  m_window = SDL_CreateWindow("Quenlor1 test", width, height, SDL_WINDOW_VULKAN);
  if (!m_window) m_skip_reason = std::string("no Vulkan window: ") + SDL_GetError();
}

VulkanWindow::~VulkanWindow() {
  if (m_window) SDL_DestroyWindow(m_window);
  if (m_video) SDL_QuitSubSystem(SDL_INIT_VIDEO);
}

bool VulkanWindow::resize(int width, int height) {
  if (!m_window || !SDL_SetWindowSize(m_window, width, height)) return false;
  SDL_SyncWindow(m_window);
  int w = 0;
  int h = 0;
  return SDL_GetWindowSizeInPixels(m_window, &w, &h) && w == width && h == height;
}
}  // namespace qvtest
