// src/game/render/render.h: the one record of play drawing, its render set-up and the view transform.
#pragma once
#include <cstddef>
#include <cstdint>

#include "port/renderer/frame.h"
#include "port/renderer/geometry.h"
#include "src/game/actors/animation_cache.h"
#include "src/game/items/equipment.h"
#include "src/game/player/player.h"
#include "src/game/render/model_asset.h"
#include "src/game/session/notify.h"
#include "src/lib/console_types.h"
#include "src/lib/tmd.h"

struct QvCellWindow;

enum QvDisplayBuffer : std::uint8_t {
  QV_DISPLAY_BUFFER_FIRST = 0,
  QV_DISPLAY_BUFFER_SECOND = 1,
  QV_DISPLAY_BUFFER_UNINITIALIZED = 255,
};

struct QvDisplayState {
  qv::FrameStyle frame_style;  // handed to the host with each presented frame
  QvDisplayBuffer buffer_index;
  std::uint8_t unknown_01[3];
  std::uint8_t* asset_load_buffer;    // the image buffer, from the game's memory arena
  std::uint64_t asset_load_capacity;  // bytes
};

struct QvRenderState {
  qv::LightingEnvironment lighting;
  qv::Projection projection;
  MATRIX view_matrix;
  MATRIX pitch_matrix;
  MATRIX light_matrix;
  std::int32_t fog_near_distance;
  VECTOR view_position;
  SVECTOR view_rotation;  // pitch x, yaw y, roll z
  QvVecXZs view_cell;  // x / 2000, z / 2000
  MATRIX quadrant_matrices[4];  // about y by 0, 1024, 2048, 3072
};

constexpr int QV_NOTIFICATION_CAPACITY = 8;

struct QvNotificationControl {
  std::uint8_t queue_tail;    // read index, 0..7
  std::uint8_t queue_head;    // write index, 0..7
  QvNotificationPhase effect_phase;
  std::uint8_t hold_frames;
  std::uint16_t effect_angle_x;  // tilt of the plaque
};

struct QvNotificationState {
  std::uint16_t message_payloads[QV_NOTIFICATION_CAPACITY];
  QvNotificationControl control;
};

// Everything play drawing shares. Mods read it by its layout: the field order and offsets are fixed.
struct QvGraphicsRuntimeGame {
  QvDisplayState display_state;
  std::uint8_t unknown_20108[8];
  QvTmdState tmd_state;
  QvAnimationData asset_animations[48];   // the asset slots' clips; empty: not animated
  QvTmdResource asset_registry_tmds[48];  // the asset slots' models; null data: empty
  std::uint8_t unknown_201f4[48];
  QvAnimationCacheRecord animation_cache_records[QV_ANIMATION_CACHE_RECORD_COUNT];
  QvScreenVertex tmd_projected_vertices[QV_TMD_PROJECTED_VERTEX_COUNT];
  SVECTOR morph_scratch[1000];
  qv::FaceMaterial actor_materials[3];
  qv::FaceMaterial active_material;
  CVECTOR active_render_color;  // 128 = full
  qv::FaceMaterial hud_material;
  std::uint8_t hud_brightness;
  std::uint8_t unknown_241cd;
  qv::FaceMaterial notification_materials[2];
  QvNotificationId notification_message_ids[QV_NOTIFICATION_CAPACITY];  // QV_NOTIFICATION_NONE: empty
  QvNotificationState notification_state;
  qv::FaceMaterial floor_item_material;
  std::uint16_t floor_item_count;
  std::uint8_t unknown_241fa[6];
  QvFloorItem floor_items[QV_FLOOR_ITEM_CAPACITY];
  QvRenderState render_state;
  MATRIX map_event_light_matrix;
  MATRIX hud_model_color_matrix;
  MATRIX light_quadrant_matrices[4];
  QvCellWindow* active_cell_window;
};
// Mods read the record by these offsets.
static_assert(sizeof(QvGraphicsRuntimeGame) == 75696);
static_assert(offsetof(QvGraphicsRuntimeGame, display_state) == 0);
static_assert(offsetof(QvGraphicsRuntimeGame, unknown_20108) == 56);
static_assert(offsetof(QvGraphicsRuntimeGame, tmd_state) == 64);
static_assert(offsetof(QvGraphicsRuntimeGame, asset_animations) == 208);
static_assert(offsetof(QvGraphicsRuntimeGame, asset_registry_tmds) == 4432);
static_assert(offsetof(QvGraphicsRuntimeGame, unknown_201f4) == 5200);
static_assert(offsetof(QvGraphicsRuntimeGame, animation_cache_records) == 5248);
static_assert(offsetof(QvGraphicsRuntimeGame, tmd_projected_vertices) == 5728);
static_assert(offsetof(QvGraphicsRuntimeGame, morph_scratch) == 65728);
static_assert(offsetof(QvGraphicsRuntimeGame, actor_materials) == 73728);
static_assert(offsetof(QvGraphicsRuntimeGame, active_material) == 73770);
static_assert(offsetof(QvGraphicsRuntimeGame, active_render_color) == 73784);
static_assert(offsetof(QvGraphicsRuntimeGame, hud_material) == 73788);
static_assert(offsetof(QvGraphicsRuntimeGame, hud_brightness) == 73802);
static_assert(offsetof(QvGraphicsRuntimeGame, unknown_241cd) == 73803);
static_assert(offsetof(QvGraphicsRuntimeGame, notification_materials) == 73804);
static_assert(offsetof(QvGraphicsRuntimeGame, notification_message_ids) == 73832);
static_assert(offsetof(QvGraphicsRuntimeGame, notification_state) == 73840);
static_assert(offsetof(QvGraphicsRuntimeGame, floor_item_material) == 73862);
static_assert(offsetof(QvGraphicsRuntimeGame, floor_item_count) == 73876);
static_assert(offsetof(QvGraphicsRuntimeGame, unknown_241fa) == 73878);
static_assert(offsetof(QvGraphicsRuntimeGame, floor_items) == 73884);
static_assert(offsetof(QvGraphicsRuntimeGame, render_state) == 75164);
static_assert(offsetof(QvGraphicsRuntimeGame, map_event_light_matrix) == 75492);
static_assert(offsetof(QvGraphicsRuntimeGame, hud_model_color_matrix) == 75524);
static_assert(offsetof(QvGraphicsRuntimeGame, light_quadrant_matrices) == 75556);
static_assert(offsetof(QvGraphicsRuntimeGame, active_cell_window) == 75688);

extern QvGraphicsRuntimeGame game_graphics_runtime;
// The selected model object's vertices: its own or an animated instance's pose.
extern QvTmdVertexSource tmd_vertex_source;

constexpr std::uint64_t QV_ASSET_LOAD_CAPACITY = 208000;

void render_initialize();  // trampoline
void qv_game_render_initialize();
void render_prepare_actor_textures(QvFloorId floor);  // trampoline
void qv_game_render_prepare_actor_textures(QvFloorId floor);
// Either pointer may be null: that part of the view stays.
void render_set_view_transform(QvRenderState* state, const VECTOR* position, const SVECTOR* rotation);
// A textured material: blend 1, not raw.
qv::FaceMaterial render_material(std::uint16_t page_x, std::uint16_t page_y, std::uint16_t clut_x,
                                 std::uint16_t clut_y, std::uint8_t depth);
// The model reading context over the record's slots, vertex source and projected vertices.
QvTmdContext render_tmd_context();
// The exact placement of the map cell being drawn: vertex projection recomputes the cell's vertices
// from it in double precision so that neighbouring cells meet exactly.
struct QvPreciseMap {
  const MATRIX* view_matrix;
  const MATRIX* quadrant_matrix;
  SVECTOR offset;  // the cell's offset from the camera, each axis wrapped to 16 bits
};
// Published by the map-cell drawing while a cell is enqueued; null otherwise.
extern const QvPreciseMap* render_precise_map;

// Projects the first `count` vertices of the selected object into `tmd_projected_vertices` (exactly
// from `render_precise_map` with subpixel drawing) and hands them to the vertex carry.
void tmd_project_vertices(int count, const MATRIX& matrix, const qv::Projection& projection);
// As tmd_project_vertices, unless the projection would put every vertex at an integer camera depth
// of at most `nearest` (none when it is negative): then nothing is projected, but the model is
// recorded and carried for smoothing as a projected one is. True when it was projected.
bool tmd_project_vertices_unless_near(int count, const MATRIX& matrix, const qv::Projection& projection,
                                      std::int32_t nearest);
void render_reset_module_state();
