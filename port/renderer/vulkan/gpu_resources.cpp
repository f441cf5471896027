// port/renderer/vulkan/gpu_resources.cpp: single-owner wrappers for GPU buffers, images, render
// passes and framebuffers, the layout barrier and the start of a render pass.
#include "port/renderer/vulkan/gpu_resources.h"

#include <utility>

namespace qv {
// Wraps Vulkan handles in move-only owners, so that one object at a time is responsible for
// destroying a buffer, image, render pass or framebuffer. The static create functions return an
// empty object on failure, which callers test with operator bool. Moves take the handles with
// std::exchange and leave the source empty, so its destructor destroys nothing. No owner waits for
// the GPU: whoever releases or overwrites one must first know that no submitted commands still use
// it. The free functions at the end record commands, query a format or return raw handles that the
// caller must destroy.
GpuBuffer::GpuBuffer(GpuBuffer&& other) noexcept
    : m_allocator(std::exchange(other.m_allocator, nullptr)),
      m_buffer(std::exchange(other.m_buffer, VK_NULL_HANDLE)),
      m_allocation(std::exchange(other.m_allocation, nullptr)),
      m_size(std::exchange(other.m_size, 0)),
      m_mapped(std::exchange(other.m_mapped, nullptr)) {}

// Frees the current buffer through its own allocator before taking over the other's members, so
// the old memory goes even when the incoming object is empty.
GpuBuffer& GpuBuffer::operator=(GpuBuffer&& other) noexcept {
  // Without this test a self-assignment would destroy the buffer and then take back its own
  // emptied members.
  if (this == &other) return *this;
  release();
  m_allocator = std::exchange(other.m_allocator, nullptr);
  m_buffer = std::exchange(other.m_buffer, VK_NULL_HANDLE);
  m_allocation = std::exchange(other.m_allocation, nullptr);
  m_size = std::exchange(other.m_size, 0);
  m_mapped = std::exchange(other.m_mapped, nullptr);
  return *this;
}

GpuBuffer GpuBuffer::create(VmaAllocator allocator, VkDeviceSize size, VkBufferUsageFlags usage,
                            BufferAccess access) {
  GpuBuffer made;
  // Vulkan does not allow a buffer of size 0, so callers with possibly empty data must ask for
  // some minimum size.
  if (!allocator || size == 0) return made;
  VkBufferCreateInfo info{};
  info.sType = VK_STRUCTURE_TYPE_BUFFER_CREATE_INFO;
  info.size = size;
  info.usage = usage;
  info.sharingMode = VK_SHARING_MODE_EXCLUSIVE;
  VmaAllocationCreateInfo alloc{};
  alloc.usage = VMA_MEMORY_USAGE_AUTO;
  // Upload memory is meant to be written front to back and may be slow to read. Readback memory
  // may be read in any order. With None no host access is requested, so the memory may not be
  // mappable at all.
  if (access == BufferAccess::Upload) {
    alloc.flags =
        VMA_ALLOCATION_CREATE_MAPPED_BIT | VMA_ALLOCATION_CREATE_HOST_ACCESS_SEQUENTIAL_WRITE_BIT;
  } else if (access == BufferAccess::Readback) {
    alloc.flags = VMA_ALLOCATION_CREATE_MAPPED_BIT | VMA_ALLOCATION_CREATE_HOST_ACCESS_RANDOM_BIT;
  }
  VmaAllocationInfo result{};
  if (vmaCreateBuffer(allocator, &info, &alloc, &made.m_buffer, &made.m_allocation, &result) !=
      VK_SUCCESS) {
    made.m_buffer = VK_NULL_HANDLE;
    made.m_allocation = nullptr;
    return made;
  }
  made.m_allocator = allocator;
  made.m_size = size;
  // The pointer stays valid for the life of the allocation because of the MAPPED flag, so nobody
  // maps or unmaps by hand.
  made.m_mapped = access == BufferAccess::None ? nullptr : result.pMappedData;
  return made;
}

// Must follow CPU writes through mapped() and come before the GPU reads them. On host-coherent
// memory the allocator turns it into a no-op, so callers need not ask which kind they got.
void GpuBuffer::flush() {
  if (m_allocation) vmaFlushAllocation(m_allocator, m_allocation, 0, VK_WHOLE_SIZE);
}

// The counterpart of flush(): call it after the GPU has finished writing and before the CPU reads
// mapped().
void GpuBuffer::invalidate() {
  if (m_allocation) vmaInvalidateAllocation(m_allocator, m_allocation, 0, VK_WHOLE_SIZE);
}

// May be called repeatedly, since the nulled m_buffer makes the next call, or the destructor, skip
// the destruction.
void GpuBuffer::release() {
  if (m_buffer) vmaDestroyBuffer(m_allocator, m_buffer, m_allocation);
  m_buffer = VK_NULL_HANDLE;
  m_allocation = nullptr;
  m_size = 0;
  m_mapped = nullptr;
}

GpuImage::GpuImage(GpuImage&& other) noexcept
    : m_device(std::exchange(other.m_device, VK_NULL_HANDLE)),
      m_allocator(std::exchange(other.m_allocator, nullptr)),
      m_image(std::exchange(other.m_image, VK_NULL_HANDLE)),
      m_allocation(std::exchange(other.m_allocation, nullptr)),
      m_view(std::exchange(other.m_view, VK_NULL_HANDLE)),
      m_shape(std::exchange(other.m_shape, ImageShape{})) {}

GpuImage& GpuImage::operator=(GpuImage&& other) noexcept {
  if (this == &other) return *this;
  release();
  m_device = std::exchange(other.m_device, VK_NULL_HANDLE);
  m_allocator = std::exchange(other.m_allocator, nullptr);
  m_image = std::exchange(other.m_image, VK_NULL_HANDLE);
  m_allocation = std::exchange(other.m_allocation, nullptr);
  m_view = std::exchange(other.m_view, VK_NULL_HANDLE);
  m_shape = std::exchange(other.m_shape, ImageShape{});
  return *this;
}

// Makes the image first and its view second. An object that tests true therefore has both, and its
// shape() tells the size and format really created.
GpuImage GpuImage::create(VkDevice device, VmaAllocator allocator, const ImageShape& shape) {
  GpuImage made;
  if (!device || !allocator) return made;
  VkImageCreateInfo info{};
  info.sType = VK_STRUCTURE_TYPE_IMAGE_CREATE_INFO;
  info.imageType = VK_IMAGE_TYPE_2D;
  info.format = shape.format;
  info.extent = {shape.width, shape.height, 1};
  info.mipLevels = shape.mip_levels;
  info.arrayLayers = shape.layers;
  info.samples = VK_SAMPLE_COUNT_1_BIT;
  info.tiling = VK_IMAGE_TILING_OPTIMAL;
  info.usage = shape.usage;
  info.sharingMode = VK_SHARING_MODE_EXCLUSIVE;
  // The contents and layout start undefined, so the first transition() of a new image has to name
  // UNDEFINED as its old layout.
  info.initialLayout = VK_IMAGE_LAYOUT_UNDEFINED;
  VmaAllocationCreateInfo alloc{};
  alloc.usage = VMA_MEMORY_USAGE_AUTO_PREFER_DEVICE;
  if (vmaCreateImage(allocator, &info, &alloc, &made.m_image, &made.m_allocation, nullptr) !=
      VK_SUCCESS) {
    made.m_image = VK_NULL_HANDLE;
    made.m_allocation = nullptr;
    return made;
  }
  // Set before the view is made, because release() needs the allocator to destroy the image if the
  // view fails.
  made.m_device = device;
  made.m_allocator = allocator;
  VkImageViewCreateInfo view{};
  view.sType = VK_STRUCTURE_TYPE_IMAGE_VIEW_CREATE_INFO;
  view.image = made.m_image;
  // The view type has to agree with the sampler type in the shader: 256 layers give an array view,
  // while a one-layer render target gives a plain 2D view.
  view.viewType = shape.layers >= 2 ? VK_IMAGE_VIEW_TYPE_2D_ARRAY : VK_IMAGE_VIEW_TYPE_2D;
  view.format = shape.format;
  view.subresourceRange = {shape.aspect, 0, shape.mip_levels, 0, shape.layers};
  if (vkCreateImageView(device, &view, nullptr, &made.m_view) != VK_SUCCESS) {
    made.m_view = VK_NULL_HANDLE;
    // The image exists by now, so it is destroyed here and the caller sees an empty object instead
    // of an image without a view.
    made.release();
    return made;
  }
  made.m_shape = shape;
  return made;
}

void GpuImage::release() {
  // The view refers to the image, so it goes first.
  if (m_view) vkDestroyImageView(m_device, m_view, nullptr);
  if (m_image) vmaDestroyImage(m_allocator, m_image, m_allocation);
  m_view = VK_NULL_HANDLE;
  m_image = VK_NULL_HANDLE;
  m_allocation = nullptr;
  m_shape = ImageShape{};
}

RenderPass::RenderPass(RenderPass&& other) noexcept
    : m_device(std::exchange(other.m_device, VK_NULL_HANDLE)),
      m_pass(std::exchange(other.m_pass, VK_NULL_HANDLE)),
      m_shape(std::exchange(other.m_shape, PassShape{})) {}

RenderPass& RenderPass::operator=(RenderPass&& other) noexcept {
  if (this == &other) return *this;
  release();
  m_device = std::exchange(other.m_device, VK_NULL_HANDLE);
  m_pass = std::exchange(other.m_pass, VK_NULL_HANDLE);
  m_shape = std::exchange(other.m_shape, PassShape{});
  return *this;
}

// Describes one subpass with colour at attachment 0 and, if the shape names a depth format, depth
// at attachment 1. Framebuffer views and the clear values in begin_pass follow the same order.
RenderPass RenderPass::create(VkDevice device, const PassShape& shape) {
  RenderPass made;
  VkAttachmentDescription attachments[2]{};
  VkAttachmentDescription& color = attachments[0];
  color.format = shape.color_format;
  color.samples = VK_SAMPLE_COUNT_1_BIT;
  color.loadOp = shape.load == 0   ? VK_ATTACHMENT_LOAD_OP_LOAD
                 : shape.load == 1 ? VK_ATTACHMENT_LOAD_OP_CLEAR
                                   : VK_ATTACHMENT_LOAD_OP_DONT_CARE;
  color.storeOp = VK_ATTACHMENT_STORE_OP_STORE;
  color.stencilLoadOp = VK_ATTACHMENT_LOAD_OP_DONT_CARE;
  color.stencilStoreOp = VK_ATTACHMENT_STORE_OP_DONT_CARE;
  // The initial and final layouts are equal, so the pass itself changes no layout. The image must
  // already be in COLOR_ATTACHMENT_OPTIMAL when the pass begins, and it is still there afterwards.
  color.initialLayout = VK_IMAGE_LAYOUT_COLOR_ATTACHMENT_OPTIMAL;
  color.finalLayout = VK_IMAGE_LAYOUT_COLOR_ATTACHMENT_OPTIMAL;
  const bool has_depth = shape.depth_format != VK_FORMAT_UNDEFINED;
  VkAttachmentDescription& depth = attachments[1];
  depth.format = shape.depth_format;
  depth.samples = VK_SAMPLE_COUNT_1_BIT;
  // Depth starts afresh in each pass and is dropped at its end, so no later pass can rely on it.
  depth.loadOp = VK_ATTACHMENT_LOAD_OP_CLEAR;
  depth.storeOp = VK_ATTACHMENT_STORE_OP_DONT_CARE;
  depth.stencilLoadOp = VK_ATTACHMENT_LOAD_OP_DONT_CARE;
  depth.stencilStoreOp = VK_ATTACHMENT_STORE_OP_DONT_CARE;
  depth.initialLayout = VK_IMAGE_LAYOUT_DEPTH_STENCIL_ATTACHMENT_OPTIMAL;
  depth.finalLayout = VK_IMAGE_LAYOUT_DEPTH_STENCIL_ATTACHMENT_OPTIMAL;

  VkAttachmentReference color_ref{0, VK_IMAGE_LAYOUT_COLOR_ATTACHMENT_OPTIMAL};
  VkAttachmentReference depth_ref{1, VK_IMAGE_LAYOUT_DEPTH_STENCIL_ATTACHMENT_OPTIMAL};
  VkSubpassDescription subpass{};
  subpass.pipelineBindPoint = VK_PIPELINE_BIND_POINT_GRAPHICS;
  subpass.colorAttachmentCount = 1;
  subpass.pColorAttachments = &color_ref;
  subpass.pDepthStencilAttachment = has_depth ? &depth_ref : nullptr;

  VkRenderPassCreateInfo info{};
  info.sType = VK_STRUCTURE_TYPE_RENDER_PASS_CREATE_INFO;
  // Without depth the second description is filled in but not read, because the count stops at 1.
  info.attachmentCount = has_depth ? 2 : 1;
  info.pAttachments = attachments;
  info.subpassCount = 1;
  info.pSubpasses = &subpass;
  if (vkCreateRenderPass(device, &info, nullptr, &made.m_pass) != VK_SUCCESS) {
    made.m_pass = VK_NULL_HANDLE;
    return made;
  }
  made.m_device = device;
  made.m_shape = shape;
  return made;
}

void RenderPass::release() {
  if (m_pass) vkDestroyRenderPass(m_device, m_pass, nullptr);
  m_pass = VK_NULL_HANDLE;
}

Framebuffer::Framebuffer(Framebuffer&& other) noexcept
    : m_device(std::exchange(other.m_device, VK_NULL_HANDLE)),
      m_framebuffer(std::exchange(other.m_framebuffer, VK_NULL_HANDLE)),
      m_extent(std::exchange(other.m_extent, VkExtent2D{0, 0})) {}

Framebuffer& Framebuffer::operator=(Framebuffer&& other) noexcept {
  if (this == &other) return *this;
  release();
  m_device = std::exchange(other.m_device, VK_NULL_HANDLE);
  m_framebuffer = std::exchange(other.m_framebuffer, VK_NULL_HANDLE);
  m_extent = std::exchange(other.m_extent, VkExtent2D{0, 0});
  return *this;
}

// The views must match the pass's attachments in number, order and format, and none may be smaller
// than the extent. The framebuffer does not own them, so their images must outlive its use.
Framebuffer Framebuffer::create(VkDevice device, const RenderPass& pass,
                                std::span<const VkImageView> views, VkExtent2D extent) {
  Framebuffer made;
  VkFramebufferCreateInfo info{};
  info.sType = VK_STRUCTURE_TYPE_FRAMEBUFFER_CREATE_INFO;
  info.renderPass = pass.pass();
  info.attachmentCount = static_cast<std::uint32_t>(views.size());
  info.pAttachments = views.data();
  info.width = extent.width;
  info.height = extent.height;
  info.layers = 1;
  if (vkCreateFramebuffer(device, &info, nullptr, &made.m_framebuffer) != VK_SUCCESS) {
    made.m_framebuffer = VK_NULL_HANDLE;
    return made;
  }
  made.m_device = device;
  made.m_extent = extent;
  return made;
}

void Framebuffer::release() {
  if (m_framebuffer) vkDestroyFramebuffer(m_device, m_framebuffer, nullptr);
  m_framebuffer = VK_NULL_HANDLE;
}

void transition(VkCommandBuffer commands, VkImage image, VkImageAspectFlags aspect,
                VkImageLayout old_layout, VkImageLayout new_layout) {
  VkImageMemoryBarrier barrier{};
  barrier.sType = VK_STRUCTURE_TYPE_IMAGE_MEMORY_BARRIER;
  // Only earlier writes have to be made available. Earlier reads are covered by the wait between
  // the stages.
  barrier.srcAccessMask = VK_ACCESS_MEMORY_WRITE_BIT;
  barrier.dstAccessMask = VK_ACCESS_MEMORY_READ_BIT | VK_ACCESS_MEMORY_WRITE_BIT;
  barrier.oldLayout = old_layout;
  barrier.newLayout = new_layout;
  // No queue ownership moves here; both indices must say so, or the barrier would count as half of
  // a transfer.
  barrier.srcQueueFamilyIndex = VK_QUEUE_FAMILY_IGNORED;
  barrier.dstQueueFamilyIndex = VK_QUEUE_FAMILY_IGNORED;
  barrier.image = image;
  barrier.subresourceRange = {aspect, 0, VK_REMAINING_MIP_LEVELS, 0, VK_REMAINING_ARRAY_LAYERS};
  vkCmdPipelineBarrier(commands, VK_PIPELINE_STAGE_ALL_COMMANDS_BIT,
                       VK_PIPELINE_STAGE_ALL_COMMANDS_BIT, 0, 0, nullptr, 0, nullptr, 1, &barrier);
}

// The attachments must already be in the layouts the pass expects, and the caller ends the pass
// with vkCmdEndRenderPass.
void begin_pass(VkCommandBuffer commands, const RenderPass& pass, const Framebuffer& framebuffer,
                VkClearColorValue clear) {
  // Clear values are indexed by attachment, not by which attachments get cleared. With depth
  // present two are passed even if colour is loaded, and Vulkan then ignores the first.
  VkClearValue clears[2]{};
  clears[0].color = clear;
  clears[1].depthStencil = {0.0f, 0};
  const VkExtent2D extent = framebuffer.extent();
  VkRenderPassBeginInfo info{};
  info.sType = VK_STRUCTURE_TYPE_RENDER_PASS_BEGIN_INFO;
  info.renderPass = pass.pass();
  info.framebuffer = framebuffer.framebuffer();
  info.renderArea = {{0, 0}, extent};
  info.clearValueCount = pass_clear_count(pass.shape());
  info.pClearValues = clears;
  vkCmdBeginRenderPass(commands, &info, VK_SUBPASS_CONTENTS_INLINE);
  // Both are recorded again for each pass, so pipelines that leave them dynamic need no rebuild
  // when the target size changes.
  VkViewport viewport{0.0f, 0.0f, float(extent.width), float(extent.height), 0.0f, 1.0f};
  vkCmdSetViewport(commands, 0, 1, &viewport);
  VkRect2D scissor{{0, 0}, extent};
  vkCmdSetScissor(commands, 0, 1, &scissor);
}

VkFence make_fence(VkDevice device) {
  VkFenceCreateInfo info{};
  info.sType = VK_STRUCTURE_TYPE_FENCE_CREATE_INFO;
  // Made signalled so that a wait before the first submission returns at once instead of hanging.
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

// Returns a bit mask, which is zero when the format has no optimal-tiling support; callers test
// the bits they need.
VkFormatFeatureFlags optimal_features(VkPhysicalDevice gpu, VkFormat format) {
  VkFormatProperties properties{};
  vkGetPhysicalDeviceFormatProperties(gpu, format, &properties);
  return properties.optimalTilingFeatures;
}
}  // namespace qv
