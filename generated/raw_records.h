// generated/raw_records.h: the raw descriptions of the game's records, one per record (rows in raw_records*.def).
#pragma once
#include "generated/raw_enums.h"
#include "libquenlor/src/raw/raw_types.h"
#include "src/cutscene/cutscene_resources.h"
#include "src/game/actors/actor_pool.h"
#include "src/game/actors/animation_cache.h"
#include "src/game/session/audio.h"
#include "src/game/render/camera_path.h"
#include "src/game/map/collision.h"
#include "src/game/resources/common_resources.h"
#include "src/game/effects/effect_pool.h"
#include "src/game/effects/effect_update.h"
#include "src/game/items/equipment.h"
#include "src/game/render/geometry_render.h"
#include "src/game/items/item_use.h"
#include "src/game/items/magic.h"
#include "src/game/map/map_event_pool.h"
#include "src/game/map/map_grids.h"
#include "src/game/map/map_object_pool.h"
#include "src/game/menus/menu_list.h"
#include "src/game/menus/menu_resources.h"
#include "src/game/render/model_asset.h"
#include "src/game/player/player.h"
#include "src/game/render/render.h"
#include "src/game/render/render_enqueuers.h"
#include "src/game/render/render_faces.h"
#include "src/game/resources/resource_file.h"
#include "src/lib/console_types.h"
#include "src/lib/tmd.h"

// Turns the shared row files into declarations: a begin row becomes QV_RAW_DECLARE for its struct,
// while field and end rows expand to nothing, so member names, expected types and limits are
// dropped here. The three macros must be defined before the .def includes, which come after the
// type headers so that types declared there are known when the rows expand. They are undefined at
// the end, which lets another includer give the same rows a different expansion without a macro
// redefinition clash.
#define QV_RAW_STRUCT_BEGIN(S) QV_RAW_DECLARE(S)
#define QV_RAW_FIELD(member, Expected, limits)
#define QV_RAW_STRUCT_END(S)
#include "generated/raw_records.def"
#include "generated/raw_records_world.def"
#include "generated/raw_records_presentation.def"
#undef QV_RAW_STRUCT_BEGIN
#undef QV_RAW_FIELD
#undef QV_RAW_STRUCT_END
