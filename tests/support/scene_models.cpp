// tests/support/scene_models.cpp: models for tests whose frames draw the world without a floor.
#include "tests/support/scene_models.h"

#include <cstring>

#include "src/game/render/render.h"

namespace qvtest {
namespace {
constexpr int MODEL_SLOTS = 2;  // the map's models, then the objects'
}

SceneModels::SceneModels() : m_model(make_tmd({TmdObjectSpec{}})) {
  for (int slot = 0; slot < MODEL_SLOTS; ++slot) {
    tmd_register(render_tmd_context(), slot, m_model.data(), m_model.size());
  }
  std::memcpy(m_saved_windows, render_cell_windows, sizeof m_saved_windows);
  std::memset(render_cell_windows, 0, sizeof render_cell_windows);
}

SceneModels::~SceneModels() {
  std::memcpy(render_cell_windows, m_saved_windows, sizeof m_saved_windows);
  for (int slot = 0; slot < MODEL_SLOTS; ++slot) render_tmd_context().slots[slot] = QvTmdResource{};
}
}  // namespace qvtest
