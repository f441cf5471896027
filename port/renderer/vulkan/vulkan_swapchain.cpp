// port/renderer/vulkan/vulkan_swapchain.cpp: the window's surface and swapchain, fitted to the
// window size and the present pacing, with the overlay's render pass and framebuffers.
#include "port/renderer/vulkan/vulkan_swapchain.h"

#include <algorithm>
#include <cstdio>
#include <optional>

#include <SDL3/SDL.h>
#include <SDL3/SDL_vulkan.h>

#include "port/renderer/vulkan/vulkan_device.h"

namespace qv {
// Keeps a swapchain that matches the window and hands out its images. Each frame calls fit, then
// acquire, then present, and fit is the only one of these that builds anything. Acquire and
// present merely note trouble: m_stale asks the next fit for a new swapchain, m_surface_lost for a
// new surface as well. The images, views, framebuffers and render-finished semaphores are parallel
// lists under one image index, and they are made and released together.
VkPresentModeKHR choose_present_mode(PresentPacing pacing,
                                     const std::vector<VkPresentModeKHR>& offered) {
  // Vulkan requires FIFO to be supported with every surface, so it needs no look at the list, and
  // fit leaves the list empty in this case.
  if (pacing == PresentPacing::Synced) return VK_PRESENT_MODE_FIFO_KHR;
  auto has = [&](VkPresentModeKHR mode) {
    return std::find(offered.begin(), offered.end(), mode) != offered.end();
  };
  // Neither of these holds the renderer to the display's rate; mailbox comes first because it does
  // not tear. An empty list, as after a failed query, ends at FIFO.
  if (has(VK_PRESENT_MODE_MAILBOX_KHR)) return VK_PRESENT_MODE_MAILBOX_KHR;
  if (has(VK_PRESENT_MODE_IMMEDIATE_KHR)) return VK_PRESENT_MODE_IMMEDIATE_KHR;
  return VK_PRESENT_MODE_FIFO_KHR;
}

std::uint32_t choose_image_count(const VkSurfaceCapabilitiesKHR& capabilities) {
  // One image above the minimum lets acquire wait less often for the presentation engine. A
  // maximum of 0 means no limit: minimum 2 and maximum 0 give 3, while minimum 3 and maximum 3
  // stay at 3.
  std::uint32_t count = capabilities.minImageCount + 1;
  if (capabilities.maxImageCount != 0) count = std::min(count, capabilities.maxImageCount);
  return count;
}

// Takes the surface over from the device, so from here on drop_surface destroys it. The device is
// held by reference and must outlive this object.
VulkanSwapchain::VulkanSwapchain(VulkanDevice& device, SDL_Window* window)
    : m_device(device), m_window(window), m_surface(device.take_surface()) {}

// drop_surface waits for the GPU and frees the framebuffers before the render pass they were made
// with goes.
VulkanSwapchain::~VulkanSwapchain() {
  drop_surface();
  m_overlay_pass.release();
}

// Callers must make sure the GPU is idle first. The images themselves belong to the swapchain, so
// their handles are only forgotten, not destroyed.
void VulkanSwapchain::release_images() {
  m_framebuffers.clear();
  for (VkImageView view : m_views) vkDestroyImageView(m_device.device(), view, nullptr);
  for (VkSemaphore semaphore : m_render_finished) {
    vkDestroySemaphore(m_device.device(), semaphore, nullptr);
  }
  m_views.clear();
  m_render_finished.clear();
  m_images.clear();
}

// Vulkan wants the swapchain gone before its surface, hence the order. Null handles are skipped,
// so this also works with only a surface, as when make_surface fails. With m_swapchain null, the
// next fit has to build again.
void VulkanSwapchain::drop_surface() {
  vkDeviceWaitIdle(m_device.device());
  release_images();
  if (m_swapchain) vkDestroySwapchainKHR(m_device.device(), m_swapchain, nullptr);
  m_swapchain = VK_NULL_HANDLE;
  if (m_surface) vkDestroySurfaceKHR(m_device.instance(), m_surface, nullptr);
  m_surface = VK_NULL_HANDLE;
  m_surface_lost = false;
}

bool VulkanSwapchain::make_surface() {
  if (!SDL_Vulkan_CreateSurface(m_window, m_device.instance(), nullptr, &m_surface)) {
    m_surface = VK_NULL_HANDLE;
    std::fprintf(stderr, "[vulkan] surface: %s\n", SDL_GetError());
    return false;
  }
  // The device's queue family is already fixed, so a new surface must be checked against it. On
  // failure the surface is dropped, and a later fit starts over with another.
  VkBool32 supported = VK_FALSE;
  if (vkGetPhysicalDeviceSurfaceSupportKHR(m_device.physical_device(), m_device.queue_family(),
                                           m_surface, &supported) != VK_SUCCESS ||
      !supported) {
    std::fprintf(stderr, "[vulkan] the graphics queue cannot present to the new surface\n");
    drop_surface();
    return false;
  }
  return true;
}

// Returns true when the swapchain is ready for this size and pacing, making it again if needed.
// False means there is nothing to present into for now; the caller skips the frame and may call
// again.
bool VulkanSwapchain::fit(std::uint32_t width, std::uint32_t height, PresentPacing pacing) {
  if (m_surface_lost) drop_surface();
  if (m_swapchain && !m_stale && m_extent.width == width && m_extent.height == height &&
      m_pacing == pacing) {
    return true;
  }
  // Reached without a surface after one was lost, or after an earlier attempt to replace it
  // failed.
  if (!m_surface) {
    if (!make_surface()) return false;
    std::printf("[vulkan] window surface made again\n");
    std::fflush(stdout);
  }
  VkPhysicalDevice gpu = m_device.physical_device();
  // Frames still in flight may be using the old views, framebuffers and semaphores, which are
  // destroyed further down.
  vkDeviceWaitIdle(m_device.device());
  VkSurfaceCapabilitiesKHR capabilities{};
  if (vkGetPhysicalDeviceSurfaceCapabilitiesKHR(gpu, m_surface, &capabilities) != VK_SUCCESS) {
    return false;
  }

  std::uint32_t count = 0;
  if (vkGetPhysicalDeviceSurfaceFormatsKHR(gpu, m_surface, &count, nullptr) != VK_SUCCESS) {
    return false;
  }
  std::vector<VkSurfaceFormatKHR> formats(count);
  if (vkGetPhysicalDeviceSurfaceFormatsKHR(gpu, m_surface, &count, formats.data()) != VK_SUCCESS) {
    return false;
  }
  std::optional<VkSurfaceFormatKHR> chosen;
  // The outer loop sets the preference, so BGRA wins even if the surface lists RGBA first. With a
  // UNORM format the blit stores the picture's values without an sRGB conversion.
  for (VkFormat wanted : {VK_FORMAT_B8G8R8A8_UNORM, VK_FORMAT_R8G8B8A8_UNORM}) {
    for (const VkSurfaceFormatKHR& format : formats) {
      if (format.format == wanted && format.colorSpace == VK_COLOR_SPACE_SRGB_NONLINEAR_KHR) {
        chosen = format;
        break;
      }
    }
    if (chosen) break;
  }
  if (!chosen) {
    std::fprintf(stderr, "[vulkan] the surface offers no 8-bit unorm format\n");
    return false;
  }

  VkExtent2D extent = capabilities.currentExtent;
  // This special width means the surface takes its size from the swapchain, so the window size is
  // used within the limits: 5000 with a maximum of 4096 gives 4096. Otherwise the surface's own
  // size is taken.
  if (extent.width == 0xFFFFFFFFu) {
    extent.width =
        std::clamp(width, capabilities.minImageExtent.width, capabilities.maxImageExtent.width);
    extent.height =
        std::clamp(height, capabilities.minImageExtent.height, capabilities.maxImageExtent.height);
  }
  // A minimised window's surface can report no area; there is nothing to present into.
  if (extent.width == 0 || extent.height == 0) return false;
  // Identity is preferred even when the display is turned, which leaves the rotation to the
  // presentation engine. m_suboptimal_ok below depends on this choice.
  const VkSurfaceTransformFlagBitsKHR transform =
      (capabilities.supportedTransforms & VK_SURFACE_TRANSFORM_IDENTITY_BIT_KHR)
          ? VK_SURFACE_TRANSFORM_IDENTITY_BIT_KHR
          : capabilities.currentTransform;
  VkCompositeAlphaFlagBitsKHR alpha = VK_COMPOSITE_ALPHA_OPAQUE_BIT_KHR;
  // Takes the first supported mode, opaque foremost, so that the desktop does not show through the
  // window where possible.
  for (VkCompositeAlphaFlagBitsKHR candidate :
       {VK_COMPOSITE_ALPHA_OPAQUE_BIT_KHR, VK_COMPOSITE_ALPHA_INHERIT_BIT_KHR,
        VK_COMPOSITE_ALPHA_PRE_MULTIPLIED_BIT_KHR, VK_COMPOSITE_ALPHA_POST_MULTIPLIED_BIT_KHR}) {
    if (capabilities.supportedCompositeAlpha & candidate) {
      alpha = candidate;
      break;
    }
  }
  std::vector<VkPresentModeKHR> modes;
  if (pacing == PresentPacing::Unsynced) {
    std::uint32_t mode_count = 0;
    if (vkGetPhysicalDeviceSurfacePresentModesKHR(gpu, m_surface, &mode_count, nullptr) ==
        VK_SUCCESS) {
      modes.resize(mode_count);
      if (vkGetPhysicalDeviceSurfacePresentModesKHR(gpu, m_surface, &mode_count, modes.data()) !=
          VK_SUCCESS) {
        modes.clear();
      }
    }
  }
  const VkPresentModeKHR mode = choose_present_mode(pacing, modes);

  VkSwapchainCreateInfoKHR info{};
  info.sType = VK_STRUCTURE_TYPE_SWAPCHAIN_CREATE_INFO_KHR;
  info.surface = m_surface;
  info.minImageCount = choose_image_count(capabilities);
  info.imageFormat = chosen->format;
  info.imageColorSpace = chosen->colorSpace;
  info.imageExtent = extent;
  info.imageArrayLayers = 1;
  // Transfer is for the clear and the blit, colour attachment for the overlay drawn on top.
  info.imageUsage = VK_IMAGE_USAGE_TRANSFER_DST_BIT | VK_IMAGE_USAGE_COLOR_ATTACHMENT_BIT;
  info.imageSharingMode = VK_SHARING_MODE_EXCLUSIVE;
  info.preTransform = transform;
  info.compositeAlpha = alpha;
  info.presentMode = mode;
  info.clipped = VK_TRUE;
  // Handing over the old swapchain lets the driver reuse its resources. It still has to be
  // destroyed here, which happens once the new one exists.
  info.oldSwapchain = m_swapchain;
  VkSwapchainKHR made = VK_NULL_HANDLE;
  const VkResult result = vkCreateSwapchainKHR(m_device.device(), &info, nullptr, &made);
  if (result != VK_SUCCESS) {
    std::fprintf(stderr, "[vulkan] swapchain: error %d\n", int(result));
    return false;
  }
  release_images();
  if (m_swapchain) vkDestroySwapchainKHR(m_device.device(), m_swapchain, nullptr);
  m_swapchain = made;
  m_format = chosen->format;
  m_extent = extent;
  m_pacing = pacing;
  m_present_mode = mode;
  // Stays stale until its images, pass and framebuffers are all made.
  m_stale = true;
  // With identity chosen on a turned display, the driver may report every frame as suboptimal.
  // Without this flag acquire and present would mark the swapchain stale each time, and it would
  // be remade every frame.
  m_suboptimal_ok = transform != capabilities.currentTransform;
  ++m_remade;

  if (!get_images()) return false;
  // The render pass depends only on the format, so a mere resize keeps it; the framebuffers are
  // tied to the new views and are always made again.
  if (!m_overlay_pass || m_overlay_pass.shape().color_format != m_format) {
    m_overlay_pass =
        RenderPass::create(m_device.device(), PassShape{m_format, VK_FORMAT_UNDEFINED, 0});
    if (!m_overlay_pass) return false;
  }
  // Adds one framebuffer and one semaphore per view, in image order. A return partway leaves
  // m_stale set, so acquire refuses the swapchain, and the next rebuild or drop_surface releases
  // what was made.
  for (VkImageView view : m_views) {
    m_framebuffers.push_back(Framebuffer::create(m_device.device(), m_overlay_pass,
                                                 std::span<const VkImageView>(&view, 1), m_extent));
    if (!m_framebuffers.back()) return false;
    VkSemaphore semaphore = make_semaphore(m_device.device());
    if (!semaphore) return false;
    m_render_finished.push_back(semaphore);
  }
  m_stale = false;
  return true;
}

// Fills m_images and m_views in the same order. Views made before a failure stay in m_views, where
// release_images finds them.
bool VulkanSwapchain::get_images() {
  std::uint32_t count = 0;
  if (vkGetSwapchainImagesKHR(m_device.device(), m_swapchain, &count, nullptr) != VK_SUCCESS) {
    return false;
  }
  m_images.resize(count);
  if (vkGetSwapchainImagesKHR(m_device.device(), m_swapchain, &count, m_images.data()) !=
      VK_SUCCESS) {
    m_images.clear();
    return false;
  }
  for (VkImage image : m_images) {
    VkImageViewCreateInfo info{};
    info.sType = VK_STRUCTURE_TYPE_IMAGE_VIEW_CREATE_INFO;
    info.image = image;
    info.viewType = VK_IMAGE_VIEW_TYPE_2D;
    info.format = m_format;
    info.subresourceRange = {VK_IMAGE_ASPECT_COLOR_BIT, 0, 1, 0, 1};
    VkImageView view = VK_NULL_HANDLE;
    if (vkCreateImageView(m_device.device(), &info, nullptr, &view) != VK_SUCCESS) return false;
    m_views.push_back(view);
  }
  return true;
}

// Waits without a time limit for an image; the semaphore is signalled once it may be written. The
// framebuffer pointer in the result points into m_framebuffers, so it must not be kept past the
// next fit.
SwapchainImage VulkanSwapchain::acquire(VkSemaphore semaphore) {
  SwapchainImage got;
  if (!m_swapchain || m_stale) return got;
  std::uint32_t index = 0;
  const VkResult result = vkAcquireNextImageKHR(m_device.device(), m_swapchain, UINT64_MAX,
                                                semaphore, VK_NULL_HANDLE, &index);
  // A suboptimal result still delivers an image and signals the semaphore, so this frame is
  // carried through and only the next fit rebuilds.
  if ((result == VK_SUCCESS || result == VK_SUBOPTIMAL_KHR) && index < m_images.size() &&
      index < m_framebuffers.size() && index < m_render_finished.size()) {
    m_stale = result == VK_SUBOPTIMAL_KHR && !m_suboptimal_ok;
    got.index = index;
    got.image = m_images[index];
    got.view = m_views[index];
    got.render_finished = m_render_finished[index];
    got.framebuffer = &m_framebuffers[index];
    got.valid = true;
    return got;
  }
  m_stale = true;
  m_surface_lost = result == VK_ERROR_SURFACE_LOST_KHR;
  return got;
}

// Queues the image for display once its render_finished semaphore is signalled, so the submission
// that signals it must come first. False means that the next fit will rebuild.
bool VulkanSwapchain::present(const SwapchainImage& image) {
  VkPresentInfoKHR info{};
  info.sType = VK_STRUCTURE_TYPE_PRESENT_INFO_KHR;
  info.waitSemaphoreCount = 1;
  info.pWaitSemaphores = &image.render_finished;
  info.swapchainCount = 1;
  info.pSwapchains = &m_swapchain;
  info.pImageIndices = &image.index;
  const VkResult result = vkQueuePresentKHR(m_device.queue(), &info);
  if (result == VK_SUCCESS) return true;
  // The image was still presented; this counts as a reason to rebuild only if the mismatch was not
  // chosen by fit itself.
  if (result == VK_SUBOPTIMAL_KHR) {
    if (m_suboptimal_ok) return true;
    m_stale = true;
    return false;
  }
  m_stale = true;
  // Only a lost surface needs a new one; for other errors, such as an out-of-date swapchain, a new
  // swapchain on the same surface is tried.
  m_surface_lost = result == VK_ERROR_SURFACE_LOST_KHR;
  return false;
}
}  // namespace qv
