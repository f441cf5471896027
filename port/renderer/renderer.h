// port/renderer/renderer.h: the renderer frontend and its backends.
#pragma once
#include <filesystem>
#include <memory>
#include <string>

struct SDL_Window;

namespace qv {
class RenderBackend {
 public:
  virtual ~RenderBackend() = default;
  virtual bool can_draw() const = 0;
};

struct VulkanBackendResult {
  std::unique_ptr<RenderBackend> backend;  // none on failure
  std::string error;
};

std::unique_ptr<RenderBackend> make_null_backend();
VulkanBackendResult make_vulkan_backend(SDL_Window* window, const std::filesystem::path& cache);
bool renderer_start(std::unique_ptr<RenderBackend> backend);  // takes ownership
void renderer_stop();  // safe when never started
}  // namespace qv
