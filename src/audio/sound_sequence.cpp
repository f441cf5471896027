// src/audio/sound_sequence.cpp: the music sequencer: SEQ music played on a sound bank's
// instruments.
#include "src/audio/sound_sequence.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <memory>
#include <new>

#include "src/audio/sound_engine.h"

namespace qv {
namespace {
// Plays decoded music events by starting, bending and releasing the engine's shared voices.
// sound_sequence_load links a sequence into sound.sequences, and sound_sequence_play resets its
// channels and sets the countdown to the first event. The mixer then drives it:
// sequence_frame_step runs what is due through advance and handle_event, while
// sequence_quiet_frames and sequence_skip_frames let it leap over frames without events. Voices
// point back at their sequence, so they are blanked before it restarts or is freed.
void silence_voices_of(const MusicSequence* sequence) {
  for (Voice& voice : sound.voices) {
    if (voice.sequence == sequence) voice = Voice{};
  }
}

void note_on(MusicSequence& sequence, const QvMusicEvent& event, const MusicChannel& channel) {
  SoundBank* bank = sequence.bank;
  // Program and key are bytes that can reach 255, while the bank has 128 programs.
  if (bank == nullptr || channel.program >= 128 || event.key >= 128) return;
  const QvAudioProgram& program = bank->data.programs[channel.program];
  // Velocity 100 at channel volume 64 gives 6400 / 127 = 50. The volume is worked in here, so a
  // later volume event does not alter notes already sounding.
  const auto velocity = static_cast<std::uint8_t>(event.velocity * channel.volume / 127);
  for (std::uint32_t i = 0; i < program.tone_count; ++i) {
    const QvAudioTone& tone = program.tones[i];
    // Each tone whose range holds the key starts its own voice, so overlapping ranges sound
    // together.
    if (event.key < tone.note_min || event.key > tone.note_max) continue;
    play_tone(bank, channel.program, i, event.key, 1.0f, 1.0f, &sequence, velocity);
  }
}

void handle_event(MusicSequence& sequence, const QvMusicEvent& event) {
  MusicChannel& channel = sequence.channels[event.channel & 15];
  switch (event.kind) {
    case QV_MUSIC_NOTE_OFF:
      // Voices are matched by sequence, the channel's present program and key. Those already in
      // release are passed over, so their release does not start again.
      for (Voice& voice : sound.voices) {
        if (voice.sequence == &sequence && voice.program == channel.program &&
            voice.note == event.key && voice.envelope_phase >= SOUND_ENVELOPE_ATTACK &&
            voice.envelope_phase <= SOUND_ENVELOPE_SUSTAIN) {
          voice.envelope_phase = SOUND_ENVELOPE_RELEASE;
          voice.envelope_counter = 0;
        }
      }
      break;
    case QV_MUSIC_NOTE_ON:
      note_on(sequence, event, channel);
      break;
    case QV_MUSIC_CHANNEL_VOLUME:
      channel.volume = static_cast<std::uint8_t>(event.value);
      break;
    case QV_MUSIC_PROGRAM_CHANGE:
      channel.program = static_cast<std::uint8_t>(event.value);
      break;
    case QV_MUSIC_PITCH_BEND:
      for (Voice& voice : sound.voices) {
        if (voice.sequence != &sequence || voice.program != channel.program) continue;
        const QvAudioTone& tone = *voice.tone;
        // 8192 is the centre, and values below it use the tone's downward range. 12288 >> 7 is 96,
        // less 64 is 32, so a range of 2 gives a bend of 1.0; a value of 0 gives -2.0.
        const int range = event.value < 8192 ? tone.pitch_bend_min : tone.pitch_bend_max;
        const double bend =
            static_cast<double>((static_cast<int>(event.value >> 7) - 64) * range) / 64.0;
        voice.step = voice_pitch_step(tone, voice.note, bend);
      }
      break;
    case QV_MUSIC_TEMPO:
      sequence.current_tempo = event.value;
      break;
    case QV_MUSIC_END:
      // Music loops: advance has already moved the index on, and this sends it back to the first
      // event.
      sequence.event_index = 0;
      break;
    default:
      break;
  }
}

// Moves one sequence on by one frame, running all events due in it. The countdown is in fractional
// frames and may be 0 or below when an event is due. The event list must not be empty.
void advance(MusicSequence& sequence) {
  if (sequence.countdown > 0) {
    sequence.countdown -= 1;
    return;
  }
  // Handling more events than the list holds plus one, all within a frame, means the loop takes no
  // time.
  const std::uint64_t limit = sequence.events.size() + 1;
  for (std::uint64_t handled = 1;; ++handled) {
    if (handled > limit) {
      // A loop shorter than one output frame would hold the mix here for ever; only this music
      // stops, the game goes on.
      sequence.playing = false;
      std::fprintf(stderr, "Audio: music sequence loops in less than one frame; stopped\n");
      return;
    }
    // The index moves before the event is handled, so that QV_MUSIC_END can overrule it.
    const QvMusicEvent event = sequence.events[sequence.event_index++];
    handle_event(sequence, event);
    if (sequence.event_index >= sequence.events.size()) sequence.event_index = 0;
    // Added rather than assigned, so the fraction left over carries on: -0.6 plus 100.4 gives
    // 99.8, and rounding does not pile up. A tempo event already counts for the wait that follows
    // it.
    sequence.countdown +=
        sequence_frames_for(sequence.current_tempo, sequence.events[sequence.event_index].delta,
                            sequence.info.resolution);
    if (sequence.countdown > 0) {
      // The present frame is the first of the wait.
      sequence.countdown -= 1;
      return;
    }
  }
}
}  // namespace

double sequence_frames_for(std::uint32_t tempo, std::uint32_t ticks, std::uint32_t resolution) {
  // At 500,000 microseconds per quarter note and a resolution of 480, 480 ticks last 22,050
  // frames.
  return (static_cast<double>(tempo) * static_cast<double>(ticks) * 44100.0) /
         (static_cast<double>(resolution) * 1e6);
}

void sequence_frame_step() {
  for (MusicSequence* sequence = sound.sequences; sequence != nullptr; sequence = sequence->next) {
    if (sequence->playing) advance(*sequence);
  }
}

// Gives how many coming frames hold no event in any playing sequence, capped at `limit`. It is 0
// when one is due and `limit` when nothing plays.
std::uint64_t sequence_quiet_frames(std::uint64_t limit) {
  double quiet = static_cast<double>(limit);
  for (const MusicSequence* sequence = sound.sequences; sequence != nullptr;
       sequence = sequence->next) {
    if (!sequence->playing) continue;
    // A countdown of c > 0 stays above 0 for ceil(c) more frames.
    quiet = std::min(quiet, sequence->countdown > 0 ? std::ceil(sequence->countdown) : 0.0);
  }
  return static_cast<std::uint64_t>(quiet);
}

// `frames` must not exceed what sequence_quiet_frames returned, or events would run late. Skipping
// 100 from 99.4 leaves -0.6, which advance takes as due.
void sequence_skip_frames(std::uint64_t frames) {
  if (frames == 0) return;
  // Subtracting whole frames at once gives the same double as one at a time.
  for (MusicSequence* sequence = sound.sequences; sequence != nullptr; sequence = sequence->next) {
    if (sequence->playing) sequence->countdown -= static_cast<double>(frames);
  }
}

MusicSequence* sound_sequence_load(const void* data, std::uint64_t size, SoundBank* bank) {
  if (bank == nullptr) return nullptr;
  std::unique_ptr<MusicSequence> sequence;
  try {
    sequence = std::make_unique<MusicSequence>();
    qv_music_decode(Bytes{static_cast<const std::uint8_t*>(data), size}, sequence->events,
                    sequence->info);
  } catch (const qv::codec::Error& error) {
    error.report();
    return nullptr;
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
  sequence->bank = bank;
  sequence->volume[0] = sequence->volume[1] = 1.0f;
  sound_poll();
  // This reference keeps the bank's tones and samples in memory even after sound_bank_release.
  ++bank->references;
  sequence->next = sound.sequences;
  sound.sequences = sequence.get();
  return sequence.release();
}

// Starts from the top, also when the music is already playing; notes left from the earlier run are
// cut first.
void sound_sequence_play(MusicSequence* sequence) {
  if (sequence == nullptr) return;
  sound_poll();
  silence_voices_of(sequence);
  // Channel c begins on program c at full volume.
  for (int c = 0; c < 16; ++c)
    sequence->channels[c] = MusicChannel{static_cast<std::uint8_t>(c), 127};
  // Tempo events overwrite current_tempo, so a restart takes the file's own tempo again.
  sequence->current_tempo = sequence->info.tempo;
  sequence->event_index = 0;
  sequence->countdown = sequence_frames_for(sequence->current_tempo, sequence->events[0].delta,
                                            sequence->info.resolution);
  sequence->playing = true;
}

// Each side is limited to 0 to 127 and scaled to 0 to 1.
void sound_sequence_volume(MusicSequence* sequence, short left, short right) {
  if (sequence == nullptr) return;
  sound_poll();
  sequence->volume[0] = static_cast<float>(std::clamp<int>(left, 0, 127)) / 127.0f;
  sequence->volume[1] = static_cast<float>(std::clamp<int>(right, 0, 127)) / 127.0f;
}

void sound_sequence_release(MusicSequence* sequence) {
  if (sequence == nullptr) return;
  sound_poll();
  sequence_release(sequence);
}

// Frees without polling, which lets clear_all use it directly. Its voices are blanked first, as
// they would otherwise point at freed memory.
void sequence_release(MusicSequence* sequence) {
  silence_voices_of(sequence);
  for (MusicSequence** link = &sound.sequences; *link != nullptr; link = &(*link)->next) {
    if (*link == sequence) {
      *link = sequence->next;
      break;
    }
  }
  SoundBank* bank = sequence->bank;
  std::unique_ptr<MusicSequence> owned(sequence);
  // The count reaches 0 here when sound_bank_release has already given up the load's reference and
  // no other sequence uses the bank.
  if (bank != nullptr && --bank->references == 0) sound_bank_free(bank);
}
}  // namespace qv
