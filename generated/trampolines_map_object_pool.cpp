// generated/trampolines_map_object_pool.cpp: trampolines of the map objects pool's hookable functions.
#include "generated/hook_trampoline.h"
#include "src/game/map/map_object_pool.h"

// Exposes clearing, copy regions, door probes and distance queries of the map objects. The three
// rows that take an object do so through a const pointer, so the trampolines offer no writable
// access to it. Marking an edge and probing a closing door receive the yaw separately, which lets
// a caller ask about an angle other than the one in use.
QV_TRAMPOLINE(void, map_object_pool_clear, (), ())
QV_TRAMPOLINE(void, map_apply_copy_region, (QvMapCopyRegionId region_id), (region_id))
QV_TRAMPOLINE(void, map_object_mark_collision_edge,
              (const QvMapObject* object, QvMapCellKind cell_kind, unsigned short yaw), (object, cell_kind, yaw))
QV_TRAMPOLINE(QvCollisionResult, map_object_probe_door_closing, (const QvMapObject* object, unsigned short yaw),
              (object, yaw))
QV_TRAMPOLINE(int, map_object_distance_to_point,
              (const QvMapObject* object, int point_x, int point_z, int max_distance),
              (object, point_x, point_z, max_distance))
QV_TRAMPOLINE(int, map_object_pool_find_near_point, (int point_x, int point_z, int radius_padding),
              (point_x, point_z, radius_padding))
