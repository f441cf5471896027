// port/renderer/vulkan/shader_code.h: the renderer's SPIR-V shaders, compiled at build time.
#pragma once
#include <cstdint>
#include <span>

namespace qv {
// What the world shaders carry from corner to pixel: the least, plus the clear colour (fog), plus
// the normal and tint (per-pixel lighting).
enum class WorldVariant : std::uint8_t { Plain, Clear, Lit };
std::span<const std::uint32_t> world_vert_code(WorldVariant variant = WorldVariant::Plain);
std::span<const std::uint32_t> world_frag_code(WorldVariant variant = WorldVariant::Plain);
std::span<const std::uint32_t> fullscreen_vert_code();
std::span<const std::uint32_t> downsample_frag_code();
// The surface pass: world.vert carrying only what surface.frag reads.
std::span<const std::uint32_t> surface_vert_code();
std::span<const std::uint32_t> surface_frag_code();
std::span<const std::uint32_t> occlusion_frag_code();
std::span<const std::uint32_t> occlusion_blur_frag_code();
}  // namespace qv
