// generated/trampolines_save_system.cpp: trampolines of the save system's hookable functions.
#include "generated/hook_trampoline.h"
#include "src/game/saves/save_system.h"

QV_TRAMPOLINE(void, save_system_import_earlier, (), ())
QV_TRAMPOLINE(bool, save_system_quick_write, (), ())
QV_TRAMPOLINE(bool, save_system_quick_read, (), ())
QV_TRAMPOLINE(bool, save_system_aside_write, (), ())
QV_TRAMPOLINE(bool, save_system_aside_read, (), ())
