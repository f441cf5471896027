// generated/trampolines_collision.cpp: trampolines of the collision module's hookable functions.
#include "generated/hook_trampoline.h"
#include "src/game/map/collision.h"

// Routes collision queries and cell bookkeeping through trampolines. The world query works on
// signed 32-bit coordinates and returns its result by value, while the occupancy row takes
// unsigned 16-bit cell coordinates and a signed delta, so one function can both raise and lower a
// count.
QV_TRAMPOLINE(QvCollisionResult, collision_query_world,
              (std::int32_t x, std::int32_t y, std::int32_t z, std::int32_t radius, std::int32_t height,
               std::uint32_t flags),
              (x, y, z, radius, height, flags))
QV_TRAMPOLINE(int, map_floor_height_for_cell_position, (std::uint16_t cell, std::int32_t x, std::int32_t z),
              (cell, x, z))
QV_TRAMPOLINE(void, collision_adjust_cell_occupancy, (std::uint16_t x, std::uint16_t z, int delta), (x, z, delta))
