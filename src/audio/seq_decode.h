// src/audio/seq_decode.h: SEQ music files decoded into a flat list of sequencer events.
#pragma once
#include <cstdint>
#include <vector>

#include "src/lib/codec.h"

enum QvMusicEventKind : std::uint32_t {
  QV_MUSIC_NOTE_OFF = 0,
  QV_MUSIC_NOTE_ON = 1,
  QV_MUSIC_CHANNEL_VOLUME = 2,
  QV_MUSIC_PROGRAM_CHANGE = 3,
  QV_MUSIC_PITCH_BEND = 4,
  QV_MUSIC_TEMPO = 5,
  QV_MUSIC_END = 6,
};

struct QvMusicEvent {
  std::uint32_t delta;  // ticks since the previous event
  std::uint32_t kind;   // QvMusicEventKind
  std::uint32_t value;
  std::uint8_t channel;
  std::uint8_t key;       // note offs and ons only
  std::uint8_t velocity;  // note offs and ons only
  std::uint8_t zero;
};
static_assert(sizeof(QvMusicEvent) == 16);

struct QvMusicInfo {
  std::uint32_t resolution;  // ticks per quarter note
  std::uint32_t tempo;       // microseconds per quarter note
};

// Decodes a whole SEQ file; throws qv::codec::Error and leaves both outputs alone when it is
// refused.
void qv_music_decode(Bytes file, std::vector<QvMusicEvent>& events, QvMusicInfo& info);
