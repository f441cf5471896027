// generated/raw_stand_ins.h: stand-ins for the game records that functions of the function list take or
// give and that have no field rows yet: each crosses as a struct of no values, so a call passes a
// zeroed record and gives nothing of one back. Remove a line once its record's rows exist.
#pragma once
#include "libquenlor/src/raw_types.h"
#include "src/game/effect_update.h"
#include "src/cutscene/cutscene_resources.h"
#include "src/game/equipment.h"
#include "src/game/map_object_pool.h"
#include "src/game/map_saved_world.h"
#include "src/game/menu_resources.h"
#include "src/game/player.h"

QV_RAW_DECLARE(QvMapSavedFloor)
