// generated/trampolines_audio.cpp: trampolines of the game audio's hookable functions.
#include "generated/hook_trampoline.h"
#include "src/game/session/audio.h"

// Wraps the sequence playback functions of the game audio. Of the two stop functions, the master
// fade takes its step from the caller, while the other takes nothing.
QV_TRAMPOLINE(void, audio_initialize, (), ())
QV_TRAMPOLINE(void, audio_play_map_sequence, (std::uint8_t sequence_index), (sequence_index))
QV_TRAMPOLINE(bool, audio_sequence_is_fading, (), ())
QV_TRAMPOLINE(void, audio_stop_sequence_fade, (), ())
QV_TRAMPOLINE(void, audio_stop_sequence_master_fade, (int fade_step), (fade_step))
