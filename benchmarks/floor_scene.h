// benchmarks/floor_scene.h: the synthetic world's first floor loaded, with frames handed through a
// sink to the null backend, for the benchmarks that draw frames of play; all undone at the end.
#pragma once
#include <optional>

#include <SDL3/SDL.h>

#include "port/platform/host/frame_handover.h"
#include "port/renderer/renderer.h"
#include "src/game/resources/asset_registry.h"
#include "src/lib/memory_arena.h"
#include "tests/support/fake_clock.h"
#include "tests/support/host_state.h"
#include "tests/support/temp_dir.h"
#include "tests/support/world_builder.h"
#include "tests/support/world_floor.h"

namespace qvbench {
class FloorScene {
 public:
  explicit FloorScene(qv::FrameSink sink) {
    qvtest::reset_host_state();
    SDL_Init(SDL_INIT_EVENTS);
    m_clock.emplace();
    qv::renderer_start(qv::make_null_backend());
    qv::frame_handover_set_sink(sink);
    qvtest::make_world_tree(m_tree.path(), qvtest::TreeLanguage::English);
    qvtest::load_world_floor(m_tree.path(), 1);
  }
  ~FloorScene() {
    qv::frame_handover_set_sink(nullptr);
    asset_registry_clear_floor();
    memory_arena_reset_module_state();
    qv::renderer_stop();
    qvtest::reset_host_state();
    SDL_Quit();
    m_clock.reset();
  }
  FloorScene(const FloorScene&) = delete;
  FloorScene& operator=(const FloorScene&) = delete;

 private:
  std::optional<qvtest::FakeClock> m_clock;
  qvtest::TempDir m_tree;
};
}  // namespace qvbench
