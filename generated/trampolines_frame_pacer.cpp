// generated/trampolines_frame_pacer.cpp: trampolines of the frame pacer.
#include "generated/hook_trampoline.h"
#include "src/game/session/frame_pacer.h"

QV_TRAMPOLINE(void, frame_pacer_wait, (), ())
