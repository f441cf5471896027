// generated/trampolines_animation_cache.cpp: trampolines of the animation cache's hookable functions.
#include "generated/hook_trampoline.h"
#include "src/game/actors/animation_cache.h"

QV_TRAMPOLINE(void, animation_cache_mark_stale, (), ())
QV_TRAMPOLINE(void, animation_cache_release_stale, (), ())
QV_TRAMPOLINE(void, animation_cache_reset, (), ())
QV_TRAMPOLINE(void, animation_cache_release_all, (), ())
