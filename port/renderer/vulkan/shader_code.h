// port/renderer/vulkan/shader_code.h: the renderer's SPIR-V shaders, compiled at build time.
#pragma once
#include <cstdint>
#include <span>

namespace qv {
std::span<const std::uint32_t> world_vert_code();
std::span<const std::uint32_t> world_frag_code();
std::span<const std::uint32_t> fullscreen_vert_code();
std::span<const std::uint32_t> downsample_frag_code();
std::span<const std::uint32_t> surface_frag_code();
std::span<const std::uint32_t> occlusion_frag_code();
std::span<const std::uint32_t> occlusion_blur_frag_code();
}  // namespace qv
