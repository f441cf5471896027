// Cost of one frame of play on the synthetic floor: the frame built by render_frame and handed to
// the renderer (qv::renderer_submit, through the null backend), with smoothing off and on. Counters:
// faces a frame, and the frame's share of the 66.7 ms between two world updates.
#include <benchmark/benchmark.h>

#include <chrono>

#include "benchmarks/floor_scene.h"
#include "port/platform/host/frame_handover.h"
#include "port/platform/host/host.h"
#include "port/renderer/render_switches.h"
#include "port/renderer/renderer.h"
#include "src/game/session/frame_pacer.h"
#include "src/game/player/player.h"
#include "src/game/render/render.h"
#include "src/game/render/render_frame.h"

namespace {
constexpr double UPDATE_BUDGET_US = 1e6 / 15.0;
std::size_t s_faces = 0;

void count_faces(const qv::GameFrame& frame, std::uint64_t time) {
  s_faces = frame.faces.size();
  qv::renderer_submit(frame, time);
}

void BM_WorldFrame(benchmark::State& state) {
  const qvbench::FloorScene scene(count_faces);
  qv::render_smoothing = state.range(0) != 0;
  const VECTOR eye{31000, -1500, 4000, 0};
  SVECTOR turn{0, 0, 0, 0};
  double spent_us = 0;
  for (auto _ : state) {
    turn.vy = static_cast<std::int16_t>((turn.vy + 64) & 0xFFF);  // the view sweeps round
    const auto begin = std::chrono::steady_clock::now();
    render_frame(&eye, &turn);
    spent_us += std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - begin).count();
  }
  state.counters["faces"] = static_cast<double>(s_faces);
  state.counters["budget_share"] = spent_us / static_cast<double>(state.iterations()) / UPDATE_BUDGET_US;
  qv::render_smoothing = false;
}
BENCHMARK(BM_WorldFrame)->ArgName("smoothing")->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);
}  // namespace
