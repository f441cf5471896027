// generated/raw_pools.h: the game's fixed pools, whose records cross the raw layer as slot indices.
#pragma once
#include "libquenlor/src/raw/raw_types.h"
#include "src/game/actors/actor_pool.h"
#include "src/game/effects/effect_pool.h"
#include "src/game/items/equipment.h"
#include "src/game/map/map_event_pool.h"
#include "src/game/map/map_object_pool.h"
#include "src/game/render/render.h"

// Ties each pooled record type to its array and slot count, so that generic code can turn a record
// type into a slot range. The assertion stops the build when a count here and the array's real
// size part ways.
#define QV_RAW_POOL(Record, records, records_count)                          \
  template <>                                                     \
  struct quenlor::RawPoolRecord<Record> : std::true_type {        \
    static Record* first() { return records; }                     \
    static constexpr std::uint64_t count = records_count;                  \
    static_assert(std::size(records) == records_count);                      \
  };
// Valid slots run from 0 to one below the count: 0 to 127 for actors.
QV_RAW_POOL(QvActor, actor_state.actors, 128)
QV_RAW_POOL(QvEffectRecord, effect_state.records, 48)
QV_RAW_POOL(QvMapObject, map_object_state.objects, 190)
QV_RAW_POOL(QvMapEvent, map_runtime_state.events, 8)
QV_RAW_POOL(QvFloorItem, game_graphics_runtime.floor_items, 64)
#undef QV_RAW_POOL
