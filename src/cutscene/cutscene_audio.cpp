// src/cutscene/cutscene_audio.cpp: the cutscenes' own sound (one bank, one music sequence, ten voice
// slots and a listener on the camera) and their camera path.
#include "src/cutscene/cutscene_audio.h"

#include <algorithm>

#include "port/platform/host/clock.h"
#include "port/platform/host/host.h"
#include "src/audio/sound_bank.h"
#include "src/audio/sound_engine.h"
#include "src/audio/sound_sequence.h"
#include "src/cutscene/cutscene.h"
#include "src/game/resources/resource_file.h"
#include "src/lib/fixed_math.h"
#include "src/lib/restore_initial_value.h"

// Keeps the cutscenes' music, positional sounds and camera path in two global records. Sound must
// be initialized first, since that allocates the music buffer, and a bank must be loaded before a
// sequence, which is decoded against it. Music volume changes are made by stepping the master
// volume once per host frame, so starting or fading a song blocks the caller meanwhile. The camera
// path is separate: it is begun with a list of points and then stepped, moving to a new segment
// whenever the frame count runs out.
QvAudioState cutscene_audio_state;
std::int32_t cutscene_audio_voice_slot_index = QV_AUDIO_VOICE_SLOT_COUNT - 1;
QvCameraPathState opening_camera_path_state;

namespace {
constexpr short CUTSCENE_MUSIC_VOLUME = 80;
constexpr int MUSIC_RAMP_STEPS = 16;
constexpr int MUSIC_FADE_STEPS = 32;
}  // namespace

// The master volume stays at 0 until a song is started, which raises it.
void qv_game_cutscene_audio_initialize() {
  qv::sound_reset(qv::ReverbPreset::Large, 48, 48);
  qv::sound_master_volume(0, 0);
  QvAudioState& a = cutscene_audio_state;
  a.bank = nullptr;
  a.sequence = nullptr;
  cutscene_audio_voice_slot_index = QV_AUDIO_VOICE_SLOT_COUNT - 1;  // the first sound takes slot 0
  a.sequence_buffer = memory_allocate(&cutscene_memory_arena, QV_CUTSCENE_MUSIC_BUFFER_BYTES);
  a.sequence_active = QV_AUDIO_SEQUENCE_INACTIVE;
  audio_reset_voice_slots(&a);
}

// The song is stopped before its bank is closed, because the sequence was loaded against that
// bank.
void cutscene_audio_load_vab(QvAudioBankResource resource) {
  audio_stop_sequence(QV_AUDIO_STOP_IMMEDIATE);
  qv::sound_master_volume(0, 0);
  audio_close_vab(&cutscene_audio_state);
  cutscene_audio_state.bank =
      qv::sound_bank_load(resource.header, resource.header_size, resource.body, resource.body_size);
  if (cutscene_audio_state.bank == nullptr) qv::host_fail("Cannot decode sound bank");
  for (int i = 0; i < QV_CUTSCENE_BANK_WAIT_TICKS; ++i) qv::host_wait_frame();
}

// All songs share one buffer, so the running one is stopped before its bytes are overwritten.
void audio_play_sequence_file(const char* name) {
  audio_stop_sequence(QV_AUDIO_STOP_IMMEDIATE);
  QvAudioState& a = cutscene_audio_state;
  std::uint64_t size = 0;
  if (a.sequence_buffer == nullptr ||
      resource_file_load_into(a.sequence_buffer, QV_CUTSCENE_MUSIC_BUFFER_BYTES, name, &size)) {
    return;  // the scene goes on without music
  }
  a.sequence = qv::sound_sequence_load(a.sequence_buffer, size, a.bank);
  if (a.sequence == nullptr) qv::host_fail("Cannot decode music sequence");
  qv::sound_sequence_volume(a.sequence, CUTSCENE_MUSIC_VOLUME, CUTSCENE_MUSIC_VOLUME);
  qv::sound_master_volume(0, 0);
  qv::sound_sequence_play(a.sequence);
  // The steps go 0, 8, 16 up to 120, one per frame, and the line after the loop completes them to
  // 127.
  for (int i = 0; i < MUSIC_RAMP_STEPS; ++i) {
    qv::host_wait_frame();
    qv::sound_master_volume(static_cast<short>(8 * i), static_cast<short>(8 * i));
  }
  qv::sound_master_volume(127, 127);
  a.sequence_active = QV_AUDIO_SEQUENCE_ACTIVE;
}

// Does nothing unless a song was fully started, so callers may stop twice or without any music. A
// fade takes 32 frames, from 127 down to 127 - 4 * 31 = 3, and the shared ending then sets 0.
void qv_game_audio_stop_sequence(QvAudioStopMode mode) {
  QvAudioState& a = cutscene_audio_state;
  if (a.sequence_active != QV_AUDIO_SEQUENCE_ACTIVE) return;
  if (mode == QV_AUDIO_STOP_FADE) {
    for (int i = 0; i < MUSIC_FADE_STEPS; ++i) {
      qv::host_wait_frame();
      qv::sound_master_volume(static_cast<short>(127 - 4 * i), static_cast<short>(127 - 4 * i));
    }
  }
  qv::sound_master_volume(0, 0);
  qv::sound_sequence_volume(a.sequence, 0, 0);
  audio_release_sequence(&a);
}

QvAudioPlayback cutscene_audio_playback() {
  return QvAudioPlayback{&cutscene_audio_state, &cutscene_audio_voice_slot_index, true};
}

// Loudness falls in a straight line from 128 at the listener to 0 at the fall-off distance: with a
// fall-off of 2000, a distance of 1000 gives 64. The range is a separate cut-off and may lie
// beyond the fall-off. The 64-bit product keeps large fall-off values from overflowing.
bool cutscene_audio_play_spatial(SoundRef ref, const VECTOR& position, std::int16_t volume,
                                 std::int32_t range, std::int32_t falloff) {
  const QvAudioState& a = cutscene_audio_state;
  const VECTOR& listener = a.listener_position;
  const int distance = fixed_vector3_length(position.vx - listener.vx, position.vy - listener.vy,
                                            position.vz - listener.vz);
  if (distance >= range) return false;
  if (falloff <= 0) return false;  // a fall-off of 0 would divide by zero
  const int loudness =
      static_cast<int>((std::int64_t{falloff} - distance) * 128 / falloff);
  int left = loudness, right = loudness;
  // Within the nearest quarter of the fall-off distance both sides get the plain loudness, with
  // neither panning nor the volume argument applied.
  if (loudness < 96) {
    const int bearing = vector_xz_to_angle(position.vx - listener.vx, listener.vz - position.vz);
    // A full turn is 4096. The angle is folded to half a turn and halved, so pan runs from 0
    // (right only) through 512 (both sides equal) to 1024 (left only). Folding makes 1024 and 3072
    // both give 512, so front and back sound alike.
    const int relative = (bearing - a.listener_rotation.vy + 1024) & 4095;
    const int pan = (relative < 2048 ? relative : 4096 - relative) / 2;
    const int level = (loudness * volume) >> 7;
    left = (level * qv::angle_sine(pan)) >> 12;
    right = (level * qv::angle_cosine(pan)) >> 12;
  }
  // Beyond the fall-off distance the level would go negative: silence instead.
  left = std::max(left, 0);
  right = std::max(right, 0);
  audio_play_voice(cutscene_audio_playback(), a.bank, ref.program, ref.tone_and_flags & 15, ref.note,
                   static_cast<short>(left), static_cast<short>(right));
  return true;
}

void cutscene_audio_reset_module_state() {
  qv::restore_initial_value(cutscene_audio_state);
  qv::restore_initial_value(cutscene_audio_voice_slot_index);
}

// An empty path counts as ended at once. Otherwise the first pose is published before the segment
// to the second point is prepared, so the camera already stands at its start.
void opening_camera_path_begin(std::span<const QvCameraPathPoint> points) {
  QvCameraPathState& s = opening_camera_path_state;
  s.points = points;
  s.frames_remaining = 0;
  if (points.empty()) {
    s.frames_remaining = -1;
    return;
  }
  s.position = points[0].position;
  s.rotation = points[0].rotation;
  s.point_index = 0;
  camera_path_publish_fixed(&s);
  opening_camera_path_compute_segment();
}

void qv_game_opening_camera_path_compute_segment() {
  QvCameraPathState& s = opening_camera_path_state;
  s.point_index = static_cast<std::int16_t>(s.point_index + 1);
  // A path without its end point ends at its last point rather than reading past it.
  const bool inside = s.point_index >= 0 && static_cast<std::size_t>(s.point_index) < s.points.size();
  // A null point tells the shared path code that there is no next one; a path of one point gets
  // here straight from its beginning.
  camera_path_prepare_segment(&s, inside ? &s.points[static_cast<std::size_t>(s.point_index)] : nullptr);
}

void qv_game_opening_camera_path_step(std::int32_t y_offset) {
  QvCameraPathState& s = opening_camera_path_state;
  if (s.frames_remaining == -1) return;
  // The decrement turns 0 into -1, the end mark, so the path is over unless preparing the next
  // segment writes a new count. When it does, the pose advances in this same call and no frame
  // stands still.
  if (s.frames_remaining-- == 0) {
    opening_camera_path_compute_segment();
    if (s.frames_remaining == -1) return;
  }
  camera_path_advance_pose(&s, y_offset);
}

bool opening_camera_path_ended() { return opening_camera_path_state.frames_remaining == -1; }

void camera_path_reset_module_state() { qv::restore_initial_value(opening_camera_path_state); }
