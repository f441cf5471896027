// port/renderer/frame.h: the records in which the game hands one frame to the host and the renderer.
#pragma once
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <variant>

#include "port/renderer/geometry.h"
#include "src/lib/console_types.h"

namespace qv {
// One corner of a draw face; 24 floats.
struct FaceVertex {
  float screen_x, screen_y;  // game-screen pixels, possibly fractional
  float u, v;                // texels / 256
  float color[4];            // textured: byte / 128; untextured: byte / 255; alpha
  float w;                   // perspective weight, 0 without perspective
  float camera[3];           // camera-space position; z 0 means screen-space
  float local[3];            // model-space position within the carried part
  float back[3];             // displacement back to the previous update's position
  float clear[3];            // colour before depth cueing (scale of `color`)
  float normal[3];           // model-space normal, 4096 = unit length
};
static_assert(sizeof(FaceVertex) == 96);

// Where a texture page and its colour table lie in video memory.
struct TextureSource {
  std::uint16_t page_x, page_y;
  std::uint16_t clut_x, clut_y;
  std::uint8_t depth;  // 0 four-bit indexed, 1 eight-bit indexed, 2 direct colour
};
static_assert(sizeof(TextureSource) == 10);

struct FaceMaterial {
  std::uint8_t textured;  // 1: textured
  TextureSource source;
  std::uint8_t blend;  // console semi-transparency mode + 1 (1..4)
  std::uint8_t raw;    // 1: texels as they are; 0: modulated by the corner colours
};
static_assert(sizeof(FaceMaterial) == 14);

// One triangle (first three corners) or quad (top-left, top-right, bottom-left, bottom-right).
struct DrawFace {
  FaceVertex vertices[4];
  std::uint8_t vertex_count;  // 3 or 4, else skipped
  FaceMaterial material;
  std::uint8_t semi_transparent;
  std::int32_t order_depth;  // largest drawn first; equal keys: later enqueued first
  std::uint8_t shaded;
  std::uint8_t enhanced;
  std::uint8_t no_depth_test;
  std::uint16_t tag;  // stamped by the host
  std::uint16_t part;
  float reach;
  std::uint16_t light_set;  // 1-based, 0 none
  std::uint8_t tint[3];
};
static_assert(sizeof(DrawFace) == 428);

// The console's texture-page word P and colour-table word K as a material (blend from P, not raw).
inline FaceMaterial face_material_from_words(std::uint16_t page, std::uint16_t clut) {
  FaceMaterial m{};
  m.textured = 1;
  m.source.page_x = static_cast<std::uint16_t>((page & 15) * 64);
  m.source.page_y = static_cast<std::uint16_t>(((page >> 4) & 1) * 256);
  m.source.clut_x = static_cast<std::uint16_t>((clut & 63) * 16);
  m.source.clut_y = static_cast<std::uint16_t>((clut >> 6) & 511);
  m.source.depth = static_cast<std::uint8_t>((page >> 7) & 3);
  m.blend = static_cast<std::uint8_t>(((page >> 5) & 3) + 1);
  m.raw = 0;
  return m;
}

// The style of one presented frame; the first member of the game's display state.
struct FrameStyle {
  std::uint8_t keep;   // non-zero: no clear
  std::uint8_t blend;  // blend of untextured semi-transparent faces before a textured face
  float clear_r, clear_g, clear_b;
  std::int32_t area_x, area_y, area_w, area_h;
};
static_assert(sizeof(FrameStyle) == 32);

struct FaceList {
  std::span<const DrawFace> faces;
  FrameStyle style;
};

struct CameraPose {
  VECTOR position;
  SVECTOR rotation;  // x pitch, y yaw, z roll
  Projection projection;
  LightColor fog;
};

struct GameLight {
  float x, y, z;  // camera space of this update
  float radius;
  float r, g, b;
  float flicker;
  std::uint32_t id;  // seeds the flicker phase
};
static_assert(sizeof(GameLight) == 36);

struct LightSet {
  MATRIX light;
  MATRIX color;
  std::int32_t back[3];
  MATRIX view;
};

// A carried model part: its world placement (3x4, row after row) at the previous and this update.
struct ModelMove {
  float previous[12];
  float current[12];
};

// A carried flat dial turned about a screen point.
struct DialTurn {
  float x, y;
};

using CarriedPart = std::variant<ModelMove, DialTurn>;

// Everything the renderer takes from one game frame; the spans borrow the host's arrays.
struct GameFrame {
  std::span<const DrawFace> faces;
  FrameStyle style{};
  std::optional<CameraPose> camera;
  std::span<const GameLight> lights;
  std::span<const CarriedPart> parts;
  std::span<const LightSet> light_sets;
  SVECTOR look{};
};
}  // namespace qv
