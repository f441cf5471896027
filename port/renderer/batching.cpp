// port/renderer/batching.cpp: turns a frame's draw faces into GPU vertices and draw runs in depth order.
#include "port/renderer/batching.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>

#include "port/renderer/texture_layers.h"

namespace qv {
namespace {
constexpr float NEAR_Z = 32.0f;
constexpr int MAX_CLIP_CORNERS = 8;

// Clamps to 0..high and rounds halves away from zero, as std::lround does; NaN gives 0. The value
// left is not negative and at most `high`, so adding a half and cutting off rounds it exactly
// (the sum of a double below 2^31 and a half is exact), and the clamps compile to min and max.
int round_clamp(double value, int high) {
  const double above = value > 0.0 ? value : 0.0;
  const double within = above < high ? above : high;
  return static_cast<int>(within + 0.5);
}

bool perspective(const FaceVertex& v) { return v.w > 0 && v.camera[2] != 0; }

// How many faces ahead of the one being batched are fetched into the cache.
constexpr std::size_t PREFETCH_AHEAD = 4;

void prefetch_face(const DrawFace& face) {
  const char* bytes = reinterpret_cast<const char*>(&face);
  for (std::size_t at = 0; at < sizeof(DrawFace); at += 64) __builtin_prefetch(bytes + at);
  __builtin_prefetch(bytes + sizeof(DrawFace) - 1);
}

struct FaceState {
  std::uint8_t run_blend;
  std::uint8_t mode;
  std::uint8_t dither;
  std::uint8_t layer;
  float scale;
  std::uint16_t bounds[4];
  std::uint16_t part;
  std::uint16_t light_set;
  std::uint8_t reach;
};

FaceVertex lerp_corner(const FaceVertex& c, const FaceVertex& n, float t) {
  using Floats = std::array<float, 24>;
  const Floats a = std::bit_cast<Floats>(c);
  const Floats b = std::bit_cast<Floats>(n);
  Floats out;
  for (int i = 0; i < 24; ++i) out[i] = a[i] + (b[i] - a[i]) * t;
  FaceVertex v = std::bit_cast<FaceVertex>(out);
  v.screen_x = c.screen_x;
  v.screen_y = c.screen_y;
  v.w = c.w;
  return v;
}

// Clips the face's outline to camera z >= 32 and re-projects it; returns the corner count (0: dropped).
int clip_face(const DrawFace& face, const Projection& projection, bool subpixel,
              FaceVertex (&out)[MAX_CLIP_CORNERS]) {
  static constexpr int QUAD_OUTLINE[4] = {0, 1, 3, 2};
  static constexpr int TRIANGLE_OUTLINE[3] = {0, 1, 2};
  const int* outline = face.vertex_count == 4 ? QUAD_OUTLINE : TRIANGLE_OUTLINE;
  const int count = face.vertex_count;
  int made = 0;
  for (int i = 0; i < count; ++i) {
    const FaceVertex& c = face.vertices[outline[i]];
    const FaceVertex& n = face.vertices[outline[(i + 1) % count]];
    const bool c_in = c.camera[2] >= NEAR_Z;
    const bool n_in = n.camera[2] >= NEAR_Z;
    if (c_in && made < MAX_CLIP_CORNERS) out[made++] = c;
    if (c_in != n_in && made < MAX_CLIP_CORNERS) {
      const float t = (NEAR_Z - c.camera[2]) / (n.camera[2] - c.camera[2]);
      out[made++] = lerp_corner(c, n, t);
    }
  }
  if (made < 3) return 0;
  const float cx = static_cast<float>(projection.center_x);
  const float cy = static_cast<float>(projection.center_y);
  const float distance = static_cast<float>(projection.distance);
  const bool weighted = face.vertices[0].w > 0;
  for (int i = 0; i < made; ++i) {
    FaceVertex& v = out[i];
    float x = cx + v.camera[0] * distance / v.camera[2];
    float y = cy + v.camera[1] * distance / v.camera[2];
    if (!subpixel) {
      x = std::floor(x);
      y = std::floor(y);
    }
    v.screen_x = x;
    v.screen_y = y;
    v.w = weighted ? v.camera[2] : 0.0f;
  }
  return made;
}

bool needs_clipping(const DrawFace& face) {
  bool all_perspective = true;
  for (int i = 0; i < face.vertex_count; ++i) {
    if (face.vertices[i].camera[2] == 0) return false;
    all_perspective = all_perspective && perspective(face.vertices[i]);
  }
  if (all_perspective) return false;
  for (int i = 0; i < face.vertex_count; ++i) {
    const FaceVertex& v = face.vertices[i];
    if (v.camera[2] < NEAR_Z) return true;
    if (v.screen_x <= -1024 || v.screen_x >= 1023 || v.screen_y <= -1024 || v.screen_y >= 1023)
      return true;
  }
  return false;
}

bool keep_triangle(const FaceVertex& a, const FaceVertex& b, const FaceVertex& c) {
  if (perspective(a) && perspective(b) && perspective(c)) return true;
  if (a.camera[2] >= NEAR_Z && b.camera[2] >= NEAR_Z && c.camera[2] >= NEAR_Z) return true;
  const float width = std::max({a.screen_x, b.screen_x, c.screen_x}) -
                      std::min({a.screen_x, b.screen_x, c.screen_x});
  const float height = std::max({a.screen_y, b.screen_y, c.screen_y}) -
                       std::min({a.screen_y, b.screen_y, c.screen_y});
  return width <= 1023 && height <= 511;
}

GpuVertex gpu_vertex(const FaceVertex& v, const DrawFace& face, const FaceState& s) {
  GpuVertex g;
  g.in_screen[0] = v.screen_x;
  g.in_screen[1] = v.screen_y;
  g.in_screen[2] = v.w;
  for (int i = 0; i < 3; ++i) g.in_camera[i] = v.camera[i];
  g.in_uv[0] = v.u;
  g.in_uv[1] = v.v;
  for (int i = 0; i < 4; ++i) g.in_uv_bounds[i] = s.bounds[i];
  for (int i = 0; i < 3; ++i)
    g.in_color[i] = static_cast<std::uint8_t>(round_clamp(double(v.color[i]) * s.scale, 255));
  g.in_color[3] = static_cast<std::uint8_t>(round_clamp(double(v.color[3]) * 255.0, 255));
  g.in_flags[0] = s.layer;
  g.in_flags[1] = s.mode;
  g.in_flags[2] = s.dither;
  g.in_flags[3] = face.enhanced;
  g.in_part[0] = s.part;
  g.in_part[1] = 0;
  for (int i = 0; i < 3; ++i) {
    g.in_local[i] = v.local[i];
    g.in_back[i] = v.back[i];
    g.in_clear[i] = static_cast<std::uint8_t>(round_clamp(double(v.clear[i]) * s.scale, 255));
    g.in_normal[i] = v.normal[i];
    g.in_tint[i] = face.tint[i];
  }
  g.in_clear[3] = s.reach;
  g.in_light_set[0] = s.light_set;
  g.in_light_set[1] = 0;
  g.in_tint[3] = 0;
  return g;
}

// Appends the triangle of corners a, b, c whose GPU vertices are ga, gb, gc.
void append_triangle(FrameBatch& batch, const BatchRules& rules, const DrawFace& face,
                     const FaceState& s, const FaceVertex& a, const FaceVertex& b, const FaceVertex& c,
                     const GpuVertex& ga, const GpuVertex& gb, const GpuVertex& gc) {
  if (!keep_triangle(a, b, c)) return;
  const std::uint8_t depth_test =
      rules.depth_buffer && face.no_depth_test == 0 && perspective(a) && perspective(b) && perspective(c);
  const std::uint8_t depth_write = depth_test && s.run_blend == 0;
  if (!batch.runs.empty() && batch.runs.back().blend == s.run_blend &&
      batch.runs.back().depth_test == depth_test && batch.runs.back().depth_write == depth_write) {
    batch.runs.back().count += 3;
  } else {
    batch.runs.push_back({s.run_blend, depth_test, depth_write,
                          static_cast<std::uint32_t>(batch.vertices.size()), 3});
  }
  batch.vertices.push_back(ga);
  batch.vertices.push_back(gb);
  batch.vertices.push_back(gc);
}
}  // namespace

FrameBatch batch_faces(std::span<const DrawFace> faces, const BatchRules& rules, TextureLayers& layers) {
  FrameBatch batch;
  batch_faces(faces, rules, layers, batch);
  return batch;
}

void batch_faces(std::span<const DrawFace> faces, const BatchRules& rules, TextureLayers& layers,
                 FrameBatch& batch) {
  batch.vertices.clear();
  batch.runs.clear();
  batch.vertices.reserve(faces.size() * 6);
  // Deepest first, and the later of two faces at one depth first: one key per face, the depth
  // (its sign bit flipped, so it orders as unsigned) above the index, sorted high to low.
  std::vector<std::uint64_t>& order = batch.order;
  order.resize(faces.size());
  for (std::size_t i = 0; i < faces.size(); ++i) {
    const std::uint32_t depth = static_cast<std::uint32_t>(faces[i].order_depth) ^ 0x80000000u;
    order[i] = ~((std::uint64_t{depth} << 32) | i);
  }
  std::sort(order.begin(), order.end());

  std::uint8_t current_blend = rules.initial_blend;
  const std::size_t total = order.size();
  for (std::size_t k = 0; k < total; ++k) {
    // The faces are visited out of memory order: fetch one a few places ahead meanwhile.
    if (k + PREFETCH_AHEAD < total) {
      prefetch_face(faces[static_cast<std::uint32_t>(~order[k + PREFETCH_AHEAD])]);
    }
    const DrawFace& face = faces[static_cast<std::uint32_t>(~order[k])];
    if (face.vertex_count != 3 && face.vertex_count != 4) continue;
    const bool textured = face.material.textured == 1;
    FaceState s{};
    if (textured) {
      current_blend = face.material.blend;
      const std::optional<std::uint8_t> layer = layers.layer_for(face.material.source);
      if (!layer) continue;
      s.layer = *layer;
    }
    // An untextured face of a blend of its own (the mods' scene faces) uses it without carrying it on.
    const bool own_blend = !textured && face.material.blend >= 1 && face.material.blend <= 4;
    s.run_blend = face.semi_transparent == 1 ? (own_blend ? face.material.blend : current_blend) : 0;
    s.mode = textured ? (face.material.raw == 1 ? 2 : 1) : 0;
    s.dither = textured ? face.material.raw == 0 : face.shaded == 1;
    s.scale = textured ? 128.0f : 255.0f;

    float low_u = 1, low_v = 1, high_u = 0, high_v = 0;
    for (int i = 0; i < face.vertex_count; ++i) {
      low_u = std::min(low_u, face.vertices[i].u);
      low_v = std::min(low_v, face.vertices[i].v);
      high_u = std::max(high_u, face.vertices[i].u);
      high_v = std::max(high_v, face.vertices[i].v);
    }
    s.bounds[0] = static_cast<std::uint16_t>(round_clamp(double(low_u) * 256, 65535));
    s.bounds[1] = static_cast<std::uint16_t>(round_clamp(double(low_v) * 256, 65535));
    s.bounds[2] = static_cast<std::uint16_t>(round_clamp(double(high_u) * 256, 65535));
    s.bounds[3] = static_cast<std::uint16_t>(round_clamp(double(high_v) * 256, 65535));
    s.part = face.part <= rules.part_count ? face.part : 0;
    s.light_set = face.light_set <= rules.light_set_count ? face.light_set : 0;
    s.reach = static_cast<std::uint8_t>(round_clamp(double(face.reach) * 4, 255));

    if (rules.projection && needs_clipping(face)) {
      FaceVertex polygon[MAX_CLIP_CORNERS];
      const int count = clip_face(face, *rules.projection, rules.subpixel != 0, polygon);
      GpuVertex g[MAX_CLIP_CORNERS];
      for (int i = 0; i < count; ++i) g[i] = gpu_vertex(polygon[i], face, s);
      for (int i = 1; i + 1 < count; ++i) {
        append_triangle(batch, rules, face, s, polygon[0], polygon[i], polygon[i + 1], g[0], g[i],
                        g[i + 1]);
      }
      continue;
    }
    // Each corner's GPU vertex is made once; a quad's two triangles share two of them.
    const FaceVertex* v = face.vertices;
    GpuVertex g[4];
    for (int i = 0; i < face.vertex_count; ++i) g[i] = gpu_vertex(v[i], face, s);
    append_triangle(batch, rules, face, s, v[0], v[1], v[2], g[0], g[1], g[2]);
    if (face.vertex_count == 4) {
      append_triangle(batch, rules, face, s, v[1], v[3], v[2], g[1], g[3], g[2]);
    }
  }
}
}  // namespace qv
