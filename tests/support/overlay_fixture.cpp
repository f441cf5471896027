// tests/support/overlay_fixture.cpp: the PC extensions started with the Dear ImGui overlay on a
// window of SDL's dummy video driver, over the null renderer, in a test's own user folder.
#include "tests/support/overlay_fixture.h"

#include <SDL3/SDL.h>

#include "port/ext/extensions.h"
#include "port/ext/overlay/overlay.h"
#include "port/ext/settings/settings.h"
#include "port/renderer/renderer.h"
#include "tests/support/window_libraries.h"

namespace qvtest {
void OverlayFixture::SetUp() {
  keep_window_libraries_loaded();
  // A window of SDL's own, not one on the shared X server: Dear ImGui's SDL backend takes the
  // window's size, state and focus from the window system every frame, and under a full parallel
  // run that server is busy with every other test's windows.
  SDL_SetHint(SDL_HINT_VIDEO_DRIVER, "dummy");
  ASSERT_TRUE(SDL_InitSubSystem(SDL_INIT_VIDEO)) << SDL_GetError();
  shown = SDL_CreateWindow("overlay test", 640, 480, 0);
  ASSERT_NE(shown, nullptr) << SDL_GetError();
  qv::renderer_start(qv::make_null_backend());
  qv::ext::settings_forget();
  qv::ext::settings_use_user_dir(folder.path());
  if (!first_run()) write_file(folder / "settings.json", R"({"overlay": {"setup_seen": 2}})");
  before_start();
  testing::internal::CaptureStdout();
  started = qv::ext::start(shown, qv::ext::Overlay::On);
  printed = testing::internal::GetCapturedStdout();
}

void OverlayFixture::TearDown() {
  qv::ext::shutdown();
  qv::ext::overlay_remember_start(nullptr, qv::ext::Overlay::Off);
  qv::ext::settings_use_user_dir({});
  qv::ext::settings_forget();
  qv::renderer_stop();
  if (shown != nullptr) SDL_DestroyWindow(shown);
  SDL_QuitSubSystem(SDL_INIT_VIDEO);
  SDL_ResetHint(SDL_HINT_VIDEO_DRIVER);
}
}  // namespace qvtest
