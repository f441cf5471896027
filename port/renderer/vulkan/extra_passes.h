// port/renderer/vulkan/extra_passes.h: the surface, ambient-occlusion and supersampling downsample
// passes around the world pass.
#pragma once
#include <cstdint>
#include <memory>
#include <span>

#include "port/renderer/batching.h"
#include "port/renderer/vulkan/gpu_resources.h"
#include "port/renderer/vulkan/vulkan_api.h"
#include "port/renderer/vulkan/world_pipelines.h"

namespace qv {
class VulkanDevice;

// Scales the supersampled target down to the shown picture, averaging factor by factor blocks.
class Downsample {
 public:
  Downsample(const Downsample&) = delete;
  Downsample& operator=(const Downsample&) = delete;
  ~Downsample();
  static std::unique_ptr<Downsample> create(VulkanDevice& device);
  // False for a factor below 2 or a source whose sides it does not divide; the old picture stays.
  bool fit(const GpuImage& source, int factor);
  // Records the pass from the source (shader-read layout); returns the picture in transfer-source
  // layout.
  const GpuImage* record(VkCommandBuffer commands);

 private:
  Downsample() = default;
  VkDevice m_device = VK_NULL_HANDLE;
  VmaAllocator m_allocator = nullptr;
  VkSampler m_sampler = VK_NULL_HANDLE;
  VkDescriptorSetLayout m_set_layout = VK_NULL_HANDLE;
  VkDescriptorPool m_pool = VK_NULL_HANDLE;
  VkDescriptorSet m_set = VK_NULL_HANDLE;
  VkPipelineLayout m_layout = VK_NULL_HANDLE;
  RenderPass m_pass;
  VkPipeline m_pipeline = VK_NULL_HANDLE;
  GpuImage m_output;
  Framebuffer m_framebuffer;
  std::uint32_t m_factor = 1;
};

// What the backend hands the surface pass of one frame.
struct SurfaceFrame {
  VkBuffer vertices = VK_NULL_HANDLE;
  // The world pass's indices, each corner shared with the triangle before.
  VkBuffer indices = VK_NULL_HANDLE;
  std::span<const DrawRun> runs;
  VkDescriptorSet world_set = VK_NULL_HANDLE;
  DrawConstants constants{};
};

// The camera-space normals and depths of the frame's opaque faces, drawn before the world.
class SurfaceBuffer {
 public:
  SurfaceBuffer(const SurfaceBuffer&) = delete;
  SurfaceBuffer& operator=(const SurfaceBuffer&) = delete;
  ~SurfaceBuffer();
  static std::unique_ptr<SurfaceBuffer> create(VulkanDevice& device,
                                               VkDescriptorSetLayout world_set,
                                               VkFormat depth_format);
  bool fit(std::uint32_t width, std::uint32_t height);
  void record(VkCommandBuffer commands, const SurfaceFrame& frame);
  const GpuImage& image() const { return m_image; }

 private:
  SurfaceBuffer() = default;
  VkDevice m_device = VK_NULL_HANDLE;
  VmaAllocator m_allocator = nullptr;
  RenderPass m_pass;
  VkPipelineLayout m_layout = VK_NULL_HANDLE;
  VkPipeline m_pipeline = VK_NULL_HANDLE;
  GpuImage m_image;
  GpuImage m_depth;
  Framebuffer m_framebuffer;
};

enum class OcclusionQuality : std::uint8_t { Low = 0, Medium = 1, High = 2 };

// The occlusion of each picture point, read by the world shader through set 1.
class AmbientOcclusion {
 public:
  AmbientOcclusion(const AmbientOcclusion&) = delete;
  AmbientOcclusion& operator=(const AmbientOcclusion&) = delete;
  ~AmbientOcclusion();
  static std::unique_ptr<AmbientOcclusion> create(VulkanDevice& device);
  // The size of the occlusion images for a picture of `columns` game columns at `scale`: the
  // picture's at High quality, else half the game's columns by its rows, which the world shader
  // blends up by depth. `reference` gives the earlier, costlier size of Medium (up to twice the
  // game's resolution, with the surfaces at the picture's), for the test that compares pictures.
  static VkExtent2D extent_for(int columns, int scale, int quality, bool reference = false);
  bool fit(const GpuImage& surface, int columns, int scale, int quality, bool reference = false);
  void record(VkCommandBuffer commands, const DrawConstants& constants, float strength);

  VkDescriptorSetLayout set_layout() const { return m_set_layout; }
  VkDescriptorSet point_set() const { return m_point_set; }
  // The raw occlusion image's size after the last successful fit.
  VkExtent2D occlusion_size() const { return {m_raw.shape().width, m_raw.shape().height}; }

 private:
  explicit AmbientOcclusion(VulkanDevice& device) : m_device(device) {}
  GpuImage make_unoccluded_image(std::uint32_t width, std::uint32_t height);
  void point_set(VkDescriptorSet set, VkImageView view);
  void draw_pass(VkCommandBuffer commands, VkPipeline pipeline, VkDescriptorSet set, const GpuImage& image,
                 const Framebuffer& framebuffer, VkImageLayout old_layout, std::span<const std::uint8_t> push);

  VulkanDevice& m_device;
  VkSampler m_sampler = VK_NULL_HANDLE;
  VkDescriptorSetLayout m_set_layout = VK_NULL_HANDLE;
  VkDescriptorPool m_pool = VK_NULL_HANDLE;
  VkDescriptorSet m_point_set = VK_NULL_HANDLE;
  VkDescriptorSet m_occlusion_input = VK_NULL_HANDLE;
  VkDescriptorSet m_blur_input = VK_NULL_HANDLE;
  VkPipelineLayout m_layout = VK_NULL_HANDLE;
  RenderPass m_pass;
  VkPipeline m_occlusion_pipeline = VK_NULL_HANDLE;
  VkPipeline m_blur_pipeline = VK_NULL_HANDLE;
  GpuImage m_unoccluded;
  GpuImage m_raw;
  GpuImage m_blurred;
  Framebuffer m_raw_framebuffer;
  Framebuffer m_blurred_framebuffer;
  VkImageView m_last_surface = VK_NULL_HANDLE;
  int m_last_columns = 0;
  int m_last_scale = 0;
  int m_last_quality = 1;
  bool m_last_reference = false;
};
}  // namespace qv
