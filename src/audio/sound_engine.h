// src/audio/sound_engine.h: the software sound engine: output, clock-driven mixing, pause and
// reverb.
#pragma once
#include <cstdint>

#include "src/audio/sound_voice.h"

namespace qv {
class SoundDevice;
struct SoundBank;
struct MusicSequence;

enum class SoundPause : std::uint8_t { None = 0, KeepMusic = 1, Full = 2 };
enum class ReverbPreset : std::uint8_t { Small = 0, Large = 1 };

constexpr int SOUND_COMB_SIZE = 2048;
constexpr int SOUND_ALLPASS_SIZE = 600;
constexpr int SOUND_PRIME_FRAMES = 4096;
constexpr int SOUND_CHUNK_FRAMES = 256;

struct SoundComb {
  float buffer[SOUND_COMB_SIZE];
  std::uint32_t index, length;
  float store;  // the low-pass state
};

struct SoundAllPass {
  float buffer[SOUND_ALLPASS_SIZE];
  std::uint32_t index, length;
};

// The engine's one state record.
struct SoundEngine {
  SoundDevice* stream;       // the open output; null when the engine is not started
  SoundBank* banks;          // newest first
  MusicSequence* sequences;  // newest first
  Voice voices[SOUND_VOICE_COUNT];
  std::uint32_t next_handle;
  std::uint64_t next_start_order;
  std::uint64_t mixed_frames;  // frames mixed so far on the engine's frame clock
  SoundComb combs[8];          // left 0 to 3, then right 0 to 3
  SoundAllPass allpasses[4];   // left 0, left 1, right 0, right 1
  float feedback;
  float damping;
  bool reverb_silent;                  // every comb and all-pass value is 0
  std::uint32_t reverb_quiet_chunks;  // chunks run without input since it last had some
  float wet[2];
  float master_volume[2];
  bool failed;  // fatal at the next mix
  bool device_paused;
  std::uint8_t pause;  // 1 while SoundPause::KeepMusic runs
  std::int64_t clock_offset_frames;
  std::uint64_t pause_started_ns;
};
extern SoundEngine sound;

using SoundExtraMix = void (*)(float& left, float& right);
using SoundExtraPlaying = bool (*)();
extern SoundExtraMix extra_mix;
extern SoundExtraPlaying extra_mix_playing;  // null: the extra mix always runs

bool sound_start();  // false after "Audio: %s" on standard error
void sound_shutdown();
void sound_poll();  // mixes and queues every frame that is due by the game clock
void sound_set_pause(SoundPause mode);
void sound_set_paused(bool paused);
void sound_set_output_gain(float gain);
void sound_reset(ReverbPreset preset, short depth_left, short depth_right);
void sound_master_volume(short left, short right);
// `playing` false: the hook would add nothing now, and chunks are mixed without it.
void sound_set_extra_mix(SoundExtraMix hook, SoundExtraPlaying playing = nullptr);

// Engine internals shared by the voice, bank and sequencer files.
std::uint64_t sound_now_frames(std::uint64_t ns);
// Whether the reverb reaches the output: its wet gain changes only with a reset, which empties
// it, so with both gains at 0 its state is never heard and it is not run.
inline bool sound_reverb_heard() { return sound.wet[0] != 0.0f || sound.wet[1] != 0.0f; }
// Mixes the next `frames` (at most SOUND_CHUNK_FRAMES) output frames, interleaved stereo.
void sound_mix_chunk(float* out, int frames);
// Moves the voices and music on by `frames` (at most SOUND_CHUNK_FRAMES) exactly as
// sound_mix_chunk does, mixing nothing.
void sound_advance_chunk(int frames);
}  // namespace qv
