// generated/raw_layer.cpp: the game's globals and their struct fields as the raw layer describes them.
#include "generated/raw_layer.h"

#include "generated/raw_records.h"
#include "libquenlor/src/raw/raw_types.h"
#include "src/cutscene/cutscene.h"
#include "src/cutscene/cutscene_audio.h"
#include "src/cutscene/cutscene_render.h"
#include "src/cutscene/cutscene_resources.h"
#include "src/cutscene/opening_scenes.h"
#include "src/game/actors/actor_pool.h"
#include "src/game/session/audio.h"
#include "src/game/map/collision.h"
#include "src/game/resources/common_resources.h"
#include "src/game/effects/effect_pool.h"
#include "src/game/effects/effect_update.h"
#include "src/game/render/entity_render.h"
#include "src/game/items/equipment.h"
#include "src/game/session/game.h"
#include "src/game/render/geometry_render.h"
#include "src/game/items/item_stock.h"
#include "src/game/items/item_use.h"
#include "src/game/render/lighting.h"
#include "src/game/map/map_event_pool.h"
#include "src/game/map/map_grids.h"
#include "src/game/map/map_load.h"
#include "src/game/map/map_object_actions.h"
#include "src/game/map/map_object_pool.h"
#include "src/game/menus/menu_resources.h"
#include "src/game/menus/menu_runtime.h"
#include "src/game/render/play_picture.h"
#include "src/game/player/player.h"
#include "src/game/render/render.h"
#include "src/game/render/render_frame.h"
#include "src/game/resources/resource_file.h"

using namespace quenlor;

namespace {
// Builds the table of globals that qv.raw offers and the callback that follows a write to one of
// them. Each row of the included list expands to one entry, holding the global's name as text and
// its limits. The layer is put together on the first call of qv_raw_layer, which takes the table
// from globals() and hands over global_written. That callback keeps caches and in-use marks in
// step with memory changed behind the game's back.
#define QV_RAW_GLOBAL(global, limits) raw_global<&global>(#global, limits),

// The globals, in the layer's order.
std::span<const RawGlobal> globals() {
  // Static because the returned span only points at the entries, and the layer keeps that span for
  // the rest of the run.
  static const RawGlobal entries[] = {
#include "generated/raw_globals.def"
  };
  return entries;
}

// A write to one of the floor's grids tells those who work things out from them; one to a pool
// or to the characters may have made any of its slots used or active.
void global_written(const RawGlobal& global) {
  // Only the global is known here, not the field or slot written, so the whole global is matched
  // by address and the marking below covers the full pool.
  const void* written = global.address();
  // Marking too many slots is the cautious side: a slot made used by a raw write would otherwise
  // stay unmarked.
  if (written == &actor_state) actor_pool_mark_all_used();
  if (written == &map_object_state) map_object_pool_mark_all_used();
  if (written == &map_runtime_state) map_events_mark_all_active();
  // The grids are cast to one pointer type because a braced list in a range loop needs all its
  // elements alike.
  for (const void* grid : {static_cast<const void*>(&map_cell_attribute_grid),
                           static_cast<const void*>(&map_floor_height_grid),
                           static_cast<const void*>(&map_cell_orientation_grid),
                           static_cast<const void*>(&map_collision_flag_grid),
                           static_cast<const void*>(&map_collision_grid)}) {
    // One notice serves all five grids, as it does not say which changed. Other globals match
    // nothing and pass without effect.
    if (written == grid) map_grids_changed();
  }
}
}  // namespace

const RawLayer& qv_raw_layer() {
  // The static local is initialised once, even if several threads make the first call together,
  // and callers may keep the reference.
  static const RawLayer layer{
      "qv.raw",
      "The raw layer: every named global and struct field of the game code, read and written by path, checked "
      "against its type, range and bounds. The names are the game code's and follow its renames: nothing here is "
      "stable. Raw writes and qv.rules can touch the same tables (monster definitions, level growth, prices, "
      "equipment records); qv.rules lays its values again at the next map load, over a raw write. A write the game "
      "later overwrites, or one that leaves other state out of step, is the mod's to manage.",
      globals(), global_written};
  return layer;
}
