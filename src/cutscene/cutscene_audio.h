// src/cutscene/cutscene_audio.h: the cutscenes' own sound (one bank, one music sequence, ten voice
// slots and a listener on the camera) and their camera path.
#pragma once
#include <cstdint>
#include <span>

#include "src/game/session/audio.h"
#include "src/game/render/camera_path.h"
#include "src/lib/console_types.h"

constexpr std::uint64_t QV_CUTSCENE_MUSIC_BUFFER_BYTES = 18432;
constexpr int QV_CUTSCENE_BANK_WAIT_TICKS = 100;

enum QvAudioStopMode : std::int32_t {
  QV_AUDIO_STOP_IMMEDIATE = 0,
  QV_AUDIO_STOP_FADE = 1,
};

extern QvAudioState cutscene_audio_state;
extern std::int32_t cutscene_audio_voice_slot_index;  // the last slot used; 9 at the start
extern QvCameraPathState opening_camera_path_state;

// Hookable: callers use these names; the trampolines own them.
void cutscene_audio_initialize();
void qv_game_cutscene_audio_initialize();
void audio_stop_sequence(QvAudioStopMode mode);
void qv_game_audio_stop_sequence(QvAudioStopMode mode);
void opening_camera_path_compute_segment();
void qv_game_opening_camera_path_compute_segment();
void opening_camera_path_step(std::int32_t y_offset);
void qv_game_opening_camera_path_step(std::int32_t y_offset);

// Replaces the cutscene bank, then waits 100 ticks; a bank that does not decode is fatal.
void cutscene_audio_load_vab(QvAudioBankResource resource);
// Loads and starts a music file, raising the master volume over 16 ticks; a missing file is silence.
void audio_play_sequence_file(const char* name);
QvAudioPlayback cutscene_audio_playback();
// False when out of range or the fall-off distance is 0 or less.
bool cutscene_audio_play_spatial(SoundRef ref, const VECTOR& position, std::int16_t volume,
                                 std::int32_t range, std::int32_t falloff);
void cutscene_audio_reset_module_state();

// Starts at the first point and heads for the second.
void opening_camera_path_begin(std::span<const QvCameraPathPoint> points);
bool opening_camera_path_ended();  // the remaining frame count is -1
void camera_path_reset_module_state();
