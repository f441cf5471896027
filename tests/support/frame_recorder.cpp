// tests/support/frame_recorder.cpp: records the game frames the host submits to the renderer.
#include "tests/support/frame_recorder.h"

#include "port/platform/host/frame_handover.h"

namespace qvtest {
namespace {
// Keeps deep copies of the frames passed to the hand-over sink in one process-wide vector.
// Constructing a recorder empties that vector and installs record as the sink; destroying it
// removes the sink but leaves the copies. As the vector is shared, a second recorder discards what
// the first one gathered.
std::vector<RecordedFrame> s_frames;

void record(const qv::GameFrame& frame, std::uint64_t time) {
  RecordedFrame copy;
  copy.faces.assign(frame.faces.begin(), frame.faces.end());
  copy.style = frame.style;
  copy.camera = frame.camera;
  copy.lights.assign(frame.lights.begin(), frame.lights.end());
  // Only the number of parts is kept, not the parts.
  copy.parts = frame.parts.size();
  copy.light_sets.assign(frame.light_sets.begin(), frame.light_sets.end());
  copy.look = frame.look;
  copy.time = time;
  s_frames.push_back(std::move(copy));
}

}  // namespace

FrameRecorder::FrameRecorder() {
  s_frames.clear();
  qv::frame_handover_set_sink(record);
}
FrameRecorder::~FrameRecorder() { qv::frame_handover_set_sink(nullptr); }
const std::vector<RecordedFrame>& FrameRecorder::frames() const { return s_frames; }

}  // namespace qvtest
