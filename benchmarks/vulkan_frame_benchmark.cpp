// benchmarks/vulkan_frame_benchmark.cpp: pictures per second of the Vulkan backend drawing a frame
// shaped like one of play, at scale 1, 3 (the default) and 4, against a clear-only frame in the
// same run; and the same frame at scale 3 with the default picture settings, ambient occlusion on
// against off. Run under xvfb-run; the driver is whatever Vulkan offers (Mesa's software driver in
// CI). SDL's video is started once for the whole run, and each case opens only its window.
#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <span>
#include <utility>
#include <vector>

#include <SDL3/SDL.h>

#include "port/ext/settings/settings.h"
#include "port/ext/settings/settings_apply.h"
#include "port/renderer/vulkan/vulkan_backend.h"
#include "tests/support/vulkan_window.h"

namespace {
struct Random {
  std::uint32_t state = 1;
  std::uint32_t next() {
    state = state * 1103515245u + 12345u;
    return (state >> 16) & 0x7FFF;
  }
  float unit() { return float(next()) / 32767.0f; }
};

struct Face {
  float x, y, size, depth;
  std::uint8_t blend;
};

// A frame shaped like one of play, about 3800 textured faces drawn far to near as the game orders
// them: a floor and walls of small quads covering the picture once, then the things standing in
// the room over a sixth of it, with a few semi-transparent faces near the end (few blend changes
// and little overdraw).
void play_frame(std::vector<qv::GpuVertex>& vertices, std::vector<qv::DrawRun>& runs) {
  Random random;
  std::vector<Face> faces;
  const int columns = 48, rows = 36;
  const float width = 320.0f / columns, height = 240.0f / rows;
  for (int row = 0; row < rows; ++row) {
    for (int column = 0; column < columns; ++column) {
      // Rows higher on the picture are further away.
      faces.push_back({column * width, row * height, width, 6000.0f - row * 150.0f, 0});
    }
  }
  for (int i = 0; i < 2000; ++i) {
    const float size = 3.0f + random.unit() * 3.0f;
    faces.push_back({100.0f + random.unit() * 120.0f, 60.0f + random.unit() * 120.0f, size,
                     300.0f + random.unit() * 3000.0f, std::uint8_t(i % 40 == 0 ? 1 : 0)});
  }
  std::stable_sort(faces.begin(), faces.end(), [](const Face& a, const Face& b) {
    if (a.blend != b.blend) return a.blend < b.blend;  // the glass is drawn last
    return a.depth > b.depth;
  });
  for (const Face& face : faces) {
    qv::GpuVertex corner{};
    corner.in_color[0] = std::uint8_t(100 + random.next() % 28);
    corner.in_color[1] = std::uint8_t(100 + random.next() % 28);
    corner.in_color[2] = std::uint8_t(100 + random.next() % 28);
    corner.in_color[3] = 255;
    corner.in_flags[0] = std::uint8_t(random.next() % 8);
    corner.in_flags[1] = 1;  // textured
    corner.in_flags[2] = 1;  // dithered
    corner.in_flags[3] = 1;  // a world face in perspective
    corner.in_uv_bounds[2] = 64;
    corner.in_uv_bounds[3] = 64;
    for (int i = 0; i < 3; ++i) corner.in_clear[i] = 40;
    const float at[4][4] = {{face.x, face.y, 0, 0},
                            {face.x + face.size, face.y, 0.25f, 0},
                            {face.x, face.y + face.size, 0, 0.25f},
                            {face.x + face.size, face.y + face.size, 0.25f, 0.25f}};
    const std::uint32_t first = std::uint32_t(vertices.size());
    for (int i : {0, 1, 2, 1, 3, 2}) {
      corner.in_screen[0] = at[i][0];
      corner.in_screen[1] = at[i][1];
      corner.in_screen[2] = face.depth;
      corner.in_camera[0] = (at[i][0] - 160.0f) * face.depth / 200.0f;
      corner.in_camera[1] = (at[i][1] - 120.0f) * face.depth / 200.0f;
      corner.in_camera[2] = face.depth;
      corner.in_uv[0] = at[i][2];
      corner.in_uv[1] = at[i][3];
      vertices.push_back(corner);
    }
    if (!runs.empty() && runs.back().blend == face.blend) {
      runs.back().count += 6;
    } else {
      runs.push_back({face.blend, 0, 0, first, 6});
    }
  }
}

// QUENLOR_BENCHMARK_QUICK (the test suite's single runs) times one round of single frames.
bool quick() { return std::getenv("QUENLOR_BENCHMARK_QUICK") != nullptr; }

// Rounds of the comparison; each round times a batch of clear-only frames and a batch of play
// frames side by side, so both meet the same load on the machine.
int rounds() { return quick() ? 1 : 9; }

// Each batch of a round runs for about this long, however cheap its frame.
double batch_seconds() { return quick() ? 0.0 : 0.2; }

// The processor time of the whole program so far, the driver's threads included.
double cpu_seconds() {
  rusage used{};
  getrusage(RUSAGE_SELF, &used);
  return double(used.ru_utime.tv_sec + used.ru_stime.tv_sec) +
         1e-6 * double(used.ru_utime.tv_usec + used.ru_stime.tv_usec);
}

struct Batch {
  int frames = 0;
  double seconds = 0;
  double cpu = 0;  // processor seconds
  double rate() const { return seconds > 0 ? frames / seconds : 0; }
};

// Draws `count` frames one after another and returns the time from the first upload until the
// last frame has finished. Each upload waits for the frames before it, so every frame is timed
// from the same start to the same end whatever it draws.
Batch present_frames(qv::VulkanBackend& backend, int width, int height, int count,
                     std::span<const qv::GpuVertex> vertices, std::span<const qv::DrawRun> runs) {
  const qv::FrameStyle style{0, 1, 0.1f, 0.2f, 0.3f, 0, 0, 320, 240};
  const auto start = std::chrono::steady_clock::now();
  const double cpu_start = cpu_seconds();
  for (int i = 0; i < count; ++i) {
    backend.upload_frame(vertices, runs, style, qv::DepthCue{});
    backend.present(qv::FrameView{}, {}, width, height, nullptr);
  }
  vkDeviceWaitIdle(backend.device().device());
  const double seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  return {count, seconds, cpu_seconds() - cpu_start};
}

// How many frames of a kind make a batch of about batch_seconds().
int batch_frames(qv::VulkanBackend& backend, int width, int height,
                 std::span<const qv::GpuVertex> vertices, std::span<const qv::DrawRun> runs) {
  present_frames(backend, width, height, 3, vertices, runs);
  const Batch probe = present_frames(backend, width, height, 5, vertices, runs);
  return std::max(1, int(std::lround(batch_seconds() * probe.rate())));
}

double median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  const std::size_t n = values.size();
  return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) * 0.5;
}

// SDL's X11 video, started on the first case and kept to the end of the run. Each window's own start
// then only counts up SDL's use of it, so the cases do not each open and close the display
// connection and load and unload the window system's libraries again.
void keep_video_started() {
  struct Kept {
    bool started = false;
    Kept() {
      const qvtest::VulkanWindow first(64, 64);  // chooses the X11 driver and starts the video
      started = first.window() != nullptr && SDL_InitSubSystem(SDL_INIT_VIDEO);
    }
    ~Kept() {
      if (started) SDL_QuitSubSystem(SDL_INIT_VIDEO);  // the last use: the video stops at the run's end
    }
  };
  static const Kept kept;
}

// A backend drawing into a window of 320 * scale by 240 * scale with `options`, its pages filled;
// null after SkipWithError.
std::unique_ptr<qv::RenderBackend> start_backend(benchmark::State& state, qvtest::VulkanWindow& window, int scale,
                                                 const qv::PictureOptions& options) {
  if (!window.window()) {
    state.SkipWithError(window.skip_reason().c_str());
    return nullptr;
  }
  qv::VulkanBackendResult made = qv::make_vulkan_backend(window.window(), {});
  if (!made.backend) {
    state.SkipWithError(made.error.c_str());
    return nullptr;
  }
  auto& backend = static_cast<qv::VulkanBackend&>(*made.backend);
  backend.set_options(backend.drawable(options));
  if (!backend.set_target(320, scale)) {
    state.SkipWithError("cannot make the render target");
    return nullptr;
  }
  qv::Image page{256, 256, std::vector<std::uint8_t>(256 * 256 * 4, 200)};
  for (std::uint8_t layer = 0; layer < 8; ++layer) backend.upload_layer(layer, page);
  return std::move(made.backend);
}

void BM_VulkanFrame(benchmark::State& state) {
  const int scale = int(state.range(0));
  const int width = 320 * scale;
  const int height = 240 * scale;
  keep_video_started();
  qvtest::VulkanWindow window(width, height);
  qv::PictureOptions options;
  options.paced = 0;
  const std::unique_ptr<qv::RenderBackend> started = start_backend(state, window, scale, options);
  if (!started) return;
  auto& backend = static_cast<qv::VulkanBackend&>(*started);

  std::vector<qv::GpuVertex> vertices;
  std::vector<qv::DrawRun> runs;
  play_frame(vertices, runs);
  const int clear_count = batch_frames(backend, width, height, {}, {});
  const int play_count = batch_frames(backend, width, height, vertices, runs);

  std::vector<double> clear_rates, play_rates, ratios;
  bool clear_first = true;
  for (auto _ : state) {
    // The batches take turns at going first, so a change of load mid-round is shared out.
    Batch clear, play;
    if (std::exchange(clear_first, !clear_first)) {
      clear = present_frames(backend, width, height, clear_count, {}, {});
      play = present_frames(backend, width, height, play_count, vertices, runs);
    } else {
      play = present_frames(backend, width, height, play_count, vertices, runs);
      clear = present_frames(backend, width, height, clear_count, {}, {});
    }
    state.SetIterationTime(play.seconds / play.frames);
    clear_rates.push_back(clear.rate());
    play_rates.push_back(play.rate());
    ratios.push_back(clear.rate() / play.rate());
  }
  state.counters["fps"] = median(play_rates);
  state.counters["clear_fps"] = median(clear_rates);
  // The frame's cost in clear-only frames (the median of the rounds): at most 5 is wanted.
  state.counters["times_clear"] = median(ratios);
}
// The play frame at scale 3 with the default picture settings, with ambient occlusion and without,
// in interleaved rounds. Counter ao_ratio: the time of a picture with it over one without (the
// median of the rounds); cpu_ratio the same in processor time.
void BM_VulkanAmbientOcclusion(benchmark::State& state) {
  constexpr int SCALE = 3;
  const int width = 320 * SCALE;
  const int height = 240 * SCALE;
  keep_video_started();
  qvtest::VulkanWindow window(width, height);
  qv::PictureOptions with = qv::ext::picture_options_for(qv::ext::Settings{}, 1);
  with.paced = 0;
  qv::PictureOptions without = with;
  without.ambient_occlusion = 0;
  const std::unique_ptr<qv::RenderBackend> started = start_backend(state, window, SCALE, with);
  if (!started) return;
  auto& backend = static_cast<qv::VulkanBackend&>(*started);
  std::vector<qv::GpuVertex> vertices;
  std::vector<qv::DrawRun> runs;
  play_frame(vertices, runs);
  // Times a batch with `options` in force; the first pictures after a change are left out.
  const auto batch = [&](const qv::PictureOptions& options, int count) {
    backend.set_options(backend.drawable(options));
    present_frames(backend, width, height, 2, vertices, runs);
    return present_frames(backend, width, height, count, vertices, runs);
  };
  backend.set_options(backend.drawable(with));
  const int with_count = batch_frames(backend, width, height, vertices, runs);
  backend.set_options(backend.drawable(without));
  const int without_count = batch_frames(backend, width, height, vertices, runs);
  std::vector<double> ratios, with_rates, cpu_ratios;
  bool with_first = true;
  for (auto _ : state) {
    Batch on, off;
    if (std::exchange(with_first, !with_first)) {
      on = batch(with, with_count);
      off = batch(without, without_count);
    } else {
      off = batch(without, without_count);
      on = batch(with, with_count);
    }
    state.SetIterationTime(on.seconds / on.frames);
    ratios.push_back(off.rate() / on.rate());
    cpu_ratios.push_back((on.cpu / on.frames) / (off.cpu / off.frames));
    with_rates.push_back(on.rate());
  }
  state.counters["fps"] = median(with_rates);
  state.counters["ao_ratio"] = median(ratios);  // at most 1.25 is wanted
  // The same in processor time per picture (all threads), which a busy machine disturbs less.
  state.counters["cpu_ratio"] = median(cpu_ratios);
}
BENCHMARK(BM_VulkanAmbientOcclusion)->Iterations(rounds())->Unit(benchmark::kMillisecond)->UseManualTime();

// Each iteration is one round; its time is one play frame's.
BENCHMARK(BM_VulkanFrame)
    ->Arg(1)
    ->Arg(3)
    ->Arg(4)
    ->Iterations(rounds())
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime();
}  // namespace
