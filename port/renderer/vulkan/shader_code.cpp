// port/renderer/vulkan/shader_code.cpp: the renderer's SPIR-V shaders, compiled at build time from
// port/renderer/vulkan/shaders and embedded here as words.
#include "port/renderer/vulkan/shader_code.h"

namespace qv {
namespace {
const std::uint32_t s_world_vert[] = {
#include "world.vert.inc"
};
const std::uint32_t s_world_frag[] = {
#include "world.frag.inc"
};
const std::uint32_t s_fullscreen_vert[] = {
#include "fullscreen.vert.inc"
};
}  // namespace

std::span<const std::uint32_t> world_vert_code() { return s_world_vert; }
std::span<const std::uint32_t> world_frag_code() { return s_world_frag; }
std::span<const std::uint32_t> fullscreen_vert_code() { return s_fullscreen_vert; }
}  // namespace qv
