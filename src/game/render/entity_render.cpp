// src/game/render/entity_render.cpp: creatures, map objects, effects, talking characters and the previewed
// item drawn as models and billboards.
#include "src/game/render/entity_render.h"

#include <cstdint>

#include "port/ext/mods/mod_content.h"
#include "port/platform/host/frame_handover.h"
#include "src/game/actors/actor_pool.h"
#include "src/game/actors/animation_cache.h"
#include "src/game/resources/asset_registry.h"
#include "src/game/effects/effect_pool.h"
#include "src/game/render/lighting.h"
#include "src/game/map/map_event_pool.h"
#include "src/game/map/map_object_pool.h"
#include "src/game/render/render.h"
#include "src/game/render/render_entities.h"
#include "src/game/render/render_frame.h"
#include "src/lib/fixed_math.h"
#include "src/lib/restore_initial_value.h"

QvSpriteQuad effect_billboard_sprites[QV_EFFECT_BILLBOARD_COUNT] = {
    sprite_quad(0, 0, 47, 47, -384, -384, 768, 768),
    sprite_quad(48, 0, 47, 47, -537, -537, 1075, 1075),
    sprite_quad(48, 0, 47, 47, -652, -652, 1305, 1305),
    sprite_quad(96, 0, 47, 47, -691, -691, 1382, 1382),
    sprite_quad(96, 0, 47, 47, -710, -710, 1420, 1420),
    sprite_quad(0, 48, 47, 47, -460, -460, 921, 921),
    sprite_quad(0, 96, 47, 47, -384, -384, 768, 768),
    sprite_quad(48, 96, 47, 47, -384, -384, 768, 768),
    sprite_quad(96, 48, 47, 47, -384, -384, 768, 768),
    sprite_quad(48, 48, 47, 47, -384, -384, 768, 768),
    sprite_quad(96, 96, 47, 47, -384, -384, 768, 768),
    sprite_quad(224, 72, 23, 92, -200, -5000, 400, 5000),
    sprite_quad(224, 118, 23, 92, -200, -5000, 400, 5000),
    sprite_quad(224, 162, 23, 92, -200, -5000, 400, 5000),
    sprite_quad(224, 72, 23, 92, -300, -5000, 600, 5000),
    sprite_quad(224, 118, 23, 92, -300, -5000, 600, 5000),
    sprite_quad(224, 162, 23, 92, -300, -5000, 600, 5000),
    sprite_quad(0, 144, 47, 47, -384, -384, 768, 768),
    sprite_quad(48, 144, 47, 47, -384, -384, 768, 768),
    sprite_quad(200, 72, 23, 92, -200, -5000, 400, 5000),
    sprite_quad(200, 118, 23, 92, -200, -5000, 400, 5000),
    sprite_quad(200, 162, 23, 92, -200, -5000, 400, 5000),
};

QvSpriteQuad floor_item_sprites[QV_FLOOR_ITEM_SPRITE_COUNT] = {
    sprite_quad(144, 0, 32, 32, -512, -960, 1024, 1024),
    sprite_quad(176, 0, 32, 32, -512, -960, 1024, 1024),
    sprite_quad(208, 0, 32, 32, -512, -960, 1024, 1024),
    sprite_quad(176, 0, 32, 32, -512, -960, 1024, 1024),
    sprite_quad(144, 32, 32, 39, -512, -1216, 1024, 1280),
    sprite_quad(176, 32, 32, 39, -512, -1216, 1024, 1280),
    sprite_quad(208, 32, 32, 39, -512, -1216, 1024, 1280),
};

namespace {
constexpr int EFFECT_GROUP_COUNT = 2 + QV_EFFECT_OTHER_PLAYERS;
constexpr int EFFECT_LIGHT_REACH = 6000;

// The animation cache records of the effect records: the record itself has no room for one.
QvAnimationCacheRecord* s_effect_cache[EFFECT_GROUP_COUNT][QV_EFFECT_CAPACITY];
QvAnimationCacheRecord* s_other_effect_cache;

QvAnimationCacheRecord** effect_cache_owner(const QvEffectRecord* effect) {
  const QvEffectRecord* groups[EFFECT_GROUP_COUNT] = {effect_state.records, effect_shown_records,
                                                      effect_player_shown_records[0],
                                                      effect_player_shown_records[1],
                                                      effect_player_shown_records[2]};
  for (int g = 0; g < EFFECT_GROUP_COUNT; ++g) {
    if (effect >= groups[g] && effect < groups[g] + QV_EFFECT_CAPACITY) return &s_effect_cache[g][effect - groups[g]];
  }
  return &s_other_effect_cache;
}

// A model matrix at the position, seen from the camera; its rotation part is the caller's. False
// when the position lies further from the camera on an axis than the matrix's 16-bit offset holds:
// no visible cell is that far, only a position a mod or hook set, and that is not drawn, as a light
// past its cut is not lit.
bool placed_at(const VECTOR& position, MATRIX& matrix) {
  const QvRenderState& rs = game_graphics_runtime.render_state;
  // 64 bits: the positions may be anything, and their difference would overflow 32.
  const std::int64_t d[3] = {std::int64_t{position.vx} - rs.view_position.vx,
                             std::int64_t{position.vy} - rs.view_position.vy,
                             std::int64_t{position.vz} - rs.view_position.vz};
  for (const std::int64_t c : d) {
    if (c < INT16_MIN || c > INT16_MAX) return false;
  }
  const SVECTOR offset{static_cast<std::int16_t>(d[0]), static_cast<std::int16_t>(d[1]),
                       static_cast<std::int16_t>(d[2]), 0};
  matrix = MATRIX{};
  qv::render_place_model(matrix, rs.view_matrix, offset);
  return true;
}

// The selected vertices projected for drawing. A frame whose faces go nowhere needs no projection
// (what is projected is read only by the drawing that follows); their count is checked the same.
void project(int count, const MATRIX& matrix) {
  if (!qv::host_faces_shown()) {
    tmd_vertices(render_tmd_context(), count);
    return;
  }
  tmd_project_vertices(count, matrix, game_graphics_runtime.render_state.projection);
}

// The same for a model enqueued with the depth bias; false when every face would be too near to
// be enqueued, so nothing was projected (the model is still carried for smoothing).
bool project_unless_near(int count, const MATRIX& matrix, std::int16_t depth_bias) {
  if (!qv::host_faces_shown()) {
    project(count, matrix);
    return true;
  }
  return tmd_project_vertices_unless_near(count, matrix, game_graphics_runtime.render_state.projection,
                                          render_tmd_nearest_depth(depth_bias));
}

// Object 0 of the asset, in the pose of the clip and phase (the rest pose when no cache record is
// free), projected with the matrix and enqueued.
void draw_asset(int slot, QvAnimationCacheRecord** owner, std::uint8_t clip, std::uint16_t phase,
                const MATRIX& matrix, std::int16_t depth_bias, const MATRIX& light, bool retextured) {
  const QvTmdContext context = render_tmd_context();
  asset_registry_select(slot);
  const auto count = static_cast<int>(tmd_read_object(context, 0).vertex_count);
  if (!render_bind_instance_vertices(owner, slot, clip, phase, count)) tmd_select_object_vertices(context, 0);
  if (!project_unless_near(count, matrix, depth_bias)) {
    render_check_tmd(0, &light, retextured);
  } else if (retextured) {
    render_enqueue_tmd_retextured(0, depth_bias, &light);
  } else {
    render_enqueue_tmd(0, depth_bias, &light);
  }
}

std::int16_t object_depth_bias(std::uint8_t behavior) {
  switch (behavior) {
    case QV_MAP_OBJECT_OP_HINGED_DOOR:
    case QV_MAP_OBJECT_OP_HINGED_DOOR_PARTNER:
      return 15;
    case QV_MAP_OBJECT_OP_LIFT_DOOR:
    case QV_MAP_OBJECT_OP_03:
      return 180;
    default:
      return 0;
  }
}

bool warm_light(int id) { return id >= 0 && id <= 4; }
bool cold_light(int id) { return id == 6 || id == 7 || (id >= 11 && id <= 13) || (id >= 17 && id <= 21); }
}  // namespace

void qv_game_render_actor(QvActor* actor) {
  QvGraphicsRuntimeGame& g = game_graphics_runtime;
  const QvRenderState& rs = g.render_state;
  // Creatures of other peers may name any definition.
  if (actor->definition_id >= QV_ACTOR_DEFINITION_COUNT) return;
  MATRIX matrix{};
  if (!placed_at(actor->position, matrix)) return;
  MATRIX yaw{}, pitch{}, rotation{}, light{};
  matrix_set_rotation_y(static_cast<std::int16_t>(-actor->rotation.vy), yaw);
  matrix_set_rotation_x(actor->rotation.vx, pitch);
  qv::matrix_multiply_rotation(yaw, pitch, rotation);
  qv::matrix_multiply_rotation(render_light_matrices[0], rotation, light);
  qv::matrix_multiply_rotation(rs.view_matrix, rotation, matrix);
  const std::uint8_t model = actor_state.definitions.entries[actor->definition_id].model_and_texture;
  int variant = model >> 4;
  // A variant without a texture row draws with the model's own textures.
  if (variant > 3) variant = 0;
  if (variant != 0) g.active_material = g.actor_materials[variant - 1];
  draw_asset(model & 15, &actor->animation_record, actor->animation_clip, actor->animation_phase, matrix, 0,
             light, variant != 0);
}

void qv_game_render_map_object(QvMapObject* object) {
  const QvRenderState& rs = game_graphics_runtime.render_state;
  MATRIX matrix{};
  if (!placed_at(object->position, matrix)) return;
  MATRIX yaw{}, pitch{}, rotation{}, light{};
  matrix_set_rotation_y(object->rotation.vy, yaw);
  matrix_set_rotation_x(object->rotation.vx, pitch);
  qv::matrix_multiply_rotation(yaw, pitch, rotation);
  qv::matrix_multiply_rotation(rs.light_matrix, rotation, light);
  qv::matrix_multiply_rotation(rs.view_matrix, rotation, matrix);
  const std::uint8_t model = qv::extra_item_model(object->object_id);
  const QvTmdContext context = render_tmd_context();
  tmd_select_object_vertices(context, model);
  const auto count = static_cast<int>(tmd_read_object(context, model).vertex_count);
  project(count, matrix);
  render_enqueue_tmd(model, object_depth_bias(map_object_definition(*object).behavior_type), &light);
}

void render_effect(QvEffectRecord* effect, const MATRIX* light) {
  const QvRenderState& rs = game_graphics_runtime.render_state;
  const int id = effect->render_id.value;
  if (id == 255) return;
  const bool billboard = effect->animation_clip == QV_ANIMATION_CLIP_NONE;
  // Effects of other players and of mods may carry any picture: those without one draw nothing.
  if (billboard ? id >= QV_EFFECT_BILLBOARD_COUNT : QV_ASSET_EFFECT_FIRST + id >= QV_ASSET_SLOT_COUNT) return;
  const VECTOR& at = effect->position;
  if (billboard && warm_light(id)) render_publish_light(at.vx, at.vy, at.vz, EFFECT_LIGHT_REACH, 1.2f, 0.55f, 0.2f, 0.6f);
  if (billboard && cold_light(id)) render_publish_light(at.vx, at.vy, at.vz, EFFECT_LIGHT_REACH, 0.55f, 0.7f, 1.3f, 0.9f);
  MATRIX matrix{};
  if (!placed_at(at, matrix)) return;
  MATRIX rotation{};
  matrix_set_rotation_yxz(effect->rotation, rotation);
  qv::matrix_scale_axes(rotation, VECTOR{static_cast<std::int16_t>(effect->scale_x),
                                         static_cast<std::int16_t>(effect->scale_y),
                                         static_cast<std::int16_t>(effect->scale_z), 0});
  if (!billboard) {
    qv::matrix_multiply_rotation(rs.view_matrix, rotation, matrix);
    draw_asset(QV_ASSET_EFFECT_FIRST + id, effect_cache_owner(effect), effect->animation_clip,
               effect->animation_phase, matrix, 100, *light, false);
    return;
  }
  // The quad turns with the camera's heading and tilts only with its pitch.
  qv::matrix_multiply_rotation(rs.pitch_matrix, rotation, matrix);
  render_enqueue_sprite(&effect_billboard_sprites[id], 0, QV_SPRITE_DEPTH_CUE_NORMAL, light, &matrix,
                        &rs.projection);
}

void render_map_event(QvMapEvent* event, const MATRIX* light) {
  const QvRenderState& rs = game_graphics_runtime.render_state;
  const int slot = QV_ASSET_MAP_EVENT_FIRST + event->model_index;
  if (slot >= QV_ASSET_SLOT_COUNT) return;  // a model past the asset slots cannot be drawn
  MATRIX matrix{};
  if (!placed_at(event->reference_position, matrix)) return;
  MATRIX rotation{};
  qv::matrix_set_rotation_xyz(event->rotation, rotation);
  qv::matrix_multiply_rotation(rs.view_matrix, rotation, matrix);
  draw_asset(slot, reinterpret_cast<QvAnimationCacheRecord**>(&event->animation_record), event->animation_clip,
             event->animation_phase, matrix, 0, *light, false);
}

void menu_render_item_model(const MATRIX* light, const MATRIX* matrix) {
  lighting_set_active_color_matrix(QV_GAME_COLOR_DEFAULT);
  const QvTmdContext context = render_tmd_context();
  tmd_select(context, 4);
  tmd_select_object_vertices(context, 0);
  const auto count = static_cast<int>(tmd_read_object(context, 0).vertex_count);
  tmd_project_vertices(count, *matrix, game_graphics_runtime.render_state.projection);
  render_enqueue_tmd(0, 1000, light);
}

void entity_render_reset_module_state() {
  qv::restore_initial_value(floor_item_sprites);
  qv::restore_initial_value(effect_billboard_sprites);
  qv::restore_initial_value(s_effect_cache);
  qv::restore_initial_value(s_other_effect_cache);
}
