// port/platform/host/frame_handover.cpp: collects the game's frame and hands it to the renderer.
#include "port/platform/host/frame_handover.h"

#include <algorithm>
#include <new>

#include <SDL3/SDL.h>

#include "port/ext/extensions.h"
#include "port/platform/agent/agent.h"
#include "port/platform/input/analog_look.h"
#include "port/platform/host/capture.h"
#include "port/platform/host/clock.h"
#include "port/platform/host/host.h"
#include "port/platform/input/menu_pointer.h"
#include "port/platform/input/pad_word.h"

namespace qv {
// Gathers what the game draws during one update (faces, lights, light sets, carried vertices,
// camera) and turns it into one GameFrame for the renderer or the sink. An update starts with
// host_begin_frame, which empties the lists, goes on with the enqueue, carry, light and camera
// calls, and ends in host_present_faces, which submits the frame and then presents a picture. The
// drawing code shares render_entity_tag and render_entity_identity with the collecting calls, so
// both must be set before a face is enqueued or vertices are carried.
FrameCamera frame_camera = {};
FrontendOutput frontend_output;
VertexCarry vertex_carry;
std::uint16_t render_entity_tag = 0;
std::uint32_t render_entity_identity = 0;

namespace {
struct DisplayRefresh {
  double rate = 0;
  std::uint64_t read_at = 0;  // platform ns
};
DisplayRefresh s_display_refresh;
FrameSink s_sink = nullptr;

// The identity fills the upper 32 bits and the tag the lower ones, so tag 5 with identity 2 gives
// 0x200000005. Two parts with the same tag stay apart as long as their identities differ.
PartOwner current_owner() {
  return static_cast<PartOwner>(render_entity_tag) |
         (static_cast<PartOwner>(render_entity_identity) << 32);
}

// The result depends on host.context as well as on the options, so it can change without new
// options. That is why host_present_faces asks again for each frame.
bool effective_drawing_between(const PictureOptions& picture) {
  return picture.smoothing != 0 &&
         (host.context == InputContext::Gameplay || host.context == InputContext::Scripted) &&
         !options.headless;
}

// The pitch as a signed 12-bit angle.
std::int32_t wrap_angle(std::int32_t angle) { return ((angle + 2048) & 4095) - 2048; }

// Needs a camera on this frame and on the last one submitted with one, because the pitch is
// checked against the turn between the two.
SVECTOR submitted_look() {
  if (!frame_camera.set || !frontend_output.last_camera.set || !host.look_lead) return SVECTOR{};
  // Wrapping takes the short way round: from 4090 to 10 the raw difference is -4080, which becomes
  // 16. The clamp then keeps the pitch between 0 and that turn, so 50 taken with 20 turned gives
  // 20, and -50 taken gives 0.
  const std::int32_t turned =
      wrap_angle(frame_camera.rotation.vx - frontend_output.last_camera.rotation.vx);
  // A look the game did not apply (at the pitch limit) is not shown.
  const std::int32_t pitch =
      std::clamp(host.look_taken[1], std::min(0, turned), std::max(0, turned));
  SVECTOR look{};
  look.vx = static_cast<std::int16_t>(pitch);
  // Yaw has no limit to run into, so it goes out as taken, without the clamp.
  look.vy = static_cast<std::int16_t>(host.look_taken[0]);
  return look;
}

// A negative limit means no wait at all, a positive one sets the rate (60 gives 16666666 ns), and
// 0 follows the display.
std::uint64_t display_period_ns() {
  if (render_frame_limit < 0) return 0;
  if (render_frame_limit > 0) return NS_PER_SECOND / static_cast<std::uint64_t>(render_frame_limit);
  const std::uint64_t now = platform_ticks_ns();
  // The display is asked at most about once a second; a rate of 0 marks that it was never read.
  if (s_display_refresh.rate == 0 || now - s_display_refresh.read_at > NS_PER_SECOND) {
    // Stays in force when there is no window, no mode or no reported rate, which also keeps the
    // division below away from zero.
    double rate = 60;
    const SDL_DisplayMode* mode =
        host.window != nullptr ? SDL_GetCurrentDisplayMode(SDL_GetDisplayForWindow(host.window))
                               : nullptr;
    if (mode != nullptr && mode->refresh_rate > 0) rate = mode->refresh_rate;
    s_display_refresh = {rate, now};
  }
  return static_cast<std::uint64_t>(static_cast<double>(NS_PER_SECOND) / s_display_refresh.rate);
}
}  // namespace

void frame_handover_set_sink(FrameSink sink) { s_sink = sink; }

// Leaves frame_camera alone: host_present_faces clears its set flag once the frame is out.
void host_begin_frame() {
  vertex_carry.begin_update();
  menu_preview_building = {-1, 0};
  host.faces.clear();
  host.light_count = 0;
  host.light_sets.clear();
  render_entity_tag = 0;
  host_menu_frame_begin();
}

bool host_faces_shown() { return s_sink != nullptr || renderer_shows_faces(); }

std::uint16_t host_enqueue_face(const DrawFace& face) {
  try {
    host.faces.push_back(face);
  } catch (const std::bad_alloc&) {
    // Does not return, so the list is never empty when back() is used below.
    host_fail_outright("Cannot allocate render commands.");
  }
  // Replaces any tag the caller left in the face.
  host.faces.back().tag = render_entity_tag;
  return render_entity_tag;
}

CarriedModel host_carry_model(const MATRIX& placement, std::span<const SVECTOR> vertices) {
  return vertex_carry.carry_model(current_owner(), placement, vertices);
}

std::span<const float> host_carry_screen(std::span<const float> points) {
  return vertex_carry.carry_screen(current_owner(), points);
}

std::int32_t host_carry_dial(float x, float y) { return vertex_carry.add_dial(x, y); }

void host_add_light(float x, float y, float z, float radius, float r, float g, float b,
                    float flicker, std::uint32_t id) {
  // Checking before the increment keeps light_count within the array of 32.
  if (host.light_count >= MAX_FRAME_LIGHTS) return;
  host.lights[host.light_count++] = {x, y, z, radius, r, g, b, flicker, id};
}

std::uint16_t host_light_set(const MATRIX& light, const LightingEnvironment& environment,
                             const MATRIX& view) {
  // The id is the size after the push, so the first set gets 1 and 0 stays free for no set. The
  // limit of 4096 also keeps ids within 16 bits. Running out of memory gives 0 too, where a face
  // would end the program.
  if (host.light_sets.size() >= MAX_LIGHT_SETS) return 0;
  LightSet set{};
  set.light = light;
  set.color = environment.color;
  set.back[0] = environment.back_r;
  set.back[1] = environment.back_g;
  set.back[2] = environment.back_b;
  set.view = view;
  try {
    host.light_sets.push_back(set);
  } catch (const std::bad_alloc&) {
    return 0;
  }
  return static_cast<std::uint16_t>(host.light_sets.size());
}

void host_frame_camera(const VECTOR& position, const SVECTOR& rotation,
                       const Projection& projection, const LightColor& light_color) {
  frame_camera = {position, rotation, projection, light_color, true};
  // The carried vertices get the same pose with an empty light color; only the frame itself takes
  // the real one.
  vertex_carry.seen_from({position, rotation, projection, LightColor{}});
}

void host_light_occluders(const std::uint8_t* cells, int width, int height, float scale) {
  // Negative sizes count as 0, and widening before the multiplication keeps a large grid from
  // overflowing int.
  const std::size_t size =
      static_cast<std::size_t>(std::max(width, 0)) * static_cast<std::size_t>(std::max(height, 0));
  renderer_set_occluders(std::span<const std::uint8_t>(cells, cells != nullptr ? size : 0), width,
                         height, scale);
}

void host_present_frame(const FrameStyle& style) {
  const FaceList list = {host.faces, style};
  host_present_faces(&list);
  host_menu_frame_shown();
}

void host_present_faces(const FaceList* list) {
  fuzz_frame_reached();
  menu_preview_shown = menu_preview_building;
  ++host.frames_presented;
  ext::game_frame(host.context);

  // The context may have changed since the options were set. The renderer is told only when the
  // flag flips.
  const bool between = effective_drawing_between(frontend_output.options);
  if (between != frontend_output.drawing_between) {
    PictureOptions adjusted = frontend_output.options;
    adjusted.smoothing = between ? 1 : 0;
    renderer_set_options(adjusted);
    frontend_output.drawing_between = between;
  }
  // A copy, so the submitted lights stay as they are while host.lights is filled for the next
  // frame.
  frontend_output.frame_lights.assign(host.lights, host.lights + host.light_count);

  GameFrame frame;
  frame.faces = list->faces;
  frame.style = list->style;
  // A frame without a camera, such as a full-screen picture, keeps the default pose and parts.
  if (frame_camera.set) {
    frame.camera = CameraPose{frame_camera.position, frame_camera.rotation, frame_camera.projection,
                              frame_camera.light_color};
    frame.parts = vertex_carry.parts();
  }
  frame.lights = frontend_output.frame_lights;
  frame.light_sets = host.light_sets;
  // Must come before last_camera is replaced below; otherwise the turn would be 0 and the pitch
  // would be clamped away.
  frame.look = submitted_look();

  const std::uint64_t time = host_clock_ns();
  if (s_sink != nullptr) {
    s_sink(frame, time);
  } else {
    renderer_submit(frame, time);
  }
  frontend_output.world_frame = frame_camera.set;
  if (frame_camera.set) frontend_output.last_camera = frame_camera;
  // This look went out with the frame; left standing, it would be counted again in the next one.
  host.look_taken[0] = host.look_taken[1] = 0;
  frontend_present(time);
  frame_camera.set = false;
}

void host_set_picture_options(const PictureOptions& picture) {
  // The options are kept as given and only the copy for the renderer is adjusted, so smoothing can
  // come back when the context allows it again.
  frontend_output.options = picture;
  PictureOptions adjusted = picture;
  frontend_output.drawing_between = effective_drawing_between(picture);
  adjusted.smoothing = frontend_output.drawing_between ? 1 : 0;
  renderer_set_options(adjusted);
}

TextureStore& host_textures() { return renderer_textures(); }
int host_extra_columns() { return renderer_extra_columns(); }

bool host_capture_frame(Image& image) {
  std::optional<Image> picture = renderer_capture();
  // On failure the caller's image is left untouched.
  if (!picture) return false;
  image = std::move(*picture);
  return true;
}

void host_restore_frame(const Image& image) { renderer_restore(image); }

bool host_set_render_target(int columns, int scale) { return renderer_set_target(columns, scale); }

namespace {
std::uint64_t present_picture(std::uint64_t time, bool counted) {
  int width = 0, height = 0;
  if (host.window != nullptr) SDL_GetWindowSizeInPixels(host.window, &width, &height);
  renderer_begin_picture(time, pending_look());
  ImDrawData* overlay = ext::build_overlay(width, height);
  renderer_present(time, pending_look(), width, height, overlay);
  if (counted) capture_picture_if_requested();
  // Counted from the time passed in, not from the end of the drawing, so a slow picture does not
  // push the next one back.
  frontend_output.next_present = time + display_period_ns();
  return frontend_output.next_present;
}
}  // namespace

std::uint64_t frontend_present(std::uint64_t time) { return present_picture(time, true); }

// Moves next_present as well, so the next extra picture is timed from this one.
void frontend_redraw(std::uint64_t time) { present_picture(time, false); }
}  // namespace qv
