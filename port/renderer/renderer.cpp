// port/renderer/renderer.cpp: the renderer frontend: one process-wide state fed by the host each frame.
#include "port/renderer/renderer.h"

#include <cmath>
#include <cstdio>

#include "port/renderer/batching.h"
#include "port/renderer/render_switches.h"
#include "port/renderer/texture_layers.h"
#include "port/renderer/texture_store.h"

namespace qv {
namespace {
// Holds all renderer state in one object and passes it on to whichever backend is installed. Data
// arrives at two rates: renderer_submit takes a game frame, batches its faces, uploads pages and
// vertices and stores lights and motions, while renderer_present may run many times between
// submits and derives a view and lights for its own clock. Options, target size and textures live
// here rather than in the backend, so they survive a stop and are handed to the next backend. Most
// calls do nothing or return an empty result while no backend is installed.
struct Frontend {
  // Declared first so that it is destroyed last at exit.
  std::unique_ptr<RenderBackend> backend;
  PictureOptions options;
  TextureStore textures;
  TextureLayers layers;
  std::uint64_t seen_generation = 0;
  ViewSmoothing smoothing;
  std::vector<GameLight> game_lights;
  std::vector<LightSet> light_sets;
  std::vector<std::uint16_t> light_set_parts;
  std::vector<RenderLight> shown_lights;  // the lights and light sets of the last picture
  std::vector<ShownLightSet> shown_light_sets;
  FrameBatch batch;   // kept so that its memory serves every frame
  SmoothedView view;  // the same for the view of each picture
  int columns = 320;
  int scale = 1;
  std::uint64_t picture_clock = 0;
  SVECTOR picture_look{};
};

Frontend& frontend() {
  static Frontend state;
  return state;
}

int round_half_away(double value) { return static_cast<int>(std::lround(value)); }

// Smoothing takes precedence over sub-pixel positions; the clock and the look direction matter
// only when smoothing is on.
void picture_view(const Frontend& f, const PictureOptions& drawable, std::uint64_t clock,
                  SVECTOR look, SmoothedView& view) {
  if (drawable.smoothing) {
    f.smoothing.view_at(clock, look, view);
  } else if (render_subpixel) {
    f.smoothing.view_exact(view);
  } else {
    f.smoothing.view_as_drawn(view);
  }
}
}  // namespace

bool renderer_start(std::unique_ptr<RenderBackend> backend) {
  if (!backend) return false;
  Frontend& f = frontend();
  f.backend = std::move(backend);
  // A new backend holds no texture pages, so the layer table must forget what the previous one
  // had. The options and the size set earlier, even before any backend existed, are then replayed.
  f.layers.invalidate();
  f.backend->set_options(f.backend->drawable(f.options));
  f.backend->set_target(f.columns, f.scale);
  return true;
}

void renderer_stop() { frontend().backend.reset(); }

std::uint8_t renderer_tier() {
  const Frontend& f = frontend();
  return f.backend ? f.backend->tier() : 0;
}

bool renderer_shows_faces() {
  const Frontend& f = frontend();
  return !f.backend || f.backend->draws();
}

void renderer_set_options(const PictureOptions& options) {
  Frontend& f = frontend();
  // The full wish is stored and the backend gets only what it can draw, so a later backend starts
  // from the original options again.
  f.options = options;
  if (f.backend) f.backend->set_options(f.backend->drawable(options));
}

const PictureOptions& renderer_options() { return frontend().options; }

bool renderer_set_target(int columns, int scale) {
  // A refused size changes nothing, here or when the backend says no below.
  if (scale < 1 || scale > 16 || columns < 320) return false;
  // An even width lets the columns beyond 320 split equally over both sides: 427 becomes 428,
  // which leaves 54 extra on each side.
  if (columns % 2 != 0) ++columns;
  Frontend& f = frontend();
  if (f.backend && !f.backend->set_target(columns, scale)) return false;
  f.columns = columns;
  f.scale = scale;
  return true;
}

int renderer_columns() { return frontend().columns; }
int renderer_scale() { return frontend().scale; }
int renderer_extra_columns() { return (frontend().columns - 320) / 2; }

PresentRect renderer_present_rect(int window_width, int window_height) {
  // 320 columns fill a 4:3 picture and wider targets grow in proportion: 428 columns give about
  // 1.78.
  const double aspect = frontend().columns / 320.0 * 4.0 / 3.0;
  int width = window_width;
  int height = round_half_away(window_width / aspect);
  // The full window width is tried first. For 320 columns in a 1920 x 1080 window that needs 1440
  // lines, so the height becomes 1080, the width 1440, and the picture starts at x = 240.
  if (height > window_height) {
    width = round_half_away(aspect * window_height);
    height = window_height;
  }
  return {(window_width - width) / 2, (window_height - height) / 2, width, height};
}

TextureStore& renderer_textures() { return frontend().textures; }

void renderer_set_occluders(std::span<const std::uint8_t> grid, int width, int height, float cell) {
  Frontend& f = frontend();
  if (f.backend) f.backend->set_occluders(grid, width, height, cell);
}

void renderer_submit(const GameFrame& frame, std::uint64_t clock_ns) {
  Frontend& f = frontend();
  if (!f.backend) return;
  // A changed generation means that video memory was written to, so any decoded page may be stale
  // and all of them are requested afresh.
  if (f.textures.generation != f.seen_generation) {
    f.layers.invalidate();
    f.seen_generation = f.textures.generation;
  }
  const PictureOptions d = f.backend->drawable(f.options);
  BatchRules rules;
  rules.initial_blend = frame.style.blend;
  rules.depth_buffer = d.depth_buffer;
  if (frame.camera) rules.projection = frame.camera->projection;
  rules.subpixel = render_subpixel ? 1 : 0;
  rules.part_count = frame.parts.size();
  // Without per-pixel lighting the count is 0, which also empties the light sets stored at the end
  // of this function.
  rules.light_set_count = d.pixel_lighting ? frame.light_sets.size() : 0;

  // A backend that draws nothing (headless runs) is handed no faces: batching them and decoding
  // their pages would be work for nothing. Starting another backend makes the pages new again.
  FrameBatch& batch = f.batch;
  batch.vertices.clear();
  batch.runs.clear();
  if (f.backend->draws()) {
    // This has to come before batching: it starts the new frame number by which layers are marked
    // as in use and protected from replacement.
    f.layers.begin_update();
    batch_faces(frame.faces, rules, f.layers, batch);
  }
  // Pages go up before the vertices that refer to their layers. One that cannot be decoded is
  // reported and skipped, and the rest of the frame goes on.
  for (const LayerUpload& upload : f.layers.take_uploads()) {
    Image page;
    if (!texture_decode(&page, upload.source, f.textures.pixels.data(), f.textures.pixels.size())) {
      std::fprintf(stderr, "[renderer] cannot decode texture page %u,%u\n",
                   static_cast<unsigned>(upload.source.page_x),
                   static_cast<unsigned>(upload.source.page_y));
      continue;
    }
    f.backend->upload_layer(upload.layer, page);
  }

  DepthCue cue;
  // Frames without a camera leave the cue disabled.
  if (frame.camera) {
    cue.enabled = 1;
    cue.slope = static_cast<float>(render_fog_slope(frame.camera->projection));
    cue.projection_distance = frame.camera->projection.distance;
    cue.fog_r = static_cast<float>(frame.camera->fog.r);
    cue.fog_g = static_cast<float>(frame.camera->fog.g);
    cue.fog_b = static_cast<float>(frame.camera->fog.b);
  }
  f.backend->upload_frame(batch.vertices, batch.runs, frame.style, cue);
  f.smoothing.take_update(frame.camera, frame.look, frame.parts, clock_ns);

  // Copies are kept because pictures presented later still read them, after the caller's frame may
  // be gone.
  f.game_lights.assign(frame.lights.begin(), frame.lights.end());
  const std::size_t sets = static_cast<std::size_t>(rules.light_set_count);
  f.light_sets.assign(frame.light_sets.begin(), frame.light_sets.begin() + sets);
  light_set_parts(sets, frame.faces, frame.parts, f.light_set_parts);
}

void renderer_begin_picture(std::uint64_t clock_ns, SVECTOR look) {
  Frontend& f = frontend();
  // Remembered so that renderer_world_to_picture builds its view for the same moment and look
  // direction as the picture begun here.
  f.picture_clock = clock_ns;
  f.picture_look = look;
}

void renderer_present(std::uint64_t clock_ns, SVECTOR look, int width, int height,
                      ImDrawData* draw_data) {
  Frontend& f = frontend();
  if (!f.backend) return;
  const PictureOptions d = f.backend->drawable(f.options);
  SmoothedView& view = f.view;
  picture_view(f, d, clock_ns, look, view);
  // Three rows of four, the last column being the translation; it stands in for the camera when
  // the view has no motions.
  static const Motion identity{{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0}};
  std::vector<RenderLight>& lights = f.shown_lights;
  lights.clear();
  if (d.dynamic_lights) {
    shown_lights(f.game_lights, d.light_strength, view.motions.empty() ? identity : view.motions[0], clock_ns,
                 lights);
  }
  // When parts are not carried, an empty table makes every light set use the camera's rotation.
  const std::span<const std::uint16_t> parts =
      view.carrying ? std::span<const std::uint16_t>(f.light_set_parts) : std::span<const std::uint16_t>();
  std::vector<ShownLightSet>& shown = f.shown_light_sets;
  shown_light_sets(f.light_sets, parts, view.motions, shown);

  FrameView frame_view;
  // The frame view only borrows the motions and light sets, which stay in the frontend's state
  // throughout the backend's present call.
  frame_view.motions = view.motions;
  frame_view.carry = view.carry;
  frame_view.carrying = view.carrying ? 1 : 0;
  frame_view.snap = render_subpixel ? 0 : 1;
  frame_view.projection_distance = view.projection_distance;
  for (int i = 0; i < 2; ++i) frame_view.center[i] = view.center[i];
  for (int i = 0; i < 9; ++i) frame_view.rotation[i] = view.rotation[i];
  for (int i = 0; i < 3; ++i) frame_view.eye[i] = view.eye[i];
  frame_view.light_sets = shown;
  f.backend->present(frame_view, lights, width, height, draw_data);
}

std::optional<std::array<double, 2>> renderer_world_to_picture(const std::array<double, 3>& world) {
  Frontend& f = frontend();
  if (!f.backend) return std::nullopt;
  const PictureOptions d = f.backend->drawable(f.options);
  // A local view, so that asking for a position does not overwrite the one kept for presenting.
  SmoothedView view;
  picture_view(f, d, f.picture_clock, f.picture_look, view);
  PictureCamera camera;
  camera.present = view.has_camera;
  for (int i = 0; i < 9; ++i) camera.rotation[i] = view.rotation[i];
  for (int i = 0; i < 3; ++i) camera.eye[i] = view.eye[i];
  camera.projection_distance = view.projection_distance;
  camera.center[0] = view.center[0];
  camera.center[1] = view.center[1];
  return world_to_picture(camera, world);
}

std::optional<Image> renderer_capture() {
  Frontend& f = frontend();
  if (!f.backend) return std::nullopt;
  return f.backend->capture();
}

bool renderer_restore(const Image& image) {
  Frontend& f = frontend();
  return f.backend && f.backend->restore(image);
}

bool renderer_overlay_start() {
  Frontend& f = frontend();
  return f.backend && f.backend->start_overlay();
}

void renderer_overlay_stop() {
  Frontend& f = frontend();
  if (f.backend) f.backend->stop_overlay();
}

void renderer_release_window() {
  Frontend& f = frontend();
  if (f.backend) f.backend->release_window();
}
}  // namespace qv
