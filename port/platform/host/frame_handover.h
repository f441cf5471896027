// port/platform/host/frame_handover.h: collects the game's frame and hands it to the renderer.
#pragma once
#include <cstdint>
#include <span>
#include <vector>

#include "port/renderer/frame.h"
#include "port/renderer/geometry.h"
#include "port/renderer/renderer.h"
#include "port/renderer/vertex_carry.h"
#include "src/lib/console_types.h"

namespace qv {
constexpr int MAX_FRAME_LIGHTS = 32;
constexpr std::size_t MAX_LIGHT_SETS = 4096;

// The camera the game stated for the frame being built.
struct FrameCamera {
  VECTOR position;
  SVECTOR rotation;
  Projection projection;
  LightColor light_color;
  bool set;  // from host_frame_camera until the frame is presented
};
extern FrameCamera frame_camera;

// What the present step keeps between frames.
struct FrontendOutput {
  PictureOptions options;          // the last options given
  bool drawing_between = false;    // the in-between pictures flag as in force
  FrameCamera last_camera = {};    // the camera of the last frame submitted with one
  bool world_frame = false;        // the last submitted frame had a camera
  std::uint64_t next_present = 0;  // clock ns of the next extra picture
  std::vector<GameLight> frame_lights;
};
extern FrontendOutput frontend_output;
extern VertexCarry vertex_carry;

// The part the game's drawing code is drawing: stamped on faces, owner of carried vertices.
extern std::uint16_t render_entity_tag;
extern std::uint32_t render_entity_identity;

void host_begin_frame();
// False when the faces of this frame go nowhere (a renderer that draws nothing and no recorder):
// drawing code may then leave out the work that only makes faces.
bool host_faces_shown();
std::uint16_t host_enqueue_face(const DrawFace& face);  // returns the stamped tag
CarriedModel host_carry_model(const MATRIX& placement, std::span<const SVECTOR> vertices);
std::span<const float> host_carry_screen(std::span<const float> points);  // x, y pairs
std::int32_t host_carry_dial(float x, float y);
void host_add_light(float x, float y, float z, float radius, float r, float g, float b,
                    float flicker, std::uint32_t id);  // the 33rd light of a frame is dropped
// Returns the new set's 1-based id, or 0 when 4096 sets exist.
std::uint16_t host_light_set(const MATRIX& light, const LightingEnvironment& environment,
                             const MATRIX& view);
void host_frame_camera(const VECTOR& position, const SVECTOR& rotation,
                       const Projection& projection, const LightColor& light_color);
void host_light_occluders(const std::uint8_t* cells, int width, int height, float scale);
void host_present_frame(const FrameStyle& style);
void host_present_faces(const FaceList* list);  // full-screen pictures come here directly
void host_set_picture_options(const PictureOptions& options);
TextureStore& host_textures();
int host_extra_columns();
bool host_capture_frame(Image& image);
void host_restore_frame(const Image& image);
bool host_set_render_target(int columns, int scale);

// Presents one picture for a clock time; returns the time of the next extra picture.
std::uint64_t frontend_present(std::uint64_t time);
// Presents the picture again because the window system asks (uncovered, resized, restored). The
// test capture does not count it: how often that comes depends on the other windows on the screen.
void frontend_redraw(std::uint64_t time);

// Where submitted frames go; tests put in a recorder. Null: the renderer.
using FrameSink = void (*)(const GameFrame& frame, std::uint64_t time);
void frame_handover_set_sink(FrameSink sink);
}  // namespace qv
