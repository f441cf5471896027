// port/renderer/batching.h: turns a frame's draw faces into GPU vertices and draw runs in depth order.
#pragma once
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "port/renderer/frame.h"

namespace qv {
class TextureLayers;

// One GPU vertex; the vertex buffer's stride is 100 bytes.
struct GpuVertex {
  float in_screen[3];              // screen x, y, w
  float in_camera[3];
  float in_uv[2];
  std::uint16_t in_uv_bounds[4];   // lowest u, lowest v, highest u, highest v (texels)
  std::uint8_t in_color[4];
  std::uint8_t in_flags[4];        // layer, texturing mode, dither, enhanced
  std::uint16_t in_part[2];
  float in_local[3];
  float in_back[3];
  std::uint8_t in_clear[4];        // clear red, green, blue and the reach byte
  float in_normal[3];
  std::uint16_t in_light_set[2];
  std::uint8_t in_tint[4];
};
static_assert(sizeof(GpuVertex) == 100);

struct DrawRun {
  std::uint8_t blend;  // 0 opaque, 1..4 the blend mode
  std::uint8_t depth_test;
  std::uint8_t depth_write;
  std::uint32_t first;
  std::uint32_t count;  // a multiple of 3
};

struct BatchRules {
  std::uint8_t initial_blend = 1;
  std::uint8_t depth_buffer = 0;
  std::optional<Projection> projection;
  std::uint8_t subpixel = 0;
  std::uint64_t part_count = 0;
  std::uint64_t light_set_count = 0;
};

struct FrameBatch {
  std::vector<GpuVertex> vertices;
  std::vector<DrawRun> runs;
  std::vector<std::uint64_t> order;  // the faces' sort keys, kept for the next frame
};

FrameBatch batch_faces(std::span<const DrawFace> faces, const BatchRules& rules, TextureLayers& layers);
// The same into `batch`, whose vectors keep their memory from frame to frame.
void batch_faces(std::span<const DrawFace> faces, const BatchRules& rules, TextureLayers& layers,
                 FrameBatch& batch);
}  // namespace qv
