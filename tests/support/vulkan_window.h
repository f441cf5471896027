// tests/support/vulkan_window.h: an X11 window with SDL's video started, for tests that draw
// through the real Vulkan backend (on Mesa's software driver under Xvfb).
#pragma once
#include <string>

struct SDL_Window;

namespace qvtest {
class VulkanWindow {
 public:
  // Starts SDL's X11 video and opens a Vulkan window of that size; on failure `skip_reason` says
  // why.
  VulkanWindow(int width, int height);
  ~VulkanWindow();
  VulkanWindow(const VulkanWindow&) = delete;
  VulkanWindow& operator=(const VulkanWindow&) = delete;

  SDL_Window* window() const { return m_window; }
  const std::string& skip_reason() const { return m_skip_reason; }
  // Resizes the window and waits until the window system has applied it.
  bool resize(int width, int height);

 private:
  SDL_Window* m_window = nullptr;
  bool m_video = false;
  std::string m_skip_reason;
};
}  // namespace qvtest
