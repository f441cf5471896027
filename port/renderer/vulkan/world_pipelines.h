// port/renderer/vulkan/world_pipelines.h: the graphics pipelines that draw the batched faces, one
// per blend and depth state, and the makers the full-screen passes share.
#pragma once
#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "port/renderer/vulkan/gpu_resources.h"
#include "port/renderer/vulkan/shader_code.h"
#include "port/renderer/vulkan/vulkan_api.h"

namespace qv {
class VulkanDevice;

// The push constants of the world and surface pipelines (DrawConstants in the shaders).
struct DrawConstants {
  float view_columns[2];  // extra columns each side of the game's 320; half the picture width
  float center[2];
  float projection_distance;
  std::uint32_t flags;
  std::uint32_t pixel_scale;
  std::uint32_t blend;
  float carry;
  float cue_slope;
  float cue_projection_distance;
  float fog_r, fog_g, fog_b;
  float anisotropy;
  float enhanced_depth;
};
static_assert(sizeof(DrawConstants) == 64);

// A world pipeline: its blend and depth state, and the fragment shader's specialisation.
struct PipelineKey {
  std::uint8_t blend;  // 0 none, 1 alpha, 2 add scaled by source alpha, 3 reverse subtract
  std::uint8_t depth_test;
  std::uint8_t depth_write;
  std::uint8_t shade_blend;      // the run's semi-transparency mode, 0..4, as the shader sees it
  std::uint32_t fragment_flags;  // the draw flags the fragment shader reads
  bool operator==(const PipelineKey&) const = default;
};
static_assert(sizeof(PipelineKey) == 8);

// The draw flags only the vertex shader reads (reprojection and snapping), which change from
// frame to frame and make no pipeline of their own.
constexpr std::uint32_t VERTEX_ONLY_FLAGS = 1u | 2u;

// The world shaders' variant for a pipeline's fragment flags: per-pixel lighting (4096) reads the
// normal and tint, per-pixel fog (256, 512) the clear colour, anything else neither.
constexpr WorldVariant world_variant(std::uint32_t fragment_flags) {
  if (fragment_flags & 4096u) return WorldVariant::Lit;
  if (fragment_flags & (256u | 512u)) return WorldVariant::Clear;
  return WorldVariant::Plain;
}

struct FaceVertexInput {
  VkVertexInputBindingDescription binding;
  VkVertexInputAttributeDescription attributes[13];
  VkPipelineVertexInputStateCreateInfo state;  // points into this record
};

VkShaderModule create_shader_module(VkDevice device, std::span<const std::uint32_t> words);
// Fills `input` with the vertex input of the 100-byte face vertex.
void face_vertex_input(FaceVertexInput& input);
VkSampler create_sampler(VkDevice device, VkFilter filter);
VkDescriptorSetLayout create_world_set_layout(VkDevice device);
VkPipelineLayout create_face_pipeline_layout(VkDevice device,
                                             std::span<const VkDescriptorSetLayout> set_layouts);
struct FaceDepth {
  bool test, write;
};
// A pipeline drawing the face vertices with the two stages: triangle lists, dynamic viewport and
// scissor, no culling, depth compare greater-or-equal; none when Vulkan refuses.
VkPipeline create_face_pipeline(VkDevice device, VkPipelineCache cache, VkPipelineLayout layout,
                                const RenderPass& pass, const VkPipelineShaderStageCreateInfo (&stages)[2],
                                FaceDepth depth, const VkPipelineColorBlendAttachmentState& attachment);
VkPipeline create_fullscreen_pipeline(const VulkanDevice& device, VkPipelineLayout layout,
                                      std::span<const std::uint32_t> fragment,
                                      const RenderPass& pass);

class WorldPipelines {
 public:
  WorldPipelines(const WorldPipelines&) = delete;
  WorldPipelines& operator=(const WorldPipelines&) = delete;
  ~WorldPipelines();

  static std::unique_ptr<WorldPipelines> create(const VulkanDevice& device,
                                                std::span<const VkDescriptorSetLayout> set_layouts,
                                                VkFormat color_format, VkFormat depth_format);
  // The pipeline for the key, made on first use; none when it cannot be made (tried again later).
  VkPipeline pipeline(PipelineKey key);

  const RenderPass& render_pass() const { return m_render_pass; }
  VkPipelineLayout layout() const { return m_layout; }
  std::size_t built_count() const { return m_built.size(); }

 private:
  struct Built {
    PipelineKey key;
    VkPipeline pipeline;
  };
  WorldPipelines() = default;
  VkPipeline build(PipelineKey key);

  VkDevice m_device = VK_NULL_HANDLE;
  VkPipelineCache m_cache = VK_NULL_HANDLE;
  RenderPass m_render_pass;
  VkPipelineLayout m_layout = VK_NULL_HANDLE;
  // One vertex and fragment module per world variant, by WorldVariant.
  VkShaderModule m_vert[3] = {};
  VkShaderModule m_frag[3] = {};
  std::vector<Built> m_built;
};
}  // namespace qv
