// tests/support/menu_host.h: a headless host for the game's menus in module tests: SDL events, a fake
// clock, recorded frames, the memory arena and synthetic worlds with their menu resources ready.
#pragma once
#include <filesystem>
#include <functional>
#include <optional>
#include <vector>

#include "port/platform/files/language.h"
#include "port/renderer/frame.h"
#include "tests/support/fake_clock.h"
#include "tests/support/frame_recorder.h"
#include "tests/support/temp_dir.h"

namespace qvtest {
class MenuHost {
 public:
  // A world in each of `languages` (the last one is the data root), and `language` as the game's.
  explicit MenuHost(std::vector<qv::Language> languages = {qv::Language::Japanese},
                    qv::Language language = qv::Language::Japanese);
  ~MenuHost();
  MenuHost(const MenuHost&) = delete;
  MenuHost& operator=(const MenuHost&) = delete;

  // The faces that `draw` hands over in one frame, in order.
  std::vector<qv::DrawFace> faces_of(const std::function<void()>& draw);
  const std::vector<RecordedFrame>& frames() const { return m_recorder->frames(); }
  // The world folder of a language.
  std::filesystem::path folder(qv::Language language) const;
  // The pad reads numbered from 0: "N:button:1" presses a button for read N only.
  static void script(const char* input);

 private:
  TempDir m_dir;
  FakeClock m_clock;
  std::optional<FrameRecorder> m_recorder;
};
}  // namespace qvtest
