// src/audio/sound_engine.cpp: the software sound engine: output, clock-driven mixing, pause and
// reverb.
#include "src/audio/sound_engine.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "port/platform/host/host.h"
#include "port/platform/host/sound_output.h"
#include "src/audio/sound_sequence.h"

namespace qv {
// Mixes voices, music, reverb and an optional hook into stereo float frames and queues them on the
// output device. sound_poll drives it: it compares sound.mixed_frames with the frame the clocks
// say is due and makes up the gap in chunks of at most 256 frames. Calls that change what is heard
// poll first, so frames already due are mixed with the old settings. sound_start has to succeed
// before polling does anything, since a null sound.stream turns it into a no-op. Errors set
// sound.failed, which sound_poll turns into a fatal stop.
SoundEngine sound;
SoundExtraMix extra_mix;
SoundExtraPlaying extra_mix_playing;

namespace {
// Delay lengths in frames. They have to fit the fixed buffers: the longest comb is 1617 + 23 =
// 1640 of 2048, the longest all-pass 579 of 600.
constexpr std::uint32_t SMALL_COMBS[4] = {970, 1116, 1277, 1356};
constexpr std::uint32_t LARGE_COMBS[4] = {1557, 1617, 1491, 1422};
constexpr std::uint32_t ALLPASS_LEFT[2] = {225, 556};
constexpr std::uint32_t ALLPASS_RIGHT[2] = {248, 579};
constexpr std::uint64_t NS_PER_SECOND = 1'000'000'000;

// Set once the engine has handed its failure to the fatal stop, which pauses the sound on its
// way out; without it that pause would poll and fail again for ever.
bool s_failing = false;

[[noreturn]] void fail_playback() {
  s_failing = true;
  host_fail_outright("Audio playback failed");
}

// Empties all delay lines as well as setting their lengths, which is what makes marking the reverb
// silent true here.
void setup_reverb(const std::uint32_t (&combs)[4], float feedback) {
  for (int i = 0; i < 4; ++i) {
    sound.combs[i] = SoundComb{};
    sound.combs[i].length = combs[i];
    sound.combs[4 + i] = SoundComb{};
    // The right side runs 23 frames longer, 993 against 970 for the first comb, so the two sides
    // do not echo alike.
    sound.combs[4 + i].length = combs[i] + 23;
  }
  for (int i = 0; i < 2; ++i) {
    sound.allpasses[i] = SoundAllPass{};
    sound.allpasses[i].length = ALLPASS_LEFT[i];
    sound.allpasses[2 + i] = SoundAllPass{};
    sound.allpasses[2 + i].length = ALLPASS_RIGHT[i];
  }
  sound.feedback = feedback;
  sound.damping = 0.3f;
  sound.reverb_silent = true;
  sound.reverb_quiet_chunks = 0;
}

// Whether the reverb's whole state is 0, so that without input it gives 0 for ever.
bool reverb_state_zero() {
  // This reads over 18,000 floats, which is why the mixer asks only once in 64 quiet chunks.
  float any = 0.0f;
  for (const SoundComb& comb : sound.combs) {
    for (const float value : comb.buffer) any = std::max(any, std::fabs(value));
    any = std::max(any, std::fabs(comb.store));
  }
  for (const SoundAllPass& pass : sound.allpasses) {
    for (const float value : pass.buffer) any = std::max(any, std::fabs(value));
  }
  return any == 0.0f;
}

// The number of the frame that should be mixed by now. It is the game clock in frames plus the
// time gathered from earlier KeepMusic pauses; during such a pause the real time since it began is
// added, so frames go on falling due.
std::uint64_t mix_target() {
  const SoundClocks clocks = sound_output_clocks();
  std::uint64_t target =
      sound_now_frames(clocks.game_ns()) + static_cast<std::uint64_t>(sound.clock_offset_frames);
  if (sound.pause == 1) target += sound_now_frames(clocks.real_ns() - sound.pause_started_ns);
  return target;
}

// Queues 4096 frames of silence as a cushion, the same distance sound_poll allows the mix to lag
// before it drops frames.
bool prime_stream() {
  static const float silence[SOUND_PRIME_FRAMES * 2] = {};
  return sound.stream->put(silence, SOUND_PRIME_FRAMES);
}

// The order matters. Voices point at banks and sequences, so they go first. Releasing a sequence
// lowers its bank's count, so the banks must still exist then; those left are freed whatever their
// count.
void clear_all() {
  for (Voice& voice : sound.voices) voice = Voice{};
  while (sound.sequences != nullptr) sequence_release(sound.sequences);
  while (sound.banks != nullptr) sound_bank_free(sound.banks);
  if (sound.stream != nullptr) sound.stream->clear();
}

// Runs one side for one frame: four combs share the input, their outputs are averaged, and two
// all-passes follow in series. `combs` must point at four entries and `allpasses` at two.
[[gnu::always_inline]] inline float reverb_chain(float input, SoundComb* combs,
                                                 SoundAllPass* allpasses) {
  const float damping = sound.damping;
  const float feedback = sound.feedback;
  float sum = 0.0f;
  for (int i = 0; i < 4; ++i) {
    SoundComb& comb = combs[i];
    // Read before the slot is overwritten, so this is the value stored `length` frames ago.
    const float y = comb.buffer[comb.index];
    // With damping 0.3, y = 1 and an empty store this gives 0.7; at feedback 0.7 the line then
    // takes 0.49 plus the input.
    comb.store = (1.0f - damping) * y + damping * comb.store;
    comb.buffer[comb.index] = comb.store * feedback + input;
    if (++comb.index >= comb.length) comb.index = 0;
    sum += y;
  }
  float x = 0.25f * sum;
  for (int i = 0; i < 2; ++i) {
    SoundAllPass& pass = allpasses[i];
    const float b = pass.buffer[pass.index];
    // The line needs x as it came in, so it is written before x is replaced.
    pass.buffer[pass.index] = b * 0.5f + x;
    x = b - x;
    if (++pass.index >= pass.length) pass.index = 0;
  }
  return x;
}
}  // namespace

std::uint64_t sound_now_frames(std::uint64_t ns) {
  // Whole seconds and the rest are converted apart, because ns times the rate would overflow 64
  // bits on a large clock value. The result is rounded down.
  return ns / NS_PER_SECOND * SOUND_OUTPUT_RATE +
         ns % NS_PER_SECOND * SOUND_OUTPUT_RATE / NS_PER_SECOND;
}

// Takes the same steps in the same order as sound_mix_chunk. The two must stay alike, or what the
// game reads back would depend on whether the output is heard.
void sound_advance_chunk(int frames) {
  if (sound.failed || sound.device_paused) return;
  for (int frame = 0; frame < frames;) {
    if (sound.failed) return;
    sequence_frame_step();
    // The step above covered one frame, and the quiet frames after it hold no event. If the
    // nearest countdown is then 99.4, 100 frames are quiet and the span is 101, unless the chunk
    // ends sooner.
    const int span = static_cast<int>(
        std::min<std::uint64_t>(frames - frame, 1 + sequence_quiet_frames(frames)));
    sequence_skip_frames(span - 1);
    for (Voice& voice : sound.voices) {
      if (voice.envelope_phase != SOUND_ENVELOPE_OFF) voice_advance_span(voice, span);
    }
    frame += span;
  }
  // The extra mix's voices move on as well, for whoever reads them back; what it adds is dropped.
  if (extra_mix != nullptr && (extra_mix_playing == nullptr || extra_mix_playing())) {
    for (int f = 0; f < frames; ++f) {
      float left = 0.0f, right = 0.0f;
      extra_mix(left, right);
    }
  }
}

void sound_mix_chunk(float* out, int frames) {
  std::fill(out, out + 2 * frames, 0.0f);
  if (sound.failed || sound.device_paused) return;
  const bool reverb_heard = sound_reverb_heard();
  float send[SOUND_CHUNK_FRAMES * 2];
  // The send is cleared only when the reverb can be heard; the reverb pass below depends on the
  // same flag and so never reads it uncleared.
  if (reverb_heard) std::fill(send, send + 2 * frames, 0.0f);
  bool voiced = false, fed = false;
  // The sequences step frame by frame; between their events the voices mix whole spans, each
  // voice adding to every frame in voice order as the frame-by-frame order does.
  for (int frame = 0; frame < frames;) {
    if (sound.failed) {
      std::fill(out + 2 * frame, out + 2 * frames, 0.0f);
      return;
    }
    // Events run before the voices, so a note starts sounding in the frame it falls on.
    sequence_frame_step();
    const int span = static_cast<int>(
        std::min<std::uint64_t>(frames - frame, 1 + sequence_quiet_frames(frames)));
    sequence_skip_frames(span - 1);
    for (Voice& voice : sound.voices) {
      if (voice.envelope_phase != SOUND_ENVELOPE_OFF) {
        // The call stands left of ||, or a voice would go unmixed once an earlier one had fed the
        // reverb.
        fed = voice_mix_span(voice, out + 2 * frame, send + 2 * frame, span) || fed;
        voiced = true;
      }
    }
    frame += span;
  }
  // A reverb with no input and a state of zeros gives zeros: it is left alone until input comes.
  // Adding its 0 would change nothing (the mix never holds -0), and neither does leaving the
  // master volume and clamp off a chunk of zeros. Whether the state has become all zeros is
  // looked at now and then while no input comes.
  const bool reverb = reverb_heard && (fed || !sound.reverb_silent);
  if (reverb) {
    for (int f = 0; f < frames; ++f) {
      out[2 * f] += sound.wet[0] * reverb_chain(send[2 * f], &sound.combs[0], &sound.allpasses[0]);
      out[2 * f + 1] +=
          sound.wet[1] * reverb_chain(send[2 * f + 1], &sound.combs[4], &sound.allpasses[2]);
    }
    sound.reverb_silent = false;
    sound.reverb_quiet_chunks = fed ? 0 : sound.reverb_quiet_chunks + 1;
    // The first look comes after 63 chunks without input, then every 64. Once the state is found
    // to be zero the reverb stops running until a voice feeds it.
    if (sound.reverb_quiet_chunks % 64 == 63) sound.reverb_silent = reverb_state_zero();
  }
  if (extra_mix != nullptr && (extra_mix_playing == nullptr || extra_mix_playing())) {
    // The hook runs after the reverb, so its sound gets none, but the master volume and clamp
    // still apply to it.
    for (int f = 0; f < frames; ++f) extra_mix(out[2 * f], out[2 * f + 1]);
  } else if (!voiced && !reverb) {
    return;
  }
  const float left_volume = sound.master_volume[0], right_volume = sound.master_volume[1];
  for (int f = 0; f < frames; ++f) {
    out[2 * f] = std::clamp(out[2 * f] * left_volume, -1.0f, 1.0f);
    out[2 * f + 1] = std::clamp(out[2 * f + 1] * right_volume, -1.0f, 1.0f);
  }
}

bool sound_start() {
  setup_reverb(SMALL_COMBS, 0.7f);
  sound.wet[0] = sound.wet[1] = 0.0f;
  sound.master_volume[0] = sound.master_volume[1] = 1.0f;
  sound.failed = false;
  sound.device_paused = false;
  sound.pause = 0;
  sound.clock_offset_frames = 0;
  s_failing = false;
  SoundDevice* device = sound_output_device();
  if (device->open()) {
    // Set before priming, because prime_stream writes through sound.stream.
    sound.stream = device;
    // Starting at the present target keeps the first poll from mixing all the time the clock has
    // already counted.
    sound.mixed_frames = mix_target();
    if (prime_stream() && device->resume()) return true;
  }
  std::fprintf(stderr, "Audio: %s\n", device->error());
  device->close();
  sound.stream = nullptr;
  return false;
}

void sound_shutdown() {
  if (sound.stream == nullptr) return;
  // This frees every bank and sequence still listed, so pointers held by callers are dead
  // afterwards. It must come before the stream is closed and forgotten, as it also clears the
  // queue.
  clear_all();
  sound.stream->close();
  sound.stream = nullptr;
}

void sound_poll() {
  if (sound.stream == nullptr || s_failing) return;
  if (sound.failed) fail_playback();
  if (sound.device_paused) return;
  const std::uint64_t target = mix_target();
  if (!sound.stream->heard()) {
    // Nothing is mixed or queued, but the voices and music move on as they would: the game reads
    // them back.
    while (sound.mixed_frames < target && !sound.failed) {
      const std::uint64_t chunk =
          std::min<std::uint64_t>(SOUND_CHUNK_FRAMES, target - sound.mixed_frames);
      sound_advance_chunk(static_cast<int>(chunk));
      sound.mixed_frames += chunk;
    }
    if (sound.failed) fail_playback();
    return;
  }
  // Frames older than this are too late to queue. A target of 10000 gives 5904.
  const std::uint64_t floor = target > SOUND_PRIME_FRAMES ? target - SOUND_PRIME_FRAMES : 0;
  const int queued = sound.stream->queued_bytes();
  if (queued < 0) {
    sound.failed = true;
    fail_playback();
  }
  // Either too much is waiting or the mix has fallen more than 4096 frames behind; what is queued
  // is dropped so that the sound catches up.
  if (queued > 0x10000 || sound.mixed_frames < floor) {
    if (!sound.stream->clear()) {
      sound.failed = true;
      fail_playback();
    }
  }
  float buffer[SOUND_CHUNK_FRAMES * 2];
  while (sound.mixed_frames < target) {
    const std::uint64_t chunk =
        std::min<std::uint64_t>(SOUND_CHUNK_FRAMES, target - sound.mixed_frames);
    sound_mix_chunk(buffer, static_cast<int>(chunk));
    // Late frames are still mixed, to move voices and music on, but not queued. At 5800 mixed with
    // a floor of 5904, 104 of the chunk's 256 frames are skipped and 152 queued.
    const std::uint64_t skip =
        floor > sound.mixed_frames ? std::min(chunk, floor - sound.mixed_frames) : 0;
    if (skip < chunk && !sound.stream->put(buffer + 2 * skip, static_cast<int>(chunk - skip))) {
      sound.failed = true;
      break;
    }
    sound.mixed_frames += chunk;
  }
  // Catches a failed put as well as a failure raised while mixing.
  if (sound.failed) fail_playback();
}

void sound_set_pause(SoundPause mode) {
  if (sound.stream == nullptr || s_failing) return;
  sound_poll();
  // Read once, so that one KeepMusic pause ends at the very instant the next begins.
  const std::uint64_t real_now = sound_output_clocks().real_ns();
  if (sound.pause == 1) {
    // The time the pause added to mix_target moves into the lasting offset. Without this the
    // target would jump back by the pause's length and nothing would be mixed until the clock
    // caught up.
    sound.clock_offset_frames +=
        static_cast<std::int64_t>(sound_now_frames(real_now - sound.pause_started_ns));
    sound.pause = 0;
  }
  if (mode == SoundPause::KeepMusic) {
    sound.pause = 1;
    sound.pause_started_ns = real_now;
  }
  const bool full = mode == SoundPause::Full;
  // The device is touched only on entering or leaving Full; KeepMusic leaves it running.
  if (full != sound.device_paused) {
    sound.device_paused = full;
    if (!(full ? sound.stream->pause() : sound.stream->resume())) {
      host_fail_outright("Cannot pause or resume audio playback");
    }
  }
}

void sound_set_paused(bool paused) {
  // False also ends a KeepMusic pause.
  sound_set_pause(paused ? SoundPause::Full : SoundPause::None);
}

void sound_set_output_gain(float gain) {
  if (sound.stream != nullptr) sound.stream->set_gain(gain);
}

// Frees all banks and sequences, so callers must load theirs again. The settings are applied even
// without an open stream; only the restart of the output needs one.
void sound_reset(ReverbPreset preset, short depth_left, short depth_right) {
  sound_poll();
  clear_all();
  if (preset == ReverbPreset::Large)
    setup_reverb(LARGE_COMBS, 0.82f);
  else
    setup_reverb(SMALL_COMBS, 0.7f);
  // Depths are limited to 0 to 127 and scaled to 0 to 1, so 64 gives about 0.504. Two zeros switch
  // the reverb off until the next reset.
  sound.wet[0] = static_cast<float>(std::clamp<int>(depth_left, 0, 127)) / 127.0f;
  sound.wet[1] = static_cast<float>(std::clamp<int>(depth_right, 0, 127)) / 127.0f;
  sound.master_volume[0] = sound.master_volume[1] = 1.0f;
  if (sound.stream == nullptr) return;
  // The queue was just emptied, so the count restarts at the present and a new cushion is queued.
  sound.mixed_frames = mix_target();
  if (!prime_stream()) host_fail_outright("Cannot initialize audio playback");
}

void sound_master_volume(short left, short right) {
  sound_poll();
  sound.master_volume[0] = static_cast<float>(std::clamp<int>(left, 0, 127)) / 127.0f;
  sound.master_volume[1] = static_cast<float>(std::clamp<int>(right, 0, 127)) / 127.0f;
}

void sound_set_extra_mix(SoundExtraMix hook, SoundExtraPlaying playing) {
  // Frames already due still go through the old hook; the pair is then replaced together.
  sound_poll();
  extra_mix = hook;
  extra_mix_playing = playing;
}
}  // namespace qv
