// generated/trampolines_render.cpp: trampolines of the render module's hookable functions.
#include "generated/hook_trampoline.h"
#include "src/game/render/render.h"

QV_TRAMPOLINE(void, render_initialize, (), ())
QV_TRAMPOLINE(void, render_prepare_actor_textures, (QvFloorId floor), (floor))
