// port/renderer/vulkan/vulkan_capture.cpp: the Vulkan backend's read-back and put-back of the
// picture, the Dear ImGui overlay's start, stop and drawing, and letting go of the window surface.
#include <cstdio>
#include <cstring>

#include <SDL3/SDL.h>
#include <imgui.h>
#include <imgui_impl_vulkan.h>

#include "port/renderer/vulkan/vulkan_backend.h"

namespace qv {
namespace {
// Moves the off-screen picture between GPU and CPU memory and runs the Dear ImGui overlay over the
// swapchain images. capture and restore mirror each other: both wait for the frame slots, copy
// through a temporary buffer with run_now, and record the picture's new layout in m_target_layout,
// which the next transition starts from. The overlay has to be started before draw_overlay draws
// it, but draw_overlay still has to run without one, since it also moves the swapchain image to
// its presentable layout.
void report_overlay_result(VkResult result) {
  if (result != VK_SUCCESS) std::fprintf(stderr, "[vulkan] overlay: VkResult %d\n", int(result));
}

// Chooses between two and four bytes per pixel in capture and restore. Both treat every other
// format as four bytes, so a further target format needs handling in both.
bool fifteen_bit(const GpuImage& target) {
  return target.shape().format == VK_FORMAT_A1R5G5B5_UNORM_PACK16;
}
}  // namespace

// Returns the picture as four bytes per pixel whatever the target's format, or nothing when there
// is no target or a wait, allocation or copy fails.
std::optional<Image> VulkanBackend::capture() {
  if (!m_target) return std::nullopt;
  if (!wait_slots()) return std::nullopt;
  const ImageShape& shape = m_target.shape();
  const bool narrow = fifteen_bit(m_target);
  // A 320 x 240 picture takes 153600 bytes in the 15-bit format and 307200 otherwise. Widening to
  // VkDeviceSize first keeps the product out of 32-bit arithmetic.
  const VkDeviceSize bytes = VkDeviceSize(shape.width) * shape.height * (narrow ? 2 : 4);
  GpuBuffer readback = GpuBuffer::create(m_device->allocator(), bytes,
                                         VK_BUFFER_USAGE_TRANSFER_DST_BIT, BufferAccess::Readback);
  if (!readback) return std::nullopt;
  VkImage target = m_target.image();
  const VkImageLayout from = m_target_layout;
  const bool copied = m_device->run_now([&](VkCommandBuffer commands) {
    transition(commands, target, VK_IMAGE_ASPECT_COLOR_BIT, from,
               VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL);
    VkBufferImageCopy copy{};
    copy.imageSubresource = {VK_IMAGE_ASPECT_COLOR_BIT, 0, 0, 1};
    copy.imageExtent = {shape.width, shape.height, 1};
    vkCmdCopyImageToBuffer(commands, target, VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL,
                           readback.buffer(), 1, &copy);
  });
  m_target_layout = VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL;
  if (!copied) return std::nullopt;
  // Has to stand between the finished copy and the first CPU read, because mapped memory need not
  // be coherent with what the GPU wrote.
  readback.invalidate();
  Image image;
  image.width = shape.width;
  image.height = shape.height;
  const std::size_t count = std::size_t(shape.width) * shape.height;
  image.pixels.resize(count * 4);
  const auto* source = static_cast<const std::uint8_t*>(readback.mapped());
  if (!narrow) {
    std::memcpy(image.pixels.data(), source, count * 4);
    return image;
  }
  for (std::size_t i = 0; i < count; ++i) {
    // The low byte comes first: bytes 00 FC give 0xFC00, which is red 31, green 0 and blue 0 with
    // the top bit set.
    const std::uint16_t p = std::uint16_t(source[i * 2] | source[i * 2 + 1] << 8);
    const std::uint8_t channels[3] = {std::uint8_t((p >> 10) & 31), std::uint8_t((p >> 5) & 31),
                                      std::uint8_t(p & 31)};
    for (int c = 0; c < 3; ++c) {
      // Repeating the top three bits at the bottom spreads 0-31 over 0-255: 31 becomes 248 | 7 =
      // 255, and 16 becomes 128 | 4 = 132.
      image.pixels[i * 4 + c] = std::uint8_t(channels[c] << 3 | channels[c] >> 2);
    }
    // The format's single alpha bit is dropped and the pixel made opaque.
    image.pixels[i * 4 + 3] = 255;
  }
  return image;
}

bool VulkanBackend::restore(const Image& image) {
  if (!m_target) return false;
  if (!wait_slots()) return false;
  const ImageShape& shape = m_target.shape();
  const std::size_t count = std::size_t(shape.width) * shape.height;
  // The copy below trusts these sizes, so a picture taken at another width or scale is refused
  // rather than stretched.
  if (image.width != shape.width || image.height != shape.height ||
      image.pixels.size() != count * 4) {
    return false;
  }
  const bool narrow = fifteen_bit(m_target);
  GpuBuffer upload = GpuBuffer::create(m_device->allocator(), count * (narrow ? 2 : 4),
                                       VK_BUFFER_USAGE_TRANSFER_SRC_BIT, BufferAccess::Upload);
  if (!upload) return false;
  auto* out = static_cast<std::uint8_t*>(upload.mapped());
  if (narrow) {
    for (std::size_t i = 0; i < count; ++i) {
      const std::uint8_t* px = &image.pixels[i * 4];
      // Keeps the top five bits of each channel and sets the alpha bit; pure red gives 0x8000 |
      // 0x7C00 = 0xFC00. Values widened by capture come back exact, as 132 >> 3 is 16 again.
      const std::uint16_t p =
          std::uint16_t(0x8000 | (px[0] >> 3) << 10 | (px[1] >> 3) << 5 | px[2] >> 3);
      out[i * 2] = std::uint8_t(p & 0xFF);
      out[i * 2 + 1] = std::uint8_t(p >> 8);
    }
  } else {
    std::memcpy(out, image.pixels.data(), count * 4);
  }
  upload.flush();
  VkImage target = m_target.image();
  const VkImageLayout from = m_target_layout;
  const bool copied = m_device->run_now([&](VkCommandBuffer commands) {
    transition(commands, target, VK_IMAGE_ASPECT_COLOR_BIT, from,
               VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL);
    VkBufferImageCopy copy{};
    copy.imageSubresource = {VK_IMAGE_ASPECT_COLOR_BIT, 0, 0, 1};
    copy.imageExtent = {shape.width, shape.height, 1};
    vkCmdCopyBufferToImage(commands, upload.buffer(), target, VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL,
                           1, &copy);
    // Leaves the picture in the same layout as capture does, matching what m_target_layout is set
    // to below.
    transition(commands, target, VK_IMAGE_ASPECT_COLOR_BIT, VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL,
               VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL);
  });
  m_target_layout = VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL;
  // The restored picture is what the next presents show, until a new frame arrives.
  m_drawn = true;
  return copied;
}

bool VulkanBackend::start_overlay() {
  // Without a swapchain this reports success although nothing is started; draw_overlay tests
  // m_overlay_started itself.
  if (m_overlay_started || !m_swapchain) return true;
  // Dear ImGui's Vulkan backend needs the overlay's context to exist.
  if (!ImGui::GetCurrentContext()) return false;
  int width = 0;
  int height = 0;
  // A minimized window can report a size of zero, for which no swapchain can be made.
  if (!SDL_GetWindowSizeInPixels(m_window, &width, &height) || width < 1 || height < 1) {
    return false;
  }
  const PresentPacing pacing = m_options.paced ? PresentPacing::Synced : PresentPacing::Unsynced;
  // Comes before the setup below, which takes the render pass and image count from the fitted
  // swapchain.
  if (!m_swapchain->fit(std::uint32_t(width), std::uint32_t(height), pacing)) return false;
  ImGui_ImplVulkan_InitInfo info{};
  info.ApiVersion = VK_API_VERSION_1_1;
  info.Instance = m_device->instance();
  info.PhysicalDevice = m_device->physical_device();
  info.Device = m_device->device();
  info.QueueFamily = m_device->queue_family();
  info.Queue = m_device->queue();
  info.DescriptorPoolSize = 16;
  info.RenderPass = m_swapchain->overlay_pass().pass();
  info.MinImageCount = 2;
  // Dear ImGui expects ImageCount to be at least MinImageCount, so one image is reported as 2
  // while three stay 3.
  info.ImageCount = std::max(2u, m_swapchain->image_count());
  info.MSAASamples = VK_SAMPLE_COUNT_1_BIT;
  info.PipelineCache = m_device->pipeline_cache();
  info.CheckVkResultFn = &report_overlay_result;
  m_overlay_started = ImGui_ImplVulkan_Init(&info);
  return m_overlay_started;
}

void VulkanBackend::stop_overlay() {
  if (!m_overlay_started) return;
  // Frames still running may use the overlay's buffers and pipeline, which the shutdown destroys.
  vkDeviceWaitIdle(m_device->device());
  ImGui_ImplVulkan_Shutdown();
  m_overlay_started = false;
}

void VulkanBackend::release_window() {
  if (!m_swapchain || !m_swapchain->exists()) return;
  m_swapchain->drop_surface();
  std::printf("[vulkan] window surface released\n");
  std::fflush(stdout);
}

void VulkanBackend::draw_overlay(VkCommandBuffer commands, const SwapchainImage& image,
                                 ImDrawData* draw_data) {
  // The image arrives in the transfer destination layout. With something to draw it passes through
  // the colour attachment layout, otherwise it goes straight to the presentable one; both ways
  // must end there, or it cannot be presented.
  if (draw_data && m_overlay_started && draw_data->TotalVtxCount > 0 && image.framebuffer) {
    transition(commands, image.image, VK_IMAGE_ASPECT_COLOR_BIT,
               VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL, VK_IMAGE_LAYOUT_COLOR_ATTACHMENT_OPTIMAL);
    begin_pass(commands, m_swapchain->overlay_pass(), *image.framebuffer, VkClearColorValue{});
    ImGui_ImplVulkan_RenderDrawData(draw_data, commands);
    vkCmdEndRenderPass(commands);
    transition(commands, image.image, VK_IMAGE_ASPECT_COLOR_BIT,
               VK_IMAGE_LAYOUT_COLOR_ATTACHMENT_OPTIMAL, VK_IMAGE_LAYOUT_PRESENT_SRC_KHR);
    return;
  }
  transition(commands, image.image, VK_IMAGE_ASPECT_COLOR_BIT, VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL,
             VK_IMAGE_LAYOUT_PRESENT_SRC_KHR);
}
}  // namespace qv
