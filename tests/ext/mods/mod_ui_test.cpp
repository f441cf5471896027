// tests/ext/mods/mod_ui_test.cpp: the ui table in real mods on a headless Dear ImGui frame: where it
// works, the scopes and clips a mod leaves, the refused arguments, and the Mods panel.
#include "port/ext/mods/mod_ui.h"

#include <filesystem>
#include <string>

#include <gtest/gtest.h>
#include <imgui.h>
#include <imgui_internal.h>

#include "port/ext/mods/mods.h"
#include "port/ext/settings/settings.h"
#include "tests/support/mod_folder.h"
#include "tests/support/temp_dir.h"

namespace {
// Lets the mods run without a stored setting that enables them.
constexpr const char* ENABLED = R"({"default_enabled": true})";

// Gives each test a Dear ImGui context without a window or renderer. A test writes its mods, calls
// start() to load them and run one update, then frame() to run their on_draw. The counts that
// frame() leaves in the fields show whether the mods' clips and windows were closed.
class ModUi : public qvtest::GameModsTest {
 protected:
  void SetUp() override {
    GameModsTest::SetUp();
    ImGui::CreateContext();
    ImGuiIO& io = ImGui::GetIO();
    // Without a file name Dear ImGui neither reads nor writes its layout file, so runs do not
    // affect one another.
    io.IniFilename = nullptr;
    // There is no platform backend to report a size, and NewFrame needs a valid one.
    io.DisplaySize = ImVec2(800, 600);
    unsigned char* pixels = nullptr;
    int width = 0, height = 0;
    // Called for its side effect: it builds the font atlas, which NewFrame requires. The pixels
    // themselves are not used.
    io.Fonts->GetTexDataAsRGBA32(&pixels, &width, &height);
  }
  void TearDown() override {
    // The mods go down first, while the context still exists; it is destroyed last.
    GameModsTest::TearDown();
    ImGui::DestroyContext();
  }
  void mod(const std::string& id, const std::string& script) {
    qvtest::write_mod(mods(), id, script, ENABLED);
  }
  // Runs on_load and on_update with no Dear ImGui frame open, which is the state where ui calls
  // must be refused.
  std::string start() {
    testing::internal::CaptureStdout();
    qv::ext::mods_start();
    qv::ext::mods_frame(qv::InputContext::Gameplay);
    return testing::internal::GetCapturedStdout();
  }
  // One overlay frame with the mods' on_draw; `panel` also draws the Mods panel with every mod's
  // Settings node open. The output.
  std::string frame(bool panel = false) {
    testing::internal::CaptureStdout();
    ImGui::NewFrame();
    // Taken after NewFrame, which sets up the list's own clip, so any difference after the mods
    // have drawn comes from them.
    clips_before = ImGui::GetForegroundDrawList()->_ClipRectStack.Size;
    qv::ext::mods_draw_hud();
    clips_after = ImGui::GetForegroundDrawList()->_ClipRectStack.Size;
    // Read before the panel opens its own window, so it counts only what the mods' drawing left
    // open.
    windows_after = ImGui::GetCurrentContext()->CurrentWindowStack.Size;
    if (panel) {
      ImGui::Begin("Mods");
      for (const quenlor::ModInfo& info : qv::ext::mods_list()) {
        ImGui::PushID(info.id.c_str());
        // Marks the tree node as open without a click. The id is hashed from the window, the mod's
        // id and the label, so all three must match what the panel uses, and it has to be set
        // before the panel is drawn.
        ImGui::GetStateStorage()->SetInt(ImGui::GetID("Settings"), 1);
        ImGui::PopID();
      }
      qv::ext::mods_draw_panel();
      ImGui::End();
    }
    ImGui::Render();  // asserts on any window or scope left open
    return testing::internal::GetCapturedStdout();
  }
  // Starts the mods and draws one frame, through which mod "m" must print "checked" and not fail.
  void draws_through() {
    // Each script prints "checked" as its last act in on_draw. Looking for it as well as for an
    // empty error rules out a script that never ran.
    start();
    const std::string out = frame();
    EXPECT_EQ(qvtest::game_mod_error("m"), "");
    EXPECT_NE(out.find("[m] checked\n"), std::string::npos) << out;
  }
  int clips_before = 0, clips_after = 0, windows_after = 0;
};

TEST_F(ModUi, WorksOnlyInDrawAndSettingsAndEndsWhatAModLeavesOpen) {
  mod("early", "function on_update() ui.text('x') end");
  mod("loader", "function on_load() ui.text('x') end");
  // The first end_window comes with no window open, and the second while a tab bar is open inside
  // one: only the innermost scope may be ended. The script then leaves a window, two clips and a
  // scroll area open on purpose.
  mod("drawer",
      std::string(qvtest::LUA_REFUSED) +
          "function on_draw() "
          "  ui.text('hello') "
          "  refused('ui.end_window has no open ui.begin_window to end', ui.end_window) "
          "  ui.begin_window('w') assert(ui.begin_tab_bar('bar')) "
          "  refused('ui.end_window has no open ui.begin_window to end', ui.end_window) "
          "  refused('ui.end_tab has no open ui.begin_tab to end', ui.end_tab) "
          "  if ui.begin_tab('one') then ui.text('in a tab') ui.end_tab() end "
          "  ui.end_tab_bar() ui.end_window() "
          "  ui.begin_window('left open') ui.push_clip(0, 0, 10, 10) ui.push_clip(0, 0, 5, 5) "
          "  ui.begin_scroll('area', 40) "
          "  print('drawn') "
          "end");
  // on_settings runs only when the panel shows the mod's open Settings node, which is why the
  // frame below is drawn with the panel.
  mod("settings", "function on_settings() ui.text('inside settings') print('settings shown') end");
  start();
  EXPECT_NE(qvtest::game_mod_error("early").find(
                "ui.* functions only work inside on_draw or on_settings"),
            std::string::npos);
  EXPECT_NE(qvtest::game_mod_error("loader").find(
                "ui.* functions only work inside on_draw or on_settings"),
            std::string::npos);
  const std::string out = frame(true);
  EXPECT_EQ(qvtest::game_mod_error("drawer"), "");
  EXPECT_EQ(qvtest::game_mod_error("settings"), "");
  // The scopes are ended from the inside out, the scroll area before its window. The clips have no
  // message, so they are checked by count below.
  EXPECT_NE(out.find("[drawer] drawn\n[mods] ui.end_scroll was not called; ending it\n"
                     "[mods] ui.end_window was not called; ending it\n"),
            std::string::npos)
      << out;
  EXPECT_NE(out.find("[settings] settings shown\n"), std::string::npos) << out;
  EXPECT_EQ(clips_after, clips_before);
  EXPECT_EQ(windows_after, 1);  // Dear ImGui's own fallback window only
  EXPECT_FALSE(qv::ext::ui_frame_is_open());
}

TEST_F(ModUi, ArgumentsThatWouldTripDearImGuiAreRefusedOrClamped) {
  // Dear ImGui's integer sliders assert on limits beyond half the 32-bit range, and 1e39 does not
  // fit a float, so such limits must be handled before they get there. No input arrives, so a
  // slider must return the value it was given, even with its limits reversed. In Lua 0/0 is not a
  // number and 1/0 is infinite. The format '%.1f %%' passes because %% prints a percent sign and
  // takes no value.
  mod("m", std::string(qvtest::LUA_REFUSED) +
               "function on_draw() "
               "  refused('ui.begin_window needs a title', ui.begin_window, '') "
               "  refused('ui.begin_tab works only directly inside ui.begin_tab_bar', "
               "ui.begin_tab, 't') "
               "  assert(ui.slider_int('i', 5, -2147483648, 2147483647) == 5) "
               "  assert(ui.slider_int('j', 7, 9007199254740993, -9007199254740993) == 7) "
               "  assert(ui.slider_float('f', 0.5, -1e39, 1e39) == 0.5) "
               "  assert(ui.slider_float('g', 0.5, 0, 1, '%.1f %%') == 0.5) "
               "  refused('argument 3 is not a finite number', ui.slider_float, 'f', 0, 0/0, 1) "
               "  refused('argument 2 is not a finite number', ui.slider_float, 'f', 1/0, 0, 1) "
               "  refused(\"format '%s' is not one number format\", ui.slider_float, 'f', 0, 0, 1, "
               "'%s') "
               "  refused(\"format '%f %f' is not one number format\", ui.slider_float, 'f', 0, 0, "
               "1, '%f %f') "
               "  refused('argument 1 is not a finite number', ui.text_colored, 0/0, 1, 1, 'x') "
               "  refused('text size 0.0 is not above 0 and at most 256.0', ui.draw_text, 0, 0, "
               "'x', nil, nil, nil, nil, 0) "
               "  refused('text size 1000.0 is not above 0', ui.text_size, 'x', 1000) "
               "  refused('argument 8 is not a finite number', ui.draw_text, 0, 0, 'x', 1, 1, 1, "
               "1, 0/0) "
               "  local w, h = ui.text_size('abc') assert(w > 0 and h > 0) "
               "  local w2 = ui.text_size('abc', 36) assert(w2 > w) "
               "  ui.draw_text(10, 10, 'big', 1, 0, 0, 1, 256) "
               "  print('checked') "
               "end");
  draws_through();
}

TEST_F(ModUi, WidgetAndDrawingEdgeCases) {
  // Text lengths include the closing zero byte: the default keeps 63 characters, a length of 1
  // keeps none, and 5000 is held to 1023. For polygons, 5 numbers leave half a point and 130 make
  // 65 points, one too many; with the last two removed, 128 make exactly 64. In that message,
  // argument -1 is the top of Lua's stack, where a number taken from the table lies. Clips are
  // counted per layer, so one pushed on the foreground cannot be popped from the background.
  mod("m",
      std::string(qvtest::LUA_REFUSED) +
          "function on_draw() "
          "  assert(ui.combo('c', 0, {'a', 5, 'b'}) == 0) "
          "  assert(ui.combo('d', 9, {'a'}) == 9) "
          "  assert(ui.input_text('t', string.rep('x', 100)) == string.rep('x', 63)) "
          "  assert(ui.input_text('u', 'abc', 1) == '') "
          "  assert(#ui.input_text('v', string.rep('y', 5000), 5000) == 1023) "
          "  refused('2147483648 is out of range for ui.input_int', ui.input_int, 'n', 2147483648) "
          "  assert(ui.input_int('n', -5) == -5) "
          "  refused('scroll height 0 is not above 0', ui.begin_scroll, 's', 0) "
          "  refused('thickness 0.0 is not above 0 and at most 1000', ui.draw_line, 0, 0, 1, 1, 1, "
          "1, 1, 1, 0) "
          "  refused('thickness 1001.0 is not above', ui.draw_line, 0, 0, 1, 1, 1, 1, 1, 1, 1001) "
          "  refused('argument 9 is not a finite number', ui.draw_line, 0, 0, 1, 1, 1, 1, 1, 1, "
          "0/0) "
          "  ui.draw_line(0, 0, 1, 1, 1, 1, 1, 1, 1000) "
          "  refused('a polygon is 3 to 64 points as x, y numbers (got 5 numbers)', "
          "ui.draw_polygon, {1, 2, 3, 4, 5}) "
          "  local many = {} for i = 1, 130 do many[i] = i end "
          "  refused('(got 130 numbers)', ui.draw_polygon, many) "
          "  many[129], many[130] = nil, nil ui.draw_polygon(many, 1, 0, 0, 1, false, 2) "
          "  ui.draw_polygon({0, 0, 10, 0, 0, 10}) "
          "  refused('number expected', ui.draw_polygon, {0, 0, 'x', 0, 0, 10}) "
          "  refused('argument -1 is not a finite number', ui.draw_polygon, {0, 0, 1, 1/0, 0, 10}) "
          "  ui.draw_rect(0, 0, 5, 5, 1, 1, 1, 1, false) ui.draw_circle(5, 5, 3, 0, 1) "
          "  ui.push_clip(0, 0, 100, 100) ui.layer('background') "
          "  refused('pop_clip without a push_clip on the background layer', ui.pop_clip) "
          "  ui.layer('foreground') ui.pop_clip() "
          "  refused(\"there is no layer 'middle'\", ui.layer, 'middle') "
          "  refused('mouse button 0 is not 1 (left), 2 (right) or 3 (middle)', ui.mouse_down, 0) "
          "  refused('mouse button 4 is not', ui.mouse_down, 4) "
          "  refused('world coordinates must be finite numbers', ui.world_to_screen, 0, 0/0, 0) "
          "  print('checked') "
          "end");
  draws_through();
}

TEST(ModUiFolder, TheFolderUrlIsTheAbsolutePercentEncodedPath) {
  // Slashes stay as they are, while the space becomes %20.
  EXPECT_EQ(qv::ext::mods_folder_url("/home/a b/Quenlor/mods"), "file:///home/a%20b/Quenlor/mods");
  // A percent sign is encoded too, or it would read as the start of an escape. The é is two bytes
  // in UTF-8, and each gets its own escape.
  EXPECT_EQ(qv::ext::mods_folder_url("/x/100%#é"), "file:///x/100%25%23%C3%A9");
  // The absolute path depends on the directory the test runs in, so only the start is checked:
  // three slashes, and no fourth from the path's own leading slash.
  const std::string relative = qv::ext::mods_folder_url("mods");
  EXPECT_EQ(relative.rfind("file:///", 0), 0u) << relative;
  EXPECT_EQ(relative.find("file:////"), std::string::npos) << relative;
}
}  // namespace
