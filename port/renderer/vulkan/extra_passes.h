// port/renderer/vulkan/extra_passes.h: the surface, ambient-occlusion and supersampling downsample
// passes around the world pass.
#pragma once
#include <cstdint>
#include <memory>

#include "port/renderer/vulkan/gpu_resources.h"
#include "port/renderer/vulkan/vulkan_api.h"

namespace qv {
class VulkanDevice;

// Scales the supersampled target down to the shown picture.
class Downsample {
 public:
  static std::unique_ptr<Downsample> create(VulkanDevice& device);
  bool fit(const GpuImage& target, int factor);
  // Records the pass from the target (shader-read layout); returns the picture in transfer-source
  // layout.
  const GpuImage* record(VkCommandBuffer commands);
};

// The camera-space depth and normals of the frame, drawn before the world.
class SurfaceBuffer {
 public:
  static std::unique_ptr<SurfaceBuffer> create(VulkanDevice& device,
                                               VkDescriptorSetLayout world_set,
                                               VkFormat depth_format);
  bool fit(std::uint32_t width, std::uint32_t height);
  const GpuImage& image() const { return m_image; }

 private:
  GpuImage m_image;
};

// The occlusion of each picture point, read by the world shader through set 1.
class AmbientOcclusion {
 public:
  AmbientOcclusion(const AmbientOcclusion&) = delete;
  AmbientOcclusion& operator=(const AmbientOcclusion&) = delete;
  ~AmbientOcclusion();
  static std::unique_ptr<AmbientOcclusion> create(VulkanDevice& device);
  bool fit(const GpuImage& surface, int columns, int scale, int quality);

  VkDescriptorSetLayout set_layout() const { return m_set_layout; }
  VkDescriptorSet point_set() const { return m_point_set; }

 private:
  explicit AmbientOcclusion(VulkanDevice& device) : m_device(device) {}
  VulkanDevice& m_device;
  VkDescriptorSetLayout m_set_layout = VK_NULL_HANDLE;
  VkDescriptorPool m_pool = VK_NULL_HANDLE;
  VkDescriptorSet m_point_set = VK_NULL_HANDLE;
  VkSampler m_sampler = VK_NULL_HANDLE;
  GpuImage m_points;
};
}  // namespace qv
