// port/renderer/vulkan/vulkan_backend.h: the Vulkan render backend: draws each frame's faces into
// an off-screen picture and shows it in the window with the overlay on top.
#pragma once
#include <array>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "port/renderer/batching.h"
#include "port/renderer/renderer.h"
#include "port/renderer/vulkan/extra_passes.h"
#include "port/renderer/vulkan/gpu_resources.h"
#include "port/renderer/vulkan/vulkan_device.h"
#include "port/renderer/vulkan/vulkan_swapchain.h"
#include "port/renderer/vulkan/world_pipelines.h"

struct SDL_Window;

namespace qv {
constexpr std::size_t VERTEX_BYTES = 100;
constexpr std::size_t MOTION_BYTES = 48;      // one 3 x 4 matrix
constexpr std::size_t LIGHT_ROW_BYTES = 144;  // one light set as nine rows of four floats

// The world pass's scissor for a draw area, in target pixels.
VkRect2D world_scissor(const FrameStyle& style, int columns, int scale);
// Where a picture of `columns` game columns lands in a window of width x height pixels.
VkRect2D shown_rect(int columns, std::uint32_t width, std::uint32_t height);
// The clear colour in the console's 15-bit precision.
float quantize_15bit(float channel);

class VulkanBackend final : public RenderBackend {
 public:
  ~VulkanBackend() override;

  std::uint8_t tier() const override { return 1; }
  std::string name() const override { return "Vulkan"; }
  PictureOptions drawable(const PictureOptions& options) const override;
  bool set_target(int columns, int scale) override;
  void set_options(const PictureOptions& options) override;
  void upload_layer(std::uint8_t layer, const Image& image) override;
  void set_occluders(std::span<const std::uint8_t>, int, int, float) override {}
  void upload_frame(std::span<const GpuVertex> vertices, std::span<const DrawRun> runs,
                    const FrameStyle& style, const DepthCue& cue) override;
  void present(const FrameView& view, std::span<const RenderLight> lights, int width, int height,
               ImDrawData* draw_data) override;
  std::optional<Image> capture() override;
  bool restore(const Image& image) override;
  bool start_overlay() override;
  void stop_overlay() override;
  void release_window() override;

  std::uint64_t frame_count() const { return m_frame_count; }
  bool true_color_target() const { return m_target.shape().format == VK_FORMAT_R8G8B8A8_UNORM; }
  const VulkanSwapchain& swapchain() const { return *m_swapchain; }
  const VulkanDevice& device() const { return *m_device; }
  const WorldPipelines* pipelines() const { return m_pipelines.get(); }
  std::uint64_t worlds_drawn() const { return m_worlds_drawn; }
  // Makes the next queue submission report failure, as a driver might.
  void fail_next_submit() { m_fail_next_submit = true; }

 private:
  struct FrameSlot {
    VkCommandBuffer commands = VK_NULL_HANDLE;
    VkFence done = VK_NULL_HANDLE;
    VkSemaphore acquired = VK_NULL_HANDLE;
    VkDescriptorSet set = VK_NULL_HANDLE;
    GpuBuffer motions;
    GpuBuffer light_rows;
  };
  struct PendingLayer {
    std::uint8_t layer;
    std::vector<Image> levels;
  };
  // Where a layer's see-through texels are: counts over blocks of 8 by 8 texels summed from the top
  // left, (columns + 1) by (rows + 1); empty before the layer's first upload.
  struct SeeThroughBlocks {
    std::uint32_t columns = 0, rows = 0, width = 0;
    std::vector<std::uint32_t> sums;
  };
  void mark_solid_faces(std::span<const GpuVertex> vertices, GpuVertex* mapped) const;
  friend VulkanBackendResult make_vulkan_backend(SDL_Window*, const std::filesystem::path&);
  VulkanBackend() = default;

  std::string start(SDL_Window* window, const std::filesystem::path& cache);
  bool make_frame_resources();
  bool make_target();
  bool wait_slots();
  bool write_storage(VkDescriptorSet set, std::uint32_t binding, GpuBuffer& buffer,
                     std::span<const std::uint8_t> bytes, std::size_t minimum);
  bool write_light_sets(FrameSlot& slot, std::span<const ShownLightSet> sets);
  void write_samplers(FrameSlot& slot);
  void fit_downsample();
  void fit_occlusion();
  void flush_pending();
  void draw_world(VkCommandBuffer commands, const FrameView& view, FrameSlot& slot);
  VkImage shown_picture(VkCommandBuffer commands, VkFormat& format, VkExtent2D& extent);
  void blit_to(VkCommandBuffer commands, VkImage picture, VkFormat format, VkExtent2D picture_size,
               VkImage swapchain_image, VkExtent2D extent);
  void draw_overlay(VkCommandBuffer commands, const SwapchainImage& image, ImDrawData* draw_data);
  void abandon_slot(FrameSlot& slot, bool fence_reset);
  VkFormat choose_color_format() const;

  std::unique_ptr<VulkanDevice> m_device;
  SDL_Window* m_window = nullptr;
  std::unique_ptr<VulkanSwapchain> m_swapchain;
  PictureOptions m_options;
  int m_columns = 320;
  int m_scale = 1;
  VkFormat m_depth_format = VK_FORMAT_UNDEFINED;
  std::unique_ptr<WorldPipelines> m_pipelines;
  std::unique_ptr<Downsample> m_downsample;
  bool m_downsampled = false;
  std::unique_ptr<SurfaceBuffer> m_surfaces;
  std::unique_ptr<AmbientOcclusion> m_occlusion;
  bool m_occlusion_on = false;
  // The test switch QV_TEST_AO_REFERENCE: the occlusion drawn at its earlier, costlier sizes, the
  // picture that the cheaper one is compared with.
  bool m_occlusion_reference = std::getenv("QV_TEST_AO_REFERENCE") != nullptr;
  GpuImage m_target;
  GpuImage m_target_depth;
  Framebuffer m_target_framebuffer;
  VkImageLayout m_target_layout = VK_IMAGE_LAYOUT_UNDEFINED;
  GpuImage m_pages;
  VkSampler m_nearest_sampler = VK_NULL_HANDLE;
  VkSampler m_smooth_sampler = VK_NULL_HANDLE;
  std::vector<PendingLayer> m_pending;
  std::vector<SeeThroughBlocks> m_see_through;
  VkDescriptorSetLayout m_world_set_layout = VK_NULL_HANDLE;
  VkDescriptorPool m_descriptor_pool = VK_NULL_HANDLE;
  std::array<FrameSlot, 2> m_slots;
  bool m_slots_made = false;
  std::uint64_t m_frame_count = 0;
  GpuBuffer m_vertices;
  // Which vertex each corner of the frame's triangles draws: a corner that repeats one of the
  // triangle before it in the same run (a quad's shared edge, a clipped face's fan) points back to
  // it, so the driver shades the vertex once.
  GpuBuffer m_indices;
  std::vector<DrawRun> m_runs;
  std::vector<float> m_light_rows;  // kept between pictures so that writing the light sets allocates nothing
  FrameStyle m_style{0, 1, 0, 0, 0, 0, 0, 320, 240};
  DepthCue m_cue;
  bool m_drawn = false;
  bool m_overlay_started = false;
  bool m_fail_next_submit = false;
  std::uint64_t m_worlds_drawn = 0;
};
}  // namespace qv
