// generated/hook_list.cpp: the installed-hook flags that every trampoline tests.
#include "generated/hook_list.h"

std::uint8_t qv_hook_active[QV_HOOK_COUNT];
