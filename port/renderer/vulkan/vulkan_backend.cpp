// port/renderer/vulkan/vulkan_backend.cpp: makes the Vulkan render backend for a window.
#include "port/renderer/renderer.h"

namespace qv {
// For now: there is no Vulkan backend; the text tells the host why.
VulkanBackendResult make_vulkan_backend(SDL_Window*, const std::filesystem::path&) {
  return {nullptr, "the Vulkan renderer is not available"};
}
}  // namespace qv
