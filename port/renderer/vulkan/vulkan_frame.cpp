// port/renderer/vulkan/vulkan_frame.cpp: the Vulkan backend's per-picture work: the frame slots'
// submissions, the world pass, the shown picture and its blit into the window.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <utility>

#include "port/renderer/vulkan/vulkan_backend.h"

namespace qv {
// Records and submits one picture per call of present. It waits for a frame slot's fence, fills
// the slot's storage, fits and acquires the swapchain, and then records the world, the blit and
// the overlay into one command buffer. The world goes into an offscreen target that outlives the
// frame, so a frame with nothing new to draw can show the same picture again. m_target_layout
// follows that target's image layout from one method to the next and has to change with each
// transition. A failure between acquisition and submission must go through abandon_slot, or the
// slot's semaphore and fence could not be used again.
float quantize_15bit(float channel) {
  // Rounds to 8 bits first and then drops the low three: 0.5 gives 127.5, rounded to 128, then
  // level 16, and 16/31 is about 0.516. Out-of-range channels end at 0 or 1.
  const long level = std::clamp(std::lround(channel * 255.0f), 0L, 255L);
  return float(level >> 3) / 31.0f;
}

// Turns the style's area, given in 320 by 240 units, into target pixels. Wide pictures have h
// extra columns on each side, so x runs from -h to 320 + h and is shifted by h at the end. With
// 426 columns h is 53: an area from 40 to 280 at scale 2 gives offset 186 and width 480.
VkRect2D world_scissor(const FrameStyle& style, int columns, int scale) {
  const int h = (columns - 320) / 2;
  int x0 = style.area_x;
  int x1 = style.area_x + style.area_w;
  // An area that spans the full 320 columns is widened over the side columns too; a narrower one
  // keeps its own edges.
  if (style.area_x <= 0 && style.area_x + style.area_w >= 320) {
    x0 = -h;
    x1 = 320 + h;
  }
  x0 = std::clamp(x0, -h, 320 + h);
  x1 = std::min(x1, 320 + h);
  const int y0 = std::clamp(style.area_y, 0, 240);
  const int y1 = std::min(style.area_y + style.area_h, 240);
  // An area wholly outside the picture would give a negative size here; it becomes zero, which
  // draw_world tests before it clears or draws.
  const int width = std::max(x1 - x0, 0);
  const int height = std::max(y1 - y0, 0);
  return VkRect2D{{(x0 + h) * scale, y0 * scale},
                  {std::uint32_t(width * scale), std::uint32_t(height * scale)}};
}

// Fits the picture into the window by width first, and by height when that comes out too tall. 320
// columns stand for a 4:3 picture: in a 1920x1080 window the width would need 1440 rows, so the
// result is 1440x1080 at x offset 240.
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

// Makes a slot usable again after its image was acquired but nothing was submitted. fence_reset
// tells whether the slot's fence may already have been reset. The idle wait comes first because a
// semaphore or fence may not be destroyed while the queue still uses it. If a replacement can't be
// made, the old object is kept.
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
  // The acquired image will never be presented, so the swapchain holding it has to be made again.
  m_swapchain->mark_stale();
}

void VulkanBackend::present(const FrameView& view, std::span<const RenderLight>, int width,
                            int height, ImDrawData* draw_data) {
  if (width < 1 || height < 1) return;
  flush_pending();
  // Two slots take turns by the low bit of the frame count: 0, 1, 0 and so on. The fence wait
  // below must come before any write to the slot, since the GPU may still be reading its buffers
  // and commands from two frames back.
  FrameSlot& slot = m_slots[m_frame_count & 1];
  if (!m_device->wait_fences(std::span<const VkFence>(&slot.done, 1))) return;
  if (!write_storage(slot.set, 1, slot.motions,
                     std::span(reinterpret_cast<const std::uint8_t*>(view.motions.data()),
                               view.motions.size() * MOTION_BYTES),
                     MOTION_BYTES)) {
    return;
  }
  // The storage and light sets are written before the acquisition, so a failure up to here can
  // simply return: no semaphore has been signalled yet.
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
  // The world is redrawn when there is no picture yet, or when the view is carrying and the style
  // clears its area. With keep set, draw_world leaves that clear out, so a second drawing would
  // land on top of the first.
  if (!m_drawn || (view.carrying && m_style.keep == 0)) {
    draw_world(slot.commands, view, slot);
  }
  m_drawn = true;
  VkFormat format = VK_FORMAT_UNDEFINED;
  VkExtent2D picture_size{};
  VkImage picture = shown_picture(slot.commands, format, picture_size);
  // The blit covers the whole window image, so the overlay has to be recorded after it.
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
  // The first commands to touch the swapchain image are a transition and a clear, not colour
  // output, so the wait has to cover more than the attachment stage.
  submit.pWaitDstStageMask = &wait_stage;
  submit.commandBufferCount = 1;
  submit.pCommandBuffers = &slot.commands;
  submit.signalSemaphoreCount = 1;
  // This semaphore belongs to the swapchain image, not to the slot, because the presentation that
  // waits on it is not covered by the slot's fence.
  submit.pSignalSemaphores = &image.render_finished;
  VkResult submitted = vkResetFences(m_device->device(), 1, &slot.done);
  if (submitted == VK_SUCCESS) {
    // The flag forces one failure and clears itself. The queue is not touched, but the fence has
    // been reset by now, just as when a real submission fails.
    submitted = std::exchange(m_fail_next_submit, false)
                    ? VK_ERROR_OUT_OF_HOST_MEMORY
                    : vkQueueSubmit(m_device->queue(), 1, &submit, slot.done);
  }
  if (submitted != VK_SUCCESS) {
    std::fprintf(stderr, "[vulkan] submit failed\n");
    abandon_slot(slot, true);
    return;
  }
  // Only a submitted frame moves on to the other slot; one given up earlier tries again with the
  // same slot.
  ++m_frame_count;
  m_swapchain->present(image);
}

// Records the world into the offscreen target: the optional occlusion work, then one render pass
// with the area's clear and the draw runs in their given order.
void VulkanBackend::draw_world(VkCommandBuffer commands, const FrameView& view, FrameSlot& slot) {
  ++m_worlds_drawn;
  DrawConstants constants{};
  // The side columns and half the picture width: 426 columns give 53 and 213.
  constants.view_columns[0] = float((m_columns - 320) / 2);
  constants.view_columns[1] = float(m_columns) * 0.5f;
  constants.center[0] = view.center[0];
  constants.center[1] = view.center[1];
  constants.projection_distance = view.projection_distance;
  // These bits go to the shaders and also form part of the pipeline key. Bit 8 is not set here:
  // the second pass of blend 3 adds it below.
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
  // Both are recorded ahead of the world's render pass, whose draws bind the occlusion's point_set
  // as their second descriptor set.
  if (m_occlusion_on) {
    m_surfaces->record(commands, SurfaceFrame{m_vertices.buffer(), m_indices.buffer(), m_runs,
                                              slot.set, constants});
    m_occlusion->record(commands, constants, m_options.ambient_occlusion);
  }

  VkImage target = m_target.image();
  // The colour transition starts from the tracked layout so that the old picture survives for
  // styles that keep it. Depth starts from UNDEFINED, which lets its old contents be thrown away.
  transition(commands, target, VK_IMAGE_ASPECT_COLOR_BIT, m_target_layout,
             VK_IMAGE_LAYOUT_COLOR_ATTACHMENT_OPTIMAL);
  transition(commands, m_target_depth.image(), VK_IMAGE_ASPECT_DEPTH_BIT, VK_IMAGE_LAYOUT_UNDEFINED,
             VK_IMAGE_LAYOUT_DEPTH_STENCIL_ATTACHMENT_OPTIMAL);
  m_target_layout = VK_IMAGE_LAYOUT_COLOR_ATTACHMENT_OPTIMAL;
  begin_pass(commands, m_pipelines->render_pass(), m_target_framebuffer, VkClearColorValue{});

  const VkRect2D scissor = world_scissor(m_style, m_columns, m_scale);
  vkCmdSetScissor(commands, 0, 1, &scissor);
  // Only the style's area is cleared, in its quantized colour. The rectangle is passed explicitly
  // because this clear ignores the scissor, and Vulkan does not allow it to be empty.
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
    vkCmdBindIndexBuffer(commands, m_indices.buffer(), 0, VK_INDEX_TYPE_UINT32);
    const VkDescriptorSet sets[] = {slot.set, m_occlusion->point_set()};
    vkCmdBindDescriptorSets(commands, VK_PIPELINE_BIND_POINT_GRAPHICS, m_pipelines->layout(), 0, 2,
                            sets, 0, nullptr);
    for (const DrawRun& run : m_runs) {
      // One drawing of a run: key_blend picks the pipeline's blending and extra_flag is added to
      // the pushed flags.
      struct Pass {
        std::uint8_t key_blend;
        std::uint32_t extra_flag;
      };
      Pass passes[2];
      int pass_count = 0;
      switch (run.blend) {
        case 0:
          passes[pass_count++] = {0, 0};
          break;
        case 1:
          passes[pass_count++] = {1, 0};
          break;
        // Blends 2 and 4 share a key_blend; run.blend, which is both pushed and in the pipeline
        // key, still tells them apart.
        case 2:
        case 4:
          passes[pass_count++] = {2, 0};
          break;
        // Blend 3 draws the same triangles twice, first with key 2, then with key 3 and bit 8 set.
        // The order of the two matters because the second blends over the first's result.
        case 3:
          passes[pass_count++] = {2, 0};
          passes[pass_count++] = {3, 8};
          break;
        default:
          break;
      }
      for (int i = 0; i < pass_count; ++i) {
        // A fresh copy for each pass keeps bit 8 from leaking into later passes and runs.
        DrawConstants pushed = constants;
        pushed.blend = run.blend;
        pushed.flags |= passes[i].extra_flag;
        // The flags in VERTEX_ONLY_FLAGS are masked out of the key, so frames that differ only in
        // those share a pipeline. The shader still gets them through the push constants. Without a
        // pipeline the pass is skipped and the rest are still drawn.
        const VkPipeline pipeline = m_pipelines->pipeline(
            {passes[i].key_blend, run.depth_test, run.depth_write, run.blend,
             pushed.flags & ~VERTEX_ONLY_FLAGS});
        if (!pipeline) continue;
        vkCmdPushConstants(commands, m_pipelines->layout(),
                           VK_SHADER_STAGE_VERTEX_BIT | VK_SHADER_STAGE_FRAGMENT_BIT, 0,
                           sizeof(pushed), &pushed);
        vkCmdBindPipeline(commands, VK_PIPELINE_BIND_POINT_GRAPHICS, pipeline);
        vkCmdDrawIndexed(commands, run.count, 1, run.first, 0, 0);
      }
    }
  }
  vkCmdEndRenderPass(commands);
}

// Picks the image to show and fills in its format and size. blit_to reads it in
// TRANSFER_SRC_OPTIMAL, so the image returned must be in that layout on either path.
VkImage VulkanBackend::shown_picture(VkCommandBuffer commands, VkFormat& format,
                                     VkExtent2D& extent) {
  if (m_downsampled) {
    transition(commands, m_target.image(), VK_IMAGE_ASPECT_COLOR_BIT, m_target_layout,
               VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL);
    m_target_layout = VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL;
    // When this yields no picture, control falls through to the full-size target. The layout
    // stored just above is then the right starting point for the next transition.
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
  // The old contents can be discarded because the clear below overwrites the whole image; its
  // black stays visible as bars around the picture.
  transition(commands, swapchain_image, VK_IMAGE_ASPECT_COLOR_BIT, VK_IMAGE_LAYOUT_UNDEFINED,
             VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL);
  VkClearColorValue black{};
  VkImageSubresourceRange range{VK_IMAGE_ASPECT_COLOR_BIT, 0, 1, 0, 1};
  vkCmdClearColorImage(commands, swapchain_image, VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL, &black, 1,
                       &range);
  // The layout stays the same; this barrier makes the blit wait for the clear, as both write to
  // the same image.
  transition(commands, swapchain_image, VK_IMAGE_ASPECT_COLOR_BIT,
             VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL, VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL);
  const VkRect2D rect = shown_rect(m_columns, extent.width, extent.height);
  // Nothing to blit, but the image is already black and in a defined layout, so the frame can go
  // on to the overlay.
  if (rect.extent.width == 0 || rect.extent.height == 0) return;
  // Whole-number scaling uses nearest filtering to keep pixels sharp: 320x240 into 1280x960 is
  // exactly four times. Into 1440x1080 it is 4.5 times, so linear is used if the format supports
  // it.
  const bool whole =
      rect.extent.width % picture_size.width == 0 && rect.extent.height % picture_size.height == 0;
  const bool linear = (optimal_features(m_device->physical_device(), format) &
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
