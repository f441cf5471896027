// generated/raw_records.h: the raw descriptions of the game's records, one per record (rows in raw_records*.def).
#pragma once
#include "generated/raw_enums.h"
#include "libquenlor/src/raw_types.h"
#include "src/cutscene/cutscene_resources.h"
#include "src/game/actor_pool.h"
#include "src/game/animation_cache.h"
#include "src/game/audio.h"
#include "src/game/camera_path.h"
#include "src/game/collision.h"
#include "src/game/common_resources.h"
#include "src/game/effect_pool.h"
#include "src/game/effect_update.h"
#include "src/game/equipment.h"
#include "src/game/geometry_render.h"
#include "src/game/item_use.h"
#include "src/game/magic.h"
#include "src/game/map_event_pool.h"
#include "src/game/map_grids.h"
#include "src/game/map_object_pool.h"
#include "src/game/menu_list.h"
#include "src/game/menu_resources.h"
#include "src/game/model_asset.h"
#include "src/game/player.h"
#include "src/game/render.h"
#include "src/game/render_enqueuers.h"
#include "src/game/render_faces.h"
#include "src/game/resource_file.h"
#include "src/lib/console_types.h"
#include "src/lib/tmd.h"

#define QV_RAW_STRUCT_BEGIN(S) QV_RAW_DECLARE(S)
#define QV_RAW_FIELD(member, Expected, limits)
#define QV_RAW_STRUCT_END(S)
#include "generated/raw_records.def"
#include "generated/raw_records_world.def"
#include "generated/raw_records_presentation.def"
#undef QV_RAW_STRUCT_BEGIN
#undef QV_RAW_FIELD
#undef QV_RAW_STRUCT_END
