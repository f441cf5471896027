// tests/ext/extensions_test.cpp: the extension layer's entry points without drawing, and the
// overlay's style with its interface scale.
#include "port/ext/extensions.h"

#include <SDL3/SDL.h>
#include <gtest/gtest.h>
#include <imgui.h>

#include "port/ext/overlay/overlay.h"
#include "port/ext/settings/settings.h"
#include "tests/support/temp_dir.h"

namespace {
// Time for the settings, moved by hand. It lives at file level because the clock is handed over as
// a plain function, which can carry no state of its own.
std::uint64_t s_now = 0;
std::uint64_t fake_now() { return s_now; }

TEST(OverlayStyle, RestyleFollowsTheStoredScaleWithoutCompounding) {
  qv::ext::settings_forget();
  // No ImGui context exists yet, so with the overlay off a restyle must return before it touches
  // the style.
  qv::ext::overlay_remember_start(nullptr, qv::ext::Overlay::Off);
  qv::ext::settings().ui_scale = 1.5f;
  qv::ext::overlay_restyle();  // headless: nothing
  EXPECT_FLOAT_EQ(qv::ext::overlay_applied_scale(), 1.0f);
  EXPECT_EQ(qv::ext::window(), nullptr);

  ImGui::CreateContext();
  qv::ext::overlay_remember_start(nullptr, qv::ext::Overlay::On);
  qv::ext::overlay_restyle();
  // The second call is the point of the test: scaling the already scaled style would give a window
  // rounding of 9 * 1.5 = 13.5 instead of 9.
  qv::ext::overlay_restyle();
  const ImGuiStyle& style = ImGui::GetStyle();
  EXPECT_FLOAT_EQ(qv::ext::overlay_applied_scale(), 1.5f);
  EXPECT_FLOAT_EQ(style.WindowRounding, 9.0f);
  EXPECT_FLOAT_EQ(style.FrameRounding, 6.0f);
  EXPECT_FLOAT_EQ(style.FontScaleMain, 1.5f);
  EXPECT_FLOAT_EQ(style.Colors[ImGuiCol_WindowBg].w, 1.0f);  // opaque: nothing behind shows
  EXPECT_FLOAT_EQ(style.Colors[ImGuiCol_PopupBg].w, 1.0f);
  // The file keeps what the player wrote; the style takes the row's range.
  qv::ext::settings().ui_scale = 9.0f;
  qv::ext::overlay_restyle();
  EXPECT_FLOAT_EQ(qv::ext::overlay_applied_scale(), 2.5f);
  EXPECT_FLOAT_EQ(qv::ext::settings().ui_scale, 9.0f);
  ImGui::DestroyContext();
  qv::ext::overlay_remember_start(nullptr, qv::ext::Overlay::Off);
  qv::ext::settings_forget();
}

// Runs the layer without a window through its whole life and reads the settings file after each
// save point: the quiet delay, the move to the background and shutdown.
TEST(Extensions, HeadlessStartLoadsAppliesAndSavesAtTheSavePoints) {
  qvtest::TempDir folder;
  qv::ext::settings_forget();
  qv::ext::settings_use_user_dir(folder.path());
  qv::ext::settings_use_clock(fake_now);
  qvtest::write_file(folder / "settings.json", R"({"gameplay": {"tick_rate": 20}})");
  s_now = 10'000;

  ASSERT_TRUE(qv::ext::start(nullptr, qv::ext::Overlay::Off));
  // 20 updates a second at 60 vblanks a second is one update every 60 / 20 = 3 vblanks.
  EXPECT_EQ(qv::world_update_vblanks, 3u);
  EXPECT_EQ(qv::ext::build_overlay(640, 480), nullptr);
  EXPECT_FALSE(qv::ext::overlay_open());

  qv::ext::settings().volume = 20;
  qv::ext::settings_mark_dirty();
  // The delay is 500 on the fake clock: at 499 after the change the settings are still dirty, and
  // one step later poll writes them.
  s_now += 499;
  qv::ext::poll();
  EXPECT_TRUE(qv::ext::settings_dirty());
  s_now += 1;
  qv::ext::poll();
  EXPECT_FALSE(qv::ext::settings_dirty());
  EXPECT_NE(qvtest::read_file(folder / "settings.json").find("\"volume\":\t20"), std::string::npos);

  // Not marked dirty this time, yet the background event must still write it.
  qv::ext::settings().volume = 30;  // saved when the program goes to the background
  SDL_Event background{};
  background.type = SDL_EVENT_WILL_ENTER_BACKGROUND;
  EXPECT_FALSE(qv::ext::process_event(background));
  EXPECT_NE(qvtest::read_file(folder / "settings.json").find("\"volume\":\t30"), std::string::npos);

  qv::ext::settings().volume = 40;  // and at shutdown
  qv::ext::shutdown();
  EXPECT_NE(qvtest::read_file(folder / "settings.json").find("\"volume\":\t40"), std::string::npos);

  // The clock and the folder belong to this test, so both are taken back before the folder is
  // deleted.
  qv::ext::settings_use_clock(nullptr);
  qv::ext::settings_use_user_dir({});
  qv::ext::settings_forget();
}
}  // namespace

namespace {
// The fade is linear over 400 ms: at 1600 it is (1800 - 1600) / 400 = 0.5, and at 1700 it is 0.25.
// Long after the end it stays at 0 and does not go negative or wrap.
TEST(Extensions, ToastIsFullUntil1400MsThenFadesOutBy1800) {
  struct Case { std::uint64_t elapsed; float alpha; };
  const Case cases[] = {{0, 1.0f}, {1400, 1.0f}, {1600, 0.5f}, {1700, 0.25f}, {1800, 0.0f},
                        {90'000, 0.0f}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.elapsed);
    EXPECT_FLOAT_EQ(qv::ext::toast_alpha(c.elapsed), c.alpha);
  }
}
}  // namespace
