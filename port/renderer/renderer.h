// port/renderer/renderer.h: the renderer frontend, its backend interface and the null backend.
#pragma once
#include <array>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "port/renderer/frame.h"
#include "port/renderer/picture_lights.h"
#include "port/renderer/view_smoothing.h"
#include "src/lib/console_types.h"

struct SDL_Window;
struct ImDrawData;

namespace qv {
struct GpuVertex;
struct DrawRun;
class TextureStore;

// What the picture should look like; reduced by each backend's `drawable`.
struct PictureOptions {
  std::uint8_t true_color = 0;
  std::uint8_t depth_buffer = 0;
  std::uint8_t texture_filter = 0;  // 0..3
  std::uint8_t mipmaps = 0;
  std::uint8_t smoothing = 0;  // pictures between game updates
  std::int32_t supersample = 1;
  std::uint8_t pixel_lighting = 0;
  std::uint8_t dynamic_lights = 0;
  float light_strength = 1.0f;
  std::uint8_t light_flags = 0;
  float shadows = 0;
  float ambient_occlusion = 0;
  std::uint8_t ao_quality = 1;  // 0..2
  float flame_glow = 0;
  std::uint8_t fxaa = 0;
  std::uint8_t fog = 0;  // 0 corners, 1 per pixel by depth, 2 per pixel by distance
  std::int32_t anisotropy = 1;
  float enhanced_distance = 0;  // world units
  std::uint8_t paced = 1;
};

// An RGBA picture, 8 bits a channel, rows top to bottom.
struct Image {
  std::uint32_t width = 0, height = 0;
  std::vector<std::uint8_t> pixels;  // width * height * 4
};

// The frame's fog for the shaders.
struct DepthCue {
  std::uint8_t enabled = 0;
  float slope = 0;
  float projection_distance = 200;
  float fog_r = 0, fog_g = 0, fog_b = 0;
};

// The view of one picture.
struct FrameView {
  std::span<const Motion> motions;  // 0: world to camera; n: carried part n
  float carry = 0;
  std::uint8_t carrying = 0;
  std::uint8_t snap = 0;  // floor screen positions to whole pixels
  float projection_distance = 200;
  float center[2] = {160, 120};
  float rotation[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};  // column after column
  float eye[3] = {};
  std::span<const ShownLightSet> light_sets;
};

// One point light as the shaders take it.
struct RenderLight {
  float position[3];
  float radius;
  float r, g, b;  // already multiplied by flicker and strength
  float range;    // always 1200
};

class RenderBackend {
 public:
  virtual ~RenderBackend() = default;
  virtual std::uint8_t tier() const = 0;  // Vulkan 1, null 2
  virtual bool draws() const { return true; }  // false: faces handed over are never seen
  virtual std::string name() const = 0;
  virtual PictureOptions drawable(const PictureOptions& options) const = 0;
  virtual bool set_target(int columns, int scale) = 0;
  virtual void set_options(const PictureOptions& options) = 0;
  virtual void upload_layer(std::uint8_t layer, const Image& image) = 0;
  virtual void set_occluders(std::span<const std::uint8_t> grid, int width, int height, float cell) = 0;
  virtual void upload_frame(std::span<const GpuVertex> vertices, std::span<const DrawRun> runs,
                            const FrameStyle& style, const DepthCue& cue) = 0;
  virtual void present(const FrameView& view, std::span<const RenderLight> lights, int width,
                       int height, ImDrawData* draw_data) = 0;
  virtual std::optional<Image> capture() = 0;
  virtual bool restore(const Image& image) = 0;
  virtual bool start_overlay() = 0;
  virtual void stop_overlay() = 0;
  virtual void release_window() = 0;
};

struct VulkanBackendResult {
  std::unique_ptr<RenderBackend> backend;  // none on failure
  std::string error;
};

struct PresentRect {
  int x, y, width, height;
};

std::unique_ptr<RenderBackend> make_null_backend();
VulkanBackendResult make_vulkan_backend(SDL_Window* window, const std::filesystem::path& cache);

// Installs the backend (an empty pointer is ignored); true when one was installed.
bool renderer_start(std::unique_ptr<RenderBackend> backend);
void renderer_stop();  // safe when never started
std::uint8_t renderer_tier();
// False only while a backend runs that draws nothing: the faces handed to it are never seen.
bool renderer_shows_faces();
void renderer_set_options(const PictureOptions& options);
const PictureOptions& renderer_options();
bool renderer_set_target(int columns, int scale);
int renderer_columns();
int renderer_scale();
int renderer_extra_columns();
PresentRect renderer_present_rect(int window_width, int window_height);
TextureStore& renderer_textures();
void renderer_set_occluders(std::span<const std::uint8_t> grid, int width, int height, float cell);
void renderer_submit(const GameFrame& frame, std::uint64_t clock_ns);
void renderer_begin_picture(std::uint64_t clock_ns, SVECTOR look);
void renderer_present(std::uint64_t clock_ns, SVECTOR look, int width, int height, ImDrawData* draw_data);
std::optional<std::array<double, 2>> renderer_world_to_picture(const std::array<double, 3>& world);
std::optional<Image> renderer_capture();
bool renderer_restore(const Image& image);
bool renderer_overlay_start();
void renderer_overlay_stop();
void renderer_release_window();
}  // namespace qv
