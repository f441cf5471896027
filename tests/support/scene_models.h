// tests/support/scene_models.h: models for tests whose frames draw the world without a floor.
#pragma once
#include "src/game/resources/common_resources.h"
#include "tests/support/tmd_builder.h"

namespace qvtest {
// Registers a one-object model in the map and object slots and closes every cell window, so a
// frame of play finds the models it selects and draws no cell. The windows come back and the
// slots are emptied when it goes. Make it after the display is set up.
class SceneModels {
 public:
  SceneModels();
  ~SceneModels();
  SceneModels(const SceneModels&) = delete;
  SceneModels& operator=(const SceneModels&) = delete;

 private:
  AlignedBytes m_model;
  QvCellWindow m_saved_windows[QV_CELL_WINDOW_YAW_COUNT];
};
}  // namespace qvtest
