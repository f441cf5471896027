// src/game/render/render.cpp: the one record of play drawing, its render set-up and the view transform.
#include "src/game/render/render.h"

#include "src/game/actors/animation_cache.h"
#include "src/game/render/lighting.h"
#include "src/lib/fixed_math.h"
#include "src/lib/memory_arena.h"
#include "src/lib/restore_initial_value.h"

namespace {
// Owns the shared record of play drawing and fills it in stages. The defaults built here are in
// place from program start; qv_game_render_initialize then adds the load buffer, quadrant and
// light matrices, materials and an empty notification queue. After that, render_set_view_transform
// keeps the camera's position, cell and matrices in step, and render_tmd_context lends out
// pointers into the record. render_reset_module_state returns to the starting values, so
// initialization has to run again before drawing.
QvGraphicsRuntimeGame make_default_runtime() {
  QvGraphicsRuntimeGame runtime{};
  runtime.display_state.frame_style.blend = 1;
  runtime.display_state.frame_style.area_w = 320;
  runtime.display_state.frame_style.area_h = 240;
  runtime.render_state.projection.center_x = 160;
  runtime.render_state.projection.center_y = 120;
  runtime.render_state.projection.distance = 200;
  runtime.render_state.projection.fog_near = 11000;
  return runtime;
}

MATRIX rows(std::int16_t a, std::int16_t b, std::int16_t c, std::int16_t d, std::int16_t e,
            std::int16_t f, std::int16_t g, std::int16_t h, std::int16_t i) {
  return MATRIX{{{a, b, c}, {d, e, f}, {g, h, i}}, {0, 0, 0}};
}
}  // namespace

QvGraphicsRuntimeGame game_graphics_runtime = make_default_runtime();
QvTmdVertexSource tmd_vertex_source;

qv::FaceMaterial render_material(std::uint16_t page_x, std::uint16_t page_y, std::uint16_t clut_x,
                                 std::uint16_t clut_y, std::uint8_t depth) {
  // Fields not set below stay zero.
  qv::FaceMaterial m{};
  m.textured = 1;
  m.source = {page_x, page_y, clut_x, clut_y, depth};
  m.blend = 1;
  m.raw = 0;
  return m;
}

void qv_game_render_initialize() {
  QvGraphicsRuntimeGame& g = game_graphics_runtime;
  QvRenderState& rs = g.render_state;
  g.display_state.buffer_index = QV_DISPLAY_BUFFER_UNINITIALIZED;
  // Each call takes a new block from the arena. Picture loading uses this buffer and its capacity
  // as the limit on file size.
  g.display_state.asset_load_buffer = memory_allocate(&memory_arena, QV_ASSET_LOAD_CAPACITY);
  g.display_state.asset_load_capacity = QV_ASSET_LOAD_CAPACITY;
  g.floor_item_count = 0;
  for (int k = 0; k < 4; ++k) {
    rs.quadrant_matrices[k] = MATRIX{};
    // A full turn is 4096, so the steps are quarter turns: k = 3 gives 3072, or 270 degrees.
    matrix_set_rotation_y(static_cast<std::int16_t>(k * 1024), rs.quadrant_matrices[k]);
  }
  rs.light_matrix = rows(3800, -2800, 0, -3000, -3600, -3400, -1300, 2700, 800);
  g.map_event_light_matrix = rs.light_matrix;
  for (int k = 0; k < 4; ++k) {
    // Needs both the light matrix and the quadrant matrices set above. Multiplying once here gives
    // the light for each quarter turn ready-made.
    qv::matrix_multiply_rotation(rs.light_matrix, rs.quadrant_matrices[k], g.light_quadrant_matrices[k]);
  }
  g.floor_item_material = render_material(896, 0, 0, 489, 1);
  g.hud_material = render_material(896, 256, 0, 500, 0);
  g.notification_materials[0] = render_material(832, 256, 0, 499, 0);
  g.notification_materials[1] = render_material(768, 256, 0, 499, 0);
  // Equal read and write indices, an idle phase and cleared ids together leave the queue empty.
  g.notification_state.control.queue_tail = 0;
  g.notification_state.control.queue_head = 0;
  g.notification_state.control.effect_phase = QV_NOTIFICATION_IDLE;
  for (QvNotificationId& id : g.notification_message_ids) id = QV_NOTIFICATION_NONE;
  animation_cache_reset();
}

void qv_game_render_prepare_actor_textures(QvFloorId floor) {
  // On other floors the actor materials keep whatever they held before.
  if (floor != 5) return;
  QvGraphicsRuntimeGame& g = game_graphics_runtime;
  g.actor_materials[0] = render_material(320, 256, 0, 491, 1);
  g.actor_materials[1] = render_material(384, 256, 0, 491, 1);
  g.actor_materials[2] = render_material(832, 256, 0, 491, 1);
}

void render_set_view_transform(QvRenderState* state, const VECTOR* position, const SVECTOR* rotation) {
  if (position != nullptr) {
    state->view_position = *position;
    // The cell is derived from the position and must change with it: x = 4500 lies in cell 2.
    state->view_cell.x = static_cast<std::int16_t>(position->vx / 2000);
    state->view_cell.z = static_cast<std::int16_t>(position->vz / 2000);
  }
  if (rotation != nullptr) state->view_rotation = *rotation;
  // Rebuilt even when only the position was given, from the stored rotation. The pitch matrix
  // takes the x angle alone, without yaw or roll.
  qv::matrix_set_rotation_xyz(state->view_rotation, state->view_matrix);
  matrix_set_rotation_x(state->view_rotation.vx, state->pitch_matrix);
}

QvTmdContext render_tmd_context() {
  QvGraphicsRuntimeGame& g = game_graphics_runtime;
  // The context points at the global record and vertex source rather than at copies, so work done
  // through it changes the shared state.
  return {g.tmd_state.slots, QV_TMD_SLOT_COUNT, &g.tmd_state.current_tmd, &tmd_vertex_source,
          g.tmd_projected_vertices};
}

void render_reset_module_state() {
  // The colour table is defined outside the record, so it needs its own reset.
  qv::restore_initial_value(color_matrix_table);
  qv::restore_initial_value(game_graphics_runtime);
  qv::restore_initial_value(tmd_vertex_source);
}
