// port/renderer/vulkan/extra_passes.cpp: the surface, ambient-occlusion and supersampling
// downsample passes around the world pass.
#include "port/renderer/vulkan/extra_passes.h"

#include "port/renderer/vulkan/vulkan_device.h"
#include "port/renderer/vulkan/world_pipelines.h"

namespace qv {
std::unique_ptr<Downsample> Downsample::create(VulkanDevice&) {
  return std::make_unique<Downsample>();
}

// For now: supersampling is not drawn; the target is shown at its own size.
bool Downsample::fit(const GpuImage&, int) { return false; }

const GpuImage* Downsample::record(VkCommandBuffer) { return nullptr; }

std::unique_ptr<SurfaceBuffer> SurfaceBuffer::create(VulkanDevice&, VkDescriptorSetLayout,
                                                     VkFormat) {
  return std::make_unique<SurfaceBuffer>();
}

// For now: there is no surface pass, so ambient occlusion stays off.
bool SurfaceBuffer::fit(std::uint32_t, std::uint32_t) { return false; }

std::unique_ptr<AmbientOcclusion> AmbientOcclusion::create(VulkanDevice& device) {
  std::unique_ptr<AmbientOcclusion> made(new AmbientOcclusion(device));
  VkDevice handle = device.device();
  const VkDescriptorSetLayoutBinding binding{0, VK_DESCRIPTOR_TYPE_COMBINED_IMAGE_SAMPLER, 1,
                                             VK_SHADER_STAGE_FRAGMENT_BIT, nullptr};
  VkDescriptorSetLayoutCreateInfo layout{};
  layout.sType = VK_STRUCTURE_TYPE_DESCRIPTOR_SET_LAYOUT_CREATE_INFO;
  layout.bindingCount = 1;
  layout.pBindings = &binding;
  if (vkCreateDescriptorSetLayout(handle, &layout, nullptr, &made->m_set_layout) != VK_SUCCESS) {
    made->m_set_layout = VK_NULL_HANDLE;
    return nullptr;
  }
  const VkDescriptorPoolSize size{VK_DESCRIPTOR_TYPE_COMBINED_IMAGE_SAMPLER, 1};
  VkDescriptorPoolCreateInfo pool{};
  pool.sType = VK_STRUCTURE_TYPE_DESCRIPTOR_POOL_CREATE_INFO;
  pool.maxSets = 1;
  pool.poolSizeCount = 1;
  pool.pPoolSizes = &size;
  if (vkCreateDescriptorPool(handle, &pool, nullptr, &made->m_pool) != VK_SUCCESS) {
    made->m_pool = VK_NULL_HANDLE;
    return nullptr;
  }
  VkDescriptorSetAllocateInfo allocate{};
  allocate.sType = VK_STRUCTURE_TYPE_DESCRIPTOR_SET_ALLOCATE_INFO;
  allocate.descriptorPool = made->m_pool;
  allocate.descriptorSetCount = 1;
  allocate.pSetLayouts = &made->m_set_layout;
  if (vkAllocateDescriptorSets(handle, &allocate, &made->m_point_set) != VK_SUCCESS) {
    return nullptr;
  }
  // One point of no occlusion, so the set is always valid to bind.
  ImageShape shape;
  shape.format = VK_FORMAT_R32G32_SFLOAT;
  shape.usage = VK_IMAGE_USAGE_SAMPLED_BIT | VK_IMAGE_USAGE_TRANSFER_DST_BIT;
  made->m_points = GpuImage::create(handle, device.allocator(), shape);
  made->m_sampler = create_sampler(handle, VK_FILTER_NEAREST);
  if (!made->m_points || !made->m_sampler) return nullptr;
  VkImage image = made->m_points.image();
  const bool cleared = device.run_now([&](VkCommandBuffer commands) {
    transition(commands, image, VK_IMAGE_ASPECT_COLOR_BIT, VK_IMAGE_LAYOUT_UNDEFINED,
               VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL);
    VkClearColorValue one{};
    one.float32[0] = 1.0f;
    VkImageSubresourceRange range{VK_IMAGE_ASPECT_COLOR_BIT, 0, 1, 0, 1};
    vkCmdClearColorImage(commands, image, VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL, &one, 1, &range);
    transition(commands, image, VK_IMAGE_ASPECT_COLOR_BIT, VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL,
               VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL);
  });
  if (!cleared) return nullptr;
  VkDescriptorImageInfo info{made->m_sampler, made->m_points.view(),
                             VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL};
  VkWriteDescriptorSet write{};
  write.sType = VK_STRUCTURE_TYPE_WRITE_DESCRIPTOR_SET;
  write.dstSet = made->m_point_set;
  write.dstBinding = 0;
  write.descriptorCount = 1;
  write.descriptorType = VK_DESCRIPTOR_TYPE_COMBINED_IMAGE_SAMPLER;
  write.pImageInfo = &info;
  vkUpdateDescriptorSets(handle, 1, &write, 0, nullptr);
  return made;
}

AmbientOcclusion::~AmbientOcclusion() {
  VkDevice handle = m_device.device();
  m_points.release();
  if (m_sampler) vkDestroySampler(handle, m_sampler, nullptr);
  if (m_pool) vkDestroyDescriptorPool(handle, m_pool, nullptr);
  if (m_set_layout) vkDestroyDescriptorSetLayout(handle, m_set_layout, nullptr);
}

// For now: no occlusion is computed; the world is drawn without it.
bool AmbientOcclusion::fit(const GpuImage&, int, int, int) { return false; }
}  // namespace qv
