// generated/trampolines_common_resources.cpp: trampolines of the common resources' hookable functions.
#include "generated/hook_trampoline.h"
#include "src/game/resources/common_resources.h"

QV_TRAMPOLINE(void, common_resources_load, (), ())
