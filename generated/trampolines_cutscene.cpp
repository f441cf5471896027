// generated/trampolines_cutscene.cpp: trampolines of the cutscene player's hookable functions.
#include "generated/hook_list.h"
#include "src/cutscene/cutscene.h"

QV_TRAMPOLINE(void, cutscene_play, (Cutscene cutscene), (cutscene))
