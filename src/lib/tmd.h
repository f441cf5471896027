// src/lib/tmd.h: the reader of the console's TMD models (header, objects, vertices, normals and
// the eight face layouts) and the projection of their vertices, every read bounded by the model.
#pragma once
#include <cstdint>
#include <span>

#include "src/lib/console_types.h"

struct QvMemoryArena;
namespace qv {
struct Projection;
struct ProjectedPoint;
}  // namespace qv

constexpr int QV_TMD_SLOT_COUNT = 8;
constexpr int QV_TMD_PROJECTED_VERTEX_COUNT = 1000;
constexpr std::uint64_t QV_TMD_HEADER_BYTES = 12;
constexpr std::uint64_t QV_TMD_OBJECT_BYTES = 28;

// A model in memory; every read is bounded by its size.
struct QvTmdResource {
  const std::uint8_t* data;
  std::uint64_t size;
};

// A bounded view of bytes inside a model.
struct QvTmdBytes {
  const std::uint8_t* data;
  std::uint64_t size;
};

// Offsets count from the start of the object table (file offset 12).
struct QvTmdObject {
  std::uint32_t vertex_offset, vertex_count;
  std::uint32_t normal_offset, normal_count;
  std::uint32_t primitive_offset, primitive_count;
  std::uint32_t scale;  // not used
};
static_assert(sizeof(QvTmdObject) == 28);

enum QvTmdMode : std::uint8_t {
  QV_TMD_MODE_F3 = 32,
  QV_TMD_MODE_F3_SEMITRANS = 34,
  QV_TMD_MODE_FT3 = 36,
  QV_TMD_MODE_FT3_SEMITRANS = 38,
  QV_TMD_MODE_F4 = 40,
  QV_TMD_MODE_F4_SEMITRANS = 42,
  QV_TMD_MODE_FT4 = 44,
  QV_TMD_MODE_FT4_SEMITRANS = 46,
  QV_TMD_MODE_G3 = 48,
  QV_TMD_MODE_G3_SEMITRANS = 50,
  QV_TMD_MODE_GT3 = 52,
  QV_TMD_MODE_GT3_SEMITRANS = 54,
  QV_TMD_MODE_G4 = 56,
  QV_TMD_MODE_G4_SEMITRANS = 58,
  QV_TMD_MODE_GT4 = 60,
  QV_TMD_MODE_GT4_SEMITRANS = 62,
};

struct QvTmdPacket {
  QvTmdMode mode;  // as in the file; bit 1 is semi-transparency
  QvTmdBytes body;
};

struct QvTmdPrimitiveStream {
  QvTmdBytes bytes;         // what is left of the primitive area
  std::uint32_t remaining;  // packets left
};

// The model slots of a drawing context, and the model the readers work on.
struct QvTmdState {
  QvTmdResource slots[QV_TMD_SLOT_COUNT];
  QvTmdResource current_tmd;
};

struct QvTmdVertexSource {
  const SVECTOR* vertices;
  std::uint32_t count;
};

// One projected (or only transformed) vertex of the model being drawn.
struct QvScreenVertex {
  DVECTOR position;    // screen x, y clamped to -1024..1023; or the view x, y
  std::int16_t sz;     // depth >> depth shift; or the view z
  std::int16_t p2;     // twice the depth cue; or the view z
  float fx, fy;        // exact screen (or view) x, y
  float w;             // max(16, view z); 0 when only transformed
  float cx, cy, cz;    // exact view position; 0 when only transformed
  float lx, ly, lz;    // the model-space vertex, when carried
  float bx, by, bz;    // the carried position, when carried
  std::uint16_t part;  // the carried part's identifier, else 0
};

struct QvTmdContext {
  QvTmdResource* slots;
  int slot_count;
  QvTmdResource* current;
  QvTmdVertexSource* source;
  QvScreenVertex* projected;  // QV_TMD_PROJECTED_VERTEX_COUNT records
};

// One decoded face. A flat face has only its first normal; a triangle's fourth vertex, normal and
// uv are 0; textured faces have uvs, tpage and clut, the others the colour word (r, g, b, code).
struct QvTmdFace {
  std::uint8_t layout;  // the mode with bit 1 dropped: one of QvTmdMode
  std::uint8_t vertex_count;
  std::uint16_t vertices[4];
  std::uint16_t normals[4];
  std::uint16_t uvs[4];  // u in the low byte, v in the high byte
  std::uint16_t tpage, clut;
  std::uint32_t color;
};

extern MATRIX tmd_last_projected_model;

// Every failure below stops the program with its message; there is no partial model.
QvTmdBytes tmd_resource_view(const void* data, std::uint64_t size);
void tmd_register(QvTmdContext context, int slot, const void* data, std::uint64_t size);
void tmd_select(QvTmdContext context, int slot);
QvTmdObject tmd_read_object(QvTmdContext context, std::uint32_t index);
void tmd_select_object_vertices(QvTmdContext context, std::uint32_t index);
std::span<const SVECTOR> tmd_vertices(QvTmdContext context, int count);
QvTmdBytes tmd_normal_bytes(QvTmdContext context, const QvTmdObject& object);
SVECTOR tmd_read_normal(QvTmdBytes normals, std::uint32_t index);
QvTmdPrimitiveStream tmd_primitive_stream(QvTmdContext context, const QvTmdObject& object);
QvTmdPacket tmd_next_packet(QvTmdPrimitiveStream& stream);
// Vertex indices are checked against the vertices projected for this model.
QvTmdFace tmd_decode_face(const QvTmdPacket& packet, int projected_count);
// Empties the slot (and the current model and vertex source when they are that model), then pops
// the arena's newest allocation.
void tmd_release_last_allocation(QvTmdContext context, QvMemoryArena* arena, int slot);
MATRIX tmd_projected_model();

// Projection, in tmd_projection.cpp.
void tmd_transform_vertices(QvTmdContext context, int count, const MATRIX& matrix);
void tmd_project_vertices_depth_shift(QvTmdContext context, int count, int depth_shift,
                                      const MATRIX& matrix, const qv::Projection& projection);
// One projected point as a screen vertex with its ordering depth and depth cue; nothing carried.
void tmd_store_projected_point(QvScreenVertex& out, const qv::ProjectedPoint& point, std::int16_t sz,
                               std::int16_t p2);
// Records the matrix and hands the positions to the renderer for smoothing between updates.
void tmd_carry_projected(std::span<QvScreenVertex> projected, std::span<const SVECTOR> source,
                         const MATRIX& matrix);
void tmd_reset_module_state();
