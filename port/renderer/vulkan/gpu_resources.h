// port/renderer/vulkan/gpu_resources.h: single-owner wrappers for GPU buffers, images, render
// passes and framebuffers, the layout barrier and the start of a render pass.
#pragma once
#include <cstdint>
#include <span>

#include "port/renderer/vulkan/vulkan_api.h"

namespace qv {
enum class BufferAccess : std::uint8_t { None = 0, Upload = 1, Readback = 2 };

// A buffer allocated through the memory allocator; empty (no buffer) when creation failed.
class GpuBuffer {
 public:
  GpuBuffer() = default;
  GpuBuffer(GpuBuffer&& other) noexcept;
  GpuBuffer& operator=(GpuBuffer&& other) noexcept;
  GpuBuffer(const GpuBuffer&) = delete;
  GpuBuffer& operator=(const GpuBuffer&) = delete;
  ~GpuBuffer() { release(); }

  static GpuBuffer create(VmaAllocator allocator, VkDeviceSize size, VkBufferUsageFlags usage,
                          BufferAccess access);
  void flush();
  void invalidate();
  void release();

  VkBuffer buffer() const { return m_buffer; }
  VkDeviceSize size() const { return m_size; }
  void* mapped() const { return m_mapped; }
  explicit operator bool() const { return m_buffer != VK_NULL_HANDLE; }

 private:
  VmaAllocator m_allocator = nullptr;
  VkBuffer m_buffer = VK_NULL_HANDLE;
  VmaAllocation m_allocation = nullptr;
  VkDeviceSize m_size = 0;
  void* m_mapped = nullptr;
};

struct ImageShape {
  std::uint32_t width = 1;
  std::uint32_t height = 1;
  std::uint32_t layers = 1;
  VkFormat format = VK_FORMAT_R8G8B8A8_UNORM;
  VkImageUsageFlags usage = 0;
  VkImageAspectFlags aspect = VK_IMAGE_ASPECT_COLOR_BIT;
  std::uint32_t mip_levels = 1;
};

// A 2D image (array view from two layers on) with its view; empty when creation failed.
class GpuImage {
 public:
  GpuImage() = default;
  GpuImage(GpuImage&& other) noexcept;
  GpuImage& operator=(GpuImage&& other) noexcept;
  GpuImage(const GpuImage&) = delete;
  GpuImage& operator=(const GpuImage&) = delete;
  ~GpuImage() { release(); }

  static GpuImage create(VkDevice device, VmaAllocator allocator, const ImageShape& shape);
  void release();

  VkImage image() const { return m_image; }
  VkImageView view() const { return m_view; }
  const ImageShape& shape() const { return m_shape; }
  explicit operator bool() const { return m_image != VK_NULL_HANDLE; }

 private:
  VkDevice m_device = VK_NULL_HANDLE;
  VmaAllocator m_allocator = nullptr;
  VkImage m_image = VK_NULL_HANDLE;
  VmaAllocation m_allocation = nullptr;
  VkImageView m_view = VK_NULL_HANDLE;
  ImageShape m_shape;
};

// What a single-subpass render pass draws into. depth_format 0: no depth attachment.
struct PassShape {
  VkFormat color_format = VK_FORMAT_UNDEFINED;
  VkFormat depth_format = VK_FORMAT_UNDEFINED;
  std::uint8_t load = 0;  // 0 keep the colour contents, 1 clear them, 2 contents not needed
};

class RenderPass {
 public:
  RenderPass() = default;
  RenderPass(RenderPass&& other) noexcept;
  RenderPass& operator=(RenderPass&& other) noexcept;
  RenderPass(const RenderPass&) = delete;
  RenderPass& operator=(const RenderPass&) = delete;
  ~RenderPass() { release(); }

  static RenderPass create(VkDevice device, const PassShape& shape);
  void release();

  VkRenderPass pass() const { return m_pass; }
  const PassShape& shape() const { return m_shape; }
  explicit operator bool() const { return m_pass != VK_NULL_HANDLE; }

 private:
  VkDevice m_device = VK_NULL_HANDLE;
  VkRenderPass m_pass = VK_NULL_HANDLE;
  PassShape m_shape;
};

class Framebuffer {
 public:
  Framebuffer() = default;
  Framebuffer(Framebuffer&& other) noexcept;
  Framebuffer& operator=(Framebuffer&& other) noexcept;
  Framebuffer(const Framebuffer&) = delete;
  Framebuffer& operator=(const Framebuffer&) = delete;
  ~Framebuffer() { release(); }

  static Framebuffer create(VkDevice device, const RenderPass& pass,
                            std::span<const VkImageView> views, VkExtent2D extent);
  void release();

  VkFramebuffer framebuffer() const { return m_framebuffer; }
  VkExtent2D extent() const { return m_extent; }
  explicit operator bool() const { return m_framebuffer != VK_NULL_HANDLE; }

 private:
  VkDevice m_device = VK_NULL_HANDLE;
  VkFramebuffer m_framebuffer = VK_NULL_HANDLE;
  VkExtent2D m_extent{0, 0};
};

// The renderer's one layout change: a coarse all-commands barrier over every level and layer.
void transition(VkCommandBuffer commands, VkImage image, VkImageAspectFlags aspect,
                VkImageLayout old_layout, VkImageLayout new_layout);

// Begins the pass over the whole framebuffer and sets the matching viewport and scissor.
// Depth is cleared to 0: the renderer's depth is reversed, larger is nearer.
void begin_pass(VkCommandBuffer commands, const RenderPass& pass, const Framebuffer& framebuffer,
                VkClearColorValue clear);

// A fence made signalled, a semaphore, or VK_NULL_HANDLE when Vulkan refuses.
VkFence make_fence(VkDevice device);
VkSemaphore make_semaphore(VkDevice device);
// The format's features for optimal tiling on the GPU.
VkFormatFeatureFlags optimal_features(VkPhysicalDevice gpu, VkFormat format);

// How many clear values begin_pass hands Vulkan for a pass of this shape.
inline std::uint32_t pass_clear_count(const PassShape& shape) {
  return shape.depth_format != VK_FORMAT_UNDEFINED ? 2 : 1;
}
}  // namespace qv
