// src/cutscene/cutscene_render.cpp: the cutscenes' own renderers over their graphics record: vertex
// projections with the depth-cue shift, models, map cells, floor-item sprites, unlit triangles and
// the scene entities.
#include "src/cutscene/cutscene_render.h"

#include <algorithm>
#include <span>

#include "port/platform/host/frame_handover.h"
#include "port/renderer/render_switches.h"
#include "src/cutscene/cutscene_resources.h"
#include "src/game/items/equipment.h"
#include "src/game/render/render_faces.h"
#include "src/lib/fixed_math.h"
#include "src/lib/restore_initial_value.h"
#include "src/lib/tmd.h"

// Turns models, map cells and floor items into faces queued at the host. An object's vertices are
// first projected into one shared buffer; its packets are then decoded, looked up in that buffer,
// lit, given a sorting depth and queued. The buffer holds one object at a time, so projecting and
// queueing must follow each other for the same object. Drawing the map also picks the cell window
// by which entities and items are later culled, so it must come before them. Model set 0 serves
// the map and set 1 the entities, and each pass selects its own.
CVECTOR cutscene_tmd_textured_primitive_color = {128, 128, 128, 0};
CVECTOR cutscene_map_textured_primitive_color = {128, 128, 128, 0};
// A unit normal along z in 4096 fixed point. It stands for the whole sprite, so all four corners
// get one colour.
SVECTOR cutscene_render_sprite_light_normal = {0, 0, 4096, 0};
// Handed to the item renderer for each item, so the light matrix it gets does not depend on how
// the item is turned.
MATRIX floor_item_light_matrix = {{{0, 0, 4096}, {0, 0, 4096}, {0, 0, 0}}, {0, 0, 0}};
// Each quad is centred on x (-512 to 512) and ends at y 64: -960 + 1024 for the square ones, -1216
// + 1280 for the tall ones. Changing a height without its top edge would move the item off that
// common base line.
QvSpriteQuad cutscene_floor_item_sprites[QV_CUTSCENE_FLOOR_ITEM_SPRITE_COUNT] = {
    sprite_quad(144, 0, 32, 32, -512, -960, 1024, 1024),
    sprite_quad(176, 0, 32, 32, -512, -960, 1024, 1024),
    sprite_quad(208, 0, 32, 32, -512, -960, 1024, 1024),
    sprite_quad(176, 0, 32, 32, -512, -960, 1024, 1024),
    sprite_quad(144, 32, 32, 39, -512, -1216, 1024, 1280),
    sprite_quad(176, 32, 32, 39, -512, -1216, 1024, 1280),
    sprite_quad(208, 32, 32, 39, -512, -1216, 1024, 1280),
};

namespace {
// Wraps instead of clamping: 40000 becomes -25536.
std::int16_t low16(std::int64_t value) { return static_cast<std::int16_t>(static_cast<std::uint16_t>(value)); }

enum class CueShift { Left, Right };

// Fills the shared buffer from the selected vertex source. Only the depth cue differs by
// direction: with a shift of 1, a cue of 3000 is stored as 6000 or as 1500. The clamp keeps the
// shift count valid, and the left shift is done in 64 bits before the result is cut to 16.
void project(int count, const MATRIX& matrix, const qv::Projection& projection, CueShift direction) {
  const QvTmdContext context = cutscene_tmd_context();
  const std::span<const SVECTOR> vertices = tmd_vertices(context, count);
  const int shift = std::clamp<int>(open_graphics_runtime.tmd_projection_shift, 0, 15);
  for (std::size_t i = 0; i < vertices.size(); ++i) {
    const qv::ProjectedPoint point = qv::render_project_point(matrix, projection, vertices[i]);
    QvScreenVertex& out = context.projected[i];
    out = QvScreenVertex{};
    tmd_store_projected_point(
        out, point, low16(point.sz),
        low16(direction == CueShift::Left ? std::int64_t{point.p} << shift : point.p >> shift));
  }
}

// In the accepted modes the 0x02 bit (semi-transparent) never occurs together with 0x04
// (textured), so semi-transparent model faces are always plain coloured. Packets of other modes
// are skipped by the caller.
bool model_mode(std::uint8_t mode) {
  switch (mode) {
    case 0x20: case 0x22: case 0x24: case 0x28: case 0x2A: case 0x2C:
    case 0x30: case 0x32: case 0x34: case 0x38: case 0x3A: case 0x3C:
      return true;
    default:
      return false;
  }
}

bool textured_layout(std::uint8_t layout) { return (layout & 0x04) != 0; }
bool gouraud_layout(std::uint8_t layout) { return (layout & 0x10) != 0; }

// Red is the lowest byte: 0x332211 gives red 0x11, green 0x22 and blue 0x33. The top byte is
// dropped.
CVECTOR color_of_word(std::uint32_t word) {
  return {static_cast<std::uint8_t>(word), static_cast<std::uint8_t>(word >> 8),
          static_cast<std::uint8_t>(word >> 16), 0};
}

// The scale sets which value means 1.0: 128 for textured faces, so a texture can be brightened up
// to almost twice, and 255 for plain colours. `clear` is the colour before fog where the caller
// keeps the two apart.
void set_corner(qv::FaceVertex& v, const CVECTOR& color, const CVECTOR& clear, float scale) {
  v.color[0] = color.r / scale;
  v.color[1] = color.g / scale;
  v.color[2] = color.b / scale;
  v.color[3] = 1.0f;
  v.clear[0] = clear.r / scale;
  v.clear[1] = clear.g / scale;
  v.clear[2] = clear.b / scale;
}

// The visible face of a decoded face, its fourth corner added for a quadrilateral.
std::optional<QvProjectedFace> visible_face(const QvTmdFace& f) {
  // Reads the buffer as it stands, so the face's object must be the one projected last. An empty
  // result means the face is not to be drawn.
  const std::span<const QvScreenVertex> projected{open_graphics_runtime.tmd_projected_vertices,
                                                  QV_TMD_PROJECTED_VERTEX_COUNT};
  std::optional<QvProjectedFace> face =
      render_projected_triangle(projected, f.vertices[0], f.vertices[1], f.vertices[2]);
  if (face && f.vertex_count == 4) face->complete_quad(projected[f.vertices[3]]);
  return face;
}

// Limits the selected source to what the buffer can hold; the decoder is given this count along
// with each packet.
int projected_count() {
  const QvTmdVertexSource& source = open_graphics_runtime.vertex_source;
  return static_cast<int>(std::min<std::uint32_t>(source.count, QV_TMD_PROJECTED_VERTEX_COUNT));
}

// Is the cell (cx, cz) inside the active window and not hidden there?
bool cell_visible(int cx, int cz) {
  // False until the map pass has chosen a window.
  const QvGraphicsRuntimeOpen& g = open_graphics_runtime;
  const QvCellWindow* w = g.active_cell_window;
  if (w == nullptr) return false;
  // The casts to unsigned let one comparison reject both sides. With the window's first row at 46,
  // cell 45 gives -1, which becomes 65535 and fails the height test.
  const auto row = static_cast<std::uint16_t>(cz - (g.render_state.view_cell.z - w->origin_z));
  const auto column = static_cast<std::uint16_t>(cx - (g.render_state.view_cell.x - w->origin_x));
  if (row >= w->height || column >= w->width) return false;
  const int index = row * w->width + column;
  return index < QV_CELL_WINDOW_CELLS && w->cells[index] != 0;
}

// Gives rotation only; for a drawn model render_place_model has to follow to set its position.
MATRIX multiply(const MATRIX& a, const MATRIX& b) {
  MATRIX out{};
  qv::matrix_multiply_rotation(a, b, out);
  return out;
}
}  // namespace

void cutscene_tmd_project_vertices(int count, const MATRIX& matrix, const qv::Projection& projection) {
  project(count, matrix, projection, CueShift::Left);
}

void tmd_project_vertices_perspective_right(int count, const MATRIX& matrix, const qv::Projection& projection) {
  project(count, matrix, projection, CueShift::Right);
}

// Expects the object's vertices to be projected already, unlike the map version, which projects
// them itself. Each packet is taken off the stream before any test, so skipping a face still moves
// the loop on.
void cutscene_render_enqueue_tmd(std::uint16_t object, std::int16_t bias, const MATRIX& light) {
  const QvTmdContext context = cutscene_tmd_context();
  const QvTmdObject model = tmd_read_object(context, object);
  QvTmdPrimitiveStream stream = tmd_primitive_stream(context, model);
  const QvTmdBytes normals = tmd_normal_bytes(context, model);
  const qv::LightingEnvironment& lighting = open_graphics_runtime.render_state.lighting;
  while (stream.remaining > 0) {
    const QvTmdPacket packet = tmd_next_packet(stream);
    if (!model_mode(packet.mode)) continue;
    const QvTmdFace f = tmd_decode_face(packet, projected_count());
    const std::optional<QvProjectedFace> face = visible_face(f);
    if (!face) continue;
    qv::DrawFace out = face->draw_face();
    const bool textured = textured_layout(f.layout);
    const bool semi = (packet.mode & 0x02) != 0;
    if (textured) {
      out.material = qv::face_material_from_words(f.tpage, f.clut);
      render_face_uvs(out, {f.uvs, f.vertex_count});
    }
    out.semi_transparent = semi ? 1 : 0;
    const CVECTOR base = textured ? cutscene_tmd_textured_primitive_color : color_of_word(f.color);
    // Smooth-shaded semi-transparent faces get no fog; all others take the average over the face.
    const int cue = gouraud_layout(f.layout) && semi ? 0 : face->average_fog();
    const int depth = face->ordering_depth() + bias;
    // Drops faces too close to the viewer, after the bias is added; a bias of -100 therefore drops
    // faces up to a depth of 104.
    if (depth < 5) continue;
    const float scale = textured ? 128.0f : 255.0f;
    const bool gouraud = gouraud_layout(f.layout);
    // The first normal lights the whole face when it is not smooth-shaded.
    const CVECTOR flat = qv::render_light_normal(lighting, light, tmd_read_normal(normals, f.normals[0]), base, cue);
    for (int i = 0; i < f.vertex_count; ++i) {
      const CVECTOR lit =
          gouraud ? qv::render_light_normal(lighting, light, tmd_read_normal(normals, f.normals[i]), base, cue)
                  : flat;
      // Fog is already part of the lit colour, so both colours of the corner are the same.
      set_corner(out.vertices[i], lit, lit, scale);
    }
    out.tint[0] = base.r;
    out.tint[1] = base.g;
    out.tint[2] = base.b;
    out.reach = 2.0f;
    out.order_depth = depth & 0x3FFF;
    out.shaded = gouraud ? 1 : 0;
    qv::host_enqueue_face(out);
  }
}

void cutscene_render_enqueue_map(std::uint16_t object, const MATRIX& light, const MATRIX& matrix,
                                 const qv::Projection& projection) {
  const QvTmdContext context = cutscene_tmd_context();
  const QvTmdObject model = tmd_read_object(context, object);
  cutscene_tmd_project_vertices(static_cast<int>(std::min<std::uint32_t>(model.vertex_count, QV_TMD_PROJECTED_VERTEX_COUNT)),
                                matrix, projection);
  QvTmdPrimitiveStream stream = tmd_primitive_stream(context, model);
  const QvTmdBytes normals = tmd_normal_bytes(context, model);
  const qv::LightingEnvironment& lighting = open_graphics_runtime.render_state.lighting;
  const CVECTOR base = cutscene_map_textured_primitive_color;
  while (stream.remaining > 0) {
    const QvTmdPacket packet = tmd_next_packet(stream);
    // Map models use flat-lit textured triangles and quadrilaterals; anything else in them is
    // ignored.
    if (packet.mode != 0x24 && packet.mode != 0x2C) continue;
    const QvTmdFace f = tmd_decode_face(packet, projected_count());
    const std::optional<QvProjectedFace> face = visible_face(f);
    if (!face) continue;
    // Puts the map 200 behind its true depth, so at equal distance an unbiased model sorts in
    // front: 1000 against 1200.
    const int depth = face->ordering_depth() + 200;
    // Only 14 bits of the depth are kept below, so without this test 16400 would become 16 and a
    // far wall would cover the scene.
    if (depth > 16383) continue;
    qv::DrawFace out = face->draw_face();
    out.material = qv::face_material_from_words(f.tpage, f.clut);
    render_face_uvs(out, {f.uvs, f.vertex_count});
    // Lit once without fog; the loop then fogs each corner by its own cue. Large floor and wall
    // faces thus fade across their surface, and the unfogged colour is passed along as `clear`.
    const CVECTOR lit = qv::render_light_normal(lighting, light, tmd_read_normal(normals, f.normals[0]), base, 0);
    for (int i = 0; i < f.vertex_count; ++i) {
      const CVECTOR fogged = qv::render_fog_color(lighting, lit, face->vertices[i].p2);
      set_corner(out.vertices[i], fogged, lit, 128.0f);
    }
    out.tint[0] = base.r;
    out.tint[1] = base.g;
    out.tint[2] = base.b;
    out.order_depth = depth & 0x3FFF;
    out.shaded = 1;
    qv::host_enqueue_face(out);
  }
}

// Projects its own corners and leaves the shared vertex buffer alone, so it can run between
// models.
void cutscene_render_enqueue_sprite(const QvSpriteQuad* quad, std::int16_t bias, QvSpriteDepthCueMode mode,
                                    const MATRIX* light, const MATRIX* matrix, const qv::Projection* projection) {
  const QvSpriteQuad& q = *quad;
  const auto x1 = static_cast<std::int16_t>(q.x + q.w);
  const auto y1 = static_cast<std::int16_t>(q.y + q.h);
  const auto x = static_cast<std::int16_t>(q.x);
  const auto y = static_cast<std::int16_t>(q.y);
  const SVECTOR corners[4] = {{x, y, 0, 0}, {x1, y, 0, 0}, {x, y1, 0, 0}, {x1, y1, 0, 0}};
  // The sprite sorts by its origin instead of its corners, so the whole quad has one depth: a
  // projected depth of 4000 gives 1000 plus the bias.
  const qv::ProjectedPoint origin = qv::render_project_point(*matrix, *projection, SVECTOR{});
  qv::DrawFace face{};
  face.vertex_count = 4;
  const QvSpriteMaterial& sprite = open_graphics_runtime.floor_item_state.material;
  face.material = sprite.material;
  // Texture coordinates are bytes, so a right or bottom edge at 256 would wrap to 0.
  const auto u1 = static_cast<std::uint8_t>(q.u + q.u_span);
  const auto v1 = static_cast<std::uint8_t>(q.v + q.v_span);
  const std::uint8_t uvs[4][2] = {{q.u, q.v}, {u1, q.v}, {q.u, v1}, {u1, v1}};
  int cue = 0;
  for (int i = 0; i < 4; ++i) {
    const qv::ProjectedPoint p = qv::render_project_point(*matrix, *projection, corners[i]);
    qv::FaceVertex& v = face.vertices[i];
    v.screen_x = qv::render_subpixel ? p.fx : static_cast<float>(p.sx);
    v.screen_y = qv::render_subpixel ? p.fy : static_cast<float>(p.sy);
    v.w = qv::render_perspective ? p.w : 0.0f;
    // A corner at or behind the camera keeps the zeros the face was created with.
    if (p.cz > 0) {
      v.camera[0] = p.cx;
      v.camera[1] = p.cy;
      v.camera[2] = p.cz;
    }
    v.u = uvs[i][0] / 256.0f;
    v.v = uvs[i][1] / 256.0f;
    // Each pass overwrites the cue, so the fourth corner decides the fog of the whole sprite.
    cue = p.p;
  }
  // Half as much again: 2000 becomes 3000.
  if (mode == QV_SPRITE_DEPTH_CUE_STRONG) cue += cue >> 1;
  const int depth = bias + (origin.sz >> 2);
  if (depth < 5) return;
  const CVECTOR base{sprite.color.r, sprite.color.g, sprite.color.b, 0};
  const CVECTOR lit = qv::render_light_normal(open_graphics_runtime.render_state.lighting, *light,
                                              cutscene_render_sprite_light_normal, base, cue);
  const float scale = face.material.textured == 1 ? 128.0f : 255.0f;
  for (qv::FaceVertex& v : face.vertices) set_corner(v, lit, lit, scale);
  face.reach = mode == QV_SPRITE_DEPTH_CUE_STRONG ? 1.5f : 1.0f;
  face.order_depth = depth & 0x3FFF;
  qv::host_enqueue_face(face);
}

// Draws without light or fog, from vertices the caller has projected. Plain triangles use the
// colour in their packet. Textured ones take the tint of the floor-item material, so a change to
// that colour shows here too.
void qv_game_render_enqueue_unlit_triangles(std::uint16_t object, std::int16_t bias) {
  const QvTmdContext context = cutscene_tmd_context();
  const QvTmdObject model = tmd_read_object(context, object);
  QvTmdPrimitiveStream stream = tmd_primitive_stream(context, model);
  const QvSpriteMaterial& tint = open_graphics_runtime.floor_item_state.material;
  while (stream.remaining > 0) {
    const QvTmdPacket packet = tmd_next_packet(stream);
    if (packet.mode != 0x20 && packet.mode != 0x24) continue;
    const QvTmdFace f = tmd_decode_face(packet, projected_count());
    const std::optional<QvProjectedFace> face = visible_face(f);
    if (!face) continue;
    qv::DrawFace out = face->draw_face();
    const bool textured = packet.mode == 0x24;
    CVECTOR color = color_of_word(f.color);
    if (textured) {
      out.material = qv::face_material_from_words(f.tpage, f.clut);
      render_face_uvs(out, {f.uvs, 3});
      color = {tint.color.r, tint.color.g, tint.color.b, 0};
    }
    const int depth = face->ordering_depth() + bias;
    if (depth < 5) continue;
    for (int i = 0; i < 3; ++i) set_corner(out.vertices[i], color, color, textured ? 128.0f : 255.0f);
    out.order_depth = depth & 16383;
    out.shaded = 0;
    qv::host_enqueue_face(out);
  }
}

void qv_game_opening_render_map_cells() {
  QvGraphicsRuntimeOpen& g = open_graphics_runtime;
  const QvRenderState& rs = g.render_state;
  // Only the low 12 bits of the yaw pick a window: a path may hand over a negative angle.
  const int sector = 15 - ((rs.view_rotation.vy >> 8) & 15);
  QvCellWindow& w = opening_scene_cells.windows[sector];
  // Kept for the entity and item pass, which tests its cells against the same window.
  g.active_cell_window = &w;
  tmd_select(cutscene_tmd_context(), 0);
  // The window's origin is the viewer's place inside it, so subtracting it gives the map cell of
  // the window's first corner.
  const int first_row = rs.view_cell.z - w.origin_z;
  const int first_column = rs.view_cell.x - w.origin_x;
  const int rows = w.height & 255, columns = w.width & 255;
  for (int r = 0; r < rows; ++r) {
    for (int c = 0; c < columns; ++c) {
      const int z = first_row + r, x = first_column + c;
      const int index = r * columns + c;
      // The index only grows from here, so all remaining cells would be past the table as well.
      if (index >= QV_CELL_WINDOW_CELLS) return;
      if (z < 0 || z > 99 || x < 0 || x > 99 || w.cells[index] == 0) continue;
      cutscene_render_map_cell(x, z, static_cast<QvCellVisibility>(w.cells[index]));
    }
  }
}

void qv_game_cutscene_render_map_cell(std::int32_t x, std::int32_t z, QvCellVisibility visibility) {
  if (x < 0 || x > 99 || z < 0 || z > 99) return;
  const int i = z * 100 + x;
  const int attribute = cutscene_map_cell_attribute_grid[i];
  if (attribute < 1 || attribute > 100) return;
  // Attributes count from 1 and distant models follow the 100 near ones: attribute 7 is model 6,
  // or 106 when distant. The detailed-map switch uses the near model everywhere.
  const int near_model = attribute - 1;
  const int model =
      visibility == QV_CELL_WINDOW_DISTANT && !qv::render_detailed_map ? near_model + 100 : near_model;
  const int o = cutscene_map_cell_orientation_grid[i];
  if (o < 1 || o > 4) return;  // no quadrant matrix for another orientation
  QvGraphicsRuntimeOpen& g = open_graphics_runtime;
  const QvRenderState& rs = g.render_state;
  // A cell is 2000 units wide and a height of 3 puts its floor at y -300. The view position is
  // subtracted in 32 bits, because cell 99 starts at 198000, while the offset handed on below must
  // fit in 16.
  std::int32_t ox = x * 2000 - rs.view_position.vx;
  const std::int32_t oy = cutscene_map_floor_height_grid[i] * -100 - rs.view_position.vy;
  std::int32_t oz = z * 2000 - rs.view_position.vz;
  // Each orientation places the model's origin at a different corner of the cell, to match its
  // quadrant matrix: 1 at the near corner, 2 shifted along z, 3 along both axes, 4 along x.
  if (o == 2 || o == 3) oz += 2000;
  if (o == 3 || o == 4) ox += 2000;
  MATRIX matrix = multiply(rs.view_matrix, rs.quadrant_matrices[o - 1]);
  qv::render_place_model(matrix, rs.view_matrix, SVECTOR{low16(ox), low16(oy), low16(oz), 0});
  const QvTmdContext context = cutscene_tmd_context();
  tmd_select_object_vertices(context, static_cast<std::uint32_t>(model));
  cutscene_render_enqueue_map(static_cast<std::uint16_t>(model), g.light_quadrant_matrices[o - 1], matrix,
                              rs.projection);
}

// Draws one entity from the currently selected model set and also turns the spinning ones, so each
// call moves them on.
void opening_entity_render(QvOpeningEntity& entity) {
  QvGraphicsRuntimeOpen& g = open_graphics_runtime;
  const QvRenderState& rs = g.render_state;
  const SVECTOR offset{low16(entity.position.vx - rs.view_position.vx),
                       low16(entity.position.vy - rs.view_position.vy),
                       low16(entity.position.vz - rs.view_position.vz), 0};
  MATRIX rotation{};
  matrix_set_rotation_yxz(entity.rotation, rotation);
  // Scaling comes before both products, so the light matrix and the model matrix share the scaled
  // rotation.
  qv::matrix_scale_axes(rotation, VECTOR{entity.scale.vx, entity.scale.vy, entity.scale.vz, 0});
  const MATRIX light = multiply(rs.light_matrix, rotation);
  MATRIX model = multiply(rs.view_matrix, rotation);
  qv::render_place_model(model, rs.view_matrix, offset);
  const QvTmdContext context = cutscene_tmd_context();
  const std::uint8_t id = entity.object_id;
  std::int16_t bias = 0;
  // These objects sort 100 nearer than their true depth.
  if ((id >= 11 && id <= 14) || id == 20) bias = -100;
  // A step of 64 completes a turn in 64 calls. The matrices are already built, so the new angle
  // shows on the next call. Adding 4032 below is -64 modulo 4096, the same spin in the other
  // direction.
  if (id == 21 || id == 22) entity.rotation.vy = static_cast<std::int16_t>((entity.rotation.vy + 64) & 4095);
  if (id == 23 || id == 24) entity.rotation.vy = static_cast<std::int16_t>((entity.rotation.vy + 4032) & 4095);
  tmd_select_object_vertices(context, id);
  const QvTmdObject object = tmd_read_object(context, id);
  const int count = static_cast<int>(std::min<std::uint32_t>(object.vertex_count, QV_TMD_PROJECTED_VERTEX_COUNT));
  if (id == QV_OPENING_CASTLE_MOUNTAIN_BACKDROP) {
    // The backdrop is far away, so its cue is shifted down where the other objects have theirs
    // shifted up, which keeps it from being fogged like them.
    tmd_project_vertices_perspective_right(count, model, rs.projection);
    cutscene_render_enqueue_tmd(id, 0, light);
  } else if (id == QV_OPENING_ENDING_ORANGE_DISK || id == QV_OPENING_ENDING_STARFIELD) {
    cutscene_tmd_project_vertices(count, model, rs.projection);
    // The large biases push both behind the scene, the starfield 9000 further back than the disk.
    // A bias of 10000 leaves room for depths up to 6383 within the 14 bits kept.
    render_enqueue_unlit_triangles(id, id == QV_OPENING_ENDING_ORANGE_DISK ? 1000 : 10000);
  } else {
    cutscene_tmd_project_vertices(count, model, rs.projection);
    cutscene_render_enqueue_tmd(id, bias, light);
  }
}

// Draws without a cell test, so it does not depend on a window having been chosen by the map pass.
void qv_game_opening_render_entities() {
  tmd_select(cutscene_tmd_context(), 1);
  for (QvOpeningEntity& entity : opening_entity_state.entities) {
    if (entity.object_id < QV_OPENING_ENTITY_MODEL_LIMIT) opening_entity_render(entity);
  }
}

void qv_game_opening_render_entities_and_items() {
  QvGraphicsRuntimeOpen& g = open_graphics_runtime;
  // The map pass leaves set 0 selected, so the entity models have to be chosen again.
  tmd_select(cutscene_tmd_context(), 1);
  for (QvOpeningEntity& entity : opening_entity_state.entities) {
    if (entity.object_id < QV_OPENING_ENTITY_MODEL_LIMIT && cell_visible(entity.cell_x, entity.cell_z)) {
      opening_entity_render(entity);
    }
  }
  QvFloorItemStateOpen& items = g.floor_item_state;
  // Textured sprites count 128 as full brightness, so 180 draws items about 1.4 times brighter
  // before lighting. The material is copied from its template on each call, which undoes changes
  // made since the last one.
  items.material.color.r = items.material.color.g = items.material.color.b = 180;
  items.material.material = items.material_template;
  // The count is limited to the array's capacity, so an oversized one cannot lead past its end.
  const int count = std::min<int>(items.count, QV_FLOOR_ITEM_CAPACITY);
  for (int i = 0; i < count; ++i) {
    QvFloorItem& item = items.items[i];
    // Items hold world positions, not cells: 5999 / 2000 is cell 2.
    if (!cell_visible(item.position_x / 2000, item.position_z / 2000)) continue;
    // The shared item renderer gets this module's sprite table and sprite function, so items end
    // up in the same face queue as the models.
    render_floor_item(g.render_state, cutscene_floor_item_sprites, cutscene_render_enqueue_sprite, item,
                      &floor_item_light_matrix);
  }
}

// These four are called at the start of each cutscene, before any drawing, so changed colours,
// normals or sprite quads do not carry over.
void render_tmd_reset_module_state() { qv::restore_initial_value(cutscene_tmd_textured_primitive_color); }
void render_map_reset_module_state() { qv::restore_initial_value(cutscene_map_textured_primitive_color); }
void render_sprite_reset_module_state() { qv::restore_initial_value(cutscene_render_sprite_light_normal); }
void cutscene_entity_render_reset_module_state() { qv::restore_initial_value(cutscene_floor_item_sprites); }
