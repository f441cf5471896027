// tests/ext/overlay/overlay_host_test.cpp: the extension layer with the Dear ImGui overlay on a window:
// the keys it takes before the game, what it swallows while open, and its frame.
#include <cstdlib>
#include <vector>

#include <SDL3/SDL.h>
#include <gtest/gtest.h>
#include <imgui.h>
#include <imgui_internal.h>

#include "port/ext/extensions.h"
#include "port/ext/overlay/overlay.h"
#include "port/ext/overlay/overlay_windows.h"
#include "port/ext/settings/settings.h"
#include "port/ext/setup/setup.h"
#include "port/renderer/renderer.h"
#include "tests/support/overlay_fixture.h"
#include "tests/support/temp_dir.h"
#include "tests/support/window_libraries.h"

namespace {
// Feeds hand-made SDL events and frame requests to the extension layer, then checks what it takes,
// which settings change and where its ImGui windows land. key() and of_type() make the events; a
// true result from process_event means the overlay took the event, false leaves it to the game.
// Settings, window switches and the open flag are reached through free functions rather than owned
// by a test, so tests that change the switches put them back before they end. Layout checks build
// several frames first and then read ImGui's internal window list or the vertices of the draw
// data.
SDL_Event key(SDL_EventType type, SDL_Keycode code, SDL_Keymod mod = SDL_KMOD_NONE,
              bool repeat = false) {
  SDL_Event event{};
  event.type = type;
  event.key.key = code;
  event.key.mod = mod;
  event.key.repeat = repeat;
  // Derived from the type so that the two never disagree: KEY_DOWN gives true, KEY_UP gives false.
  event.key.down = type == SDL_EVENT_KEY_DOWN;
  return event;
}

// Leaves the rest of the event zeroed, which is enough where the outcome depends on the kind of
// event alone.
SDL_Event of_type(SDL_EventType type) {
  SDL_Event event{};
  event.type = type;
  return event;
}

using OverlayHost = qvtest::OverlayFixture;

TEST_F(OverlayHost, StartsOnTheWindowAndSaysSo) {
  ASSERT_TRUE(started);
  EXPECT_EQ(qv::ext::window(), shown);
  EXPECT_NE(printed.find("[overlay] ready - press F1 for settings, mods and console. User folder: " +
                         folder.path().string() + "\n"),
            std::string::npos)
      << printed;
  EXPECT_NE(qv::ext::build_overlay(640, 480), nullptr);
  // A zero width yields no draw data, so a caller has to expect null even while the overlay is
  // running.
  EXPECT_EQ(qv::ext::build_overlay(0, 480), nullptr);
}

// Changes one answer of the shared fixture, so the test below finds the setup already open right
// after the start.
class FirstRunOverlayHost : public OverlayHost {
 protected:
  bool first_run() const override { return true; }
};

TEST_F(FirstRunOverlayHost, AFreshSettingsFileOpensTheSetupOverTheGame) {
  ASSERT_TRUE(started);
  EXPECT_NE(printed.find("[setup] check: 56 value(s), 0 problem(s)\n"), std::string::npos) << printed;
  EXPECT_TRUE(qv::ext::setup_open());
  // rfind with start position 0 can match only at the very beginning, so this is a prefix test:
  // the JSON after pageCount may change freely.
  EXPECT_EQ(qv::ext::setup_json().rfind(R"({"step":"welcome","page":0,"pageCount":4,)", 0), 0u);
  EXPECT_TRUE(qv::ext::pause_requested());
  EXPECT_TRUE(qv::ext::redraw_while_paused());
  EXPECT_TRUE(qv::ext::process_event(key(SDL_EVENT_KEY_DOWN, SDLK_A)));  // the setup takes the keys
  EXPECT_NE(qv::ext::build_overlay(640, 480), nullptr);
  EXPECT_EQ(qv::ext::setup_command("skip"), "");
  EXPECT_FALSE(qv::ext::setup_open());
  EXPECT_EQ(qv::ext::settings().setup_seen, 2);
}

TEST_F(OverlayHost, ViewsFollowThePictureInTheWindow) {
  ASSERT_TRUE(started);
  int width = 0, height = 0;
  SDL_GetWindowSizeInPixels(shown, &width, &height);
  ASSERT_TRUE(qv::renderer_set_target(428, 1));
  const qv::PresentRect rect = qv::renderer_present_rect(width, height);
  const qv::ext::ViewRect game = qv::ext::game_view();
  EXPECT_FLOAT_EQ(game.x, float(rect.x));
  EXPECT_FLOAT_EQ(game.height, float(rect.height));
  const qv::ext::ViewRect original = qv::ext::original_view();
  // Window pixels per target pixel. The 320-wide original picture sits centred in the 428-wide
  // target, leaving (428 - 320) / 2 = 54 on either side. With a picture 640 pixels wide, unit is
  // about 1.495, so the original view starts about 80.7 pixels in and is about 478.5 wide.
  const float unit = float(rect.width) / 428.0f;
  EXPECT_FLOAT_EQ(original.x, float(rect.x) + 54.0f * unit);
  EXPECT_FLOAT_EQ(original.width, 320.0f * unit);
  EXPECT_FLOAT_EQ(original.y, float(rect.y));
  qv::renderer_set_target(320, 1);
}

TEST_F(OverlayHost, F1OpensAndClosesAndTheGameNeverSeesIt) {
  ASSERT_TRUE(started);
  // Closed, the overlay lets ordinary keys through, Escape included; the same two keys are taken
  // further down once it is open.
  EXPECT_FALSE(qv::ext::process_event(key(SDL_EVENT_KEY_DOWN, SDLK_A)));
  EXPECT_FALSE(qv::ext::process_event(key(SDL_EVENT_KEY_DOWN, SDLK_ESCAPE)));  // to the game
  EXPECT_TRUE(qv::ext::process_event(key(SDL_EVENT_KEY_DOWN, SDLK_F1)));
  EXPECT_TRUE(qv::ext::overlay_open());
  // The last argument marks a key repeat. It must be taken but not acted on, since a second toggle
  // would close the overlay again.
  EXPECT_TRUE(qv::ext::process_event(key(SDL_EVENT_KEY_DOWN, SDLK_F1, SDL_KMOD_NONE, true)));
  EXPECT_TRUE(qv::ext::overlay_open());  // a held key does not flicker it
  // The release is taken as well, so the game does not receive the end of a key press whose start
  // it never saw.
  EXPECT_TRUE(qv::ext::process_event(key(SDL_EVENT_KEY_UP, SDLK_F1)));

  // Open: keyboard and mouse belong to the overlay, gamepad and window events pass.
  EXPECT_TRUE(qv::ext::process_event(key(SDL_EVENT_KEY_DOWN, SDLK_A)));
  EXPECT_TRUE(qv::ext::process_event(of_type(SDL_EVENT_MOUSE_MOTION)));
  EXPECT_FALSE(qv::ext::process_event(of_type(SDL_EVENT_GAMEPAD_BUTTON_DOWN)));
  EXPECT_FALSE(qv::ext::process_event(of_type(SDL_EVENT_WINDOW_FOCUS_LOST)));
  EXPECT_TRUE(qv::ext::wants_cursor());
  // Being open does not pause by itself; pause_when_open decides that, while redraw_while_paused
  // is already true without it.
  EXPECT_FALSE(qv::ext::pause_requested());
  EXPECT_TRUE(qv::ext::redraw_while_paused());
  qv::ext::settings().pause_when_open = true;
  EXPECT_TRUE(qv::ext::pause_requested());
  EXPECT_FALSE(qv::ext::pause_keeps_music());

  EXPECT_TRUE(qv::ext::process_event(key(SDL_EVENT_KEY_DOWN, SDLK_ESCAPE)));
  EXPECT_FALSE(qv::ext::overlay_open());
  EXPECT_FALSE(qv::ext::process_event(of_type(SDL_EVENT_MOUSE_MOTION)));
  // What counts is the state when the event arrives: the press of A was taken while open, yet its
  // release after closing goes to the game.
  EXPECT_FALSE(qv::ext::process_event(key(SDL_EVENT_KEY_UP, SDLK_A)));
}

TEST_F(OverlayHost, FullscreenShortcutsFlipTheSettingAndScheduleTheSave) {
  ASSERT_TRUE(started);
  // Starting from windowed, F11 turns fullscreen on and Alt+Return turns it off again, so both
  // shortcuts flip one setting rather than set a fixed value.
  EXPECT_TRUE(qv::ext::process_event(key(SDL_EVENT_KEY_DOWN, SDLK_F11)));
  EXPECT_TRUE(qv::ext::settings().fullscreen);
  EXPECT_TRUE(qv::ext::settings_dirty());
  EXPECT_TRUE(qv::ext::process_event(key(SDL_EVENT_KEY_DOWN, SDLK_RETURN, SDL_KMOD_LALT)));
  EXPECT_FALSE(qv::ext::settings().fullscreen);
  // Neither the keypad Enter with Alt nor Return without Alt is a shortcut; both pass to the game
  // and the setting stays as it was.
  EXPECT_FALSE(qv::ext::process_event(key(SDL_EVENT_KEY_DOWN, SDLK_KP_ENTER, SDL_KMOD_LALT)));
  EXPECT_FALSE(qv::ext::process_event(key(SDL_EVENT_KEY_DOWN, SDLK_RETURN)));
  EXPECT_FALSE(qv::ext::settings().fullscreen);
  EXPECT_TRUE(qv::ext::process_event(key(SDL_EVENT_KEY_UP, SDLK_F11)));
}

TEST_F(OverlayHost, DrawsEveryWindowAndEveryPageOfTheSettings) {
  ASSERT_TRUE(started);
  qv::ext::overlay_set_open(true);
  // A reference to the overlay's own switches, so assigning to show takes effect on the next frame
  // built.
  qv::ext::OverlayWindowSwitches& show = qv::ext::overlay_windows();
  // The last name matches no page on purpose: an unknown page must still give a frame with
  // something drawn.
  for (const char* page : {"Display", "Audio", "Controls", "Gameplay", "Language", "Interface",
                           "Multiplayer", "No such page"}) {
    SCOPED_TRACE(page);
    qv::ext::overlay_windows_open_page(page);
    show = {true, true, true, true, true};
    for (int frame = 0; frame < 2; ++frame) {  // a new window shows from its second frame
      ImDrawData* data = qv::ext::build_overlay(640, 480);
      ASSERT_NE(data, nullptr);
      EXPECT_GT(data->TotalVtxCount, 0);
    }
  }
  show = {};
  qv::ext::overlay_windows_open_page("Display");
  // Cleared after the page is chosen, so the final state holds whatever opening a page does to the
  // switches.
  show.settings = false;
  show.mods = true;
  qv::ext::overlay_set_open(false);
}

// Every window of the overlay lies inside the viewport below the menu bar, and no window covers
// the title bar (with its close box) of one behind it.
void expect_windows_inside_the_viewport(const char* when) {
  SCOPED_TRACE(when);
  const ImGuiViewport* viewport = ImGui::GetMainViewport();
  // The work area leaves out the menu bar. ImRect takes two corners, not a corner and a size,
  // hence the additions.
  const ImRect inside(viewport->WorkPos, ImVec2(viewport->WorkPos.x + viewport->WorkSize.x,
                                                viewport->WorkPos.y + viewport->WorkSize.y));
  const ImVector<ImGuiWindow*>& back_to_front = ImGui::GetCurrentContext()->Windows;
  for (const char* name : {"Settings", "Mods", "Online", "Console", "About"}) {
    SCOPED_TRACE(name);
    ImGuiWindow* window = ImGui::FindWindowByName(name);
    ASSERT_NE(window, nullptr);
    // ImGui sets WasActive at the start of a frame from the frame before, so at least two frames
    // must be built before this can hold. A failed ASSERT leaves only this helper; the calling
    // test goes on.
    ASSERT_TRUE(window->WasActive);
    EXPECT_TRUE(inside.Contains(window->Rect()))
        << window->Pos.x << "," << window->Pos.y << " " << window->Size.x << "x" << window->Size.y
        << " in " << inside.GetWidth() << "x" << inside.GetHeight();
    // Starts one past the window's own place, so only windows in front of it are compared. For the
    // frontmost window the loop does not run.
    for (int above = back_to_front.index_from_ptr(back_to_front.find(window)) + 1;
         above < back_to_front.Size; ++above) {
      const ImGuiWindow* other = back_to_front[above];
      // Child windows are skipped because they belong to a parent that is compared itself;
      // inactive and hidden ones cover nothing.
      if (other->WasActive && !other->Hidden && other->ParentWindow == nullptr) {
        // Only the title bar strip has to stay clear; the bodies of windows may overlap.
        EXPECT_FALSE(other->Rect().Overlaps(window->TitleBarRect())) << "under " << other->Name;
      }
    }
  }
}

TEST_F(OverlayHost, WindowsOpenApartInsideTheViewportAndFollowItWhenItShrinks) {
  ASSERT_TRUE(started);
  const auto frames = [] {
    // Three frames let new windows appear and settle, and satisfy the WasActive check. The ASSERT
    // returns from the lambda, not from the test.
    for (int frame = 0; frame < 3; ++frame) ASSERT_NE(qv::ext::build_overlay(640, 480), nullptr);
  };
  qv::ext::OverlayWindowSwitches& show = qv::ext::overlay_windows();
  // A copy, unlike show, so it still has the old switches when they are put back at the end.
  const qv::ext::OverlayWindowSwitches before = show;
  ASSERT_TRUE(qv::ext::process_event(key(SDL_EVENT_KEY_DOWN, SDLK_F1)));
  show = {true, true, true, true, true};
  frames();
  expect_windows_inside_the_viewport("first opened");
  // Closing and opening again checks that the layout also holds for windows ImGui already knows,
  // not only for those placed for the first time.
  ASSERT_TRUE(qv::ext::process_event(key(SDL_EVENT_KEY_DOWN, SDLK_F1)));
  frames();
  ASSERT_TRUE(qv::ext::process_event(key(SDL_EVENT_KEY_DOWN, SDLK_F1)));
  frames();
  expect_windows_inside_the_viewport("opened again");

  ASSERT_TRUE(SDL_SetWindowSize(shown, 400, 300)) << SDL_GetError();
  frames();
  // The frames still ask for 640x480, so this confirms that ImGui's viewport follows the SDL
  // window instead. Without it, the check below could pass against the old, larger area.
  ASSERT_EQ(ImGui::GetMainViewport()->Size.x, 400.0f);
  expect_windows_inside_the_viewport("shrunk");
  show = before;
  qv::ext::overlay_set_open(false);
}

// Where the frame counter's letters lie: the drawn vertices of its colour (red 255, green 255, blue
// 120), whatever alpha the style gives them.
std::vector<ImVec2> counter_vertices(const ImDrawData& data) {
  std::vector<ImVec2> out;
  for (const ImDrawList* list : data.CmdLists) {
    for (const ImDrawVert& vertex : list->VtxBuffer) {
      // With ImGui's default packing alpha is the top byte, so the mask drops it on both sides and
      // compares 0x78FFFF, whether the text is opaque or faded.
      if ((vertex.col & 0x00FFFFFFu) == (IM_COL32(255, 255, 120, 0) & 0x00FFFFFFu)) out.push_back(vertex.pos);
    }
  }
  return out;
}

TEST_F(OverlayHost, TheFrameCounterLiesOverNoWindow) {
  ASSERT_TRUE(started);
  qv::ext::settings().show_fps = true;
  qv::ext::OverlayWindowSwitches& show = qv::ext::overlay_windows();
  const qv::ext::OverlayWindowSwitches before = show;
  qv::ext::overlay_set_open(true);
  show = {true, true, true, true, true};
  const ImDrawData* data = nullptr;
  // The assignment inside the macro leaves data pointing at the last of the three frames.
  for (int frame = 0; frame < 3; ++frame) ASSERT_NE(data = qv::ext::build_overlay(640, 480), nullptr);
  // Positions are copied out now because ImGui's draw data is valid only until the next frame
  // begins.
  const std::vector<ImVec2> open = counter_vertices(*data);
  // With no vertices found, the loops below would pass without checking anything.
  EXPECT_FALSE(open.empty());
  for (const char* name : {"Settings", "Mods", "Online", "Console", "About"}) {
    SCOPED_TRACE(name);
    const ImGuiWindow* window = ImGui::FindWindowByName(name);
    ASSERT_NE(window, nullptr);
    for (const ImVec2& at : open) {
      EXPECT_FALSE(window->Rect().Contains(at)) << at.x << "," << at.y;
    }
  }
  // Closed, the counter stays in the top-left corner.
  show = before;
  qv::ext::overlay_set_open(false);
  ASSERT_NE(data = qv::ext::build_overlay(640, 480), nullptr);
  const std::vector<ImVec2> closed = counter_vertices(*data);
  ASSERT_FALSE(closed.empty());
  for (const ImVec2& at : closed) EXPECT_TRUE(at.x < 80.0f && at.y < 40.0f) << at.x << "," << at.y;
  qv::ext::settings().show_fps = false;
}

TEST_F(OverlayHost, TestSwitchOpensTheSettingsWindowOnItsPageAtTheFirstFrame) {
  ASSERT_TRUE(started);
  // Set before the first build_overlay call, since that is where the switch takes effect, and
  // removed straight after so that later tests in the process do not see it.
  setenv("QV_TEST_SETTINGS", "Controls", 1);
  EXPECT_NE(qv::ext::build_overlay(640, 480), nullptr);
  unsetenv("QV_TEST_SETTINGS");
  EXPECT_TRUE(qv::ext::overlay_open());
  EXPECT_EQ(qv::ext::overlay_settings_page(), "Controls");
  EXPECT_TRUE(qv::ext::overlay_windows().settings);
  EXPECT_FALSE(qv::ext::overlay_windows().mods);
  qv::ext::overlay_windows() = {};
  qv::ext::overlay_windows_open_page("Display");
  // The switches are reset a second time because choosing the page comes in between; the test ends
  // with default switches and the page on Display.
  qv::ext::overlay_windows() = {};
  qv::ext::overlay_set_open(false);
}

TEST_F(OverlayHost, EventsWhileOpenOrClosed) {
  ASSERT_TRUE(started);
  struct Case {
    SDL_Event event;
    bool open, taken;
  };
  const Case cases[] = {
      {key(SDL_EVENT_KEY_DOWN, SDLK_A), false, false},
      {key(SDL_EVENT_KEY_UP, SDLK_A), false, false},
      {of_type(SDL_EVENT_TEXT_INPUT), false, false},
      {of_type(SDL_EVENT_MOUSE_WHEEL), false, false},
      {of_type(SDL_EVENT_GAMEPAD_BUTTON_DOWN), false, false},
      {key(SDL_EVENT_KEY_DOWN, SDLK_A), true, true},
      {key(SDL_EVENT_KEY_UP, SDLK_A), true, true},
      {of_type(SDL_EVENT_TEXT_INPUT), true, true},
      {of_type(SDL_EVENT_MOUSE_BUTTON_DOWN), true, true},
      {of_type(SDL_EVENT_MOUSE_WHEEL), true, true},
      {of_type(SDL_EVENT_GAMEPAD_BUTTON_DOWN), true, false},
      {of_type(SDL_EVENT_GAMEPAD_AXIS_MOTION), true, false},
      {of_type(SDL_EVENT_WINDOW_RESIZED), true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "event " << c.event.type << " open " << c.open);
    // Set for each row, so no row depends on what the one before it left behind.
    qv::ext::overlay_set_open(c.open);
    EXPECT_EQ(qv::ext::process_event(c.event), c.taken);
  }
  qv::ext::overlay_set_open(false);
}

// A plain TEST rather than the fixture, because here the layer must start while no renderer is
// running.
TEST(OverlayStart, AFailedStartLeavesNoContextAndTheLayerOff) {
  ASSERT_TRUE(SDL_InitSubSystem(SDL_INIT_VIDEO)) << SDL_GetError();
  SDL_Window* shown = SDL_CreateWindow("overlay test", 640, 480, 0);
  ASSERT_NE(shown, nullptr) << SDL_GetError();
  qvtest::TempDir folder;
  qv::ext::settings_forget();
  qv::ext::settings_use_user_dir(folder.path());
  testing::internal::CaptureStdout();
  EXPECT_FALSE(qv::ext::start(shown, qv::ext::Overlay::On));  // no renderer to draw it
  // Compares the whole output, so a ready line printed alongside the error would fail too.
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "[overlay] cannot initialize Dear ImGui\n");
  EXPECT_EQ(ImGui::GetCurrentContext(), nullptr);
  SDL_Event f1{};
  f1.type = SDL_EVENT_KEY_DOWN;
  f1.key.key = SDLK_F1;
  EXPECT_FALSE(qv::ext::process_event(f1));
  EXPECT_FALSE(qv::ext::overlay_open());
  EXPECT_EQ(qv::ext::build_overlay(640, 480), nullptr);
  qv::ext::settings().volume = 5;
  // Marks a change as waiting to be saved, so the missing file after shutdown shows that a layer
  // that never started does not write settings.
  qv::ext::settings_mark_dirty();
  qv::ext::shutdown();
  EXPECT_FALSE(std::filesystem::exists(folder / "settings.json"));  // nothing saved
  qv::ext::overlay_remember_start(nullptr, qv::ext::Overlay::Off);
  qv::ext::settings_use_user_dir({});
  qv::ext::settings_forget();
  SDL_DestroyWindow(shown);
  SDL_QuitSubSystem(SDL_INIT_VIDEO);
}
}  // namespace
