// port/renderer/vulkan/vulkan_backend.cpp: the Vulkan render backend: construction, options,
// texture and frame uploads and the shared storage buffers.
#include "port/renderer/vulkan/vulkan_backend.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <utility>

#include "port/renderer/texture_layers.h"

namespace qv {
namespace {
// Brings up the Vulkan device and keeps what the frames draw from: texture pages, vertex and index
// buffers, samplers, descriptor sets and the render target. Texture layers are queued by
// upload_layer and copied to the GPU together by flush_pending, while upload_frame replaces the
// geometry, runs and style of the picture. Two frame slots share most of these objects, so code
// that overwrites or destroys one first calls wait_slots. A new size or colour format goes through
// make_target, which then refits the downsampling and occlusion buffers that depend on it.
// Failures come back as text, false or a line on stderr.
struct DepthCandidate {
  VkFormat format;
  const char* name;
};
// Listed in order of preference: start() takes the first one the GPU can use as a depth
// attachment.
constexpr DepthCandidate DEPTH_CANDIDATES[] = {
    {VK_FORMAT_D32_SFLOAT, "D32_SFLOAT"},
    {VK_FORMAT_X8_D24_UNORM_PACK32, "X8_D24_UNORM"},
    {VK_FORMAT_D16_UNORM, "D16_UNORM"},
};
constexpr std::uint32_t PAGE_SIZE = 256;
constexpr std::uint32_t PAGE_LAYERS = 256;
// A full mip chain for a 256-texel page: 256, 128, 64, 32, 16, 8, 4, 2, 1 makes nine levels.
constexpr std::uint32_t PAGE_LEVELS = 9;
constexpr VkFormatFeatureFlags FIFTEEN_BIT_NEEDS =
    VK_FORMAT_FEATURE_SAMPLED_IMAGE_BIT | VK_FORMAT_FEATURE_COLOR_ATTACHMENT_BLEND_BIT |
    VK_FORMAT_FEATURE_BLIT_SRC_BIT | VK_FORMAT_FEATURE_TRANSFER_SRC_BIT;

// Compares the masked bits with the whole set, because a format that offers only some of the
// features will not do.
bool fifteen_bit_usable(const VulkanDevice& device) {
  return (optimal_features(device.physical_device(), VK_FORMAT_A1R5G5B5_UNORM_PACK16) &
          FIFTEEN_BIT_NEEDS) == FIFTEEN_BIT_NEEDS;
}

// The caller owns the returned sampler. The anisotropy must not exceed the device limit;
// drawable() does that clamping for the options it returns.
VkSampler make_smooth_sampler(VkDevice device, std::int32_t anisotropy) {
  VkSamplerCreateInfo info{};
  info.sType = VK_STRUCTURE_TYPE_SAMPLER_CREATE_INFO;
  info.magFilter = VK_FILTER_LINEAR;
  info.minFilter = VK_FILTER_LINEAR;
  info.mipmapMode = VK_SAMPLER_MIPMAP_MODE_LINEAR;
  // Clamping keeps linear filtering at a page's border from blending in texels of the opposite
  // edge.
  info.addressModeU = VK_SAMPLER_ADDRESS_MODE_CLAMP_TO_EDGE;
  info.addressModeV = VK_SAMPLER_ADDRESS_MODE_CLAMP_TO_EDGE;
  info.addressModeW = VK_SAMPLER_ADDRESS_MODE_CLAMP_TO_EDGE;
  // Far above any real level count, so the whole mip chain is usable. The zero-initialised value
  // would hold sampling at level 0.
  info.maxLod = 1000.0f;
  // Values below 2 turn the feature off, and the maximum is still kept at 1 or more: 0 gives off
  // and 1.0, 8 gives on and 8.0.
  info.anisotropyEnable = anisotropy >= 2 ? VK_TRUE : VK_FALSE;
  info.maxAnisotropy = float(std::max(anisotropy, 1));
  VkSampler sampler = VK_NULL_HANDLE;
  if (vkCreateSampler(device, &info, nullptr, &sampler) != VK_SUCCESS) return VK_NULL_HANDLE;
  return sampler;
}

}  // namespace

// Returns either a backend or an error text, not both. On failure the half-built backend is
// destroyed here, which is why its destructor must cope with missing parts.
VulkanBackendResult make_vulkan_backend(SDL_Window* window, const std::filesystem::path& cache) {
  std::unique_ptr<VulkanBackend> backend(new VulkanBackend());
  std::string error = backend->start(window, cache);
  if (!error.empty()) return {nullptr, "Vulkan: " + error};
  return {std::move(backend), {}};
}

// Returns an empty string on success, otherwise the name of the part that failed. The order
// matters: the surface buffer needs the set layout from make_frame_resources, and make_target
// needs that layout, the occlusion's layout and the depth format.
std::string VulkanBackend::start(SDL_Window* window, const std::filesystem::path& cache) {
  m_window = window;
  VulkanDeviceStart made = VulkanDevice::create(window, cache);
  if (!made.device) return made.error;
  m_device = std::move(made.device);

  for (const DepthCandidate& candidate : DEPTH_CANDIDATES) {
    if (optimal_features(m_device->physical_device(), candidate.format) &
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
  // Repeats the test of choose_color_format only for the log line; keep the two in step.
  const bool deep = m_options.true_color || !fifteen_bit_usable(*m_device);
  std::printf("[vulkan] %s, target %s\n", m_device->name().c_str(), deep ? "24-bit" : "15-bit");
  std::fflush(stdout);
  return {};
}

// Makes what does not depend on the picture size. A false return may leave some handles made, and
// the destructor cleans those up.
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
  // Puts all layers in the layout that the descriptors name and that flush_pending expects to
  // find, so the pages can be bound before any texture has arrived.
  const bool made_pages = m_device->run_now([&](VkCommandBuffer commands) {
    transition(commands, page_image, VK_IMAGE_ASPECT_COLOR_BIT, VK_IMAGE_LAYOUT_UNDEFINED,
               VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL);
  });
  if (!made_pages) return false;

  // Two sets, each with two samplers (bindings 0 and 2) and two storage buffers (bindings 1 and
  // 3), make four descriptors of each type. Another binding or slot needs larger numbers here.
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
    // Writing no bytes with a minimum size still creates the buffer and points the binding at it,
    // so the set is complete before the first frame has data. The light rows below do the same.
    if (!write_storage(slot.set, 1, slot.motions, {}, MOTION_BYTES)) return false;
    if (!write_light_sets(slot, {})) return false;
  }
  // Set last, so that wait_slots never waits on a fence that was not made.
  m_slots_made = true;
  return true;
}

// Binds the same page image twice, with the nearest sampler at 0 and the smooth one at 2. No
// submitted commands may still be using the slot's set when it is rewritten.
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

// Also runs after a failed start, hence the checks on the raw handles. The wrappers are released
// by hand because their destruction needs the device and allocator, which must go last; their own
// destructors then find nothing left to do.
VulkanBackend::~VulkanBackend() {
  if (!m_device) return;
  VkDevice device = m_device->device();
  stop_overlay();
  // Everything below may still be in use by submitted frames until this returns.
  vkDeviceWaitIdle(device);
  for (FrameSlot& slot : m_slots) {
    if (slot.done) vkDestroyFence(device, slot.done, nullptr);
    if (slot.acquired) vkDestroySemaphore(device, slot.acquired, nullptr);
  }
  m_pipelines.reset();
  m_occlusion.reset();
  m_surfaces.reset();
  // Destroying the pool frees the slots' descriptor sets with it.
  if (m_descriptor_pool) vkDestroyDescriptorPool(device, m_descriptor_pool, nullptr);
  if (m_world_set_layout) vkDestroyDescriptorSetLayout(device, m_world_set_layout, nullptr);
  if (m_nearest_sampler) vkDestroySampler(device, m_nearest_sampler, nullptr);
  if (m_smooth_sampler) vkDestroySampler(device, m_smooth_sampler, nullptr);
  m_vertices.release();
  m_indices.release();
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

// Waits for both slots' submitted work. Before the slots exist nothing can have been submitted, so
// it reports success. On false, callers must not touch the shared objects.
bool VulkanBackend::wait_slots() {
  if (!m_slots_made) return true;
  const VkFence fences[] = {m_slots[0].done, m_slots[1].done};
  return m_device->wait_fences(fences);
}

VkFormat VulkanBackend::choose_color_format() const {
  if (m_options.true_color || !fifteen_bit_usable(*m_device)) return VK_FORMAT_R8G8B8A8_UNORM;
  return VK_FORMAT_A1R5G5B5_UNORM_PACK16;
}

// Builds the new images and framebuffer in locals and moves them into the members after the clear
// has succeeded, so a failure leaves the old target in place.
bool VulkanBackend::make_target() {
  if (!wait_slots()) return false;
  VkDevice device = m_device->device();
  const VkFormat format = choose_color_format();
  ImageShape color;
  // The picture is 240 lines high at scale 1: 320 columns at scale 4 give 1280 by 960.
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
  // A pipeline is tied to its render pass's formats, not to the target's size, so a resize keeps
  // the pipelines and only a new colour format remakes them.
  if (!m_pipelines || m_pipelines->render_pass().shape().color_format != format) {
    const VkDescriptorSetLayout layouts[] = {m_world_set_layout, m_occlusion->set_layout()};
    std::unique_ptr<WorldPipelines> pipelines =
        WorldPipelines::create(*m_device, layouts, format, m_depth_format);
    if (!pipelines) return false;
    m_pipelines = std::move(pipelines);
  }
  const VkImageView views[] = {target.view(), target_depth.view()};
  Framebuffer framebuffer =
      Framebuffer::create(device, m_pipelines->render_pass(), views, {color.width, color.height});
  if (!framebuffer) return false;
  VkImage image = target.image();
  // A new image has undefined contents. Clearing it gives a black picture until the first draw,
  // and m_target_layout below must record the layout this leaves behind.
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
  // Downsampling is fitted first because fit_occlusion reads m_downsampled.
  fit_downsample();
  fit_occlusion();
  return true;
}

void VulkanBackend::fit_downsample() {
  m_downsampled = m_downsample && m_options.supersample > 1 && m_target &&
                  m_downsample->fit(m_target, m_options.supersample);
}

// Leaves m_occlusion_on true only if both the surface buffer and the occlusion buffers fit.
// Failure is not fatal: it is logged and the picture goes on without occlusion.
void VulkanBackend::fit_occlusion() {
  m_occlusion_on = false;
  if (m_options.ambient_occlusion <= 0 || !m_target) return;
  // The surfaces at the game's own resolution (the picture's at High); the occlusion at its size.
  const int surface_scale = m_options.ao_quality == int(OcclusionQuality::High) ? m_scale : 1;
  VkExtent2D extent{std::uint32_t(m_columns * surface_scale), std::uint32_t(240 * surface_scale)};
  if (m_occlusion_reference) {
    // Reference mode uses the size of the picture after downsampling: a 1280 by 960 target with
    // supersample 2 gives 640 by 480.
    const std::uint32_t divisor = m_downsampled ? std::uint32_t(m_options.supersample) : 1;
    extent = {m_target.shape().width / divisor, m_target.shape().height / divisor};
  }
  if (m_surfaces->fit(extent.width, extent.height)) {
    m_occlusion_on = m_occlusion->fit(m_surfaces->image(), m_columns, m_scale,
                                      m_options.ao_quality, m_occlusion_reference);
  }
  if (!m_occlusion_on) {
    std::fprintf(stderr, "[vulkan] cannot make the ambient occlusion buffers\n");
  }
}

// Reduces a request to what this backend will draw, by zeroing several effects and limiting
// anisotropy. With a device limit of 16, a request of 32 becomes 16, and 0 becomes 1. Other
// options pass through unchanged.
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
  // make_target reads the size from these members, so they are set before the call and put back if
  // it fails.
  m_columns = columns;
  m_scale = scale;
  if (make_target()) return true;
  m_columns = old_columns;
  m_scale = old_scale;
  return false;
}

// Rebuilds only what a changed option affects. Occlusion strength matters here just as on or off,
// so going from 1 to 2 rebuilds nothing.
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
      // The old sampler is destroyed once its replacement exists; the sets still name the old one
      // until write_samplers runs below.
      vkDestroySampler(m_device->device(), m_smooth_sampler, nullptr);
      m_smooth_sampler = sampler;
    }
    for (FrameSlot& slot : m_slots) write_samplers(slot);
  }
  // make_target refits downsampling and occlusion itself, so the other branch is needed only when
  // the target stays.
  if (options.true_color != old.true_color && m_target) {
    if (!make_target()) std::fprintf(stderr, "[vulkan] cannot remake the render target\n");
  } else if (options.supersample != old.supersample || occlusion_changed) {
    if (!wait_slots()) return;
    m_downsampled = m_downsample && m_options.supersample >= 2 && m_target &&
                    m_downsample->fit(m_target, std::max(m_options.supersample, 1));
    fit_occlusion();
  }
}

// Queues the mip chain for flush_pending and builds a table for mark_solid_faces that tells
// quickly whether a rectangle of the page holds any fully transparent texel. An image whose chain
// does not have nine levels is ignored.
void VulkanBackend::upload_layer(std::uint8_t layer, const Image& image) {
  std::vector<Image> levels = texture_mip_chain(image);
  if (levels.size() != PAGE_LEVELS) return;
  if (m_see_through.size() <= layer) m_see_through.resize(std::size_t(layer) + 1);
  SeeThroughBlocks& blocks = m_see_through[layer];
  // Blocks are 8 by 8 texels, rounded up: a width of 256 gives 32 columns. The table has one extra
  // row and column of zeros in front, so it is 33 by 33, and lookups at the edge need no special
  // case.
  blocks.columns = (image.width + 7) / 8;
  blocks.rows = (image.height + 7) / 8;
  blocks.width = image.width;
  const std::uint32_t stride = blocks.columns + 1;
  blocks.sums.assign(std::size_t(stride) * (blocks.rows + 1), 0);
  for (std::uint32_t y = 0; y < image.height; ++y) {
    for (std::uint32_t x = 0; x < image.width; ++x) {
      // Only alpha 0 counts as see-through. One such texel marks its whole block with 1, however
      // many there are.
      if (image.pixels[(std::size_t(y) * image.width + x) * 4 + 3] == 0) {
        blocks.sums[std::size_t(y / 8 + 1) * stride + x / 8 + 1] = 1;
      }
    }
  }
  // Turns the marks into running sums from the top left corner. Left and upper neighbours are
  // already summed, and their overlap, counted twice, is subtracted once. This relies on going
  // through rows and columns in ascending order.
  for (std::uint32_t y = 1; y <= blocks.rows; ++y) {
    for (std::uint32_t x = 1; x <= blocks.columns; ++x) {
      std::uint32_t* at = &blocks.sums[std::size_t(y) * stride + x];
      *at += at[-1] + at[-std::ptrdiff_t(stride)] - at[-std::ptrdiff_t(stride) - 1];
    }
  }
  m_pending.push_back({layer, std::move(levels)});
}

namespace {
// Fills `indices` for the runs' triangles: each corner points at itself, or at the same vertex of
// the triangle before it in its run when the two are identical byte for byte.
void share_corners(std::span<const GpuVertex> vertices, std::span<const DrawRun> runs,
                   std::uint32_t* indices) {
  // Each corner starts as its own index, which keeps corners outside the valid runs drawable.
  for (std::uint32_t i = 0; i < vertices.size(); ++i) indices[i] = i;
  for (const DrawRun& run : runs) {
    // Written as a subtraction so that a huge first or count cannot overflow and slip through.
    if (run.first > vertices.size() || run.count > vertices.size() - run.first) continue;
    // Starts at the run's second triangle, so sharing does not reach back into another run.
    // Corners A B C, A C D become indices 0 1 2, 0 2 5.
    for (std::uint32_t t = run.first + 3; t + 3 <= run.first + run.count; t += 3) {
      for (std::uint32_t corner = t; corner < t + 3; ++corner) {
        for (std::uint32_t earlier = t - 3; earlier < t; ++earlier) {
          if (std::memcmp(&vertices[corner], &vertices[earlier], sizeof(GpuVertex)) == 0) {
            // Copies the earlier corner's index, not its position, so a vertex repeated through
            // several triangles keeps pointing at its first copy.
            indices[corner] = indices[earlier];
            break;
          }
        }
      }
    }
  }
}

// Makes `buffer` an upload buffer of at least `needed` bytes, twice that when it has to grow; false
// when it cannot be made.
bool fit_upload_buffer(VmaAllocator allocator, GpuBuffer& buffer, std::size_t needed, VkBufferUsageFlags usage) {
  // Growing does not keep the old contents, and the old buffer is destroyed even if the new one
  // cannot be made. Callers must therefore have waited for the GPU and must rewrite the data.
  if (buffer && buffer.size() >= needed) return true;
  buffer = GpuBuffer::create(allocator, needed * 2, usage, BufferAccess::Upload);
  return bool(buffer);
}
}  // namespace

// Replaces the geometry that both slots draw from, hence the wait first. The spans are copied, so
// the caller may reuse its memory afterwards.
void VulkanBackend::upload_frame(std::span<const GpuVertex> vertices, std::span<const DrawRun> runs,
                                 const FrameStyle& style, const DepthCue& cue) {
  if (!wait_slots()) return;
  // At least one element is requested, as an empty buffer cannot be created. 100 vertices need 400
  // bytes, which makes an 800-byte index buffer that lasts up to 200 vertices.
  const std::size_t index_bytes = std::max(vertices.size(), std::size_t(1)) * sizeof(std::uint32_t);
  if (!fit_upload_buffer(m_device->allocator(), m_vertices, std::max(vertices.size() * VERTEX_BYTES, VERTEX_BYTES),
                         VK_BUFFER_USAGE_VERTEX_BUFFER_BIT) ||
      !fit_upload_buffer(m_device->allocator(), m_indices, index_bytes, VK_BUFFER_USAGE_INDEX_BUFFER_BIT)) {
    // The buffers may be gone or hold nothing useful, so no run may refer to them.
    m_runs.clear();
    return;
  }
  if (!vertices.empty()) std::memcpy(m_vertices.mapped(), vertices.data(), vertices.size_bytes());
  // Only the occlusion's surface pass reads the mark.
  if (m_occlusion_on) mark_solid_faces(vertices, static_cast<GpuVertex*>(m_vertices.mapped()));
  m_vertices.flush();
  // Compares the caller's vertices, not the marked copies. That still works, because equal
  // vertices receive equal marks.
  share_corners(vertices, runs, static_cast<std::uint32_t*>(m_indices.mapped()));
  m_indices.flush();
  m_runs.assign(runs.begin(), runs.end());
  m_style = style;
  m_cue = cue;
  m_drawn = false;
}

// Marks the textured corners whose face's texels (a texel's margin round its bounds) are all solid
// with bit 1 of the last flag byte, so the surface pass need not read their texels; the world
// shaders read no other bit of that byte.
void VulkanBackend::mark_solid_faces(std::span<const GpuVertex> vertices, GpuVertex* mapped) const {
  for (std::size_t i = 0; i < vertices.size(); ++i) {
    const GpuVertex& v = vertices[i];
    // Untextured corners and layers that were never uploaded stay unmarked, so the surface pass
    // goes on reading their texels.
    if (v.in_flags[1] == 0 || v.in_flags[0] >= m_see_through.size()) continue;
    const SeeThroughBlocks& blocks = m_see_through[v.in_flags[0]];
    if (blocks.sums.empty()) continue;
    // The bounds are in 256ths of the page.
    const auto block = [&](std::uint16_t bound, int margin, std::uint32_t count) {
      const long texel = long(bound) * long(blocks.width) / 256 + margin;
      return std::uint32_t(std::clamp(texel / 8, 0L, long(count) - 1));
    };
    // The margins widen the face by a texel on each side, and the upper ends are exclusive. With a
    // 256-texel page, bounds 64 to 128 become texels 63 to 129, blocks 7 to 16, so x0 is 7 and x1
    // is 17.
    const std::uint32_t x0 = block(v.in_uv_bounds[0], -1, blocks.columns);
    const std::uint32_t y0 = block(v.in_uv_bounds[1], -1, blocks.rows);
    const std::uint32_t x1 = block(v.in_uv_bounds[2], 1, blocks.columns) + 1;
    const std::uint32_t y1 = block(v.in_uv_bounds[3], 1, blocks.rows) + 1;
    const std::size_t stride = blocks.columns + 1;
    // Four lookups give the number of see-through blocks in the rectangle, whatever its size. A
    // transparent texel outside the face but in a touched block prevents the mark, which costs
    // only a texel read.
    const std::uint32_t inside = blocks.sums[y1 * stride + x1] - blocks.sums[y0 * stride + x1] -
                                 blocks.sums[y1 * stride + x0] + blocks.sums[y0 * stride + x0];
    // Built from the source vertex rather than read back, since upload memory may be slow to read.
    if (inside == 0) mapped[i].in_flags[3] = std::uint8_t(v.in_flags[3] | 2u);
  }
}

// Puts the bytes in the slot's buffer, growing it to twice the need if it is too small. The
// descriptor is rewritten only then, because otherwise it already names this buffer. The slot's
// earlier work must be finished, as both the buffer and the set may change.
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
  // A member reused from call to call, so its memory is not allocated anew each time.
  std::vector<float>& rows = m_light_rows;
  rows.clear();
  for (const ShownLightSet& set : sets) {
    const float* f = set.light;
    // The copy below reads 30 floats, 120 bytes, starting at the light member, so it depends on
    // this exact size.
    static_assert(sizeof(ShownLightSet) == 120);
    float all[30];
    std::memcpy(all, f, sizeof(all));
    // Spreads the 30 floats over nine rows of four, 144 bytes a set. Rows hold three values and a
    // zero, except that values 18, 19 and 20 fill the fourth place of rows 3, 4 and 5 (counting
    // from 0). The shader must read the same arrangement.
    const float table[36] = {all[0],  all[1],  all[2],  0,       all[3],  all[4],  all[5],  0,
                             all[6],  all[7],  all[8],  0,       all[9],  all[10], all[11], all[18],
                             all[12], all[13], all[14], all[19], all[15], all[16], all[17], all[20],
                             all[21], all[22], all[23], 0,       all[24], all[25], all[26], 0,
                             all[27], all[28], all[29], 0};
    rows.insert(rows.end(), table, table + 36);
  }
  return write_storage(
      slot.set, 3, slot.light_rows,
      std::span(reinterpret_cast<const std::uint8_t*>(rows.data()), rows.size() * sizeof(float)),
      LIGHT_ROW_BYTES);
}

// Copies the queued layers through one staging buffer and one submission. If that buffer cannot be
// made, the queue is kept and a later call can try again.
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
      // Levels lie back to back, so each offset is the sum of the sizes before it. A row length
      // left at 0 means the rows are tightly packed.
      copy.bufferOffset = offset;
      copy.imageSubresource = {VK_IMAGE_ASPECT_COLOR_BIT, std::uint32_t(level), layer.layer, 1};
      copy.imageExtent = {image.width, image.height, 1};
      copies.push_back(copy);
      offset += image.pixels.size();
    }
  }
  staging.flush();
  // The texels are in the staging buffer now, so the queue can go. A copy that fails after this
  // point is not repeated.
  m_pending.clear();
  VkImage pages = m_pages.image();
  VkBuffer source = staging.buffer();
  // The staging buffer dies at the end of this function, so the copy must have finished on the GPU
  // by the time run_now returns.
  const bool copied = m_device->run_now([&](VkCommandBuffer commands) {
    // Names the real old layout instead of UNDEFINED, which would allow the driver to discard the
    // layers that are not being replaced.
    transition(commands, pages, VK_IMAGE_ASPECT_COLOR_BIT, VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL,
               VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL);
    vkCmdCopyBufferToImage(commands, source, pages, VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL,
                           std::uint32_t(copies.size()), copies.data());
    transition(commands, pages, VK_IMAGE_ASPECT_COLOR_BIT, VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL,
               VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL);
  });
  if (!copied) std::fprintf(stderr, "[vulkan] cannot upload textures\n");
}

}  // namespace qv
