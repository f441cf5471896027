// port/renderer/renderer.cpp: the renderer frontend and its backends.
#include "port/renderer/renderer.h"

namespace qv {
namespace {
std::unique_ptr<RenderBackend> s_backend;

// For now: the null backend accepts everything and draws nothing.
class NullBackend final : public RenderBackend {
 public:
  bool can_draw() const override { return true; }
};
}  // namespace

std::unique_ptr<RenderBackend> make_null_backend() { return std::make_unique<NullBackend>(); }

// For now: there is no Vulkan backend.
VulkanBackendResult make_vulkan_backend(SDL_Window*, const std::filesystem::path&) {
  return {nullptr, "the Vulkan renderer is not available"};
}

bool renderer_start(std::unique_ptr<RenderBackend> backend) {
  if (!backend || !backend->can_draw()) return false;
  s_backend = std::move(backend);
  return true;
}

void renderer_stop() { s_backend.reset(); }
}  // namespace qv
