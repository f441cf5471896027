// port/renderer/vulkan/world_pipelines.cpp: the graphics pipelines that draw the batched faces, one
// per blend and depth state, and the makers the full-screen passes share.
#include "port/renderer/vulkan/world_pipelines.h"

#include "port/renderer/vulkan/shader_code.h"
#include "port/renderer/vulkan/vulkan_device.h"

namespace qv {
namespace {
// Builds the Vulkan objects for drawing batched faces and for full-screen passes.
// WorldPipelines::create makes the render pass, the pipeline layout and a pair of shader modules
// per variant; pipeline() then looks a key up in m_built and calls build on a miss. build turns
// the key into shader stages, specialisation data and blend state, and create_face_pipeline adds
// the state common to all faces. The free makers report failure as a null handle and leave their
// result for the caller to destroy, while WorldPipelines destroys what it made in its destructor.
constexpr std::uint32_t VERTEX_STRIDE = 100;

VkPipelineDynamicStateCreateInfo dynamic_viewport_and_scissor() {
  // Static because the returned struct holds only a pointer to this array, which Vulkan reads at
  // pipeline creation, after this function has returned.
  static const VkDynamicState states[] = {VK_DYNAMIC_STATE_VIEWPORT, VK_DYNAMIC_STATE_SCISSOR};
  VkPipelineDynamicStateCreateInfo info{};
  info.sType = VK_STRUCTURE_TYPE_PIPELINE_DYNAMIC_STATE_CREATE_INFO;
  info.dynamicStateCount = 2;
  info.pDynamicStates = states;
  return info;
}
}  // namespace

VkShaderModule create_shader_module(VkDevice device, std::span<const std::uint32_t> words) {
  VkShaderModuleCreateInfo info{};
  info.sType = VK_STRUCTURE_TYPE_SHADER_MODULE_CREATE_INFO;
  // Vulkan takes the size in bytes while the span counts 32-bit words, so 10 words give 40. The
  // span must not be empty, as Vulkan does not accept a size of 0.
  info.codeSize = words.size() * 4;
  info.pCode = words.data();
  VkShaderModule module = VK_NULL_HANDLE;
  if (vkCreateShaderModule(device, &info, nullptr, &module) != VK_SUCCESS) return VK_NULL_HANDLE;
  return module;
}

// The state points at the binding and attributes inside the same record. A copy would still point
// into the old record, so the record is filled in place and has to stay alive until the pipeline
// is created.
void face_vertex_input(FaceVertexInput& input) {
  input.binding = {0, VERTEX_STRIDE, VK_VERTEX_INPUT_RATE_VERTEX};
  // Each entry is location, binding, format and byte offset. The attributes are packed without
  // gaps: the 12-byte vector at 80 ends where the two 16-bit values at 92 begin, and the four
  // bytes at 96 end at the stride of 100. Resizing one attribute means moving every later offset
  // and the stride. The UINT formats reach the shader as unscaled integers, so its inputs at those
  // locations must be unsigned integer types.
  const VkVertexInputAttributeDescription attributes[13] = {
      {0, 0, VK_FORMAT_R32G32B32_SFLOAT, 0},   {1, 0, VK_FORMAT_R32G32B32_SFLOAT, 12},
      {2, 0, VK_FORMAT_R32G32_SFLOAT, 24},     {3, 0, VK_FORMAT_R16G16B16A16_UINT, 32},
      {4, 0, VK_FORMAT_R8G8B8A8_UINT, 40},     {5, 0, VK_FORMAT_R8G8B8A8_UINT, 44},
      {6, 0, VK_FORMAT_R16G16_UINT, 48},       {7, 0, VK_FORMAT_R32G32B32_SFLOAT, 52},
      {8, 0, VK_FORMAT_R32G32B32_SFLOAT, 64},  {9, 0, VK_FORMAT_R8G8B8A8_UINT, 76},
      {10, 0, VK_FORMAT_R32G32B32_SFLOAT, 80}, {11, 0, VK_FORMAT_R16G16_UINT, 92},
      {12, 0, VK_FORMAT_R8G8B8A8_UINT, 96},
  };
  for (int i = 0; i < 13; ++i) input.attributes[i] = attributes[i];
  input.state = {};
  input.state.sType = VK_STRUCTURE_TYPE_PIPELINE_VERTEX_INPUT_STATE_CREATE_INFO;
  input.state.vertexBindingDescriptionCount = 1;
  input.state.pVertexBindingDescriptions = &input.binding;
  input.state.vertexAttributeDescriptionCount = 13;
  input.state.pVertexAttributeDescriptions = input.attributes;
}

VkSampler create_sampler(VkDevice device, VkFilter filter) {
  VkSamplerCreateInfo info{};
  info.sType = VK_STRUCTURE_TYPE_SAMPLER_CREATE_INFO;
  info.magFilter = filter;
  info.minFilter = filter;
  info.mipmapMode = VK_SAMPLER_MIPMAP_MODE_NEAREST;
  // Coordinates outside the image take its edge texels, so linear filtering at a border does not
  // mix in the opposite side.
  info.addressModeU = VK_SAMPLER_ADDRESS_MODE_CLAMP_TO_EDGE;
  info.addressModeV = VK_SAMPLER_ADDRESS_MODE_CLAMP_TO_EDGE;
  info.addressModeW = VK_SAMPLER_ADDRESS_MODE_CLAMP_TO_EDGE;
  // minLod is 0 as well, so only the first mip level of the view is sampled.
  info.maxLod = 0.0f;
  VkSampler sampler = VK_NULL_HANDLE;
  if (vkCreateSampler(device, &info, nullptr, &sampler) != VK_SUCCESS) return VK_NULL_HANDLE;
  return sampler;
}

// The binding numbers, types and stages here must agree with the shaders and with the descriptors
// written into the sets. Only binding 1 is visible to the vertex shader; the other three are for
// the fragment shader alone.
VkDescriptorSetLayout create_world_set_layout(VkDevice device) {
  const VkDescriptorSetLayoutBinding bindings[4] = {
      {0, VK_DESCRIPTOR_TYPE_COMBINED_IMAGE_SAMPLER, 1, VK_SHADER_STAGE_FRAGMENT_BIT, nullptr},
      {1, VK_DESCRIPTOR_TYPE_STORAGE_BUFFER, 1, VK_SHADER_STAGE_VERTEX_BIT, nullptr},
      {2, VK_DESCRIPTOR_TYPE_COMBINED_IMAGE_SAMPLER, 1, VK_SHADER_STAGE_FRAGMENT_BIT, nullptr},
      {3, VK_DESCRIPTOR_TYPE_STORAGE_BUFFER, 1, VK_SHADER_STAGE_FRAGMENT_BIT, nullptr},
  };
  VkDescriptorSetLayoutCreateInfo info{};
  info.sType = VK_STRUCTURE_TYPE_DESCRIPTOR_SET_LAYOUT_CREATE_INFO;
  info.bindingCount = 4;
  info.pBindings = bindings;
  VkDescriptorSetLayout layout = VK_NULL_HANDLE;
  if (vkCreateDescriptorSetLayout(device, &info, nullptr, &layout) != VK_SUCCESS) {
    return VK_NULL_HANDLE;
  }
  return layout;
}

VkPipelineLayout create_face_pipeline_layout(VkDevice device,
                                             std::span<const VkDescriptorSetLayout> set_layouts) {
  // One range covers all 64 bytes for both stages, so a push through this layout has to name both
  // the vertex and the fragment stage flags.
  VkPushConstantRange range{VK_SHADER_STAGE_VERTEX_BIT | VK_SHADER_STAGE_FRAGMENT_BIT, 0,
                            sizeof(DrawConstants)};
  VkPipelineLayoutCreateInfo info{};
  info.sType = VK_STRUCTURE_TYPE_PIPELINE_LAYOUT_CREATE_INFO;
  info.setLayoutCount = std::uint32_t(set_layouts.size());
  info.pSetLayouts = set_layouts.data();
  info.pushConstantRangeCount = 1;
  info.pPushConstantRanges = &range;
  VkPipelineLayout layout = VK_NULL_HANDLE;
  if (vkCreatePipelineLayout(device, &info, nullptr, &layout) != VK_SUCCESS) return VK_NULL_HANDLE;
  return layout;
}

VkPipeline create_face_pipeline(VkDevice device, VkPipelineCache cache, VkPipelineLayout layout,
                                const RenderPass& pass, const VkPipelineShaderStageCreateInfo (&stages)[2],
                                FaceDepth depth_state, const VkPipelineColorBlendAttachmentState& attachment) {
  FaceVertexInput input;
  face_vertex_input(input);
  VkPipelineInputAssemblyStateCreateInfo assembly{};
  assembly.sType = VK_STRUCTURE_TYPE_PIPELINE_INPUT_ASSEMBLY_STATE_CREATE_INFO;
  assembly.topology = VK_PRIMITIVE_TOPOLOGY_TRIANGLE_LIST;
  VkPipelineViewportStateCreateInfo viewport{};
  viewport.sType = VK_STRUCTURE_TYPE_PIPELINE_VIEWPORT_STATE_CREATE_INFO;
  // Only the counts are fixed here. The rectangles are dynamic state, so they have to be set in
  // the command buffer before drawing.
  viewport.viewportCount = 1;
  viewport.scissorCount = 1;
  VkPipelineRasterizationStateCreateInfo raster{};
  raster.sType = VK_STRUCTURE_TYPE_PIPELINE_RASTERIZATION_STATE_CREATE_INFO;
  raster.polygonMode = VK_POLYGON_MODE_FILL;
  raster.cullMode = VK_CULL_MODE_NONE;
  raster.frontFace = VK_FRONT_FACE_COUNTER_CLOCKWISE;
  raster.lineWidth = 1.0f;
  VkPipelineMultisampleStateCreateInfo multisample{};
  multisample.sType = VK_STRUCTURE_TYPE_PIPELINE_MULTISAMPLE_STATE_CREATE_INFO;
  multisample.rasterizationSamples = VK_SAMPLE_COUNT_1_BIT;
  VkPipelineDepthStencilStateCreateInfo depth{};
  depth.sType = VK_STRUCTURE_TYPE_PIPELINE_DEPTH_STENCIL_STATE_CREATE_INFO;
  depth.depthTestEnable = depth_state.test ? VK_TRUE : VK_FALSE;
  // Vulkan writes no depth while the depth test is disabled, so write without test has no effect.
  depth.depthWriteEnable = depth_state.write ? VK_TRUE : VK_FALSE;
  // The larger depth wins. With 0.5 stored, fragments at 0.5 and 0.6 pass and one at 0.4 is
  // dropped; because equal passes, the later of two faces at the same depth shows.
  depth.depthCompareOp = VK_COMPARE_OP_GREATER_OR_EQUAL;
  VkPipelineColorBlendStateCreateInfo blend{};
  blend.sType = VK_STRUCTURE_TYPE_PIPELINE_COLOR_BLEND_STATE_CREATE_INFO;
  blend.attachmentCount = 1;
  blend.pAttachments = &attachment;
  VkPipelineDynamicStateCreateInfo dynamic = dynamic_viewport_and_scissor();
  VkGraphicsPipelineCreateInfo info{};
  info.sType = VK_STRUCTURE_TYPE_GRAPHICS_PIPELINE_CREATE_INFO;
  info.stageCount = 2;
  info.pStages = stages;
  info.pVertexInputState = &input.state;
  info.pInputAssemblyState = &assembly;
  info.pViewportState = &viewport;
  info.pRasterizationState = &raster;
  info.pMultisampleState = &multisample;
  info.pDepthStencilState = &depth;
  info.pColorBlendState = &blend;
  info.pDynamicState = &dynamic;
  info.layout = layout;
  info.renderPass = pass.pass();
  info.subpass = 0;
  VkPipeline pipeline = VK_NULL_HANDLE;
  if (vkCreateGraphicsPipelines(device, cache, 1, &info, nullptr, &pipeline) != VK_SUCCESS) {
    return VK_NULL_HANDLE;
  }
  return pipeline;
}

// Returns null if a shader module or the pipeline cannot be made. The layout and pass are only
// borrowed, and the pipeline goes through the device's shared cache.
VkPipeline create_fullscreen_pipeline(const VulkanDevice& device, VkPipelineLayout layout,
                                      std::span<const std::uint32_t> fragment,
                                      const RenderPass& pass) {
  VkDevice handle = device.device();
  VkShaderModule vert = create_shader_module(handle, fullscreen_vert_code());
  VkShaderModule frag = create_shader_module(handle, fragment);
  VkPipeline pipeline = VK_NULL_HANDLE;
  // When one module is missing, control still reaches the cleanup at the end, so the other one is
  // not leaked.
  if (vert && frag) {
    VkPipelineShaderStageCreateInfo stages[2]{};
    stages[0] = {};
    stages[0].sType = VK_STRUCTURE_TYPE_PIPELINE_SHADER_STAGE_CREATE_INFO;
    stages[0].stage = VK_SHADER_STAGE_VERTEX_BIT;
    stages[0].module = vert;
    stages[0].pName = "main";
    stages[1] = {};
    stages[1].sType = VK_STRUCTURE_TYPE_PIPELINE_SHADER_STAGE_CREATE_INFO;
    stages[1].stage = VK_SHADER_STAGE_FRAGMENT_BIT;
    stages[1].module = frag;
    stages[1].pName = "main";
    // Left without bindings or attributes: the vertex shader gets no buffer data and has to work
    // out its positions itself.
    VkPipelineVertexInputStateCreateInfo input{};
    input.sType = VK_STRUCTURE_TYPE_PIPELINE_VERTEX_INPUT_STATE_CREATE_INFO;
    VkPipelineInputAssemblyStateCreateInfo assembly{};
    assembly.sType = VK_STRUCTURE_TYPE_PIPELINE_INPUT_ASSEMBLY_STATE_CREATE_INFO;
    assembly.topology = VK_PRIMITIVE_TOPOLOGY_TRIANGLE_LIST;
    VkPipelineViewportStateCreateInfo viewport{};
    viewport.sType = VK_STRUCTURE_TYPE_PIPELINE_VIEWPORT_STATE_CREATE_INFO;
    viewport.viewportCount = 1;
    viewport.scissorCount = 1;
    VkPipelineRasterizationStateCreateInfo raster{};
    raster.sType = VK_STRUCTURE_TYPE_PIPELINE_RASTERIZATION_STATE_CREATE_INFO;
    raster.polygonMode = VK_POLYGON_MODE_FILL;
    raster.cullMode = VK_CULL_MODE_NONE;
    raster.lineWidth = 1.0f;
    VkPipelineMultisampleStateCreateInfo multisample{};
    multisample.sType = VK_STRUCTURE_TYPE_PIPELINE_MULTISAMPLE_STATE_CREATE_INFO;
    multisample.rasterizationSamples = VK_SAMPLE_COUNT_1_BIT;
    // Blending stays off, so the fragment's output replaces the target's colour, alpha included.
    VkPipelineColorBlendAttachmentState attachment{};
    attachment.colorWriteMask = VK_COLOR_COMPONENT_R_BIT | VK_COLOR_COMPONENT_G_BIT |
                                VK_COLOR_COMPONENT_B_BIT | VK_COLOR_COMPONENT_A_BIT;
    VkPipelineColorBlendStateCreateInfo blend{};
    blend.sType = VK_STRUCTURE_TYPE_PIPELINE_COLOR_BLEND_STATE_CREATE_INFO;
    blend.attachmentCount = 1;
    blend.pAttachments = &attachment;
    VkPipelineDynamicStateCreateInfo dynamic = dynamic_viewport_and_scissor();
    // No depth-stencil state is set, so the pass has to be one whose subpass uses no depth
    // attachment.
    VkGraphicsPipelineCreateInfo info{};
    info.sType = VK_STRUCTURE_TYPE_GRAPHICS_PIPELINE_CREATE_INFO;
    info.stageCount = 2;
    info.pStages = stages;
    info.pVertexInputState = &input;
    info.pInputAssemblyState = &assembly;
    info.pViewportState = &viewport;
    info.pRasterizationState = &raster;
    info.pMultisampleState = &multisample;
    info.pColorBlendState = &blend;
    info.pDynamicState = &dynamic;
    info.layout = layout;
    info.renderPass = pass.pass();
    if (vkCreateGraphicsPipelines(handle, device.pipeline_cache(), 1, &info, nullptr, &pipeline) !=
        VK_SUCCESS) {
      pipeline = VK_NULL_HANDLE;
    }
  }
  // Vulkan lets a module go once the pipelines using it are created. WorldPipelines keeps its
  // modules instead, because it builds pipelines on demand.
  if (vert) vkDestroyShaderModule(handle, vert, nullptr);
  if (frag) vkDestroyShaderModule(handle, frag, nullptr);
  return pipeline;
}

// Makes everything the pipelines share but no pipeline yet. On failure the partly filled object is
// destroyed on return, and its destructor skips the modules and layout that are still null. The
// descriptor set layouts remain the caller's.
std::unique_ptr<WorldPipelines> WorldPipelines::create(
    const VulkanDevice& device, std::span<const VkDescriptorSetLayout> set_layouts,
    VkFormat color_format, VkFormat depth_format) {
  // The constructor is private, so std::make_unique could not call it.
  std::unique_ptr<WorldPipelines> made(new WorldPipelines());
  made->m_device = device.device();
  made->m_cache = device.pipeline_cache();
  // Colour kept: the world pass draws over the target's existing picture.
  made->m_render_pass =
      RenderPass::create(made->m_device, PassShape{color_format, depth_format, 0});
  made->m_layout = create_face_pipeline_layout(made->m_device, set_layouts);
  if (!made->m_render_pass || !made->m_layout) return nullptr;
  for (WorldVariant variant : {WorldVariant::Plain, WorldVariant::Clear, WorldVariant::Lit}) {
    // The variant's value indexes both module arrays, so WorldVariant must stay within 0 to 2
    // while they hold three entries.
    const auto at = std::size_t(variant);
    made->m_vert[at] = create_shader_module(made->m_device, world_vert_code(variant));
    made->m_frag[at] = create_shader_module(made->m_device, world_frag_code(variant));
    if (!made->m_vert[at] || !made->m_frag[at]) return nullptr;
  }
  return made;
}

// The device must still exist and the GPU must have finished with these pipelines. The pipeline
// cache came from the device and is not destroyed here.
WorldPipelines::~WorldPipelines() {
  for (const Built& built : m_built) vkDestroyPipeline(m_device, built.pipeline, nullptr);
  for (VkShaderModule module : m_vert) {
    if (module) vkDestroyShaderModule(m_device, module, nullptr);
  }
  for (VkShaderModule module : m_frag) {
    if (module) vkDestroyShaderModule(m_device, module, nullptr);
  }
  if (m_layout) vkDestroyPipelineLayout(m_device, m_layout, nullptr);
  m_built.clear();
  m_render_pass.release();
}

// Searches linearly and compares whole keys. Vertex-only flags are not masked out here:
// fragment_flags of 4096 and 4097 would give two pipelines, so the caller has to clear those bits
// first. A returned handle stays owned by this object and lives until its destructor. The list is
// not locked, so calls must not overlap.
VkPipeline WorldPipelines::pipeline(PipelineKey key) {
  for (const Built& built : m_built) {
    if (built.key == key) return built.pipeline;
  }
  VkPipeline made = build(key);
  if (made) m_built.push_back({key, made});
  return made;
}

VkPipeline WorldPipelines::build(PipelineKey key) {
  // Lighting is tested before fog, so flags of 4096 + 256 select Lit, while 256 alone selects
  // Clear.
  const auto variant = std::size_t(world_variant(key.fragment_flags));
  VkPipelineShaderStageCreateInfo stages[2]{};
  stages[0] = {};
  stages[0].sType = VK_STRUCTURE_TYPE_PIPELINE_SHADER_STAGE_CREATE_INFO;
  stages[0].stage = VK_SHADER_STAGE_VERTEX_BIT;
  stages[0].module = m_vert[variant];
  stages[0].pName = "main";
  stages[1] = {};
  stages[1].sType = VK_STRUCTURE_TYPE_PIPELINE_SHADER_STAGE_CREATE_INFO;
  stages[1].stage = VK_SHADER_STAGE_FRAGMENT_BIT;
  stages[1].module = m_frag[variant];
  stages[1].pName = "main";
  // Become the fragment shader's specialisation constants 0 and 1. shade_blend is widened from one
  // byte so that both entries are four bytes, at offsets 0 and 4.
  const std::uint32_t specialised[2] = {key.fragment_flags, key.shade_blend};
  const VkSpecializationMapEntry entries[2] = {{0, 0, 4}, {1, 4, 4}};
  VkSpecializationInfo specialisation{};
  specialisation.mapEntryCount = 2;
  specialisation.pMapEntries = entries;
  specialisation.dataSize = sizeof specialised;
  specialisation.pData = specialised;
  stages[1].pSpecializationInfo = &specialisation;
  VkPipelineColorBlendAttachmentState attachment{};
  // Alpha is left out of the mask, so the target keeps its own alpha in every blend mode.
  attachment.colorWriteMask =
      VK_COLOR_COMPONENT_R_BIT | VK_COLOR_COMPONENT_G_BIT | VK_COLOR_COMPONENT_B_BIT;
  attachment.srcAlphaBlendFactor = VK_BLEND_FACTOR_ONE;
  attachment.dstAlphaBlendFactor = VK_BLEND_FACTOR_ZERO;
  attachment.alphaBlendOp = VK_BLEND_OP_ADD;
  switch (key.blend) {
    // Source 0.8 with alpha 0.25 over 0.4 gives 0.2 + 0.3 = 0.5.
    case 1:
      attachment.blendEnable = VK_TRUE;
      attachment.srcColorBlendFactor = VK_BLEND_FACTOR_SRC_ALPHA;
      attachment.dstColorBlendFactor = VK_BLEND_FACTOR_ONE_MINUS_SRC_ALPHA;
      attachment.colorBlendOp = VK_BLEND_OP_ADD;
      break;
    // The source is added whole and its alpha scales the target: 0.3 with alpha 0.5 over 0.5 gives
    // 0.3 + 0.25 = 0.55.
    case 2:
      attachment.blendEnable = VK_TRUE;
      attachment.srcColorBlendFactor = VK_BLEND_FACTOR_ONE;
      attachment.dstColorBlendFactor = VK_BLEND_FACTOR_SRC_ALPHA;
      attachment.colorBlendOp = VK_BLEND_OP_ADD;
      break;
    // Reverse subtract takes the source from the target: 0.2 over 0.7 gives 0.5.
    case 3:
      attachment.blendEnable = VK_TRUE;
      attachment.srcColorBlendFactor = VK_BLEND_FACTOR_ONE;
      attachment.dstColorBlendFactor = VK_BLEND_FACTOR_ONE;
      attachment.colorBlendOp = VK_BLEND_OP_REVERSE_SUBTRACT;
      break;
    // Blend 0, and any value above 3, draws opaque.
    default:
      attachment.blendEnable = VK_FALSE;
      break;
  }
  // The stages point at the local specialisation data, so the pipeline has to be created before
  // this function returns.
  return create_face_pipeline(m_device, m_cache, m_layout, m_render_pass, stages,
                              {key.depth_test != 0, key.depth_write != 0}, attachment);
}
}  // namespace qv
