// port/renderer/vulkan/shader_code.cpp: the renderer's SPIR-V shaders, compiled at build time from
// port/renderer/vulkan/shaders and embedded here as words.
#include "port/renderer/vulkan/shader_code.h"

namespace qv {
namespace {
// Holds SPIR-V modules as constant word arrays and hands them out as spans. The arrays have static
// storage, so a span stays valid for the whole run and nobody frees it. Span sizes count 32-bit
// words, whereas vkCreateShaderModule wants its code size in bytes, so callers need size_bytes().
const std::uint32_t s_world_vert[] = {
#include "world.vert.inc"
};
const std::uint32_t s_world_clear_vert[] = {
#include "world_clear.vert.inc"
};
const std::uint32_t s_world_lit_vert[] = {
#include "world_lit.vert.inc"
};
const std::uint32_t s_world_frag[] = {
#include "world.frag.inc"
};
const std::uint32_t s_world_clear_frag[] = {
#include "world_clear.frag.inc"
};
const std::uint32_t s_world_lit_frag[] = {
#include "world_lit.frag.inc"
};
const std::uint32_t s_fullscreen_vert[] = {
#include "fullscreen.vert.inc"
};
const std::uint32_t s_downsample_frag[] = {
#include "downsample.frag.inc"
};
const std::uint32_t s_surface_vert[] = {
#include "surface.vert.inc"
};
const std::uint32_t s_surface_frag[] = {
#include "surface.frag.inc"
};
const std::uint32_t s_occlusion_frag[] = {
#include "occlusion.frag.inc"
};
const std::uint32_t s_occlusion_blur_frag[] = {
#include "occlusion_blur.frag.inc"
};
}  // namespace

// A pipeline should ask this function and world_frag_code for the same variant, since what the
// vertex stage writes has to match what the fragment stage reads. Plain, and any value without a
// case of its own, gets the base shader.
std::span<const std::uint32_t> world_vert_code(WorldVariant variant) {
  switch (variant) {
    case WorldVariant::Clear: return s_world_clear_vert;
    case WorldVariant::Lit: return s_world_lit_vert;
    default: return s_world_vert;
  }
}
std::span<const std::uint32_t> world_frag_code(WorldVariant variant) {
  switch (variant) {
    case WorldVariant::Clear: return s_world_clear_frag;
    case WorldVariant::Lit: return s_world_lit_frag;
    default: return s_world_frag;
  }
}
// No variant to choose here: each of these functions returns one fixed module.
std::span<const std::uint32_t> fullscreen_vert_code() { return s_fullscreen_vert; }
std::span<const std::uint32_t> downsample_frag_code() { return s_downsample_frag; }
std::span<const std::uint32_t> surface_vert_code() { return s_surface_vert; }
std::span<const std::uint32_t> surface_frag_code() { return s_surface_frag; }
std::span<const std::uint32_t> occlusion_frag_code() { return s_occlusion_frag; }
std::span<const std::uint32_t> occlusion_blur_frag_code() { return s_occlusion_blur_frag; }
}  // namespace qv
