// port/platform/host/sound_output_capture.h: a sound device that keeps what it is fed, for tests and
// tools.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "port/platform/host/sound_output.h"

namespace qv {
// Keeps every queued frame. The queue counts bytes put since the last clear less those drained
// by `drain`; a real device drains on its own thread.
class CaptureSoundDevice final : public SoundDevice {
 public:
  bool open() override;
  void close() override;
  bool put(const float* frames, int frame_count) override;
  int queued_bytes() override;
  bool clear() override;
  bool pause() override;
  bool resume() override;
  void set_gain(float gain) override { m_gain = gain; }
  const char* error() override { return m_error.c_str(); }
  bool heard() override { return is_heard; }

  void drain(std::uint64_t bytes);  // as if the device had played them
  void drain_all() { m_queued = 0; }

  std::vector<float> samples;  // every frame put, left then right
  std::uint64_t frames_put = 0;
  int clears = 0;
  int pauses = 0;
  int resumes = 0;
  bool is_open = false;
  bool is_paused = true;  // a device stream starts paused
  float gain() const { return m_gain; }

  // Failures to act out; each makes its operation fail with `m_error` as the device's error.
  bool fail_open = false;
  bool fail_put = false;
  bool fail_queued = false;
  bool fail_clear = false;
  bool fail_pause = false;
  bool keep_samples = true;  // false: count frames only (long runs)
  bool is_heard = true;      // false: acts out SDL's dummy driver, which nobody hears

 private:
  std::uint64_t m_queued = 0;
  float m_gain = 1.0f;
  std::string m_error = "capture device failure";
};
}  // namespace qv
