// src/cutscene/cutscene_resources.h: the cutscenes' files under "B0/" and each scene's loader, the
// cutscene graphics record with its display and render set-up, the cutscene map, and the pool of
// 32 scene entities placed from the files.
#pragma once
#include <cstdint>
#include <span>

#include "src/cutscene/cutscene.h"
#include "src/game/resources/common_resources.h"
#include "src/game/items/equipment.h"
#include "src/game/map/map_grids.h"
#include "src/game/render/render.h"
#include "src/lib/tmd.h"

constexpr int QV_OPENING_TMD_SLOT_COUNT = 2;  // 0 the map cells' models, 1 the entities'
constexpr int QV_OPENING_ENTITY_COUNT = 32;
constexpr std::uint64_t QV_CUTSCENE_IMAGE_BUFFER_BYTES = 312000;

enum QvOpenColorPreset : std::int32_t {
  QV_OPEN_COLOR_DEFAULT = 0,
  QV_OPEN_COLOR_BLACK = 1,
  QV_OPEN_COLOR_WHITE = 2,
  QV_OPEN_COLOR_ENDING_MIDPOINT = 3,
  QV_OPEN_COLOR_ENDING_GREEN = 4,
  QV_OPEN_COLOR_COUNT = 5,
};

enum QvOpeningModelId : std::uint8_t {
  QV_OPENING_SCENE0_DECREASING_YAW_MODEL = 11,
  QV_OPENING_SCENE0_INCREASING_YAW_MODEL = 12,
  QV_OPENING_SCENE3_INCREASING_YAW_MODEL = 13,
  QV_OPENING_SCENE3_DECREASING_YAW_MODEL = 14,
  QV_OPENING_TRANSITION_CYLINDER = 19,
  QV_OPENING_TAPERED_COLUMN = 20,
  QV_OPENING_GREEN_CRYSTAL_INCREASING_YAW = 21,
  QV_OPENING_PINK_CRYSTAL_INCREASING_YAW = 22,
  QV_OPENING_GREEN_CRYSTAL_DECREASING_YAW = 23,
  QV_OPENING_PINK_CRYSTAL_DECREASING_YAW = 24,
  QV_OPENING_CASTLE_MOUNTAIN_BACKDROP = 25,
  QV_OPENING_ENDING_ORANGE_DISK = 26,
  QV_OPENING_ENDING_STARFIELD = 27,
  QV_OPENING_ENTITY_MODEL_LIMIT = 32,  // only ids below are drawn
  QV_OPENING_ENTITY_FREE = 255,
};

struct QvOpeningEntity {
  QvOpeningModelId object_id;  // the object of TMD slot 1 drawn for it
  std::uint8_t unknown_01;
  std::uint16_t cell_x, cell_z;
  std::uint8_t unknown_06[2];
  VECTOR position;
  SVECTOR rotation;
  SVECTOR scale;  // 4096 = 1.0
};
static_assert(sizeof(QvOpeningEntity) == 40);

struct QvOpeningEntityState {
  QvOpeningEntity entities[QV_OPENING_ENTITY_COUNT];
  std::uint8_t unknown_500[10];
  std::uint16_t unknown_control_50a, unknown_control_50c, unknown_control_50e;
};
static_assert(sizeof(QvOpeningEntityState) == 0x510);

struct QvTmdStateOpen {
  QvTmdResource slots[QV_OPENING_TMD_SLOT_COUNT];
  QvTmdResource current_tmd;
};

// The floor-item sprite material with its colour; the ending scroll uses the colour as the
// starfield's grey.
struct QvSpriteMaterial {
  qv::FaceMaterial material;
  CVECTOR color;
};

struct QvFloorItemStateOpen {
  QvSpriteMaterial material;
  std::uint8_t unknown_08[6];
  std::uint16_t count;  // at most QV_FLOOR_ITEM_CAPACITY
  std::uint8_t unknown_14[4];
  QvFloorItem items[QV_FLOOR_ITEM_CAPACITY];
  qv::FaceMaterial material_template;  // what material is set from before each frame
};

struct QvOpeningSceneCells {
  QvCellWindow windows[QV_CELL_WINDOW_YAW_COUNT];
  QvMapCells<unsigned char> collision_flags;
};

// The cutscenes' drawing record, beside the game's.
struct QvGraphicsRuntimeOpen {
  QvDisplayState display_state;
  std::uint8_t unknown_20108[8];
  QvTmdStateOpen tmd_state;
  std::uint8_t unknown_2011c[4];
  QvTmdVertexSource vertex_source;  // the selected object's vertices
  std::uint8_t unknown_20124[20];
  QvScreenVertex tmd_projected_vertices[QV_TMD_PROJECTED_VERTEX_COUNT];
  std::uint8_t unknown_22078[8040];
  QvFloorItemStateOpen floor_item_state;
  QvRenderState render_state;
  MATRIX light_quadrant_matrices[4];
  QvCellWindow* active_cell_window;
  std::int16_t tmd_projection_shift;  // 1 normally, 2 in the ending scroll
  std::uint8_t unknown_24786[2];
};

extern QvGraphicsRuntimeOpen open_graphics_runtime;
extern MATRIX cutscene_color_matrix_table[QV_OPEN_COLOR_COUNT];
extern QvMapCells<QvMapAttribute> cutscene_map_cell_attribute_grid;
extern QvMapCells<unsigned char> cutscene_map_floor_height_grid;
extern QvMapCells<QvMapOrientation> cutscene_map_cell_orientation_grid;
extern QvMapCells<QvMapCellKind> cutscene_map_collision_grid;
extern QvOpeningSceneCells opening_scene_cells;
extern char opening_ending_sequence_path[QV_OPENING_PATH_BYTES];  // "B0/END."
extern std::uint8_t* opening_scene1_arena_cursor;
extern std::uint8_t* opening_ending_arena_cursor;
extern QvOpeningEntityState opening_entity_state;

// The record as the controller builds it at each cutscene's start.
QvGraphicsRuntimeOpen cutscene_graphics_record();
// The model reading context over the record's two slots and projected vertices.
QvTmdContext cutscene_tmd_context();

// Hookable: callers use these names; the trampolines own them.
void cutscene_display_initialize(Cutscene cutscene);
void qv_game_cutscene_display_initialize(Cutscene cutscene);
void cutscene_render_initialize();
void qv_game_cutscene_render_initialize();
void cutscene_lighting_set_active_color_matrix(QvOpenColorPreset preset);
void qv_game_cutscene_lighting_set_active_color_matrix(QvOpenColorPreset preset);
void opening_resources_load_scene0();
void qv_game_opening_resources_load_scene0();
void opening_resources_load_scene1();
void qv_game_opening_resources_load_scene1();
void opening_resources_load_scene3();
void qv_game_opening_resources_load_scene3();
void opening_resources_load_ending();
void qv_game_opening_resources_load_ending();
void opening_resources_load_ending_entities();
void qv_game_opening_resources_load_ending_entities();
void opening_resources_load_ending_sequence();
void qv_game_opening_resources_load_ending_sequence();
void opening_entity_pool_reset();  // every slot free
void qv_game_opening_entity_pool_reset();

// Loads a file of TIM images into the arena, uploads them and releases the allocation.
void cutscene_upload_tim_file(const char* name);
// Fills the 32 slots from a placements chunk (height base 0: on the cutscene floor); the rest free.
void opening_entity_pool_load_placements(std::span<const std::uint8_t> chunk, std::int32_t base);
// The first slot with the id before any free slot, or null.
QvOpeningEntity* opening_entity_find_by_object_id(std::span<QvOpeningEntity> entities,
                                                  QvOpeningModelId id);

void cutscene_resources_reset_module_state();
void render_init_reset_module_state();
void cutscene_render_map_cells_reset_module_state();
void opening_entity_pool_reset_module_state();
