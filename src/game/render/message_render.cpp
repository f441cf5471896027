// src/game/render/message_render.cpp: the marks of messages left on floor cells and the mods' scene shapes,
// written as draw faces directly.
#include "src/game/render/message_render.h"

#include <cmath>

#include "port/platform/host/frame_handover.h"
#include "src/game/map/map_grids.h"
#include "src/game/render/render.h"

// Builds faces by hand, without a model, and hands them to the host's draw queue. Both kinds take
// one route: project a centre point, drop the shape if that is too near or behind, project the
// corners, then enqueue with the centre's depth as the sorting depth. The view matrix and
// projection come from the shared render state, so the frame's camera must be set before these
// calls.
const CVECTOR message_mark_colours[3] = {{80, 230, 130, 0}, {38, 110, 62, 0}, {90, 170, 240, 0}};

namespace {
struct MarkCorner {
  std::int16_t x, z;
  std::uint8_t u, v;
};
// A flat hexagon 680 units long and 400 wide, with its points on the x axis, so it fits inside a
// 2000-unit cell at any facing.
constexpr MarkCorner MARK_CORNERS[6] = {{-340, 0, 4, 99},    {-240, 200, 12, 74}, {-240, -200, 12, 123},
                                        {240, -200, 49, 123}, {240, 200, 49, 74},  {340, 0, 56, 99}};
struct MarkFace {
  std::uint8_t count;
  std::uint8_t corners[4];
};
// Two end triangles and the middle quad. The quad's corners go row by row, not round the outline;
// the triangles' fourth index is filler that the count keeps from being read.
constexpr MarkFace MARK_FACES[3] = {{3, {0, 1, 2, 0}}, {4, {1, 4, 2, 3}}, {3, {3, 4, 5, 0}}};
constexpr double MARK_FACING_STEP = 0.024543693;  // a 256th of a turn in radians
constexpr int NEAREST_DEPTH = 5;
constexpr int ORDER_DEPTH_MASK = 0x3FFF;

// Depth / 4 of the point, or -1 when it is behind or too near to draw.
int order_depth_of(const qv::ProjectedPoint& p) {
  const int depth = p.sz / 4;
  // An sz of 19 gives 4 and is rejected; 20 gives 5 and is drawn.
  return depth < NEAREST_DEPTH ? -1 : depth & ORDER_DEPTH_MASK;
}
}  // namespace

void render_message_mark(const qv::GroundMark& mark, const MATRIX* light) {
  // Marks come from other players: a cell off the map or an unknown kind draws nothing.
  if (mark.cell_x >= QV_MAP_GRID_SIZE || mark.cell_z >= QV_MAP_GRID_SIZE || mark.kind > 2) return;
  const QvRenderState& rs = game_graphics_runtime.render_state;
  // The middle of the cell: cell 3 gives 7000.
  const int x = mark.cell_x * 2000 + 1000, z = mark.cell_z * 2000 + 1000;
  // Up is negative y, so the extra -8 lifts the mark just off the floor: a height of 5 gives -508.
  const int y = map_floor_height_grid[mark.cell_z * QV_MAP_GRID_SIZE + mark.cell_x] * -100 - 8;
  const SVECTOR offset{static_cast<std::int16_t>(x - rs.view_position.vx),
                       static_cast<std::int16_t>(y - rs.view_position.vy),
                       static_cast<std::int16_t>(z - rs.view_position.vz), 0};
  MATRIX matrix = rs.view_matrix;
  qv::render_place_model(matrix, rs.view_matrix, offset);
  const qv::ProjectedPoint centre = qv::render_project_point(matrix, rs.projection, SVECTOR{0, 0, 0, 0});
  const int depth = order_depth_of(centre);
  if (depth < 0) return;
  // Lit once at the centre with a normal pointing straight up, since the mark is flat; all its
  // vertices share the two colours unpacked below.
  const std::uint64_t lit = qv::render_light_normal_cued(rs.lighting, *light, SVECTOR{0, -4096, 0, 0},
                                                         message_mark_colours[mark.kind], centre.p);
  const CVECTOR cued = qv::cued_low(lit), clear = qv::cued_high(lit);
  const double angle = mark.facing * MARK_FACING_STEP;
  const double c = std::cos(angle), s = std::sin(angle);
  qv::ProjectedPoint corners[6];
  for (int i = 0; i < 6; ++i) {
    const double cx = MARK_CORNERS[i].x, cz = MARK_CORNERS[i].z;
    // A facing of 64 is a quarter turn and takes the corner at (-340, 0) to (0, -340).
    const SVECTOR turned{static_cast<std::int16_t>(std::lround(cx * c - cz * s)), 0,
                         static_cast<std::int16_t>(std::lround(cx * s + cz * c)), 0};
    corners[i] = qv::render_project_point(matrix, rs.projection, turned);
  }
  for (const MarkFace& f : MARK_FACES) {
    qv::DrawFace face{};
    face.vertex_count = f.count;
    face.material.textured = 1;
    face.material.source = {768, 0, 0, 487, 1};
    face.material.blend = 1;
    for (int i = 0; i < f.count; ++i) {
      qv::FaceVertex& v = face.vertices[i];
      render_fill_vertex(v, corners[f.corners[i]]);
      v.u = MARK_CORNERS[f.corners[i]].u / 256.0f;
      v.v = MARK_CORNERS[f.corners[i]].v / 256.0f;
      render_set_vertex_colour(v, cued, clear, 128.0f);
    }
    face.reach = 2.0f;
    face.order_depth = depth;
    qv::host_enqueue_face(face);
  }
}

void render_mod_scene_faces(std::span<const qv::ModSceneFace> faces) {
  const QvRenderState& rs = game_graphics_runtime.render_state;
  MATRIX matrix = rs.view_matrix;
  // Only the rotation is kept, so the faces' points must already be relative to the camera.
  matrix.t[0] = matrix.t[1] = matrix.t[2] = 0;
  for (const qv::ModSceneFace& f : faces) {
    const int depth = order_depth_of(qv::render_project_point(matrix, rs.projection, f.centre));
    if (depth < 0) continue;
    qv::DrawFace face{};
    face.vertex_count = 4;
    face.material.blend = f.blend;
    // Blend 0 means an opaque face; any other value also marks it semi-transparent.
    face.semi_transparent = f.blend != 0 ? 1 : 0;
    for (int i = 0; i < 4; ++i) {
      qv::FaceVertex& v = face.vertices[i];
      render_fill_vertex(v, qv::render_project_point(matrix, rs.projection, f.corners[i]));
      render_set_vertex_colour(v, f.colour, CVECTOR{0, 0, 0, 0}, 255.0f);
    }
    face.order_depth = depth;
    qv::host_enqueue_face(face);
  }
}

void qv_game_render_mod_scene() {
  const QvRenderState& rs = game_graphics_runtime.render_state;
  // The faces are requested anew on each call with the current view, which keeps them in step with
  // the matrix used to draw them.
  const std::vector<qv::ModSceneFace> faces = qv::mod_scene_faces(rs.view_position, rs.view_matrix);
  render_mod_scene_faces(faces);
}
