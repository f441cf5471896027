// port/ext/mods/mod_audio_mix.h: the mods' own sounds and the 16 voices that play them, shared by all
// mods and mixed into the game's sound one output frame at a time.
#pragma once
#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "libquenlor/src/mods/wav.h"

namespace qv::ext {
constexpr std::uint32_t MOD_VOICES = 16;
constexpr std::uint64_t MOD_SOUND_BYTES_MOST = 67108864;  // of one mod's loaded sounds
constexpr double MOD_MIX_RATE = 44100.0;

struct ModVoiceOptions {
  float volume = 1.0f;
  float pan = 0.0f;  // -1 left, 1 right
  bool loop = false;
};

// Live while its slot plays with that generation; in Lua slot + generation * 2^32.
struct ModVoice {
  std::uint32_t slot;
  std::uint32_t generation;
};

class ModAudioMixer {
 public:
  struct Voice {
    bool active = false;
    std::uint32_t generation = 0;
    std::string mod;
    std::shared_ptr<const quenlor::Pcm> pcm;
    float volume = 1.0f, pan = 0.0f;
    bool loop = false;
    double position = 0.0, step = 0.0;  // in source frames
  };
  struct ModSounds {
    std::map<std::uint32_t, std::shared_ptr<const quenlor::Pcm>> sounds;
    std::uint64_t bytes = 0;
  };

  // The new sound's id; none for an empty sound or one over the mod's budget.
  std::optional<std::uint32_t> add_sound(std::string_view mod,
                                         std::shared_ptr<const quenlor::Pcm> pcm);
  std::shared_ptr<const quenlor::Pcm> find_sound(std::string_view mod, std::uint32_t sound) const;
  bool has_sound(std::string_view mod, std::uint32_t sound) const {
    return find_sound(mod, sound) != nullptr;
  }
  // The lowest idle voice; none when the mod has no such sound or all voices play.
  std::optional<ModVoice> play(std::string_view mod, std::uint32_t sound,
                               const ModVoiceOptions& options);
  std::uint32_t live_slot(ModVoice voice) const;  // MOD_VOICES when dead
  void stop(ModVoice voice);
  bool playing(ModVoice voice) const { return live_slot(voice) < MOD_VOICES; }
  void stop_mod(std::string_view mod);
  void forget(std::string_view mod);
  void stop_all();
  bool any_playing() const;
  void mix(float& left, float& right);  // adds one output frame
  const Voice& voice(std::uint32_t slot) const { return m_voices[slot]; }

 private:
  void end(Voice& voice);
  std::array<Voice, MOD_VOICES> m_voices;
  std::uint32_t m_playing = 0;  // voices active, asked for by the sound engine every chunk
  std::map<std::string, ModSounds, std::less<>> m_mods;
  std::uint32_t m_last_sound = 0;
};
}  // namespace qv::ext
