// tests/support/recording_backend.cpp: a render backend that keeps everything the frontend hands it.
#include "tests/support/recording_backend.h"

namespace qvtest {
namespace {
// Stands in for a real renderer by writing what it is given into a RenderRecording that the test
// also holds. Operations that act on the picture add their name to calls and copy their arguments
// to the matching list, while the setup decides the tier, the name, the drawable options and
// whether targets are refused. set_target fixes the size that capture and restore later go by. The
// recording pointer is used unchecked, so it must not be null.
class RecordingBackend final : public qv::RenderBackend {
 public:
  RecordingBackend(std::shared_ptr<RenderRecording> recording, RecordingBackendSetup setup)
      : m_log(std::move(recording)), m_setup(std::move(setup)) {}
  ~RecordingBackend() override { m_log->destroyed = true; }

  std::uint8_t tier() const override { return m_setup.tier; }
  std::string name() const override { return m_setup.name; }
  qv::PictureOptions drawable(const qv::PictureOptions& options) const override {
    return m_setup.drawable ? m_setup.drawable(options) : options;
  }
  bool set_target(int columns, int scale) override {
    m_log->calls.push_back("set_target");
    m_log->targets.emplace_back(columns, scale);
    // A refused target is already logged, but the size stays as it was, so capture and restore
    // keep to the last accepted one.
    if (m_setup.refuse_targets) return false;
    // Columns 320 at scale 2 give a target of 640 by 480, since the height is 240 lines times the
    // scale.
    m_width = static_cast<std::uint32_t>(columns * scale);
    m_height = static_cast<std::uint32_t>(240 * scale);
    return true;
  }
  void set_options(const qv::PictureOptions& options) override {
    m_log->calls.push_back("set_options");
    m_log->options.push_back(options);
  }
  void upload_layer(std::uint8_t layer, const qv::Image& image) override {
    m_log->calls.push_back("upload_layer");
    m_log->layers.push_back({layer, image});
  }
  void set_occluders(std::span<const std::uint8_t> grid, int width, int height, float cell) override {
    // The grid is replaced, not appended as batches and pictures are, so the recording holds the
    // latest one.
    m_log->calls.push_back("set_occluders");
    m_log->occluders.assign(grid.begin(), grid.end());
    m_log->occluder_width = width;
    m_log->occluder_height = height;
    m_log->occluder_cell = cell;
  }
  void upload_frame(std::span<const qv::GpuVertex> vertices, std::span<const qv::DrawRun> runs,
                    const qv::FrameStyle& style, const qv::DepthCue& cue) override {
    m_log->calls.push_back("upload_frame");
    // The spans only view the frontend's memory, so their contents are copied to last beyond the
    // call.
    m_log->batches.push_back({{vertices.begin(), vertices.end()}, {runs.begin(), runs.end()}, style, cue});
  }
  void present(const qv::FrameView& view, std::span<const qv::RenderLight> lights, int width, int height,
               ImDrawData* draw_data) override {
    m_log->calls.push_back("present");
    RecordedPicture p;
    p.motions.assign(view.motions.begin(), view.motions.end());
    p.carry = view.carry;
    p.carrying = view.carrying != 0;
    p.snap = view.snap != 0;
    p.projection_distance = view.projection_distance;
    for (int i = 0; i < 2; ++i) p.center[i] = view.center[i];
    for (int i = 0; i < 9; ++i) p.rotation[i] = view.rotation[i];
    for (int i = 0; i < 3; ++i) p.eye[i] = view.eye[i];
    p.light_sets.assign(view.light_sets.begin(), view.light_sets.end());
    p.lights.assign(lights.begin(), lights.end());
    p.width = width;
    p.height = height;
    // Only the pointer is kept. What it points to still belongs to the caller and may have changed
    // when a test looks.
    p.draw_data = draw_data;
    m_log->pictures.push_back(std::move(p));
  }
  std::optional<qv::Image> capture() override {
    m_log->calls.push_back("capture");
    if (m_setup.capture) return m_setup.capture;
    qv::Image image;
    image.width = m_width;
    image.height = m_height;
    // Widening before the multiplication keeps the byte count from wrapping at 32 bits. Before any
    // accepted target the size is 0 by 0 and the picture has no pixels.
    image.pixels.assign(static_cast<std::size_t>(m_width) * m_height * 4, 0);
    return image;
  }
  bool restore(const qv::Image& image) override {
    m_log->calls.push_back("restore");
    // Compares sizes alone and does not store the image.
    return image.width == m_width && image.height == m_height;
  }
  bool start_overlay() override {
    m_log->calls.push_back("start_overlay");
    m_log->overlay = true;
    return true;
  }
  void stop_overlay() override {
    m_log->calls.push_back("stop_overlay");
    m_log->overlay = false;
  }
  void release_window() override { m_log->calls.push_back("release_window"); }

 private:
  std::shared_ptr<RenderRecording> m_log;
  RecordingBackendSetup m_setup;
  std::uint32_t m_width = 0, m_height = 0;
};
}  // namespace

std::unique_ptr<qv::RenderBackend> make_render_recorder(std::shared_ptr<RenderRecording> recording,
                                                        RecordingBackendSetup setup) {
  return std::make_unique<RecordingBackend>(std::move(recording), std::move(setup));
}
}  // namespace qvtest
