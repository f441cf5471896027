// Cost of handing one game frame to the renderer, and of one pad word read.
#include <benchmark/benchmark.h>

#include <SDL3/SDL.h>

#include "port/platform/host/frame_handover.h"
#include "port/platform/host/host.h"
#include "port/platform/input/pad_word.h"
#include "tests/support/fake_clock.h"
#include "tests/support/host_state.h"

namespace {
// Times a frame built between host_begin_frame and host_present_frame, and separately the read of
// a pad word. The finished frame goes to drop_frame, which draws nothing and only keeps the
// compiler from discarding the face data. Both benchmarks reset the host state and start SDL's
// events before their loop, then undo this after it.
void drop_frame(const qv::GameFrame& frame, std::uint64_t) {
  benchmark::DoNotOptimize(frame.faces.data());
}

// A steady play frame: faces, all 32 lights and some light sets, with a camera.
void BM_HandOverPlayFrame(benchmark::State& state) {
  qvtest::reset_host_state();
  SDL_Init(SDL_INIT_EVENTS);
  qvtest::FakeClock clock;
  qv::frame_handover_set_sink(drop_frame);
  const auto faces = static_cast<int>(state.range(0));
  qv::DrawFace face{};
  face.vertex_count = 4;
  const MATRIX matrix{};
  const qv::LightingEnvironment environment{};
  for (auto _ : state) {
    qv::host_begin_frame();
    for (int i = 0; i < faces; ++i) {
      // Tags run from 0 to 63 and repeat: face 64 gets tag 0 again.
      qv::render_entity_tag = static_cast<std::uint16_t>(i & 63);
      qv::host_enqueue_face(face);
    }
    for (std::uint32_t i = 0; i < 32; ++i) qv::host_add_light(0, 0, 0, 1, 1, 1, 1, 1, i);
    for (int i = 0; i < 64; ++i) qv::host_light_set(matrix, environment, matrix);
    qv::host_frame_camera(VECTOR{}, SVECTOR{}, qv::Projection{160, 120, 200, 0}, qv::LightColor{});
    qv::host_present_frame(qv::FrameStyle{});
  }
  // The rate is in faces, but the time includes the 32 lights and 64 light sets of each frame,
  // which weigh more per face at 500 faces than at 4000.
  state.SetItemsProcessed(state.iterations() * faces);
  qv::frame_handover_set_sink(nullptr);
  qvtest::reset_host_state();
  SDL_Quit();
}
BENCHMARK(BM_HandOverPlayFrame)->Arg(500)->Arg(4000);

void BM_ReadPadWord(benchmark::State& state) {
  qvtest::reset_host_state();
  SDL_Init(SDL_INIT_EVENTS);
  qv::input_set_default_bindings();
  // Set once after the reset, so every read starts from the same focus and context.
  qv::host.focused = true;
  qv::host.context = qv::InputContext::Gameplay;
  for (auto _ : state) benchmark::DoNotOptimize(qv::host_read_buttons());
  qvtest::reset_host_state();
  SDL_Quit();
}
BENCHMARK(BM_ReadPadWord);
}  // namespace
