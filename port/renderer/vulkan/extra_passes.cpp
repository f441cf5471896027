// port/renderer/vulkan/extra_passes.cpp: the surface, ambient-occlusion and supersampling
// downsample passes around the world pass.
#include "port/renderer/vulkan/extra_passes.h"

#include <algorithm>

#include "port/renderer/vulkan/shader_code.h"
#include "port/renderer/vulkan/vulkan_device.h"

namespace qv {
namespace {
// One combined image sampler at binding 0, read by the fragment stage.
VkDescriptorSetLayout make_sampler_set_layout(VkDevice device) {
  // The three passes here that sample an image share this shape, so a shader for them finds its
  // input at set binding 0 in the fragment stage.
  const VkDescriptorSetLayoutBinding binding{0, VK_DESCRIPTOR_TYPE_COMBINED_IMAGE_SAMPLER, 1,
                                             VK_SHADER_STAGE_FRAGMENT_BIT, nullptr};
  VkDescriptorSetLayoutCreateInfo info{};
  info.sType = VK_STRUCTURE_TYPE_DESCRIPTOR_SET_LAYOUT_CREATE_INFO;
  info.bindingCount = 1;
  info.pBindings = &binding;
  VkDescriptorSetLayout layout = VK_NULL_HANDLE;
  if (vkCreateDescriptorSetLayout(device, &info, nullptr, &layout) != VK_SUCCESS) return VK_NULL_HANDLE;
  return layout;
}

// Room for `sets` sets of one sampler each. The pool is made without the flag for freeing single
// sets, so its sets live until the pool is destroyed.
VkDescriptorPool make_sampler_pool(VkDevice device, std::uint32_t sets) {
  const VkDescriptorPoolSize size{VK_DESCRIPTOR_TYPE_COMBINED_IMAGE_SAMPLER, sets};
  VkDescriptorPoolCreateInfo info{};
  info.sType = VK_STRUCTURE_TYPE_DESCRIPTOR_POOL_CREATE_INFO;
  info.maxSets = sets;
  info.poolSizeCount = 1;
  info.pPoolSizes = &size;
  VkDescriptorPool pool = VK_NULL_HANDLE;
  if (vkCreateDescriptorPool(device, &info, nullptr, &pool) != VK_SUCCESS) return VK_NULL_HANDLE;
  return pool;
}

// Returns a null handle on failure, which the create functions test together with their other
// objects. A new set holds no image until write_sampled fills it, so that must come before the
// first draw that reads it.
VkDescriptorSet allocate_set(VkDevice device, VkDescriptorPool pool, VkDescriptorSetLayout layout) {
  VkDescriptorSetAllocateInfo info{};
  info.sType = VK_STRUCTURE_TYPE_DESCRIPTOR_SET_ALLOCATE_INFO;
  info.descriptorPool = pool;
  info.descriptorSetCount = 1;
  info.pSetLayouts = &layout;
  VkDescriptorSet set = VK_NULL_HANDLE;
  if (vkAllocateDescriptorSets(device, &info, &set) != VK_SUCCESS) return VK_NULL_HANDLE;
  return set;
}

// Binding 0 of the set: the view in shader-read layout through the sampler.
void write_sampled(VkDevice device, VkDescriptorSet set, VkSampler sampler, VkImageView view) {
  // The layout named here is a promise: the image must be in shader-read layout when a draw reads
  // it. Vulkan also forbids rewriting such a set while a submitted command buffer still uses it,
  // so callers must do this between frames' uses of the set.
  const VkDescriptorImageInfo info{sampler, view, VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL};
  VkWriteDescriptorSet write{};
  write.sType = VK_STRUCTURE_TYPE_WRITE_DESCRIPTOR_SET;
  write.dstSet = set;
  write.dstBinding = 0;
  write.descriptorCount = 1;
  write.descriptorType = VK_DESCRIPTOR_TYPE_COMBINED_IMAGE_SAMPLER;
  write.pImageInfo = &info;
  vkUpdateDescriptorSets(device, 1, &write, 0, nullptr);
}

// The set layout and a fragment push range of `push_bytes` (none when 0).
VkPipelineLayout make_pass_layout(VkDevice device, VkDescriptorSetLayout set_layout, std::uint32_t push_bytes) {
  // With `push_bytes` 0 the range would have an illegal size of zero, so the count below becomes 0
  // and Vulkan ignores the pointer.
  const VkPushConstantRange range{VK_SHADER_STAGE_FRAGMENT_BIT, 0, push_bytes};
  VkPipelineLayoutCreateInfo info{};
  info.sType = VK_STRUCTURE_TYPE_PIPELINE_LAYOUT_CREATE_INFO;
  info.setLayoutCount = 1;
  info.pSetLayouts = &set_layout;
  info.pushConstantRangeCount = push_bytes > 0 ? 1 : 0;
  info.pPushConstantRanges = &range;
  VkPipelineLayout layout = VK_NULL_HANDLE;
  if (vkCreatePipelineLayout(device, &info, nullptr, &layout) != VK_SUCCESS) return VK_NULL_HANDLE;
  return layout;
}

// Takes objects in any state of completion: null handles are skipped, so a destructor can run
// after a create that stopped halfway. Descriptor sets need no call of their own because they go
// with the pool.
void destroy_pass_objects(VkDevice device, VkPipeline pipeline, VkPipelineLayout layout, VkDescriptorPool pool,
                          VkDescriptorSetLayout set_layout, VkSampler sampler) {
  // Nothing can have been made without a device, and the destroy calls need one.
  if (device == VK_NULL_HANDLE) return;
  if (pipeline) vkDestroyPipeline(device, pipeline, nullptr);
  if (layout) vkDestroyPipelineLayout(device, layout, nullptr);
  if (pool) vkDestroyDescriptorPool(device, pool, nullptr);
  if (set_layout) vkDestroyDescriptorSetLayout(device, set_layout, nullptr);
  if (sampler) vkDestroySampler(device, sampler, nullptr);
}

// The push block of the occlusion shader.
struct OcclusionConstants {
  // The order and sizes of these fields are the byte layout the shader reads, so a change here
  // needs the same change in the shader's block.
  float view_columns[2];
  float center[2];
  float size[2];
  float projection_distance;
  float strength;
  std::uint32_t samples;
};
// Nine members of four bytes each: six floats in the three pairs, two single floats and one
// integer. A larger size would mean padding or a field the shader does not know.
static_assert(sizeof(OcclusionConstants) == 36);

// The occlusion images' points: light and depth packed in one word (see occlusion_pack.glsl).
constexpr VkFormat OCCLUSION_FORMAT = VK_FORMAT_R32_UINT;
constexpr std::uint32_t UNOCCLUDED_WORD = 0xFFFF;  // all the light, depth 0

// The surface image's points: the camera depth's bits and the normal in 11, 11 and 10 bits (see
// surface_pack.glsl).
constexpr VkFormat SURFACE_FORMAT = VK_FORMAT_R32G32_UINT;

struct DownsampleConstants {
  // The side of the square block of source points that becomes one output point.
  std::uint32_t factor;
};
static_assert(sizeof(DownsampleConstants) == 4);
}  // namespace

// Builds the objects that do not depend on the picture's size; fit makes the output image later.
// Each early return drops `made`, whose destructor releases whatever exists so far. Only the
// device and allocator handles are kept, so the VulkanDevice must outlive this object.
std::unique_ptr<Downsample> Downsample::create(VulkanDevice& device) {
  std::unique_ptr<Downsample> made(new Downsample());
  made->m_device = device.device();
  made->m_allocator = device.allocator();
  VkDevice handle = made->m_device;
  made->m_sampler = create_sampler(handle, VK_FILTER_NEAREST);
  made->m_set_layout = make_sampler_set_layout(handle);
  // The pool, set and pipeline layout below are built from these, so the check cannot wait until
  // the end.
  if (!made->m_sampler || !made->m_set_layout) return nullptr;
  made->m_pool = make_sampler_pool(handle, 1);
  if (!made->m_pool) return nullptr;
  made->m_set = allocate_set(handle, made->m_pool, made->m_set_layout);
  made->m_layout = make_pass_layout(handle, made->m_set_layout, sizeof(DownsampleConstants));
  made->m_pass = RenderPass::create(handle, PassShape{VK_FORMAT_R8G8B8A8_UNORM, VK_FORMAT_UNDEFINED, 2});
  // None of these three needs another of them, so one check is enough, but the pipeline needs both
  // the layout and the pass.
  if (!made->m_set || !made->m_layout || !made->m_pass) return nullptr;
  made->m_pipeline = create_fullscreen_pipeline(device, made->m_layout, downsample_frag_code(), made->m_pass);
  if (!made->m_pipeline) return nullptr;
  return made;
}

// The framebuffer refers to the output's view and the pass, so it goes first. The GPU must have
// finished with the commands that use these objects.
Downsample::~Downsample() {
  m_framebuffer.release();
  m_output.release();
  m_pass.release();
  destroy_pass_objects(m_device, m_pipeline, m_layout, m_pool, m_set_layout, m_sampler);
}

// Prepares the output and the input set for record. A 1280 by 960 source with factor 4 gives 320
// by 240; with factor 3 it is refused, since 1280 leaves a remainder of 2. It also returns false
// when the image or framebuffer cannot be made.
bool Downsample::fit(const GpuImage& source, int factor) {
  if (factor <= 1 || !source) return false;
  const std::uint32_t f = std::uint32_t(factor);
  const ImageShape& from = source.shape();
  if (from.width % f != 0 || from.height % f != 0) return false;
  const std::uint32_t width = from.width / f, height = from.height / f;
  // Only a change of size needs new objects. They are built in locals first, so a failure leaves
  // the old image and framebuffer as a matching pair.
  if (!m_output || m_output.shape().width != width || m_output.shape().height != height) {
    ImageShape shape;
    shape.width = width;
    shape.height = height;
    shape.format = VK_FORMAT_R8G8B8A8_UNORM;
    // Drawn to by the pass and then copied from by the caller; it is never sampled, so it has no
    // sampled usage.
    shape.usage = VK_IMAGE_USAGE_TRANSFER_SRC_BIT | VK_IMAGE_USAGE_COLOR_ATTACHMENT_BIT;
    GpuImage output = GpuImage::create(m_device, m_allocator, shape);
    if (!output) return false;
    const VkImageView views[] = {output.view()};
    Framebuffer framebuffer = Framebuffer::create(m_device, m_pass, views, {width, height});
    if (!framebuffer) return false;
    m_framebuffer = std::move(framebuffer);
    m_output = std::move(output);
  }
  // Done even when the size is unchanged, because the source may be another image of the same
  // size.
  write_sampled(m_device, m_set, m_sampler, source.view());
  m_factor = f;
  return true;
}

// Needs a successful fit before it and returns null if there has been none. The returned image
// stays owned by this object, and a later fit may replace it.
const GpuImage* Downsample::record(VkCommandBuffer commands) {
  if (!m_output) return nullptr;
  // Starting from the undefined layout drops the old contents, which is fine because the triangle
  // below covers the whole picture. It also works for a new image and for one left in
  // transfer-source layout by the last frame.
  transition(commands, m_output.image(), VK_IMAGE_ASPECT_COLOR_BIT, VK_IMAGE_LAYOUT_UNDEFINED,
             VK_IMAGE_LAYOUT_COLOR_ATTACHMENT_OPTIMAL);
  begin_pass(commands, m_pass, m_framebuffer, VkClearColorValue{});
  vkCmdBindPipeline(commands, VK_PIPELINE_BIND_POINT_GRAPHICS, m_pipeline);
  vkCmdBindDescriptorSets(commands, VK_PIPELINE_BIND_POINT_GRAPHICS, m_layout, 0, 1, &m_set, 0, nullptr);
  const DownsampleConstants constants{m_factor};
  vkCmdPushConstants(commands, m_layout, VK_SHADER_STAGE_FRAGMENT_BIT, 0, sizeof constants, &constants);
  // No vertex buffer is bound: the fullscreen pipeline draws its one triangle from three bare
  // vertices.
  vkCmdDraw(commands, 3, 1, 0, 0);
  vkCmdEndRenderPass(commands);
  transition(commands, m_output.image(), VK_IMAGE_ASPECT_COLOR_BIT, VK_IMAGE_LAYOUT_COLOR_ATTACHMENT_OPTIMAL,
             VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL);
  return &m_output;
}

// The pipeline layout is built on the world pass's set layout, so record can bind the world's own
// descriptor set. `depth_format` is kept in the pass's shape, where fit reads it back for the
// depth image.
std::unique_ptr<SurfaceBuffer> SurfaceBuffer::create(VulkanDevice& device, VkDescriptorSetLayout world_set,
                                                     VkFormat depth_format) {
  std::unique_ptr<SurfaceBuffer> made(new SurfaceBuffer());
  made->m_device = device.device();
  made->m_allocator = device.allocator();
  VkDevice handle = made->m_device;
  made->m_pass = RenderPass::create(handle, PassShape{SURFACE_FORMAT, depth_format, 1});
  const VkDescriptorSetLayout layouts[] = {world_set};
  made->m_layout = create_face_pipeline_layout(handle, layouts);
  if (!made->m_pass || !made->m_layout) return nullptr;
  VkShaderModule vert = create_shader_module(handle, surface_vert_code());
  VkShaderModule frag = create_shader_module(handle, surface_frag_code());
  // If either module failed, the pipeline stays null, and the single check after the cleanup
  // reports it. Both modules are destroyed on every path, as Vulkan does not need them once the
  // pipeline exists.
  if (vert && frag) {
    VkPipelineShaderStageCreateInfo stages[2]{};
    stages[0].sType = stages[1].sType = VK_STRUCTURE_TYPE_PIPELINE_SHADER_STAGE_CREATE_INFO;
    stages[0].stage = VK_SHADER_STAGE_VERTEX_BIT;
    stages[0].module = vert;
    stages[0].pName = "main";
    stages[1].stage = VK_SHADER_STAGE_FRAGMENT_BIT;
    stages[1].module = frag;
    stages[1].pName = "main";
    // Zero-initialized, so blending is off. The target holds packed integer bits, which must be
    // written unchanged and which Vulkan cannot blend.
    VkPipelineColorBlendAttachmentState attachment{};
    attachment.colorWriteMask =
        VK_COLOR_COMPONENT_R_BIT | VK_COLOR_COMPONENT_G_BIT | VK_COLOR_COMPONENT_B_BIT | VK_COLOR_COMPONENT_A_BIT;
    made->m_pipeline = create_face_pipeline(handle, device.pipeline_cache(), made->m_layout, made->m_pass, stages,
                                            {true, true}, attachment);
  }
  if (vert) vkDestroyShaderModule(handle, vert, nullptr);
  if (frag) vkDestroyShaderModule(handle, frag, nullptr);
  if (!made->m_pipeline) return nullptr;
  return made;
}

// The pool, set layout and sampler are passed as null because this class has none; the world set
// layout belongs to the caller.
SurfaceBuffer::~SurfaceBuffer() {
  m_framebuffer.release();
  m_depth.release();
  m_image.release();
  m_pass.release();
  destroy_pass_objects(m_device, m_pipeline, m_layout, VK_NULL_HANDLE, VK_NULL_HANDLE, VK_NULL_HANDLE);
}

// Makes the color and depth images at one common size. They are replaced together, so checking the
// color image's size covers both. On failure the earlier images stay in use.
bool SurfaceBuffer::fit(std::uint32_t width, std::uint32_t height) {
  if (width < 1 || height < 1) return false;
  if (m_image && m_image.shape().width == width && m_image.shape().height == height) return true;
  ImageShape color;
  color.width = width;
  color.height = height;
  color.format = SURFACE_FORMAT;
  color.usage = VK_IMAGE_USAGE_SAMPLED_BIT | VK_IMAGE_USAGE_COLOR_ATTACHMENT_BIT;
  // Copies the color shape for its size, then replaces what differs. The depth image serves only
  // as this pass's attachment, so it needs no sampled usage.
  ImageShape depth = color;
  depth.format = m_pass.shape().depth_format;
  depth.usage = VK_IMAGE_USAGE_DEPTH_STENCIL_ATTACHMENT_BIT;
  depth.aspect = VK_IMAGE_ASPECT_DEPTH_BIT;
  GpuImage image = GpuImage::create(m_device, m_allocator, color);
  GpuImage depth_image = GpuImage::create(m_device, m_allocator, depth);
  if (!image || !depth_image) return false;
  const VkImageView views[] = {image.view(), depth_image.view()};
  Framebuffer framebuffer = Framebuffer::create(m_device, m_pass, views, {width, height});
  if (!framebuffer) return false;
  m_framebuffer = std::move(framebuffer);
  m_image = std::move(image);
  m_depth = std::move(depth_image);
  return true;
}

// Must be recorded before the occlusion pass that samples the image. With null buffers the pass
// still begins and ends without draws, so the image reaches the shader-read layout its reader
// expects. Without a successful fit it does nothing.
void SurfaceBuffer::record(VkCommandBuffer commands, const SurfaceFrame& frame) {
  if (!m_image) return;
  transition(commands, m_image.image(), VK_IMAGE_ASPECT_COLOR_BIT, VK_IMAGE_LAYOUT_UNDEFINED,
             VK_IMAGE_LAYOUT_COLOR_ATTACHMENT_OPTIMAL);
  transition(commands, m_depth.image(), VK_IMAGE_ASPECT_DEPTH_BIT, VK_IMAGE_LAYOUT_UNDEFINED,
             VK_IMAGE_LAYOUT_DEPTH_STENCIL_ATTACHMENT_OPTIMAL);
  begin_pass(commands, m_pass, m_framebuffer, VkClearColorValue{});
  if (frame.vertices != VK_NULL_HANDLE && frame.indices != VK_NULL_HANDLE) {
    const VkDeviceSize offset = 0;
    vkCmdBindVertexBuffers(commands, 0, 1, &frame.vertices, &offset);
    vkCmdBindIndexBuffer(commands, frame.indices, 0, VK_INDEX_TYPE_UINT32);
    vkCmdBindPipeline(commands, VK_PIPELINE_BIND_POINT_GRAPHICS, m_pipeline);
    vkCmdBindDescriptorSets(commands, VK_PIPELINE_BIND_POINT_GRAPHICS, m_layout, 0, 1, &frame.world_set, 0,
                            nullptr);
    DrawConstants pushed = frame.constants;
    // Bit 64 ends up clear and bit 128 set whatever the world pass had, while the other bits pass
    // through: flags of 65 become 129. The change is made on a copy, so the frame's constants stay
    // as they were.
    pushed.flags = (pushed.flags & ~(64u | 128u)) | 128u;
    pushed.blend = 0;
    vkCmdPushConstants(commands, m_layout, VK_SHADER_STAGE_VERTEX_BIT | VK_SHADER_STAGE_FRAGMENT_BIT, 0,
                       sizeof pushed, &pushed);
    // Neighbouring opaque runs go in one draw.
    std::uint32_t first = 0, count = 0;
    // Runs 0 to 5 and 6 to 8, both opaque, grow into one draw of 9 indices from 0. If a blended
    // run covers 9 to 11 it is skipped, so the next opaque run at 12 does not match the expected
    // 9; the 9 indices are drawn and a new group starts at 12.
    for (const DrawRun& run : frame.runs) {
      if (run.blend != 0) continue;
      // The test on `count` keeps the first opaque run from drawing an empty group.
      if (count > 0 && run.first != first + count) {
        vkCmdDrawIndexed(commands, count, 1, first, 0, 0);
        count = 0;
      }
      if (count == 0) first = run.first;
      count += run.count;
    }
    // The loop draws a group only when a later run breaks it, so the last group is still waiting
    // here. `count` is 0 when the frame had no opaque run.
    if (count > 0) vkCmdDrawIndexed(commands, count, 1, first, 0, 0);
  }
  vkCmdEndRenderPass(commands);
  // Only the color image is read later. The depth image stays in its attachment layout, and the
  // next record discards it by starting from undefined.
  transition(commands, m_image.image(), VK_IMAGE_ASPECT_COLOR_BIT, VK_IMAGE_LAYOUT_COLOR_ATTACHMENT_OPTIMAL,
             VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL);
}

// Makes everything that does not depend on the picture's size. The object keeps a reference to
// `device`, so the device must outlive it. A failed step returns null and the destructor clears
// up.
std::unique_ptr<AmbientOcclusion> AmbientOcclusion::create(VulkanDevice& device) {
  std::unique_ptr<AmbientOcclusion> made(new AmbientOcclusion(device));
  VkDevice handle = device.device();
  made->m_sampler = create_sampler(handle, VK_FILTER_NEAREST);
  made->m_set_layout = make_sampler_set_layout(handle);
  if (!made->m_sampler || !made->m_set_layout) return nullptr;
  // One set for each link of the chain: the surface read by the occlusion pass, the raw result
  // read by the blur, and the final result read by the world shader.
  made->m_pool = make_sampler_pool(handle, 3);
  if (!made->m_pool) return nullptr;
  made->m_point_set = allocate_set(handle, made->m_pool, made->m_set_layout);
  made->m_occlusion_input = allocate_set(handle, made->m_pool, made->m_set_layout);
  made->m_blur_input = allocate_set(handle, made->m_pool, made->m_set_layout);
  // Both pipelines share this layout and pass; the blur simply pushes no constants.
  made->m_layout = make_pass_layout(handle, made->m_set_layout, sizeof(OcclusionConstants));
  made->m_pass = RenderPass::create(handle, PassShape{OCCLUSION_FORMAT, VK_FORMAT_UNDEFINED, 2});
  if (!made->m_point_set || !made->m_occlusion_input || !made->m_blur_input || !made->m_layout || !made->m_pass) {
    return nullptr;
  }
  made->m_occlusion_pipeline = create_fullscreen_pipeline(device, made->m_layout, occlusion_frag_code(), made->m_pass);
  made->m_blur_pipeline = create_fullscreen_pipeline(device, made->m_layout, occlusion_blur_frag_code(), made->m_pass);
  if (!made->m_occlusion_pipeline || !made->m_blur_pipeline) return nullptr;
  // One point of no occlusion, so the set is valid to bind before the first fit.
  made->m_unoccluded = made->make_unoccluded_image(1, 1);
  if (!made->m_unoccluded) return nullptr;
  // fit later points this same set at the blurred image, so the world shader can bind it whether
  // or not occlusion has been drawn.
  made->point_set(made->m_point_set, made->m_unoccluded.view());
  return made;
}

// The shared helper takes one pipeline, so the blur's is destroyed separately before the layout
// goes. Framebuffers are released before the images and the pass they refer to.
AmbientOcclusion::~AmbientOcclusion() {
  VkDevice handle = m_device.device();
  m_raw_framebuffer.release();
  m_blurred_framebuffer.release();
  m_raw.release();
  m_blurred.release();
  m_unoccluded.release();
  m_pass.release();
  if (m_blur_pipeline) vkDestroyPipeline(handle, m_blur_pipeline, nullptr);
  destroy_pass_objects(handle, m_occlusion_pipeline, m_layout, m_pool, m_set_layout, m_sampler);
}

// Returns an image filled with full light and already in shader-read layout, or an empty one on
// failure. fit uses it for the blurred image too, which is why it may also be a color attachment:
// a reader gets valid points before the first record, and record can rely on the starting layout.
GpuImage AmbientOcclusion::make_unoccluded_image(std::uint32_t width, std::uint32_t height) {
  ImageShape shape;
  shape.width = width;
  shape.height = height;
  shape.format = OCCLUSION_FORMAT;
  shape.usage = VK_IMAGE_USAGE_TRANSFER_DST_BIT | VK_IMAGE_USAGE_SAMPLED_BIT | VK_IMAGE_USAGE_COLOR_ATTACHMENT_BIT;
  GpuImage image = GpuImage::create(m_device.device(), m_device.allocator(), shape);
  if (!image) return {};
  VkImage handle = image.image();
  const bool cleared = m_device.run_now([&](VkCommandBuffer commands) {
    transition(commands, handle, VK_IMAGE_ASPECT_COLOR_BIT, VK_IMAGE_LAYOUT_UNDEFINED,
               VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL);
    VkClearColorValue one{};
    // The format is an unsigned integer one, so the clear must use the union's integer member; the
    // red channel is the only one it has.
    one.uint32[0] = UNOCCLUDED_WORD;
    const VkImageSubresourceRange range{VK_IMAGE_ASPECT_COLOR_BIT, 0, 1, 0, 1};
    vkCmdClearColorImage(commands, handle, VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL, &one, 1, &range);
    transition(commands, handle, VK_IMAGE_ASPECT_COLOR_BIT, VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL,
               VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL);
  });
  if (!cleared) return {};
  return image;
}

void AmbientOcclusion::point_set(VkDescriptorSet set, VkImageView view) {
  write_sampled(m_device.device(), set, m_sampler, view);
}

// For 320 columns at scale 4, High gives 1280 by 960, Medium with `reference` gives 640 by 480,
// and the rest give 160 by 240. Only the width is halved; the rows stay at 240. Low ignores
// `reference`. Inputs below 1 count as 1, and one column halves to 0 but is raised back to 1.
VkExtent2D AmbientOcclusion::extent_for(int columns, int scale, int quality, bool reference) {
  std::uint32_t width = std::uint32_t(std::max(columns, 1)), height = 240;
  const std::uint32_t s = std::uint32_t(std::max(scale, 1));
  if (quality == int(OcclusionQuality::High)) {
    width *= s;
    height *= s;
  } else if (quality == int(OcclusionQuality::Medium) && reference) {
    width *= std::min(s, 2u);
    height *= std::min(s, 2u);
  } else {
    width = std::max(width / 2, 1u);
  }
  return {width, height};
}

// Sizes the two images and links surface, raw and blurred images through the sets. It must succeed
// before record draws anything, and it must be called again whenever the surface image is
// replaced, since the input set holds that image's view.
bool AmbientOcclusion::fit(const GpuImage& surface, int columns, int scale, int quality, bool reference) {
  if (columns < 1 || scale < 1 || !surface) return false;
  // With the same inputs the sets already point at the right views, so they are left untouched.
  // `m_blurred` is empty until the first success, which forces the full path then.
  if (m_blurred && surface.view() == m_last_surface && columns == m_last_columns && scale == m_last_scale &&
      quality == m_last_quality && reference == m_last_reference) {
    return true;
  }
  const VkExtent2D extent = extent_for(columns, scale, quality, reference);
  const std::uint32_t width = extent.width, height = extent.height;
  // Different inputs can give the same size: at Medium without `reference`, going from scale 2 to
  // 4 keeps the images and only rewrites the sets.
  if (!m_raw || m_raw.shape().width != width || m_raw.shape().height != height) {
    ImageShape shape;
    shape.width = width;
    shape.height = height;
    shape.format = OCCLUSION_FORMAT;
    shape.usage = VK_IMAGE_USAGE_SAMPLED_BIT | VK_IMAGE_USAGE_COLOR_ATTACHMENT_BIT;
    // The raw image needs no clearing, because record draws it before the blur reads it.
    GpuImage raw = GpuImage::create(m_device.device(), m_device.allocator(), shape);
    GpuImage blurred = make_unoccluded_image(width, height);
    if (!raw || !blurred) return false;
    const VkImageView raw_view[] = {raw.view()};
    const VkImageView blurred_view[] = {blurred.view()};
    Framebuffer raw_framebuffer = Framebuffer::create(m_device.device(), m_pass, raw_view, {width, height});
    Framebuffer blurred_framebuffer = Framebuffer::create(m_device.device(), m_pass, blurred_view, {width, height});
    if (!raw_framebuffer || !blurred_framebuffer) return false;
    // All four objects exist by now, so a failure above leaves the old set of images whole.
    m_raw_framebuffer = std::move(raw_framebuffer);
    m_blurred_framebuffer = std::move(blurred_framebuffer);
    m_raw = std::move(raw);
    m_blurred = std::move(blurred);
  }
  point_set(m_occlusion_input, surface.view());
  point_set(m_blur_input, m_raw.view());
  point_set(m_point_set, m_blurred.view());
  // Stored only after success, so a failed fit is tried again on the next call. `m_last_quality`
  // also picks the sample count in record.
  m_last_surface = surface.view();
  m_last_columns = columns;
  m_last_scale = scale;
  m_last_quality = quality;
  m_last_reference = reference;
  return true;
}

// Draws the raw occlusion from the surface image, then blurs it into the image the world shader
// reads. The surface pass must come before it in the commands and the world pass after it.
void AmbientOcclusion::record(VkCommandBuffer commands, const DrawConstants& constants, float strength) {
  if (!m_blurred) return;
  OcclusionConstants push{};
  push.view_columns[0] = constants.view_columns[0];
  push.view_columns[1] = constants.view_columns[1];
  push.center[0] = constants.center[0];
  push.center[1] = constants.center[1];
  // The size of the occlusion image being drawn, which can be smaller than the picture.
  push.size[0] = float(m_raw.shape().width);
  push.size[1] = float(m_raw.shape().height);
  push.projection_distance = constants.projection_distance;
  // Limits the pushed value to 0 through 1.6: a strength of 1 gives 0.8, 3 counts as 2 and gives
  // 1.6, and a negative one gives 0.
  push.strength = strength < 0 ? 0.0f : 0.8f * std::min(strength, 2.0f);
  // Ten samples at Medium look like sixteen once the 4 by 4 window is averaged.
  push.samples = m_last_quality == int(OcclusionQuality::High) ? 16 : m_last_quality != 0 ? 10 : 8;
  const auto* bytes = reinterpret_cast<const std::uint8_t*>(&push);
  // The raw image is wholly redrawn, so its old contents may be dropped. draw_pass leaves it in
  // shader-read layout, ready for the blur.
  draw_pass(commands, m_occlusion_pipeline, m_occlusion_input, m_raw, m_raw_framebuffer, VK_IMAGE_LAYOUT_UNDEFINED,
            {bytes, sizeof push});
  // The blurred image is in shader-read layout each time: first from make_unoccluded_image, later
  // from the end of the previous draw_pass.
  draw_pass(commands, m_blur_pipeline, m_blur_input, m_blurred, m_blurred_framebuffer,
            VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL, {});
}

// One fullscreen draw into `image`, which must be the image behind `framebuffer` and be in
// `old_layout`. The image bound through `set` must already be in shader-read layout. The target
// ends in that layout too, so the next pass can sample it.
void AmbientOcclusion::draw_pass(VkCommandBuffer commands, VkPipeline pipeline, VkDescriptorSet set,
                                 const GpuImage& image, const Framebuffer& framebuffer, VkImageLayout old_layout,
                                 std::span<const std::uint8_t> push) {
  transition(commands, image.image(), VK_IMAGE_ASPECT_COLOR_BIT, old_layout, VK_IMAGE_LAYOUT_COLOR_ATTACHMENT_OPTIMAL);
  begin_pass(commands, m_pass, framebuffer, VkClearColorValue{});
  vkCmdBindPipeline(commands, VK_PIPELINE_BIND_POINT_GRAPHICS, pipeline);
  vkCmdBindDescriptorSets(commands, VK_PIPELINE_BIND_POINT_GRAPHICS, m_layout, 0, 1, &set, 0, nullptr);
  // Vulkan does not allow a push of zero bytes, so the blur's empty span skips the call.
  if (!push.empty()) {
    vkCmdPushConstants(commands, m_layout, VK_SHADER_STAGE_FRAGMENT_BIT, 0, std::uint32_t(push.size()), push.data());
  }
  vkCmdDraw(commands, 3, 1, 0, 0);
  vkCmdEndRenderPass(commands);
  transition(commands, image.image(), VK_IMAGE_ASPECT_COLOR_BIT, VK_IMAGE_LAYOUT_COLOR_ATTACHMENT_OPTIMAL,
             VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL);
}
}  // namespace qv
