// port/renderer/vulkan/vulkan_backend.cpp: the Vulkan render backend: construction, options, frame
// uploads and the per-picture frame loop.
#include "port/renderer/vulkan/vulkan_backend.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <utility>

#include "port/renderer/texture_layers.h"

namespace qv {
namespace {
struct DepthCandidate {
  VkFormat format;
  const char* name;
};
constexpr DepthCandidate DEPTH_CANDIDATES[] = {
    {VK_FORMAT_D32_SFLOAT, "D32_SFLOAT"},
    {VK_FORMAT_X8_D24_UNORM_PACK32, "X8_D24_UNORM"},
    {VK_FORMAT_D16_UNORM, "D16_UNORM"},
};
constexpr std::uint32_t PAGE_SIZE = 256;
constexpr std::uint32_t PAGE_LAYERS = 256;
constexpr std::uint32_t PAGE_LEVELS = 9;
constexpr std::size_t VERTEX_BYTES = 100;
constexpr std::size_t MOTION_BYTES = 48;
constexpr std::size_t LIGHT_ROW_BYTES = 144;
constexpr VkFormatFeatureFlags FIFTEEN_BIT_NEEDS =
    VK_FORMAT_FEATURE_SAMPLED_IMAGE_BIT | VK_FORMAT_FEATURE_COLOR_ATTACHMENT_BLEND_BIT |
    VK_FORMAT_FEATURE_BLIT_SRC_BIT | VK_FORMAT_FEATURE_TRANSFER_SRC_BIT;

VkFormatFeatureFlags optimal_features(const VulkanDevice& device, VkFormat format) {
  VkFormatProperties properties{};
  vkGetPhysicalDeviceFormatProperties(device.physical_device(), format, &properties);
  return properties.optimalTilingFeatures;
}

bool fifteen_bit_usable(const VulkanDevice& device) {
  return (optimal_features(device, VK_FORMAT_A1R5G5B5_UNORM_PACK16) & FIFTEEN_BIT_NEEDS) ==
         FIFTEEN_BIT_NEEDS;
}

VkSampler make_smooth_sampler(VkDevice device, std::int32_t anisotropy) {
  VkSamplerCreateInfo info{};
  info.sType = VK_STRUCTURE_TYPE_SAMPLER_CREATE_INFO;
  info.magFilter = VK_FILTER_LINEAR;
  info.minFilter = VK_FILTER_LINEAR;
  info.mipmapMode = VK_SAMPLER_MIPMAP_MODE_LINEAR;
  info.addressModeU = VK_SAMPLER_ADDRESS_MODE_CLAMP_TO_EDGE;
  info.addressModeV = VK_SAMPLER_ADDRESS_MODE_CLAMP_TO_EDGE;
  info.addressModeW = VK_SAMPLER_ADDRESS_MODE_CLAMP_TO_EDGE;
  info.maxLod = 1000.0f;
  info.anisotropyEnable = anisotropy >= 2 ? VK_TRUE : VK_FALSE;
  info.maxAnisotropy = float(std::max(anisotropy, 1));
  VkSampler sampler = VK_NULL_HANDLE;
  if (vkCreateSampler(device, &info, nullptr, &sampler) != VK_SUCCESS) return VK_NULL_HANDLE;
  return sampler;
}

VkFence make_fence(VkDevice device) {
  VkFenceCreateInfo info{};
  info.sType = VK_STRUCTURE_TYPE_FENCE_CREATE_INFO;
  info.flags = VK_FENCE_CREATE_SIGNALED_BIT;
  VkFence fence = VK_NULL_HANDLE;
  if (vkCreateFence(device, &info, nullptr, &fence) != VK_SUCCESS) return VK_NULL_HANDLE;
  return fence;
}

VkSemaphore make_semaphore(VkDevice device) {
  VkSemaphoreCreateInfo info{};
  info.sType = VK_STRUCTURE_TYPE_SEMAPHORE_CREATE_INFO;
  VkSemaphore semaphore = VK_NULL_HANDLE;
  if (vkCreateSemaphore(device, &info, nullptr, &semaphore) != VK_SUCCESS) return VK_NULL_HANDLE;
  return semaphore;
}
}  // namespace

float quantize_15bit(float channel) {
  const long level = std::clamp(std::lround(channel * 255.0f), 0L, 255L);
  return float(level >> 3) / 31.0f;
}

VkRect2D world_scissor(const FrameStyle& style, int columns, int scale) {
  const int h = (columns - 320) / 2;
  int x0 = style.area_x;
  int x1 = style.area_x + style.area_w;
  if (style.area_x <= 0 && style.area_x + style.area_w >= 320) {
    x0 = -h;
    x1 = 320 + h;
  }
  x0 = std::clamp(x0, -h, 320 + h);
  x1 = std::min(x1, 320 + h);
  const int y0 = std::clamp(style.area_y, 0, 240);
  const int y1 = std::min(style.area_y + style.area_h, 240);
  const int width = std::max(x1 - x0, 0);
  const int height = std::max(y1 - y0, 0);
  return VkRect2D{{(x0 + h) * scale, y0 * scale},
                  {std::uint32_t(width * scale), std::uint32_t(height * scale)}};
}

VkRect2D shown_rect(int columns, std::uint32_t width, std::uint32_t height) {
  const double aspect = double(columns) / 320.0 * 4.0 / 3.0;
  long w = long(width);
  long h = std::lround(double(width) / aspect);
  if (h > long(height)) {
    w = std::lround(aspect * double(height));
    h = long(height);
  }
  return VkRect2D{{std::int32_t((long(width) - w) / 2), std::int32_t((long(height) - h) / 2)},
                  {std::uint32_t(std::max(w, 0L)), std::uint32_t(std::max(h, 0L))}};
}

VulkanBackendResult make_vulkan_backend(SDL_Window* window, const std::filesystem::path& cache) {
  std::unique_ptr<VulkanBackend> backend(new VulkanBackend());
  std::string error = backend->start(window, cache);
  if (!error.empty()) return {nullptr, "Vulkan: " + error};
  return {std::move(backend), {}};
}

std::string VulkanBackend::start(SDL_Window* window, const std::filesystem::path& cache) {
  m_window = window;
  VulkanDeviceStart made = VulkanDevice::create(window, cache);
  if (!made.device) return made.error;
  m_device = std::move(made.device);

  for (const DepthCandidate& candidate : DEPTH_CANDIDATES) {
    if (optimal_features(*m_device, candidate.format) &
        VK_FORMAT_FEATURE_DEPTH_STENCIL_ATTACHMENT_BIT) {
      m_depth_format = candidate.format;
      std::printf("[vulkan] depth %s\n", candidate.name);
      break;
    }
  }
  if (m_depth_format == VK_FORMAT_UNDEFINED) return "depth format";

  m_swapchain = std::make_unique<VulkanSwapchain>(*m_device, window);
  m_downsample = Downsample::create(*m_device);
  if (!m_downsample) return "supersampling pipeline";
  if (!make_frame_resources()) return "texture or frame resources";
  m_surfaces = SurfaceBuffer::create(*m_device, m_world_set_layout, m_depth_format);
  m_occlusion = AmbientOcclusion::create(*m_device);
  if (!m_surfaces || !m_occlusion) return "ambient occlusion pipelines";
  if (!make_target()) return "render target";
  const bool deep = m_options.true_color || !fifteen_bit_usable(*m_device);
  std::printf("[vulkan] %s, target %s\n", m_device->name().c_str(), deep ? "24-bit" : "15-bit");
  std::fflush(stdout);
  return {};
}

bool VulkanBackend::make_frame_resources() {
  VkDevice device = m_device->device();
  ImageShape pages;
  pages.width = PAGE_SIZE;
  pages.height = PAGE_SIZE;
  pages.layers = PAGE_LAYERS;
  pages.mip_levels = PAGE_LEVELS;
  pages.usage = VK_IMAGE_USAGE_TRANSFER_DST_BIT | VK_IMAGE_USAGE_SAMPLED_BIT;
  m_pages = GpuImage::create(device, m_device->allocator(), pages);
  if (!m_pages) return false;
  m_nearest_sampler = create_sampler(device, VK_FILTER_NEAREST);
  m_smooth_sampler = make_smooth_sampler(device, m_options.anisotropy);
  if (!m_nearest_sampler || !m_smooth_sampler) return false;
  VkImage page_image = m_pages.image();
  const bool made_pages = m_device->run_now([&](VkCommandBuffer commands) {
    transition(commands, page_image, VK_IMAGE_ASPECT_COLOR_BIT, VK_IMAGE_LAYOUT_UNDEFINED,
               VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL);
  });
  if (!made_pages) return false;

  const VkDescriptorPoolSize sizes[] = {{VK_DESCRIPTOR_TYPE_COMBINED_IMAGE_SAMPLER, 4},
                                        {VK_DESCRIPTOR_TYPE_STORAGE_BUFFER, 4}};
  VkDescriptorPoolCreateInfo pool{};
  pool.sType = VK_STRUCTURE_TYPE_DESCRIPTOR_POOL_CREATE_INFO;
  pool.maxSets = 2;
  pool.poolSizeCount = 2;
  pool.pPoolSizes = sizes;
  if (vkCreateDescriptorPool(device, &pool, nullptr, &m_descriptor_pool) != VK_SUCCESS) {
    m_descriptor_pool = VK_NULL_HANDLE;
    return false;
  }
  m_world_set_layout = create_world_set_layout(device);
  if (!m_world_set_layout) return false;

  for (FrameSlot& slot : m_slots) {
    VkCommandBufferAllocateInfo allocate{};
    allocate.sType = VK_STRUCTURE_TYPE_COMMAND_BUFFER_ALLOCATE_INFO;
    allocate.commandPool = m_device->command_pool();
    allocate.level = VK_COMMAND_BUFFER_LEVEL_PRIMARY;
    allocate.commandBufferCount = 1;
    if (vkAllocateCommandBuffers(device, &allocate, &slot.commands) != VK_SUCCESS) return false;
    slot.done = make_fence(device);
    slot.acquired = make_semaphore(device);
    if (!slot.done || !slot.acquired) return false;
    VkDescriptorSetAllocateInfo set{};
    set.sType = VK_STRUCTURE_TYPE_DESCRIPTOR_SET_ALLOCATE_INFO;
    set.descriptorPool = m_descriptor_pool;
    set.descriptorSetCount = 1;
    set.pSetLayouts = &m_world_set_layout;
    if (vkAllocateDescriptorSets(device, &set, &slot.set) != VK_SUCCESS) return false;
    write_samplers(slot);
    if (!write_storage(slot.set, 1, slot.motions, {}, MOTION_BYTES)) return false;
    if (!write_light_sets(slot, {})) return false;
  }
  m_slots_made = true;
  return true;
}

void VulkanBackend::write_samplers(FrameSlot& slot) {
  const VkDescriptorImageInfo nearest{m_nearest_sampler, m_pages.view(),
                                      VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL};
  const VkDescriptorImageInfo smooth{m_smooth_sampler, m_pages.view(),
                                     VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL};
  VkWriteDescriptorSet writes[2]{};
  for (int i = 0; i < 2; ++i) {
    writes[i] = {};
    writes[i].sType = VK_STRUCTURE_TYPE_WRITE_DESCRIPTOR_SET;
    writes[i].dstSet = slot.set;
    writes[i].dstBinding = i == 0 ? 0 : 2;
    writes[i].descriptorCount = 1;
    writes[i].descriptorType = VK_DESCRIPTOR_TYPE_COMBINED_IMAGE_SAMPLER;
    writes[i].pImageInfo = i == 0 ? &nearest : &smooth;
  }
  vkUpdateDescriptorSets(m_device->device(), 2, writes, 0, nullptr);
}

VulkanBackend::~VulkanBackend() {
  if (!m_device) return;
  VkDevice device = m_device->device();
  stop_overlay();
  vkDeviceWaitIdle(device);
  for (FrameSlot& slot : m_slots) {
    if (slot.done) vkDestroyFence(device, slot.done, nullptr);
    if (slot.acquired) vkDestroySemaphore(device, slot.acquired, nullptr);
  }
  m_pipelines.reset();
  m_occlusion.reset();
  m_surfaces.reset();
  if (m_descriptor_pool) vkDestroyDescriptorPool(device, m_descriptor_pool, nullptr);
  if (m_world_set_layout) vkDestroyDescriptorSetLayout(device, m_world_set_layout, nullptr);
  if (m_nearest_sampler) vkDestroySampler(device, m_nearest_sampler, nullptr);
  if (m_smooth_sampler) vkDestroySampler(device, m_smooth_sampler, nullptr);
  m_vertices.release();
  for (FrameSlot& slot : m_slots) {
    slot.motions.release();
    slot.light_rows.release();
  }
  m_pending.clear();
  m_pages.release();
  m_target_framebuffer.release();
  m_target_depth.release();
  m_target.release();
  m_downsample.reset();
  m_swapchain.reset();
  m_device.reset();
}

bool VulkanBackend::wait_slots() {
  if (!m_slots_made) return true;
  const VkFence fences[] = {m_slots[0].done, m_slots[1].done};
  return m_device->wait_fences(fences);
}

VkFormat VulkanBackend::choose_color_format() const {
  if (m_options.true_color || !fifteen_bit_usable(*m_device)) return VK_FORMAT_R8G8B8A8_UNORM;
  return VK_FORMAT_A1R5G5B5_UNORM_PACK16;
}

bool VulkanBackend::make_target() {
  if (!wait_slots()) return false;
  VkDevice device = m_device->device();
  const VkFormat format = choose_color_format();
  ImageShape color;
  color.width = std::uint32_t(m_columns * m_scale);
  color.height = std::uint32_t(240 * m_scale);
  color.format = format;
  color.usage = VK_IMAGE_USAGE_TRANSFER_SRC_BIT | VK_IMAGE_USAGE_TRANSFER_DST_BIT |
                VK_IMAGE_USAGE_SAMPLED_BIT | VK_IMAGE_USAGE_COLOR_ATTACHMENT_BIT;
  ImageShape depth = color;
  depth.format = m_depth_format;
  depth.usage = VK_IMAGE_USAGE_DEPTH_STENCIL_ATTACHMENT_BIT;
  depth.aspect = VK_IMAGE_ASPECT_DEPTH_BIT;
  GpuImage target = GpuImage::create(device, m_device->allocator(), color);
  GpuImage target_depth = GpuImage::create(device, m_device->allocator(), depth);
  if (!target || !target_depth) return false;
  if (!m_pipelines || m_pipelines->render_pass().shape().color_format != format) {
    const VkDescriptorSetLayout layouts[] = {m_world_set_layout, m_occlusion->set_layout()};
    std::unique_ptr<WorldPipelines> pipelines =
        WorldPipelines::create(*m_device, layouts, format, m_depth_format);
    if (!pipelines) return false;
    m_pipelines = std::move(pipelines);
  }
  const VkImageView views[] = {target.view(), target_depth.view()};
  Framebuffer framebuffer = Framebuffer::create(device, m_pipelines->render_pass(), views,
                                                {color.width, color.height});
  if (!framebuffer) return false;
  VkImage image = target.image();
  const bool cleared = m_device->run_now([&](VkCommandBuffer commands) {
    transition(commands, image, VK_IMAGE_ASPECT_COLOR_BIT, VK_IMAGE_LAYOUT_UNDEFINED,
               VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL);
    VkClearColorValue black{};
    VkImageSubresourceRange range{VK_IMAGE_ASPECT_COLOR_BIT, 0, 1, 0, 1};
    vkCmdClearColorImage(commands, image, VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL, &black, 1, &range);
    transition(commands, image, VK_IMAGE_ASPECT_COLOR_BIT, VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL,
               VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL);
  });
  if (!cleared) return false;
  m_target_framebuffer = std::move(framebuffer);
  m_target = std::move(target);
  m_target_depth = std::move(target_depth);
  m_target_layout = VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL;
  m_drawn = false;
  fit_downsample();
  fit_occlusion();
  return true;
}

void VulkanBackend::fit_downsample() {
  m_downsampled = m_downsample && m_options.supersample > 1 && m_target &&
                  m_downsample->fit(m_target, m_options.supersample);
}

void VulkanBackend::fit_occlusion() {
  m_occlusion_on = false;
  if (m_options.ambient_occlusion <= 0 || !m_target) return;
  const std::uint32_t divisor = m_downsampled ? std::uint32_t(m_options.supersample) : 1;
  const ImageShape& shape = m_target.shape();
  if (m_surfaces->fit(shape.width / divisor, shape.height / divisor)) {
    m_occlusion_on = m_occlusion->fit(m_surfaces->image(), m_columns, m_scale, m_options.ao_quality);
  }
  if (!m_occlusion_on) {
    std::fprintf(stderr, "[vulkan] cannot make the ambient occlusion buffers\n");
  }
}

PictureOptions VulkanBackend::drawable(const PictureOptions& options) const {
  PictureOptions reduced = options;
  reduced.dynamic_lights = 0;
  reduced.light_flags = 0;
  reduced.shadows = 0;
  reduced.flame_glow = 0;
  reduced.fxaa = 0;
  const std::int32_t device_limit = std::int32_t(std::floor(m_device->max_anisotropy()));
  reduced.anisotropy = options.anisotropy > 0 ? std::min(options.anisotropy, device_limit) : 1;
  return reduced;
}

bool VulkanBackend::set_target(int columns, int scale) {
  if (columns == m_columns && scale == m_scale && m_target) return true;
  const int old_columns = m_columns;
  const int old_scale = m_scale;
  m_columns = columns;
  m_scale = scale;
  if (make_target()) return true;
  m_columns = old_columns;
  m_scale = old_scale;
  return false;
}

void VulkanBackend::set_options(const PictureOptions& options) {
  const PictureOptions old = m_options;
  const bool occlusion_changed = (options.ambient_occlusion > 0) != (old.ambient_occlusion > 0) ||
                                 options.ao_quality != old.ao_quality;
  m_options = options;
  if (options.anisotropy != old.anisotropy && m_smooth_sampler && wait_slots()) {
    VkSampler sampler = make_smooth_sampler(m_device->device(), options.anisotropy);
    if (!sampler) {
      std::fprintf(stderr, "[vulkan] cannot make the anisotropic sampler\n");
      m_options.anisotropy = old.anisotropy;
    } else {
      vkDestroySampler(m_device->device(), m_smooth_sampler, nullptr);
      m_smooth_sampler = sampler;
    }
    for (FrameSlot& slot : m_slots) write_samplers(slot);
  }
  if (options.true_color != old.true_color && m_target) {
    if (!make_target()) std::fprintf(stderr, "[vulkan] cannot remake the render target\n");
  } else if (options.supersample != old.supersample || occlusion_changed) {
    if (!wait_slots()) return;
    m_downsampled = m_downsample && m_options.supersample >= 2 && m_target &&
                    m_downsample->fit(m_target, std::max(m_options.supersample, 1));
    fit_occlusion();
  }
}

void VulkanBackend::upload_layer(std::uint8_t layer, const Image& image) {
  std::vector<Image> levels = texture_mip_chain(image);
  if (levels.size() != PAGE_LEVELS) return;
  m_pending.push_back({layer, std::move(levels)});
}

void VulkanBackend::upload_frame(std::span<const GpuVertex> vertices, std::span<const DrawRun> runs,
                                 const FrameStyle& style, const DepthCue& cue) {
  if (!wait_slots()) return;
  const std::size_t needed = std::max(vertices.size() * VERTEX_BYTES, VERTEX_BYTES);
  if (!m_vertices || m_vertices.size() < needed) {
    m_vertices = GpuBuffer::create(m_device->allocator(), needed * 2,
                                   VK_BUFFER_USAGE_VERTEX_BUFFER_BIT, BufferAccess::Upload);
    if (!m_vertices) {
      m_runs.clear();
      return;
    }
  }
  if (!vertices.empty()) std::memcpy(m_vertices.mapped(), vertices.data(), vertices.size_bytes());
  m_vertices.flush();
  m_runs.assign(runs.begin(), runs.end());
  m_style = style;
  m_cue = cue;
  m_drawn = false;
}

bool VulkanBackend::write_storage(VkDescriptorSet set, std::uint32_t binding, GpuBuffer& buffer,
                                  std::span<const std::uint8_t> bytes, std::size_t minimum) {
  const std::size_t needed = std::max(bytes.size(), minimum);
  if (!buffer || buffer.size() < needed) {
    buffer = GpuBuffer::create(m_device->allocator(), needed * 2,
                               VK_BUFFER_USAGE_STORAGE_BUFFER_BIT, BufferAccess::Upload);
    if (!buffer) return false;
    VkDescriptorBufferInfo info{buffer.buffer(), 0, VK_WHOLE_SIZE};
    VkWriteDescriptorSet write{};
    write.sType = VK_STRUCTURE_TYPE_WRITE_DESCRIPTOR_SET;
    write.dstSet = set;
    write.dstBinding = binding;
    write.descriptorCount = 1;
    write.descriptorType = VK_DESCRIPTOR_TYPE_STORAGE_BUFFER;
    write.pBufferInfo = &info;
    vkUpdateDescriptorSets(m_device->device(), 1, &write, 0, nullptr);
  }
  if (!bytes.empty()) std::memcpy(buffer.mapped(), bytes.data(), bytes.size());
  buffer.flush();
  return true;
}

bool VulkanBackend::write_light_sets(FrameSlot& slot, std::span<const ShownLightSet> sets) {
  std::vector<float> rows;
  rows.reserve(sets.size() * 36);
  for (const ShownLightSet& set : sets) {
    const float* f = set.light;
    static_assert(sizeof(ShownLightSet) == 120);
    float all[30];
    std::memcpy(all, f, sizeof(all));
    const float table[36] = {
        all[0],  all[1],  all[2],  0, all[3],  all[4],  all[5],  0, all[6],  all[7],  all[8],  0,
        all[9],  all[10], all[11], all[18], all[12], all[13], all[14], all[19],
        all[15], all[16], all[17], all[20], all[21], all[22], all[23], 0,
        all[24], all[25], all[26], 0, all[27], all[28], all[29], 0};
    rows.insert(rows.end(), table, table + 36);
  }
  return write_storage(slot.set, 3, slot.light_rows,
                       std::span(reinterpret_cast<const std::uint8_t*>(rows.data()),
                                 rows.size() * sizeof(float)),
                       LIGHT_ROW_BYTES);
}

void VulkanBackend::flush_pending() {
  if (m_pending.empty()) return;
  std::size_t total = 0;
  for (const PendingLayer& layer : m_pending) {
    for (const Image& level : layer.levels) total += level.pixels.size();
  }
  GpuBuffer staging = GpuBuffer::create(m_device->allocator(), total,
                                        VK_BUFFER_USAGE_TRANSFER_SRC_BIT, BufferAccess::Upload);
  if (!staging) {
    std::fprintf(stderr, "[vulkan] cannot upload textures\n");
    return;
  }
  std::vector<VkBufferImageCopy> copies;
  std::size_t offset = 0;
  for (const PendingLayer& layer : m_pending) {
    for (std::size_t level = 0; level < layer.levels.size(); ++level) {
      const Image& image = layer.levels[level];
      std::memcpy(static_cast<std::uint8_t*>(staging.mapped()) + offset, image.pixels.data(),
                  image.pixels.size());
      VkBufferImageCopy copy{};
      copy.bufferOffset = offset;
      copy.imageSubresource = {VK_IMAGE_ASPECT_COLOR_BIT, std::uint32_t(level), layer.layer, 1};
      copy.imageExtent = {image.width, image.height, 1};
      copies.push_back(copy);
      offset += image.pixels.size();
    }
  }
  staging.flush();
  m_pending.clear();
  VkImage pages = m_pages.image();
  VkBuffer source = staging.buffer();
  const bool copied = m_device->run_now([&](VkCommandBuffer commands) {
    transition(commands, pages, VK_IMAGE_ASPECT_COLOR_BIT, VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL,
               VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL);
    vkCmdCopyBufferToImage(commands, source, pages, VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL,
                           std::uint32_t(copies.size()), copies.data());
    transition(commands, pages, VK_IMAGE_ASPECT_COLOR_BIT, VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL,
               VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL);
  });
  if (!copied) std::fprintf(stderr, "[vulkan] cannot upload textures\n");
}

void VulkanBackend::abandon_slot(FrameSlot& slot, bool fence_reset) {
  VkDevice device = m_device->device();
  vkDeviceWaitIdle(device);
  // The acquisition signalled this semaphore and nothing will wait on it: make a fresh one.
  if (VkSemaphore fresh = make_semaphore(device)) {
    vkDestroySemaphore(device, slot.acquired, nullptr);
    slot.acquired = fresh;
  }
  // A fence reset without a submission would never signal: the next wait would hang.
  if (fence_reset) {
    if (VkFence fresh = make_fence(device)) {
      vkDestroyFence(device, slot.done, nullptr);
      slot.done = fresh;
    }
  }
  m_swapchain->mark_stale();
}

void VulkanBackend::present(const FrameView& view, std::span<const RenderLight>, int width,
                            int height, ImDrawData* draw_data) {
  if (width < 1 || height < 1) return;
  flush_pending();
  FrameSlot& slot = m_slots[m_frame_count & 1];
  if (!m_device->wait_fences(std::span<const VkFence>(&slot.done, 1))) return;
  if (!write_storage(slot.set, 1, slot.motions,
                     std::span(reinterpret_cast<const std::uint8_t*>(view.motions.data()),
                               view.motions.size() * MOTION_BYTES),
                     MOTION_BYTES)) {
    return;
  }
  if (!write_light_sets(slot, view.light_sets)) return;
  const PresentPacing pacing = m_options.paced ? PresentPacing::Synced : PresentPacing::Unsynced;
  if (!m_swapchain->fit(std::uint32_t(width), std::uint32_t(height), pacing)) return;
  const SwapchainImage image = m_swapchain->acquire(slot.acquired);
  if (!image.valid) return;

  VkCommandBufferBeginInfo begin{};
  begin.sType = VK_STRUCTURE_TYPE_COMMAND_BUFFER_BEGIN_INFO;
  begin.flags = VK_COMMAND_BUFFER_USAGE_ONE_TIME_SUBMIT_BIT;
  if (vkResetCommandBuffer(slot.commands, 0) != VK_SUCCESS ||
      vkBeginCommandBuffer(slot.commands, &begin) != VK_SUCCESS) {
    abandon_slot(slot, false);
    return;
  }
  if (!m_drawn || (view.carrying && m_style.keep == 0)) {
    draw_world(slot.commands, view, slot);
  }
  m_drawn = true;
  VkFormat format = VK_FORMAT_UNDEFINED;
  VkExtent2D picture_size{};
  VkImage picture = shown_picture(slot.commands, format, picture_size);
  blit_to(slot.commands, picture, format, picture_size, image.image, m_swapchain->extent());
  draw_overlay(slot.commands, image, draw_data);
  if (vkEndCommandBuffer(slot.commands) != VK_SUCCESS) {
    abandon_slot(slot, false);
    return;
  }

  // The fence is reset only right before the submission, so no failure can leave it unsignalled.
  const VkPipelineStageFlags wait_stage = VK_PIPELINE_STAGE_ALL_COMMANDS_BIT;
  VkSubmitInfo submit{};
  submit.sType = VK_STRUCTURE_TYPE_SUBMIT_INFO;
  submit.waitSemaphoreCount = 1;
  submit.pWaitSemaphores = &slot.acquired;
  submit.pWaitDstStageMask = &wait_stage;
  submit.commandBufferCount = 1;
  submit.pCommandBuffers = &slot.commands;
  submit.signalSemaphoreCount = 1;
  submit.pSignalSemaphores = &image.render_finished;
  VkResult submitted = vkResetFences(m_device->device(), 1, &slot.done);
  if (submitted == VK_SUCCESS) {
    submitted = std::exchange(m_fail_next_submit, false)
                    ? VK_ERROR_OUT_OF_HOST_MEMORY
                    : vkQueueSubmit(m_device->queue(), 1, &submit, slot.done);
  }
  if (submitted != VK_SUCCESS) {
    std::fprintf(stderr, "[vulkan] submit failed\n");
    abandon_slot(slot, true);
    return;
  }
  ++m_frame_count;
  m_swapchain->present(image);
}

void VulkanBackend::draw_world(VkCommandBuffer commands, const FrameView& view, FrameSlot& slot) {
  ++m_worlds_drawn;
  DrawConstants constants{};
  constants.view_columns[0] = float((m_columns - 320) / 2);
  constants.view_columns[1] = float(m_columns) * 0.5f;
  constants.center[0] = view.center[0];
  constants.center[1] = view.center[1];
  constants.projection_distance = view.projection_distance;
  std::uint32_t flags = 0;
  if (view.carrying) flags |= 1;
  if (view.snap) flags |= 2;
  if (m_options.true_color) flags |= 4;
  if (m_options.texture_filter == 1) flags |= 16;
  if (m_options.texture_filter == 2) flags |= 32;
  if (m_occlusion_on) flags |= 64;
  if (m_options.fog == 1 && m_cue.enabled) flags |= 256;
  if (m_options.fog == 2 && m_cue.enabled) flags |= 512;
  if (m_options.mipmaps) flags |= 1024;
  if (m_options.texture_filter == 3) flags |= 2048;
  if (m_options.pixel_lighting) flags |= 4096;
  constants.flags = flags;
  constants.pixel_scale = std::uint32_t(m_scale);
  constants.carry = view.carry;
  constants.cue_slope = m_cue.slope;
  constants.cue_projection_distance = m_cue.projection_distance;
  constants.fog_r = m_cue.fog_r;
  constants.fog_g = m_cue.fog_g;
  constants.fog_b = m_cue.fog_b;
  constants.anisotropy = float(m_options.anisotropy);
  constants.enhanced_depth = m_options.enhanced_distance;

  VkImage target = m_target.image();
  transition(commands, target, VK_IMAGE_ASPECT_COLOR_BIT, m_target_layout,
             VK_IMAGE_LAYOUT_COLOR_ATTACHMENT_OPTIMAL);
  transition(commands, m_target_depth.image(), VK_IMAGE_ASPECT_DEPTH_BIT, VK_IMAGE_LAYOUT_UNDEFINED,
             VK_IMAGE_LAYOUT_DEPTH_STENCIL_ATTACHMENT_OPTIMAL);
  m_target_layout = VK_IMAGE_LAYOUT_COLOR_ATTACHMENT_OPTIMAL;
  begin_pass(commands, m_pipelines->render_pass(), m_target_framebuffer, VkClearColorValue{});

  const VkRect2D scissor = world_scissor(m_style, m_columns, m_scale);
  vkCmdSetScissor(commands, 0, 1, &scissor);
  if (m_style.keep == 0 && scissor.extent.width > 0 && scissor.extent.height > 0) {
    VkClearAttachment clear{};
    clear.aspectMask = VK_IMAGE_ASPECT_COLOR_BIT;
    clear.colorAttachment = 0;
    clear.clearValue.color.float32[0] = quantize_15bit(m_style.clear_r);
    clear.clearValue.color.float32[1] = quantize_15bit(m_style.clear_g);
    clear.clearValue.color.float32[2] = quantize_15bit(m_style.clear_b);
    clear.clearValue.color.float32[3] = 1.0f;
    const VkClearRect rect{scissor, 0, 1};
    vkCmdClearAttachments(commands, 1, &clear, 1, &rect);
  }
  if (m_vertices && !m_runs.empty() && scissor.extent.width > 0 && scissor.extent.height > 0) {
    const VkBuffer buffer = m_vertices.buffer();
    const VkDeviceSize offset = 0;
    vkCmdBindVertexBuffers(commands, 0, 1, &buffer, &offset);
    const VkDescriptorSet sets[] = {slot.set, m_occlusion->point_set()};
    vkCmdBindDescriptorSets(commands, VK_PIPELINE_BIND_POINT_GRAPHICS, m_pipelines->layout(), 0, 2,
                            sets, 0, nullptr);
    for (const DrawRun& run : m_runs) {
      struct Pass {
        std::uint8_t key_blend;
        std::uint32_t extra_flag;
      };
      Pass passes[2];
      int pass_count = 0;
      switch (run.blend) {
        case 0: passes[pass_count++] = {0, 0}; break;
        case 1: passes[pass_count++] = {1, 0}; break;
        case 2:
        case 4: passes[pass_count++] = {2, 0}; break;
        case 3:
          passes[pass_count++] = {2, 0};
          passes[pass_count++] = {3, 8};
          break;
        default: break;
      }
      for (int i = 0; i < pass_count; ++i) {
        const VkPipeline pipeline =
            m_pipelines->pipeline({passes[i].key_blend, run.depth_test, run.depth_write});
        if (!pipeline) continue;
        DrawConstants pushed = constants;
        pushed.blend = run.blend;
        pushed.flags |= passes[i].extra_flag;
        vkCmdPushConstants(commands, m_pipelines->layout(),
                           VK_SHADER_STAGE_VERTEX_BIT | VK_SHADER_STAGE_FRAGMENT_BIT, 0,
                           sizeof(pushed), &pushed);
        vkCmdBindPipeline(commands, VK_PIPELINE_BIND_POINT_GRAPHICS, pipeline);
        vkCmdDraw(commands, run.count, 1, run.first, 0);
      }
    }
  }
  vkCmdEndRenderPass(commands);
}

VkImage VulkanBackend::shown_picture(VkCommandBuffer commands, VkFormat& format,
                                     VkExtent2D& extent) {
  if (m_downsampled) {
    transition(commands, m_target.image(), VK_IMAGE_ASPECT_COLOR_BIT, m_target_layout,
               VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL);
    m_target_layout = VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL;
    if (const GpuImage* picture = m_downsample->record(commands)) {
      format = picture->shape().format;
      extent = {picture->shape().width, picture->shape().height};
      return picture->image();
    }
  }
  transition(commands, m_target.image(), VK_IMAGE_ASPECT_COLOR_BIT, m_target_layout,
             VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL);
  m_target_layout = VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL;
  format = m_target.shape().format;
  extent = {m_target.shape().width, m_target.shape().height};
  return m_target.image();
}

void VulkanBackend::blit_to(VkCommandBuffer commands, VkImage picture, VkFormat format,
                            VkExtent2D picture_size, VkImage swapchain_image, VkExtent2D extent) {
  transition(commands, swapchain_image, VK_IMAGE_ASPECT_COLOR_BIT, VK_IMAGE_LAYOUT_UNDEFINED,
             VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL);
  VkClearColorValue black{};
  VkImageSubresourceRange range{VK_IMAGE_ASPECT_COLOR_BIT, 0, 1, 0, 1};
  vkCmdClearColorImage(commands, swapchain_image, VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL, &black, 1,
                       &range);
  transition(commands, swapchain_image, VK_IMAGE_ASPECT_COLOR_BIT,
             VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL, VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL);
  const VkRect2D rect = shown_rect(m_columns, extent.width, extent.height);
  if (rect.extent.width == 0 || rect.extent.height == 0) return;
  const bool whole = rect.extent.width % picture_size.width == 0 &&
                     rect.extent.height % picture_size.height == 0;
  const bool linear = (optimal_features(*m_device, format) &
                       VK_FORMAT_FEATURE_SAMPLED_IMAGE_FILTER_LINEAR_BIT) != 0 &&
                      !whole;
  VkImageBlit blit{};
  blit.srcSubresource = {VK_IMAGE_ASPECT_COLOR_BIT, 0, 0, 1};
  blit.srcOffsets[1] = {std::int32_t(picture_size.width), std::int32_t(picture_size.height), 1};
  blit.dstSubresource = {VK_IMAGE_ASPECT_COLOR_BIT, 0, 0, 1};
  blit.dstOffsets[0] = {rect.offset.x, rect.offset.y, 0};
  blit.dstOffsets[1] = {rect.offset.x + std::int32_t(rect.extent.width),
                        rect.offset.y + std::int32_t(rect.extent.height), 1};
  vkCmdBlitImage(commands, picture, VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL, swapchain_image,
                 VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL, 1, &blit,
                 linear ? VK_FILTER_LINEAR : VK_FILTER_NEAREST);
}
}  // namespace qv
