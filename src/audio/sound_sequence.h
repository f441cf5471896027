// src/audio/sound_sequence.h: the music sequencer: SEQ music played on a sound bank's instruments.
#pragma once
#include <cstdint>
#include <vector>

#include "src/audio/seq_decode.h"

namespace qv {
struct SoundBank;

struct MusicChannel {
  std::uint8_t program, volume;
};

// A loaded sequence, owned by the engine's list.
struct MusicSequence {
  QvMusicInfo info;
  std::vector<QvMusicEvent> events;  // the last one is always the end event
  SoundBank* bank;                   // holds one reference
  MusicSequence* next;               // the engine's list
  MusicChannel channels[16];
  std::uint64_t event_index;  // the next event to handle
  double countdown;           // output frames until the next event is due
  std::uint32_t current_tempo;
  float volume[2];
  bool playing;
};

// Null when the bank is null or the data is refused (after a line on standard error). The data
// need not outlive the call.
MusicSequence* sound_sequence_load(const void* data, std::uint64_t size, SoundBank* bank);
void sound_sequence_play(MusicSequence* sequence);  // from the beginning
void sound_sequence_volume(MusicSequence* sequence, short left, short right);
void sound_sequence_release(MusicSequence* sequence);

// Engine use.
void sequence_release(MusicSequence* sequence);  // without polling
void sequence_frame_step();                      // every playing sequence, one output frame
// Frames after this one in which no playing sequence handles an event (at most `limit`), and
// passing that many of them at once.
std::uint64_t sequence_quiet_frames(std::uint64_t limit);
void sequence_skip_frames(std::uint64_t frames);
double sequence_frames_for(std::uint32_t tempo, std::uint32_t ticks, std::uint32_t resolution);
}  // namespace qv
