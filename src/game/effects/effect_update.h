// src/game/effects/effect_update.h: one step of the current effect record by its kind, the effects' own
// map collision, the floor under an effect, hazards, floor deformation and the ground pieces.
#pragma once
#include <cstdint>

#include "src/game/effects/effect_pool.h"
#include "src/game/map/collision.h"
#include "src/lib/console_types.h"

constexpr int QV_MAP_CELL_HEIGHT_RECORD_COUNT = 7;
constexpr int QV_FLOOR_DEFORM_SEGMENT_COUNT = 5;

// An opening through a cell's wall: depth across the cell and height above its floor.
struct QvCellHeightRecord {
  std::int16_t x_min, y_min, x_max, y_max;
};
static_assert(sizeof(QvCellHeightRecord) == 8);

// A run of floor cells that a floor deformation raises and lowers.
struct QvFloorDeformSegment {
  std::uint8_t column, row;
  std::uint8_t column_step, row_step;  // 8-bit; 255 is -1
  std::uint8_t cell_count;
  std::uint8_t start_height, end_height;  // floor-height-grid bytes
};
static_assert(sizeof(QvFloorDeformSegment) == 7);

extern SVECTOR effect_swing_probe_offsets[2];  // the hazards' tips before rotation: short, long
extern QvCellHeightRecord map_cell_height_records[QV_MAP_CELL_HEIGHT_RECORD_COUNT];
extern QvFloorDeformSegment floor_deform_segments[QV_FLOOR_DEFORM_SEGMENT_COUNT];

void effect_dispatch_reset_module_state();
void effect_map_collision_reset_module_state();
void effect_update_reset_module_state();

// One step of `effect_state.current_record`.
void effect_update_dispatch();  // trampoline
void qv_game_effect_update_dispatch();
// A packed QvCollisionResult: 0 clear, 1 map, 10 for a record that hits nobody, else the query's.
QvCollisionResult effect_map_collision(VECTOR* position, int radius);  // trampoline
QvCollisionResult qv_game_effect_map_collision(VECTOR* position, int radius);
// The floor's y under the point; 0 off the map.
int effect_floor_y(const VECTOR& position);  // trampoline
int qv_game_effect_floor_y(const VECTOR& position);
// The player's `magic` for the player's effects, else 5.
int effect_magic_power(QvEffectRecord* record);  // trampoline
int qv_game_effect_magic_power(QvEffectRecord* record);
void effect_update_swinging_hazard(SVECTOR* probe, std::uint8_t limit);
void effect_update_orbiting_projectile(int radius, std::uint8_t limit);  // trampoline
void qv_game_effect_update_orbiting_projectile(int radius, std::uint8_t limit);
void effect_floor_deform_line(int segment, int progress, int step);  // trampoline
void qv_game_effect_floor_deform_line(int segment, int progress, int step);
// Segment n, 0 to 4 (others give segment 0).
const QvFloorDeformSegment& effect_floor_deform_segment(int n);
void effect_spawn_ground_branch(std::uint8_t owner, QvEffectRecord* record, std::int16_t angle,
                                std::uint16_t role);  // trampoline
void qv_game_effect_spawn_ground_branch(std::uint8_t owner, QvEffectRecord* record, std::int16_t angle,
                                        std::uint16_t role);
QvEffectRecord* effect_spawn_ground_trail(std::uint8_t owner, QvEffectRecord* parent,
                                          std::int16_t angle, int distance);
// Adds (draw >> 8) - 64 to x, y and z, in that order.
void effect_scatter_triple(SVECTOR* v);
void effect_begin_lightning_impact(QvEffectRecord* record, const QvMagicRecord* magic);
