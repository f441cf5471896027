// tests/support/frame_recorder.h: records the game frames the host submits to the renderer.
#pragma once
#include <cstdint>
#include <optional>
#include <vector>

#include "port/renderer/frame.h"

namespace qvtest {
// A deep copy of one submitted game frame.
struct RecordedFrame {
  std::vector<qv::DrawFace> faces;
  qv::FrameStyle style{};
  std::optional<qv::CameraPose> camera;
  std::vector<qv::GameLight> lights;
  std::size_t parts = 0;
  std::vector<qv::LightSet> light_sets;
  SVECTOR look{};
  std::uint64_t time = 0;
};

// Takes the place of the renderer's submission for its lifetime.
class FrameRecorder {
 public:
  FrameRecorder();
  ~FrameRecorder();
  FrameRecorder(const FrameRecorder&) = delete;
  FrameRecorder& operator=(const FrameRecorder&) = delete;
  const std::vector<RecordedFrame>& frames() const;
};

}  // namespace qvtest
