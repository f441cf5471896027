// benchmarks/batching_benchmark.cpp: face batching of a frame beside a plain sort plus copy of the
// same faces, and texture-page decoding beside a copy of the page's bytes. The reported time and
// rates are those of the measured work alone, in CPU time.
#include <benchmark/benchmark.h>

#include <time.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <numeric>
#include <vector>

#include "port/renderer/batching.h"
#include "port/renderer/texture_layers.h"
#include "port/renderer/texture_store.h"

namespace {
// The thread's CPU time: on a machine shared with other work the two parts of an iteration are
// compared by the time each took of this thread, not by the wall clock.
struct Clock {
  using duration = std::chrono::nanoseconds;
  using time_point = std::chrono::time_point<Clock, duration>;
  static time_point now() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return time_point(duration(std::int64_t{t.tv_sec} * 1'000'000'000 + t.tv_nsec));
  }
};

double seconds(Clock::duration d) { return std::chrono::duration<double>(d).count(); }

// A frame of play: textured quads and triangles on a few pages, with camera positions, at scattered depths.
std::vector<qv::DrawFace> frame_faces(int count) {
  std::vector<qv::DrawFace> faces(static_cast<std::size_t>(count));
  std::uint32_t seed = 12345;
  auto next = [&] { return (seed = seed * 1103515245u + 12345u) >> 16 & 0x7FFF; };
  for (qv::DrawFace& face : faces) {
    face.vertex_count = next() % 3 == 0 ? 3 : 4;
    face.enhanced = 1;
    face.order_depth = static_cast<std::int32_t>(next() % 4000);
    face.material.textured = next() % 8 != 0;
    face.material.source = {static_cast<std::uint16_t>((next() % 12) * 64), 0, 0, 480, 0};
    face.material.blend = 1;
    face.semi_transparent = next() % 16 == 0;
    const float x = static_cast<float>(next() % 300), y = static_cast<float>(next() % 220);
    const float z = 100.0f + static_cast<float>(next() % 20000);
    const float corners[4][2] = {{0, 0}, {16, 0}, {0, 16}, {16, 16}};
    for (int i = 0; i < 4; ++i) {
      qv::FaceVertex& v = face.vertices[i];
      v.screen_x = x + corners[i][0];
      v.screen_y = y + corners[i][1];
      v.u = corners[i][0] / 256;
      v.v = corners[i][1] / 256;
      v.color[0] = v.color[1] = v.color[2] = v.color[3] = 1;
      v.camera[0] = v.screen_x - 160;
      v.camera[1] = v.screen_y - 120;
      v.camera[2] = z;
    }
  }
  return faces;
}

void FaceBatching(benchmark::State& state) {
  const std::vector<qv::DrawFace> faces = frame_faces(static_cast<int>(state.range(0)));
  qv::TextureLayers layers;
  qv::BatchRules rules;
  rules.projection = qv::Projection{160, 120, 200, 11000};
  std::vector<std::uint32_t> order(faces.size());
  std::vector<qv::DrawFace> copy(faces.size());
  qv::FrameBatch batch;  // kept from frame to frame, as the renderer keeps it
  Clock::duration batching{}, baseline{};
  for (auto _ : state) {
    const auto start = Clock::now();
    layers.begin_update();
    qv::batch_faces(faces, rules, layers, batch);
    benchmark::DoNotOptimize(batch.vertices.data());
    layers.take_uploads();
    const auto middle = Clock::now();
    std::iota(order.begin(), order.end(), 0u);
    std::sort(order.begin(), order.end(),
              [&](std::uint32_t a, std::uint32_t b) { return faces[a].order_depth > faces[b].order_depth; });
    std::memcpy(copy.data(), faces.data(), faces.size() * sizeof(qv::DrawFace));
    benchmark::DoNotOptimize(order.data());
    benchmark::DoNotOptimize(copy.data());
    benchmark::ClobberMemory();
    baseline += Clock::now() - middle;
    batching += middle - start;
    state.SetIterationTime(seconds(middle - start));
  }
  state.counters["faces"] = benchmark::Counter(static_cast<double>(faces.size()) * state.iterations(),
                                               benchmark::Counter::kIsRate);
  // The batching's speed as a share of the sort and copy's: at least 0.4 is wanted.
  state.counters["ratio_to_sort_copy"] = seconds(baseline) / seconds(batching);
}
BENCHMARK(FaceBatching)->Arg(4000)->UseManualTime();

void PageDecode(benchmark::State& state) {
  std::vector<std::uint16_t> vram(qv::VRAM_PIXELS);
  for (std::size_t i = 0; i < vram.size(); ++i) vram[i] = static_cast<std::uint16_t>(i * 2654435761u >> 7);
  const qv::TextureSource source{128, 256, 0, 480, static_cast<std::uint8_t>(state.range(0))};
  qv::Image image;
  std::vector<std::uint8_t> copy(256 * 256 * 4);
  Clock::duration decode{}, baseline{};
  for (auto _ : state) {
    const auto start = Clock::now();
    qv::texture_decode(&image, source, vram.data(), vram.size());
    benchmark::DoNotOptimize(image.pixels.data());
    const auto middle = Clock::now();
    // The decoded page's bytes, copied.
    std::memcpy(copy.data(), vram.data() + 256 * 1024, copy.size());
    benchmark::DoNotOptimize(copy.data());
    benchmark::ClobberMemory();
    baseline += Clock::now() - middle;
    decode += middle - start;
    state.SetIterationTime(seconds(middle - start));
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(copy.size()) * state.iterations());
  // The decoding's speed as a share of the copy's.
  state.counters["ratio_to_memcpy"] = seconds(baseline) / seconds(decode);
}
BENCHMARK(PageDecode)->Arg(0)->Arg(1)->Arg(2)->UseManualTime();
}  // namespace
