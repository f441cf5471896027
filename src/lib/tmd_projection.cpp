// src/lib/tmd_projection.cpp: turns a model's vertices into screen vertices the console's way and
// hands them to the renderer for smoothing between game updates.
#include <algorithm>
#include <cstddef>
#include <cstring>
#include <vector>

#include "port/platform/host/frame_handover.h"
#include "port/renderer/geometry.h"
#include "port/renderer/render_switches.h"
#include "src/game/render/render.h"
#include "src/game/render/render_frame.h"
#include "src/lib/tmd.h"

namespace {
std::int16_t low16(std::int64_t value) {
  return static_cast<std::int16_t>(static_cast<std::uint16_t>(value));
}
}  // namespace

void tmd_transform_vertices(QvTmdContext context, int count, const MATRIX& matrix) {
  const std::span<const SVECTOR> vertices = tmd_vertices(context, count);
  for (std::size_t i = 0; i < vertices.size(); ++i) {
    const VECTOR view = qv::render_transform_point(matrix, vertices[i]);
    const qv::ExactPoint exact = qv::render_transform_point_exact(matrix, vertices[i]);
    QvScreenVertex& out = context.projected[i];
    out.position = DVECTOR{low16(view.vx), low16(view.vy)};
    out.sz = low16(view.vz);
    out.p2 = low16(view.vz);
    out.fx = static_cast<float>(exact.x);
    out.fy = static_cast<float>(exact.y);
    out.w = 0;
    out.cx = out.cy = out.cz = 0;
  }
  tmd_carry_projected({context.projected, vertices.size()}, vertices, matrix);
}

namespace {
// The console's projection of the first `count` source vertices, without the carry.
std::span<const SVECTOR> project_points(QvTmdContext context, int count, int depth_shift,
                                        const MATRIX& matrix, const qv::Projection& projection) {
  const std::span<const SVECTOR> vertices = tmd_vertices(context, count);
  // A shift outside 0..31 would be undefined; the callers' shifts are small.
  const int shift = std::clamp(depth_shift, 0, 31);
  constexpr std::size_t CHUNK = 64;
  qv::ProjectedPoint points[CHUNK];
  for (std::size_t first = 0; first < vertices.size(); first += CHUNK) {
    const std::span<const SVECTOR> chunk = vertices.subspan(first, std::min(CHUNK, vertices.size() - first));
    qv::render_project_points(matrix, projection, chunk, points);
    for (std::size_t i = 0; i < chunk.size(); ++i) {
      tmd_store_projected_point(context.projected[first + i], points[i], low16(points[i].sz >> shift),
                                low16(2 * static_cast<std::int64_t>(points[i].p)));
    }
  }
  return vertices;
}

// row i of m times v, in double precision, over 4096.
double rotate_row(const MATRIX& m, int i, double x, double y, double z) {
  return (m.m[i][0] * x + m.m[i][1] * y + m.m[i][2] * z) / 4096.0;
}

// The map cell's vertices again from its own matrices, so that the shared edges of neighbouring
// cells land on the same exact screen positions.
void project_precisely(std::span<QvScreenVertex> projected, std::span<const SVECTOR> source,
                       const QvPreciseMap& map, const qv::Projection& projection) {
  const MATRIX& q = *map.quadrant_matrix;
  const MATRIX& view = *map.view_matrix;
  for (std::size_t i = 0; i < projected.size(); ++i) {
    const SVECTOR& v = source[i];
    const double px = rotate_row(q, 0, v.vx, v.vy, v.vz) + map.offset.vx;
    const double py = rotate_row(q, 1, v.vx, v.vy, v.vz) + map.offset.vy;
    const double pz = rotate_row(q, 2, v.vx, v.vy, v.vz) + map.offset.vz;
    const double cx = rotate_row(view, 0, px, py, pz);
    const double cy = rotate_row(view, 1, px, py, pz);
    const double cz = rotate_row(view, 2, px, py, pz);
    const double w = std::max(cz, 16.0);
    QvScreenVertex& out = projected[i];
    out.fx = static_cast<float>(
        std::clamp(cx * projection.distance / w + projection.center_x, -1024.0, 1023.0));
    out.fy = static_cast<float>(
        std::clamp(cy * projection.distance / w + projection.center_y, -1024.0, 1023.0));
    out.w = static_cast<float>(w);
    out.cx = static_cast<float>(cx);
    out.cy = static_cast<float>(cy);
    out.cz = static_cast<float>(cz);
  }
}

// The projection's model, and its vertices not carried (yet).
void start_carry(std::span<QvScreenVertex> projected, const MATRIX& matrix) {
  tmd_last_projected_model = matrix;
  for (QvScreenVertex& vertex : projected) {
    vertex.bx = vertex.by = vertex.bz = 0;
    vertex.part = 0;
  }
}

// The carried part, model-space positions and carried positions of the vertices the carry covers.
void mark_carried(std::span<QvScreenVertex> projected, std::span<const SVECTOR> source,
                  const qv::CarriedModel& carried) {
  const std::size_t count = std::min(projected.size(), carried.back.size() / 3);
  for (std::size_t i = 0; i < count; ++i) {
    QvScreenVertex& vertex = projected[i];
    vertex.part = carried.part;
    vertex.lx = source[i].vx;
    vertex.ly = source[i].vy;
    vertex.lz = source[i].vz;
    vertex.bx = carried.back[3 * i];
    vertex.by = carried.back[3 * i + 1];
    vertex.bz = carried.back[3 * i + 2];
  }
}

// What a carried model keeps of its projection: the matrix and projection, then the projected
// vertices.
struct KeptHeader {
  MATRIX matrix;
  qv::Projection projection;
};

bool same_matrix(const MATRIX& a, const MATRIX& b) {
  return std::memcmp(a.m, b.m, sizeof a.m) == 0 && std::memcmp(a.t, b.t, sizeof a.t) == 0;
}

bool same_projection(const qv::Projection& a, const qv::Projection& b) {
  return a.center_x == b.center_x && a.center_y == b.center_y && a.distance == b.distance &&
         a.fog_near == b.fog_near;
}

// The projected vertices that the previous update's drawing of the model just carried kept, when
// it had the same vertices, matrix and projection (a still model before a still camera); else null.
const std::uint8_t* kept_projection(std::span<const SVECTOR> vertices, const MATRIX& matrix,
                                    const qv::Projection& projection) {
  const qv::VertexCarry::Drawing* before = qv::vertex_carry.last_model_before();
  if (before == nullptr || before->kept.size() != sizeof(KeptHeader) + vertices.size() * sizeof(QvScreenVertex) ||
      before->vertices.size() != vertices.size() ||
      std::memcmp(before->vertices.data(), vertices.data(), vertices.size_bytes()) != 0) {
    return nullptr;
  }
  KeptHeader header;
  std::memcpy(&header, before->kept.data(), sizeof header);
  if (!same_matrix(header.matrix, matrix) || !same_projection(header.projection, projection)) return nullptr;
  return before->kept.data() + sizeof header;
}

void keep_projection(std::span<const QvScreenVertex> projected, const MATRIX& matrix,
                     const qv::Projection& projection) {
  qv::VertexCarry::Drawing* drawing = qv::vertex_carry.last_model();
  if (drawing == nullptr) return;
  const KeptHeader header{matrix, projection};
  drawing->kept.resize(sizeof header + projected.size_bytes());
  std::memcpy(drawing->kept.data(), &header, sizeof header);
  std::memcpy(drawing->kept.data() + sizeof header, projected.data(), projected.size_bytes());
}

// A carried model's projection (no exact map placement, not fixed to the camera): carried first,
// so that the same projection kept with its previous drawing serves again.
void project_carried(QvTmdContext context, int count, const MATRIX& matrix, const qv::Projection& projection) {
  const std::span<const SVECTOR> vertices = tmd_vertices(context, count);
  const std::span<QvScreenVertex> projected{context.projected, vertices.size()};
  const qv::CarriedModel carried =
      vertices.empty() ? qv::CarriedModel{} : qv::host_carry_model(matrix, vertices);
  const std::uint8_t* kept = vertices.empty() ? nullptr : kept_projection(vertices, matrix, projection);
  if (kept != nullptr) {
    // The projection's fields lead the record, up to the model-space position.
    constexpr std::size_t PROJECTED_BYTES = offsetof(QvScreenVertex, lx);
    static_assert(offsetof(QvScreenVertex, position) == 0 && offsetof(QvScreenVertex, cz) + 4 == PROJECTED_BYTES);
    for (std::size_t i = 0; i < projected.size(); ++i) {
      std::memcpy(&projected[i], kept + i * sizeof(QvScreenVertex), PROJECTED_BYTES);
    }
    // Kept again with this drawing, for the next update.
    if (qv::VertexCarry::Drawing* drawing = qv::vertex_carry.last_model()) {
      const std::vector<std::uint8_t>& before = qv::vertex_carry.last_model_before()->kept;
      drawing->kept.assign(before.begin(), before.end());
    }
  } else {
    project_points(context, count, 0, matrix, projection);
    if (!vertices.empty()) keep_projection(projected, matrix, projection);  // else nothing was carried
  }
  start_carry(projected, matrix);
  mark_carried(projected, vertices, carried);
}
}  // namespace

const QvPreciseMap* render_precise_map = nullptr;

void tmd_store_projected_point(QvScreenVertex& out, const qv::ProjectedPoint& point, std::int16_t sz,
                               std::int16_t p2) {
  out.position = DVECTOR{point.sx, point.sy};
  out.sz = sz;
  out.p2 = p2;
  out.fx = point.fx;
  out.fy = point.fy;
  out.w = point.w;
  out.cx = point.cx;
  out.cy = point.cy;
  out.cz = point.cz;
}

void tmd_project_vertices_depth_shift(QvTmdContext context, int count, int depth_shift,
                                      const MATRIX& matrix, const qv::Projection& projection) {
  const std::span<const SVECTOR> vertices =
      project_points(context, count, depth_shift, matrix, projection);
  tmd_carry_projected({context.projected, vertices.size()}, vertices, matrix);
}

void tmd_project_vertices(int count, const MATRIX& matrix, const qv::Projection& projection) {
  const QvTmdContext context = render_tmd_context();
  if (qv::render_entity_tag != 0 && !qv::render_camera_fixed && render_precise_map == nullptr) {
    project_carried(context, count, matrix, projection);
    return;
  }
  const std::span<const SVECTOR> vertices = project_points(context, count, 0, matrix, projection);
  const std::span<QvScreenVertex> projected{context.projected, vertices.size()};
  if (render_precise_map != nullptr && qv::render_subpixel) {
    project_precisely(projected, vertices, *render_precise_map, projection);
  }
  tmd_carry_projected(projected, vertices, matrix);
}

bool tmd_project_vertices_unless_near(int count, const MATRIX& matrix, const qv::Projection& projection,
                                      std::int32_t nearest) {
  const QvTmdContext context = render_tmd_context();
  const std::span<const SVECTOR> vertices = tmd_vertices(context, count);
  // Smoothing by screen positions needs them projected; so does the exact map projection.
  const bool near = nearest >= 0 && !qv::render_camera_fixed && render_precise_map == nullptr &&
                    std::ranges::all_of(vertices, [&](const SVECTOR& v) {
                      return qv::render_transform_depth(matrix, v) <= nearest;
                    });
  if (!near) {
    tmd_project_vertices(count, matrix, projection);
    return true;
  }
  tmd_last_projected_model = matrix;
  if (qv::render_entity_tag != 0 && !vertices.empty()) qv::host_carry_model(matrix, vertices);
  return false;
}

void tmd_carry_projected(std::span<QvScreenVertex> projected, std::span<const SVECTOR> source,
                         const MATRIX& matrix) {
  start_carry(projected, matrix);
  if (qv::render_entity_tag == 0 || projected.empty() || source.size() < projected.size()) return;
  if (!qv::render_camera_fixed && projected[0].w != 0) {
    mark_carried(projected, source, qv::host_carry_model(matrix, source));
    return;
  }
  std::vector<float> points(projected.size() * 2);
  for (std::size_t i = 0; i < projected.size(); ++i) {
    points[2 * i] = qv::render_subpixel ? projected[i].fx : projected[i].position.vx;
    points[2 * i + 1] = qv::render_subpixel ? projected[i].fy : projected[i].position.vy;
  }
  const std::span<const float> back = qv::host_carry_screen(points);
  const std::size_t count = std::min(projected.size(), back.size() / 2);
  for (std::size_t i = 0; i < count; ++i) {
    projected[i].bx = back[2 * i];
    projected[i].by = back[2 * i + 1];
  }
}
