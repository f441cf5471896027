// port/ext/mods/mod_audio_mix.cpp: the mods' own sounds and the 16 voices that play them, shared by all
// mods and mixed into the game's sound one output frame at a time.
#include "port/ext/mods/mod_audio_mix.h"

#include <algorithm>
#include <cmath>

namespace qv::ext {
namespace {
// Stores decoded sounds per mod and plays them on a fixed set of voices. play takes the first idle
// slot and raises its generation, so a handle from an earlier use of the slot no longer matches;
// mix reads and advances each active voice, and end frees it. m_playing must equal the number of
// active voices, which holds because play and end alone change the flag and the count, together.
float clamped(float value, float low, float high) {
  return std::isfinite(value) ? std::clamp(value, low, high) : 0.0f;
}
}  // namespace

std::optional<std::uint32_t> ModAudioMixer::add_sound(std::string_view mod,
                                                      std::shared_ptr<const quenlor::Pcm> pcm) {
  // A sound with fewer samples than channels has no whole frame; refusing it lets mix read frame 0
  // of any voice.
  if (!pcm || pcm->sample_rate == 0 || pcm->samples.size() < pcm->channels) return std::nullopt;
  auto it = m_mods.find(mod);
  if (it == m_mods.end()) it = m_mods.emplace(std::string(mod), ModSounds{}).first;
  // Two bytes are counted per decoded sample, whatever the file used: 40,000,000 samples from an
  // 8-bit file count as 80,000,000 bytes and go over the limit.
  const std::uint64_t bytes = std::uint64_t(pcm->samples.size()) * 2;
  if (it->second.bytes + bytes > MOD_SOUND_BYTES_MOST) return std::nullopt;
  // Ids come from one counter for all mods and skip 0 on wrapping. The budget test comes first, so
  // a refused sound uses up no id.
  if (++m_last_sound == 0) m_last_sound = 1;
  it->second.bytes += bytes;
  it->second.sounds[m_last_sound] = std::move(pcm);
  return m_last_sound;
}

std::shared_ptr<const quenlor::Pcm> ModAudioMixer::find_sound(std::string_view mod,
                                                              std::uint32_t sound) const {
  const auto it = m_mods.find(mod);
  if (it == m_mods.end()) return nullptr;
  const auto found = it->second.sounds.find(sound);
  return found == it->second.sounds.end() ? nullptr : found->second;
}

std::optional<ModVoice> ModAudioMixer::play(std::string_view mod, std::uint32_t sound,
                                            const ModVoiceOptions& options) {
  std::shared_ptr<const quenlor::Pcm> pcm = find_sound(mod, sound);
  if (!pcm) return std::nullopt;
  for (std::uint32_t slot = 0; slot < MOD_VOICES; ++slot) {
    Voice& voice = m_voices[slot];
    if (voice.active) continue;
    // Generation 0 is skipped on wrapping, so a handle of 0 never names a live voice.
    if (++voice.generation == 0) voice.generation = 1;
    voice.active = true;
    ++m_playing;
    voice.mod.assign(mod);
    // Source frames per output frame: a 22050 Hz sound steps 0.5, an 88200 Hz one steps 2.
    voice.step = pcm->sample_rate / MOD_MIX_RATE;
    voice.pcm = std::move(pcm);
    voice.volume = clamped(options.volume, 0.0f, 1.0f);
    voice.pan = clamped(options.pan, -1.0f, 1.0f);
    voice.loop = options.loop;
    voice.position = 0.0;
    return ModVoice{slot, voice.generation};
  }
  return std::nullopt;
}

std::uint32_t ModAudioMixer::live_slot(ModVoice handle) const {
  if (handle.slot >= MOD_VOICES) return MOD_VOICES;
  const Voice& voice = m_voices[handle.slot];
  return voice.active && voice.generation == handle.generation ? handle.slot : MOD_VOICES;
}

void ModAudioMixer::stop(ModVoice handle) {
  if (const std::uint32_t slot = live_slot(handle); slot < MOD_VOICES) end(m_voices[slot]);
}

void ModAudioMixer::stop_mod(std::string_view mod) {
  for (Voice& voice : m_voices)
    if (voice.active && voice.mod == mod) end(voice);
}

void ModAudioMixer::forget(std::string_view mod) {
  // Voices hold their own reference to the samples, so erasing the sounds alone would leave them
  // playing.
  stop_mod(mod);
  if (const auto it = m_mods.find(mod); it != m_mods.end()) m_mods.erase(it);
}

void ModAudioMixer::stop_all() {
  for (Voice& voice : m_voices)
    if (voice.active) end(voice);
}

bool ModAudioMixer::any_playing() const {
  return m_playing > 0;
}

void ModAudioMixer::mix(float& left, float& right) {
  for (Voice& voice : m_voices) {
    if (!voice.active) continue;
    const quenlor::Pcm& pcm = *voice.pcm;
    const std::size_t frames = pcm.samples.size() / pcm.channels;
    const auto i = static_cast<std::size_t>(voice.position);
    const double f = voice.position - double(i);
    // The frame to blend towards. At position 10.25 the result is three quarters of frame 10 and
    // one quarter of frame 11; the last frame blends into frame 0 when looping and otherwise into
    // itself.
    const std::size_t next = i + 1 < frames ? i + 1 : voice.loop ? 0 : i;
    const auto sample = [&](std::size_t frame, std::size_t channel) {
      return pcm.samples[frame * pcm.channels + channel] / 32768.0;
    };
    const double l = sample(i, 0) + (sample(next, 0) - sample(i, 0)) * f;
    const double r = pcm.channels == 2 ? sample(i, 1) + (sample(next, 1) - sample(i, 1)) * f : l;
    // Pan only lowers the opposite side: 0 leaves both full, 0.5 gives left 0.5 and right 1. The
    // result is added to what the caller passed in, with no limit applied here.
    left += float(l * voice.volume * std::min(1.0f - voice.pan, 1.0f));
    right += float(r * voice.volume * std::min(1.0f + voice.pan, 1.0f));
    voice.position += voice.step;
    if (voice.position >= double(frames)) {
      if (voice.loop)
        voice.position = std::fmod(voice.position, double(frames));
      else
        end(voice);
    }
  }
}

// Call this for an active voice only, or the unsigned m_playing would drop below the true count or
// wrap. It may free the samples, so mix calls it after its last read of them.
void ModAudioMixer::end(Voice& voice) {
  voice.active = false;
  --m_playing;
  voice.mod.clear();
  voice.pcm.reset();
}
}  // namespace qv::ext
