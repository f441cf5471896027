// tests/support/recording_backend.h: a render backend that keeps everything the frontend hands it.
#pragma once
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "port/renderer/batching.h"
#include "port/renderer/renderer.h"

namespace qvtest {
struct RecordedBatch {
  std::vector<qv::GpuVertex> vertices;
  std::vector<qv::DrawRun> runs;
  qv::FrameStyle style{};
  qv::DepthCue cue{};
};

struct RecordedPicture {
  std::vector<qv::Motion> motions;
  float carry = 0;
  bool carrying = false;
  bool snap = false;
  float projection_distance = 0;
  float center[2] = {};
  float rotation[9] = {};
  float eye[3] = {};
  std::vector<qv::ShownLightSet> light_sets;
  std::vector<qv::RenderLight> lights;
  int width = 0, height = 0;
  ImDrawData* draw_data = nullptr;
};

struct RecordedLayer {
  std::uint8_t layer;
  qv::Image image;
};

// Shared between the test and the backend, so it outlives the backend the frontend destroys.
struct RenderRecording {
  std::vector<std::string> calls;  // operation names in call order
  std::vector<std::pair<int, int>> targets;  // columns, scale of every set_target
  std::vector<qv::PictureOptions> options;   // every set_options
  std::vector<RecordedLayer> layers;
  std::vector<RecordedBatch> batches;
  std::vector<RecordedPicture> pictures;
  std::vector<std::uint8_t> occluders;
  int occluder_width = 0, occluder_height = 0;
  float occluder_cell = 0;
  bool overlay = false;
  bool destroyed = false;
};

// Knobs a test may turn before handing the backend over.
struct RecordingBackendSetup {
  std::uint8_t tier = 2;
  std::string name = "recording";
  bool refuse_targets = false;
  std::function<qv::PictureOptions(const qv::PictureOptions&)> drawable;  // empty: unchanged
  std::optional<qv::Image> capture;  // empty: a zero picture of the target size
};

std::unique_ptr<qv::RenderBackend> make_render_recorder(std::shared_ptr<RenderRecording> recording,
                                                        RecordingBackendSetup setup = {});
}  // namespace qvtest
