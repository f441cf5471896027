// port/platform/host/sound_output.cpp: the SDL audio device stream behind the sound engine, and its
// clocks.
#include "port/platform/host/sound_output.h"

#include <algorithm>
#include <cstring>
#include <mutex>
#include <vector>

#include <SDL3/SDL.h>

#include "port/platform/host/clock.h"

namespace qv {
namespace {
// The frames put are kept in a ring of our own, which SDL's audio thread drains through the
// stream's callback: putting and clearing on the main thread then never allocates, where SDL's own
// queue takes memory for each piece put. The frames reach the device in the same order either way.
class SdlSoundDevice final : public SoundDevice {
 public:
  bool open() override {
    const SDL_AudioSpec format{SDL_AUDIO_F32LE, 2, SOUND_OUTPUT_RATE};
    m_ring.assign(RING_FLOATS, 0.0f);
    m_read = m_filled = 0;
    m_stream = SDL_OpenAudioDeviceStream(SDL_AUDIO_DEVICE_DEFAULT_PLAYBACK, &format, drain, this);
    const char* driver = SDL_GetCurrentAudioDriver();
    m_heard = driver == nullptr || std::strcmp(driver, "dummy") != 0;
    return m_stream != nullptr;
  }
  void close() override {
    if (m_stream != nullptr) SDL_DestroyAudioStream(m_stream);
    m_stream = nullptr;
  }
  // False when the ring has no room (the engine clears far earlier than that).
  bool put(const float* frames, int frame_count) override {
    const std::lock_guard lock(m_lock);
    const std::size_t floats = static_cast<std::size_t>(frame_count) * 2;
    if (floats > RING_FLOATS - m_filled) {
      SDL_SetError("the audio queue is full");
      return false;
    }
    std::size_t write = (m_read + m_filled) % RING_FLOATS;
    for (std::size_t done = 0; done < floats;) {
      const std::size_t piece = std::min(floats - done, RING_FLOATS - write);
      std::copy_n(frames + done, piece, m_ring.data() + write);
      done += piece;
      write = (write + piece) % RING_FLOATS;
    }
    m_filled += floats;
    return true;
  }
  int queued_bytes() override {
    const int in_stream = SDL_GetAudioStreamQueued(m_stream);
    if (in_stream < 0) return in_stream;
    const std::lock_guard lock(m_lock);
    return in_stream + static_cast<int>(m_filled * sizeof(float));
  }
  bool clear() override {
    {
      const std::lock_guard lock(m_lock);
      m_read = m_filled = 0;
    }
    return SDL_ClearAudioStream(m_stream);
  }
  bool pause() override { return SDL_PauseAudioStreamDevice(m_stream); }
  bool resume() override { return SDL_ResumeAudioStreamDevice(m_stream); }
  void set_gain(float gain) override { SDL_SetAudioStreamGain(m_stream, gain); }
  const char* error() override { return SDL_GetError(); }
  bool heard() override { return m_heard; }

 private:
  static constexpr std::size_t RING_FLOATS = std::size_t(1) << 16;  // 32768 frames

  // On SDL's audio thread: hands the device what it asks for, as far as the ring holds it.
  static void SDLCALL drain(void* self, SDL_AudioStream* stream, int wanted_bytes, int) {
    auto& device = *static_cast<SdlSoundDevice*>(self);
    const std::lock_guard lock(device.m_lock);
    std::size_t floats = std::min<std::size_t>((static_cast<std::size_t>(std::max(wanted_bytes, 0)) + 7) / 8 * 2,
                                               device.m_filled);
    while (floats > 0) {
      const std::size_t piece = std::min(floats, RING_FLOATS - device.m_read);
      SDL_PutAudioStreamData(stream, device.m_ring.data() + device.m_read, static_cast<int>(piece * sizeof(float)));
      device.m_read = (device.m_read + piece) % RING_FLOATS;
      device.m_filled -= piece;
      floats -= piece;
    }
  }

  SDL_AudioStream* m_stream = nullptr;
  std::mutex m_lock;  // guards the ring between the main thread and the audio thread
  std::vector<float> m_ring;
  std::size_t m_read = 0;    // the oldest float not yet handed to SDL
  std::size_t m_filled = 0;  // floats waiting from m_read on
  bool m_heard = true;
};

std::uint64_t host_game_ns() { return host_clock_ns(); }

// The platform's tick counter, which runs on through pauses.
std::uint64_t real_ns() { return platform_ticks_ns(); }

SdlSoundDevice s_sdl_device;
SoundDevice* s_injected_device = nullptr;
SoundClocks s_clocks{host_game_ns, real_ns};
}  // namespace

SoundDevice* sound_output_device() {
  return s_injected_device != nullptr ? s_injected_device : &s_sdl_device;
}

SoundClocks sound_output_clocks() { return s_clocks; }

void sound_output_inject(SoundDevice* device, const SoundClocks* clocks) {
  s_injected_device = device;
  s_clocks = clocks != nullptr ? *clocks : SoundClocks{host_game_ns, real_ns};
}
}  // namespace qv
