// tests/ext/overlay_host_test.cpp: the extension layer with the Dear ImGui overlay on a window:
// the keys it takes before the game, what it swallows while open, and its frame.
#include <SDL3/SDL.h>
#include <gtest/gtest.h>

#include "port/ext/extensions.h"
#include "port/ext/overlay.h"
#include "port/ext/settings.h"
#include "port/renderer/renderer.h"
#include "tests/support/temp_dir.h"

namespace {
// Starts the extension layer on an SDL window with a null render backend, sends it hand-made
// events and checks what it takes from the game. The fixture's SetUp brings up video, window,
// renderer, settings folder and layer in that order, and TearDown takes them down again after the
// test. Tests read the start's result and captured output from the fixture, so they assert started
// before relying on the overlay.
SDL_Event key(SDL_EventType type, SDL_Keycode code, SDL_Keymod mod = SDL_KMOD_NONE,
              bool repeat = false) {
  SDL_Event event{};
  event.type = type;
  event.key.key = code;
  event.key.mod = mod;
  event.key.repeat = repeat;
  // Follows from the type, so a KEY_UP event never claims that the key is down.
  event.key.down = type == SDL_EVENT_KEY_DOWN;
  return event;
}

// For events judged by kind alone; the other fields stay zero.
SDL_Event of_type(SDL_EventType type) {
  SDL_Event event{};
  event.type = type;
  return event;
}

class OverlayHost : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(SDL_InitSubSystem(SDL_INIT_VIDEO)) << SDL_GetError();
    shown = SDL_CreateWindow("overlay test", 640, 480, 0);
    ASSERT_NE(shown, nullptr) << SDL_GetError();
    // Has to come before start: with the overlay on, the layer cannot initialize Dear ImGui
    // without a renderer.
    qv::renderer_start(qv::make_null_backend());
    qv::ext::settings_forget();
    // Points the settings at a temporary folder before the layer starts, so the test does not
    // touch the user's own files.
    qv::ext::settings_use_user_dir(folder.path());
    // Capturing only around start keeps printed to the start messages.
    testing::internal::CaptureStdout();
    started = qv::ext::start(shown, qv::ext::Overlay::On);
    printed = testing::internal::GetCapturedStdout();
  }
  // GoogleTest runs this even when SetUp stops at a failed ASSERT, hence the null check on shown.
  // The layer shuts down first, while the renderer and the window it was started on still exist.
  void TearDown() override {
    qv::ext::shutdown();
    qv::ext::overlay_remember_start(nullptr, qv::ext::Overlay::Off);
    qv::ext::settings_use_user_dir({});
    qv::ext::settings_forget();
    qv::renderer_stop();
    if (shown != nullptr) SDL_DestroyWindow(shown);
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
  }
  qvtest::TempDir folder;
  SDL_Window* shown = nullptr;
  bool started = false;
  std::string printed;
};

TEST_F(OverlayHost, StartsOnTheWindowAndSaysSo) {
  ASSERT_TRUE(started);
  EXPECT_EQ(qv::ext::window(), shown);
  EXPECT_NE(printed.find("[overlay] ready - press F1 for settings, mods and console. User folder: " +
                         folder.path().string() + "\n"),
            std::string::npos)
      << printed;
  EXPECT_NE(qv::ext::build_overlay(640, 480), nullptr);
  // An empty picture area gives null instead of draw data.
  EXPECT_EQ(qv::ext::build_overlay(0, 480), nullptr);
}

TEST_F(OverlayHost, ViewsFollowThePictureInTheWindow) {
  ASSERT_TRUE(started);
  int width = 0, height = 0;
  SDL_GetWindowSizeInPixels(shown, &width, &height);
  // Makes the target wider than the original 320, so that game_view and original_view differ; it
  // is set back at the end.
  ASSERT_TRUE(qv::renderer_set_target(428, 1));
  const qv::PresentRect rect = qv::renderer_present_rect(width, height);
  const qv::ext::ViewRect game = qv::ext::game_view();
  EXPECT_FLOAT_EQ(game.x, float(rect.x));
  EXPECT_FLOAT_EQ(game.height, float(rect.height));
  const qv::ext::ViewRect original = qv::ext::original_view();
  // Scale from target to window pixels: the side margin is (428 - 320) / 2 = 54 target pixels,
  // multiplied by unit.
  const float unit = float(rect.width) / 428.0f;
  EXPECT_FLOAT_EQ(original.x, float(rect.x) + 54.0f * unit);
  EXPECT_FLOAT_EQ(original.width, 320.0f * unit);
  EXPECT_FLOAT_EQ(original.y, float(rect.y));
  qv::renderer_set_target(320, 1);
}

TEST_F(OverlayHost, F1OpensAndClosesAndTheGameNeverSeesIt) {
  ASSERT_TRUE(started);
  EXPECT_FALSE(qv::ext::process_event(key(SDL_EVENT_KEY_DOWN, SDLK_A)));
  EXPECT_FALSE(qv::ext::process_event(key(SDL_EVENT_KEY_DOWN, SDLK_ESCAPE)));  // to the game
  EXPECT_TRUE(qv::ext::process_event(key(SDL_EVENT_KEY_DOWN, SDLK_F1)));
  EXPECT_TRUE(qv::ext::overlay_open());
  // A repeat is swallowed without toggling, or holding F1 would open and close the overlay in
  // turn.
  EXPECT_TRUE(qv::ext::process_event(key(SDL_EVENT_KEY_DOWN, SDLK_F1, SDL_KMOD_NONE, true)));
  EXPECT_TRUE(qv::ext::overlay_open());  // a held key does not flicker it
  EXPECT_TRUE(qv::ext::process_event(key(SDL_EVENT_KEY_UP, SDLK_F1)));

  // Open: keyboard and mouse belong to the overlay, gamepad and window events pass.
  EXPECT_TRUE(qv::ext::process_event(key(SDL_EVENT_KEY_DOWN, SDLK_A)));
  EXPECT_TRUE(qv::ext::process_event(of_type(SDL_EVENT_MOUSE_MOTION)));
  EXPECT_FALSE(qv::ext::process_event(of_type(SDL_EVENT_GAMEPAD_BUTTON_DOWN)));
  EXPECT_FALSE(qv::ext::process_event(of_type(SDL_EVENT_WINDOW_FOCUS_LOST)));
  EXPECT_TRUE(qv::ext::wants_cursor());
  EXPECT_FALSE(qv::ext::pause_requested());
  EXPECT_TRUE(qv::ext::redraw_while_paused());
  qv::ext::settings().pause_when_open = true;
  EXPECT_TRUE(qv::ext::pause_requested());
  EXPECT_FALSE(qv::ext::pause_keeps_music());

  // Escape is taken here because it closes the overlay; while closed, above, it went to the game.
  EXPECT_TRUE(qv::ext::process_event(key(SDL_EVENT_KEY_DOWN, SDLK_ESCAPE)));
  EXPECT_FALSE(qv::ext::overlay_open());
  EXPECT_FALSE(qv::ext::process_event(of_type(SDL_EVENT_MOUSE_MOTION)));
  // The overlay is closed by now, so the release passes although the press was taken.
  EXPECT_FALSE(qv::ext::process_event(key(SDL_EVENT_KEY_UP, SDLK_A)));
}

TEST_F(OverlayHost, FullscreenShortcutsFlipTheSettingAndScheduleTheSave) {
  ASSERT_TRUE(started);
  EXPECT_TRUE(qv::ext::process_event(key(SDL_EVENT_KEY_DOWN, SDLK_F11)));
  EXPECT_TRUE(qv::ext::settings().fullscreen);
  EXPECT_TRUE(qv::ext::settings_dirty());
  // Flips the same setting back, so true becomes false again; the two Enter variants below must
  // leave it there.
  EXPECT_TRUE(qv::ext::process_event(key(SDL_EVENT_KEY_DOWN, SDLK_RETURN, SDL_KMOD_LALT)));
  EXPECT_FALSE(qv::ext::settings().fullscreen);
  EXPECT_FALSE(qv::ext::process_event(key(SDL_EVENT_KEY_DOWN, SDLK_KP_ENTER, SDL_KMOD_LALT)));
  EXPECT_FALSE(qv::ext::process_event(key(SDL_EVENT_KEY_DOWN, SDLK_RETURN)));
  EXPECT_FALSE(qv::ext::settings().fullscreen);
  // The release of F11 is kept from the game too, though only the press flips the setting.
  EXPECT_TRUE(qv::ext::process_event(key(SDL_EVENT_KEY_UP, SDLK_F11)));
}
}  // namespace
