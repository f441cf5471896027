// generated/trampolines_save_system.cpp: trampolines of the save system's hookable functions.
#include "generated/hook_list.h"
#include "src/game/save_system.h"

QV_TRAMPOLINE(void, save_system_import_earlier, (), ())
