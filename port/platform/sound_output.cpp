// port/platform/sound_output.cpp: the SDL audio device stream behind the sound engine, and its
// clocks.
#include "port/platform/sound_output.h"

#include <cstring>

#include <SDL3/SDL.h>

#include "port/platform/clock.h"

namespace qv {
namespace {
// Plays sound through one SDL audio stream on the default playback device, and decides which
// device and clocks callers get. The accessors hand out the static SDL device and the host clocks
// unless others were injected before the call. The stream exists between a successful open() and
// close(), which forgets the pointer and so may be repeated.
class SdlSoundDevice final : public SoundDevice {
 public:
  bool open() override {
    const SDL_AudioSpec format{SDL_AUDIO_F32LE, 2, SOUND_OUTPUT_RATE};
    // SDL opens the device paused, so frames put before resume() only queue up.
    m_stream =
        SDL_OpenAudioDeviceStream(SDL_AUDIO_DEVICE_DEFAULT_PLAYBACK, &format, nullptr, nullptr);
    const char* driver = SDL_GetCurrentAudioDriver();
    // The null test comes first because strcmp needs a string.
    m_heard = driver == nullptr || std::strcmp(driver, "dummy") != 0;
    return m_stream != nullptr;
  }
  void close() override {
    if (m_stream != nullptr) SDL_DestroyAudioStream(m_stream);
    m_stream = nullptr;
  }
  bool put(const float* frames, int frame_count) override {
    // Eight bytes a frame, two 4-byte floats: 480 frames are 3840 bytes.
    return SDL_PutAudioStreamData(m_stream, frames, frame_count * 8);
  }
  int queued_bytes() override { return SDL_GetAudioStreamQueued(m_stream); }
  bool clear() override { return SDL_ClearAudioStream(m_stream); }
  bool pause() override { return SDL_PauseAudioStreamDevice(m_stream); }
  bool resume() override { return SDL_ResumeAudioStreamDevice(m_stream); }
  void set_gain(float gain) override { SDL_SetAudioStreamGain(m_stream, gain); }
  const char* error() override { return SDL_GetError(); }
  bool heard() override { return m_heard; }

 private:
  SDL_AudioStream* m_stream = nullptr;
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

// The device is borrowed and must outlive its use; null for either argument brings back its
// default.
void sound_output_inject(SoundDevice* device, const SoundClocks* clocks) {
  s_injected_device = device;
  s_clocks = clocks != nullptr ? *clocks : SoundClocks{host_game_ns, real_ns};
}
}  // namespace qv
