// port/platform/host/sound_output.h: the audio output stream the sound engine feeds, with its clocks.
#pragma once
#include <cstdint>

namespace qv {
constexpr int SOUND_OUTPUT_RATE = 44100;  // frames a second; a frame is two floats, left then right

// One output stream of 32-bit float stereo frames at 44100 Hz, fed from the main thread.
class SoundDevice {
 public:
  virtual ~SoundDevice() = default;
  virtual bool open() = 0;  // false: error() says why, and close() cleans up
  virtual void close() = 0;
  virtual bool put(const float* frames, int frame_count) = 0;
  virtual int queued_bytes() = 0;  // below 0: the queue cannot be read
  virtual bool clear() = 0;
  virtual bool pause() = 0;
  virtual bool resume() = 0;
  virtual void set_gain(float gain) = 0;
  virtual const char* error() = 0;
  // False for an output nobody hears (SDL's dummy driver): the engine then keeps its voices and
  // music moving on the clock but mixes and queues nothing.
  virtual bool heard() { return true; }
};

// The time sources of the engine: the game clock and real time, both in nanoseconds.
struct SoundClocks {
  std::uint64_t (*game_ns)();
  std::uint64_t (*real_ns)();
};

// The device the next sound start opens: the injected one, else the SDL device stream.
SoundDevice* sound_output_device();
SoundClocks sound_output_clocks();

// Tests and tools route the engine to their own device and clocks; null puts back SDL's and the
// host's. Takes effect at the next sound start (the clocks at once).
void sound_output_inject(SoundDevice* device, const SoundClocks* clocks);
}  // namespace qv
