// benchmarks/tmd_benchmark.cpp: TMD transform-and-project and the chunk split, each beside a plain
// memcpy of the same bytes. The reported time and rates are those of the measured work alone.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstring>
#include <vector>

#include "port/renderer/geometry.h"
#include "src/game/resources/resource_file.h"
#include "src/lib/tmd.h"
#include "tests/support/chunk_builder.h"
#include "tests/support/tmd_builder.h"

namespace {
using Clock = std::chrono::steady_clock;

// These three outlive each run and are shared through pointers in the context, so every run must
// register its model and select the object again before projecting.
QvTmdState s_state;
QvTmdVertexSource s_source;
QvScreenVertex s_projected[QV_TMD_PROJECTED_VERTEX_COUNT];

double seconds(Clock::duration d) { return std::chrono::duration<double>(d).count(); }

void TmdProjectVertices(benchmark::State& state) {
  const int count = static_cast<int>(state.range(0));
  qvtest::TmdObjectSpec object;
  // With i = 250 the vertex is x = 250 % 200 - 100 = -50, y = 250 % 50 = 0. Depth stays 400
  // throughout.
  for (int i = 0; i < count; ++i) {
    object.vertices.push_back(SVECTOR{static_cast<std::int16_t>(i % 200 - 100),
                                      static_cast<std::int16_t>(i % 50), 400, 0});
  }
  const qvtest::AlignedBytes model(qvtest::make_tmd({object}));
  const QvTmdContext context{s_state.slots, QV_TMD_SLOT_COUNT, &s_state.current_tmd, &s_source,
                             s_projected};
  tmd_register(context, 0, model.data(), model.size());
  tmd_select_object_vertices(context, 0);
  // 4096 is one in the matrix's fixed point, so the rotation is the identity and only the
  // translation moves the vertices, from depth 400 to 2400.
  MATRIX matrix{};
  matrix.m[0][0] = matrix.m[1][1] = matrix.m[2][2] = 4096;
  matrix.t[2] = 2000;
  const qv::Projection projection{160, 120, 256, 11000};
  std::vector<std::uint8_t> copy(count * sizeof(SVECTOR));
  Clock::duration project{}, memcpy_time{};
  for (auto _ : state) {
    // One clock reading ends the projection and starts the copy. Only the first span goes to
    // SetIterationTime, so the copy never counts towards the reported time.
    const auto start = Clock::now();
    tmd_project_vertices_depth_shift(context, count, 0, matrix, projection);
    // Makes the projected vertices count as used, so the optimiser cannot drop the work that
    // writes them.
    benchmark::DoNotOptimize(s_projected);
    const auto middle = Clock::now();
    std::memcpy(copy.data(), s_source.vertices, copy.size());
    benchmark::DoNotOptimize(copy.data());
    benchmark::ClobberMemory();
    memcpy_time += Clock::now() - middle;
    project += middle - start;
    state.SetIterationTime(seconds(middle - start));
  }
  state.counters["vertices"] = benchmark::Counter(static_cast<double>(count) * state.iterations(),
                                                  benchmark::Counter::kIsRate);
  // A ratio of sums over the whole run: 30 ms of projection against 10 ms of copying gives 3.
  state.counters["over_memcpy"] = seconds(project) / seconds(memcpy_time);
}
BENCHMARK(TmdProjectVertices)->Arg(100)->Arg(1000)->UseManualTime();

void ResourceChunkSplit(benchmark::State& state) {
  std::vector<qvtest::Chunk> chunks;
  // Sizes run from 2048 to 2144 bytes and then repeat: chunk 100 has 2048 + 100 % 97 = 2051.
  for (int i = 0; i < state.range(0); ++i) chunks.push_back({std::string(2048 + i % 97, 'c')});
  const std::string file = qvtest::make_chunked_file(chunks);
  const Bytes bytes{reinterpret_cast<const std::uint8_t*>(file.data()), file.size()};
  std::vector<std::uint8_t> copy(file.size());
  Clock::duration split{}, memcpy_time{};
  for (auto _ : state) {
    const auto start = Clock::now();
    // The loop ends only because each read moves offset past its chunk. Summing the sizes gives
    // the reads a result that must be computed.
    std::uint64_t offset = 0, total = 0;
    while (offset < bytes.size) total += resource_chunk_read(bytes, offset).size;
    benchmark::DoNotOptimize(total);
    const auto middle = Clock::now();
    std::memcpy(copy.data(), file.data(), file.size());
    benchmark::DoNotOptimize(copy.data());
    benchmark::ClobberMemory();
    memcpy_time += Clock::now() - middle;
    split += middle - start;
    state.SetIterationTime(seconds(middle - start));
  }
  // Counts the whole file for each iteration, the same bytes that memcpy copies.
  state.SetBytesProcessed(static_cast<std::int64_t>(file.size()) * state.iterations());
  state.counters["over_memcpy"] = seconds(split) / seconds(memcpy_time);
}
BENCHMARK(ResourceChunkSplit)->Arg(64)->Arg(4096)->UseManualTime();
}  // namespace
