// port/renderer/vulkan/vulkan_swapchain.h: the window's surface and swapchain, fitted to the window
// size and the present pacing, with the overlay's render pass and framebuffers.
#pragma once
#include <cstdint>
#include <vector>

#include "port/renderer/vulkan/gpu_resources.h"
#include "port/renderer/vulkan/vulkan_api.h"

struct SDL_Window;

namespace qv {
class VulkanDevice;

enum class PresentPacing : std::uint8_t {
  Synced = 0,    // first-in-first-out, waits for the display
  Unsynced = 1,  // the fastest mode the surface offers
};

struct SwapchainImage {
  std::uint32_t index = 0;
  VkImage image = VK_NULL_HANDLE;
  VkImageView view = VK_NULL_HANDLE;
  VkSemaphore render_finished = VK_NULL_HANDLE;
  const Framebuffer* framebuffer = nullptr;
  bool valid = false;
};

// The present mode for a pacing, from the modes the surface offers.
VkPresentModeKHR choose_present_mode(PresentPacing pacing,
                                     const std::vector<VkPresentModeKHR>& offered);
// The image count: one more than the minimum, within the maximum when it is not 0.
std::uint32_t choose_image_count(const VkSurfaceCapabilitiesKHR& capabilities);

class VulkanSwapchain {
 public:
  // Takes over the device's surface.
  VulkanSwapchain(VulkanDevice& device, SDL_Window* window);
  VulkanSwapchain(const VulkanSwapchain&) = delete;
  VulkanSwapchain& operator=(const VulkanSwapchain&) = delete;
  ~VulkanSwapchain();

  bool fit(std::uint32_t width, std::uint32_t height, PresentPacing pacing);
  SwapchainImage acquire(VkSemaphore semaphore);
  bool present(const SwapchainImage& image);
  void drop_surface();
  void release_images();
  void mark_stale() { m_stale = true; }

  bool exists() const { return m_swapchain != VK_NULL_HANDLE; }
  VkFormat format() const { return m_format; }
  VkExtent2D extent() const { return m_extent; }
  PresentPacing pacing() const { return m_pacing; }
  bool stale() const { return m_stale; }
  std::uint32_t image_count() const { return std::uint32_t(m_images.size()); }
  const RenderPass& overlay_pass() const { return m_overlay_pass; }
  VkPresentModeKHR present_mode() const { return m_present_mode; }
  std::uint64_t remade() const { return m_remade; }  // swapchains made so far

 private:
  bool get_images();
  bool make_surface();

  VulkanDevice& m_device;
  SDL_Window* m_window;
  VkSurfaceKHR m_surface = VK_NULL_HANDLE;
  bool m_surface_lost = false;
  VkSwapchainKHR m_swapchain = VK_NULL_HANDLE;
  VkFormat m_format = VK_FORMAT_UNDEFINED;
  VkExtent2D m_extent{0, 0};
  PresentPacing m_pacing = PresentPacing::Synced;
  bool m_stale = false;
  bool m_suboptimal_ok = false;
  std::vector<VkImage> m_images;
  std::vector<VkImageView> m_views;
  std::vector<VkSemaphore> m_render_finished;
  RenderPass m_overlay_pass;
  std::vector<Framebuffer> m_framebuffers;
  VkPresentModeKHR m_present_mode = VK_PRESENT_MODE_FIFO_KHR;
  std::uint64_t m_remade = 0;
};
}  // namespace qv
