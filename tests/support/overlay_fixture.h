// tests/support/overlay_fixture.h: the PC extensions started with the Dear ImGui overlay on a
// window of SDL's dummy video driver, over the null renderer, in a test's own user folder.
#pragma once
#include <string>

#include <gtest/gtest.h>

#include "tests/support/temp_dir.h"

struct SDL_Window;

namespace qvtest {
class OverlayFixture : public testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;
  // A fresh user folder (the first-run setup opens) instead of one that has seen the setup.
  virtual bool first_run() const { return false; }
  // Runs just before the extensions start: a test's own files and environment.
  virtual void before_start() {}

  TempDir folder;
  SDL_Window* shown = nullptr;
  bool started = false;
  std::string printed;  // what the start printed
};
}  // namespace qvtest
