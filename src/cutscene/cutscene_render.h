// src/cutscene/cutscene_render.h: the cutscenes' own renderers over their graphics record: vertex
// projections with the depth-cue shift, models, map cells, floor-item sprites, unlit triangles and
// the scene entities.
#pragma once
#include <cstdint>

#include "port/renderer/geometry.h"
#include "src/game/resources/common_resources.h"
#include "src/game/render/render_enqueuers.h"
#include "src/lib/console_types.h"

struct QvOpeningEntity;

constexpr int QV_CUTSCENE_FLOOR_ITEM_SPRITE_COUNT = 7;

extern CVECTOR cutscene_tmd_textured_primitive_color;
extern CVECTOR cutscene_map_textured_primitive_color;
extern SVECTOR cutscene_render_sprite_light_normal;
extern MATRIX floor_item_light_matrix;
extern QvSpriteQuad cutscene_floor_item_sprites[QV_CUTSCENE_FLOOR_ITEM_SPRITE_COUNT];

// Projects the first `count` vertices of the selected object; the depth cue is shifted left by the
// record's projection shift (right for the backdrop's variant). Nothing is carried between updates.
void cutscene_tmd_project_vertices(int count, const MATRIX& matrix, const qv::Projection& projection);
void tmd_project_vertices_perspective_right(int count, const MATRIX& matrix,
                                            const qv::Projection& projection);
// The light matrix holds the light directions turned into the model.
void cutscene_render_enqueue_tmd(std::uint16_t object, std::int16_t bias, const MATRIX& light);
void cutscene_render_enqueue_map(std::uint16_t object, const MATRIX& light, const MATRIX& matrix,
                                 const qv::Projection& projection);
// Has the shape of the floor-item sprite callback.
void cutscene_render_enqueue_sprite(const QvSpriteQuad* quad, std::int16_t bias, QvSpriteDepthCueMode mode,
                                    const MATRIX* light, const MATRIX* matrix,
                                    const qv::Projection* projection);
void opening_entity_render(QvOpeningEntity& entity);

// Hookable: callers use these names; the trampolines own them.
void render_enqueue_unlit_triangles(std::uint16_t object, std::int16_t bias);
void qv_game_render_enqueue_unlit_triangles(std::uint16_t object, std::int16_t bias);
void opening_render_map_cells();
void qv_game_opening_render_map_cells();
void cutscene_render_map_cell(std::int32_t x, std::int32_t z, QvCellVisibility visibility);
void qv_game_cutscene_render_map_cell(std::int32_t x, std::int32_t z, QvCellVisibility visibility);
void opening_render_entities();
void qv_game_opening_render_entities();
void opening_render_entities_and_items();
void qv_game_opening_render_entities_and_items();

void render_tmd_reset_module_state();
void render_map_reset_module_state();
void render_sprite_reset_module_state();
void cutscene_entity_render_reset_module_state();
