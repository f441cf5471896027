// port/renderer/null_backend.cpp: the backend of headless runs: keeps a target size and draws nothing.
#include "port/renderer/renderer.h"

namespace qv {
namespace {
// Answers the renderer's backend calls without a GPU: options, uploads and pictures are dropped,
// and the only state kept is the pixel size worked out by set_target. Both capture and restore
// depend on that size, so a target has to be set before either works with a real picture. Because
// draws() is false, the frontend batches no faces for this backend.
class NullBackend final : public RenderBackend {
 public:
  std::uint8_t tier() const override { return 2; }
  bool draws() const override { return false; }
  std::string name() const override { return "null"; }
  PictureOptions drawable(const PictureOptions& options) const override { return options; }
  bool set_target(int columns, int scale) override {
    m_width = static_cast<std::uint32_t>(columns * scale);
    // The picture is 240 lines high at scale 1, so 320 columns at scale 2 give 640 x 480.
    m_height = static_cast<std::uint32_t>(240 * scale);
    return true;
  }
  void set_options(const PictureOptions&) override {}
  void upload_layer(std::uint8_t, const Image&) override {}
  void set_occluders(std::span<const std::uint8_t>, int, int, float) override {}
  void upload_frame(std::span<const GpuVertex>, std::span<const DrawRun>, const FrameStyle&,
                    const DepthCue&) override {}
  void present(const FrameView&, std::span<const RenderLight>, int, int, ImDrawData*) override {}
  std::optional<Image> capture() override {
    Image image;
    image.width = m_width;
    image.height = m_height;
    // Four zero bytes a pixel; before the first set_target this is an empty 0 x 0 image.
    image.pixels.assign(static_cast<std::size_t>(m_width) * m_height * 4, 0);
    return image;
  }
  bool restore(const Image& image) override {
    return image.width == m_width && image.height == m_height;
  }
  bool start_overlay() override { return true; }
  void stop_overlay() override {}
  void release_window() override {}

 private:
  std::uint32_t m_width = 0, m_height = 0;
};
}  // namespace

std::unique_ptr<RenderBackend> make_null_backend() { return std::make_unique<NullBackend>(); }
}  // namespace qv
