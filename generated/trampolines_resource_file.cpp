// generated/trampolines_resource_file.cpp: trampolines of the resource files' hookable functions.
#include "generated/hook_trampoline.h"
#include "src/game/resources/resource_file.h"

QV_TRAMPOLINE(void, resource_file_index_item_models, (), ())
