// port/platform/host/sound_output_capture.cpp: a sound device that keeps what it is fed, for tests and
// tools.
#include "port/platform/host/sound_output_capture.h"

namespace qv {
// Acts as an output stream without sound: put stores and counts frames and raises a byte count
// that stands for the queue, and open, clear and the drain calls lower it. A fail flag makes its
// operation return before any state changes.
bool CaptureSoundDevice::open() {
  if (fail_open) return false;
  is_open = true;
  is_paused = true;
  m_queued = 0;
  return true;
}

void CaptureSoundDevice::close() { is_open = false; }

bool CaptureSoundDevice::put(const float* frames, int frame_count) {
  if (fail_put || !is_open) return false;
  if (keep_samples) samples.insert(samples.end(), frames, frames + 2 * frame_count);
  frames_put += static_cast<std::uint64_t>(frame_count);
  m_queued += static_cast<std::uint64_t>(frame_count) * 8;
  return true;
}

int CaptureSoundDevice::queued_bytes() {
  if (fail_queued) return -1;
  return static_cast<int>(m_queued);
}

bool CaptureSoundDevice::clear() {
  if (fail_clear) return false;
  ++clears;
  m_queued = 0;
  return true;
}

bool CaptureSoundDevice::pause() {
  if (fail_pause) return false;
  ++pauses;
  is_paused = true;
  return true;
}

bool CaptureSoundDevice::resume() {
  if (fail_pause) return false;
  ++resumes;
  is_paused = false;
  return true;
}

void CaptureSoundDevice::drain(std::uint64_t bytes) {
  // Draining past the end stops at 0, where the unsigned count would wrap: 800 less 1000 gives 0,
  // and 800 less 300 gives 500.
  m_queued = bytes >= m_queued ? 0 : m_queued - bytes;
}
}  // namespace qv
