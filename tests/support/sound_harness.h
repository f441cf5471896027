// tests/support/sound_harness.h: the sound engine started on a capture device with test clocks.
#pragma once
#include <cstdint>

#include "port/platform/host/sound_output_capture.h"

namespace qvtest {
// Starts the engine on its own capture device with a game clock and a real-time clock that only
// move when the test moves them; stops it and puts back the real device on destruction.
class SoundHarness {
 public:
  explicit SoundHarness(bool keep_samples = true);
  ~SoundHarness();
  SoundHarness(const SoundHarness&) = delete;
  SoundHarness& operator=(const SoundHarness&) = delete;

  // Moves both clocks by `ns`; with `real_only` only real time passes (a pause that stops the
  // game clock).
  void advance_ns(std::uint64_t ns, bool real_only = false);
  void advance_frames(std::uint64_t frames);  // exact frame counts of the game clock, then poll

  qv::CaptureSoundDevice device;
  static std::uint64_t game_ns;
  static std::uint64_t real_ns;
};
}  // namespace qvtest
