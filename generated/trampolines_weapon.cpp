// generated/trampolines_weapon.cpp: trampolines of the weapon's hookable functions.
#include "generated/hook_list.h"
#include "src/game/weapon.h"

QV_TRAMPOLINE(void, player_equip_weapon, (std::uint8_t id), (id))
