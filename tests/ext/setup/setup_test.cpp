// tests/ext/setup/setup_test.cpp: the program's first-run setup: the display's aspect and sentence, the
// content checked against the real option table, the driver's commands without the overlay, and
// the overlay screen's shortcuts and texts through Dear ImGui in a context without a window.
#include "port/ext/setup/setup.h"

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <imgui.h>
#include <imgui_internal.h>

#include "port/ext/options/options.h"
#include "port/ext/settings/settings.h"
#include "port/ext/settings/settings_apply.h"
#include "port/ext/setup/setup_overlay.h"
#include "tests/support/quiet_outlets.h"

namespace {
class SetupDriver : public testing::Test {
 protected:
  void SetUp() override {
    qvtest::forget_settings_quietly();
  }
  void TearDown() override {
    qv::ext::apply_use_outlets(qv::ext::default_apply_outlets());
    qv::ext::settings_forget();
    qv::ext::apply_forget();
  }
};

TEST(SetupDisplay, AspectAndSentence) {
  struct Aspect {
    int width, height;
    const char* name;
  };
  const Aspect aspects[] = {
      {1920, 1080, "16:9"}, {1920, 1200, "16:10"}, {1280, 800, "16:10"}, {1280, 1024, "4:3"},
      {1024, 768, "4:3"},   {800, 1280, "4:3"},    {2560, 1080, "21:9"}, {3440, 1440, "21:9"},
      {1366, 768, "16:9"},  {0, 1080, "16:9"},
      {1320, 900, "4:3"},  // halfway between 4:3 and 16:10 takes the earlier
  };
  for (const Aspect& a : aspects) {
    EXPECT_STREQ(qv::ext::setup_display_aspect(a.width, a.height), a.name) << a.width << "x" << a.height;
  }
  EXPECT_EQ(qv::ext::setup_display_sentence(1920, 1080, 60.0f), "Your display: 1920 x 1080 at 60 Hz.");
  EXPECT_EQ(qv::ext::setup_display_sentence(1920, 1080, 59.94f), "Your display: 1920 x 1080 at 60 Hz.");
  EXPECT_EQ(qv::ext::setup_display_sentence(1280, 720, 59.5f), "Your display: 1280 x 720 at 60 Hz.");
  EXPECT_EQ(qv::ext::setup_display_sentence(2560, 1440, 143.99f), "Your display: 2560 x 1440 at 144 Hz.");
  EXPECT_EQ(qv::ext::setup_display_sentence(800, 600, 0.0f), "Your display: 800 x 600.");
}

TEST_F(SetupDriver, ContentFollowsSetupSeenAndEveryValueIsOneItsRowTakes) {
  qv::ext::settings().setup_seen = 1;
  quenlor::SetupContent content = qv::ext::qv1_content();
  EXPECT_EQ(content.version, 2);
  EXPECT_EQ(content.welcome.title, "Welcome");
  EXPECT_EQ(content.welcome.skip_label, "Skip setup");
  qv::ext::settings().setup_seen = 7;
  const quenlor::SetupContent again = qv::ext::qv1_content();
  EXPECT_EQ(again.welcome.title, "Run Setup Again");
  EXPECT_EQ(again.welcome.skip_label, "Cancel");
  EXPECT_EQ(again.welcome.prompt, content.welcome.prompt);

  // Without a window: the wide presets take 16:9 and the display page has no display sentence.
  ASSERT_EQ(content.presets.size(), 4u);
  EXPECT_EQ(content.presets[1].summary, "16:9 / Native resolution / Display refresh");
  EXPECT_EQ(content.presets[0].summary, "4:3 / 320x240 / One frame per update");
  EXPECT_EQ(content.presets[3].values.size(), 1u);
  EXPECT_TRUE(content.presets[3].tier.empty());
  ASSERT_EQ(content.pages.size(), 4u);
  EXPECT_EQ(content.pages[0].text, "How the picture is shown, apart from the styles that follow.");

  int values = 0;
  auto check = [&values](const quenlor::SetupValue& v) {
    ++values;
    EXPECT_TRUE(qv::ext::options().check(v.option, v.value)) << v.option;
  };
  for (const quenlor::SetupPreset& preset : content.presets) {
    for (const quenlor::SetupValue& v : preset.values) check(v);
  }
  for (const quenlor::SetupPage& page : content.pages) {
    for (const quenlor::SetupItem& item : page.items) {
      if (const auto* group = std::get_if<quenlor::SetupGroup>(&item)) {
        for (const quenlor::SetupChoice& c : group->choices) {
          for (const quenlor::SetupValue& v : c.values) check(v);
          // Buttons are named for any pad, never by one console's labels.
          EXPECT_EQ(c.help.find("L1"), std::string::npos) << c.help;
          EXPECT_EQ(c.help.find("R1"), std::string::npos) << c.help;
        }
      }
    }
  }
  EXPECT_EQ(values, 56);
}

TEST_F(SetupDriver, CommandsWithoutTheOverlay) {
  qv::ext::settings().antialiasing = 0;
  qv::ext::settings().frame_rate = 20;
  testing::internal::CaptureStdout();
  qv::ext::setup_begin(qv::ext::Overlay::Off);
  const std::string log = testing::internal::GetCapturedStdout();
  EXPECT_NE(log.find("[setup] check: 56 value(s), 0 problem(s)\n"), std::string::npos) << log;
  EXPECT_EQ(log.find("not a value it takes"), std::string::npos) << log;
  EXPECT_FALSE(qv::ext::setup_open());  // due, but never started without the overlay
  EXPECT_EQ(qv::ext::setup_json(), "null");

  struct Step {
    const char* text;
    const char* result;
    const char* step;  // the JSON's step afterwards; "null" when closed
  };
  const Step steps[] = {
      {"", "", "null"},
      {"Start", "setup is not open", "null"},
      {"start ", "setup is not open", "null"},
      {"start", "", "welcome"},
      {"start ", "not a control that fits", "welcome"},
      {"preset modern", "", "page"},
      {"next", "", "page"},
      {"next", "", "page"},
      {"next", "", "page"},
      {"next", "", "summary"},
      {"start", "", "welcome"},  // restarts from the welcome step with nothing staged
      {"preset modern", "", "page"},
      {"choose window 1", "", "page"},
      {"next", "", "page"},
      {"next", "", "page"},
      {"next", "", "page"},
      {"next", "", "summary"},
      {"finish", "", "null"},
      {"back", "setup is not open", "null"},
  };
  for (const Step& s : steps) {
    SCOPED_TRACE(s.text);
    EXPECT_EQ(qv::ext::setup_command(s.text), s.result);
    const std::string json = qv::ext::setup_json();
    EXPECT_EQ(json == "null" ? std::string("null") : json.substr(9, json.find('"', 9) - 9), s.step) << json;
  }
  const qv::ext::Settings& settings = qv::ext::settings();
  EXPECT_EQ(settings.setup_seen, 2);
  EXPECT_TRUE(settings.fullscreen);
  EXPECT_EQ(settings.antialiasing, 1);
  EXPECT_EQ(settings.frame_rate, 0);
  EXPECT_FALSE(qv::ext::setup_shows_game());
}

TEST_F(SetupDriver, TierPresetsShowTheirTiersChoiceInEveryGroupOnTheRealTable) {
  const quenlor::SetupContent content = qv::ext::qv1_content();
  quenlor::Setup setup(content, qv::ext::options(), qv::ext::platform_features(), [](int) {});
  qv::ext::SetupOverlayScreen screen;  // keeps the views; never drawn here
  for (const quenlor::SetupPreset& preset : content.presets) {
    if (preset.tier.empty()) continue;
    setup.start(screen);
    ASSERT_TRUE(setup.choose_preset(preset.id));
    int groups = 0;
    for (; setup.step() == quenlor::SetupStep::page; setup.next()) {
      for (const quenlor::SetupItemView& item : setup.view().items) {
        const auto* group = std::get_if<quenlor::SetupGroupView>(&item);
        if (group == nullptr) continue;
        const std::vector<quenlor::SetupChoice>& choices = group->group->choices;
        const auto tiered = std::find_if(choices.begin(), choices.end(), [&](const quenlor::SetupChoice& c) {
          return std::find(c.tiers.begin(), c.tiers.end(), preset.tier) != c.tiers.end();
        });
        if (tiered == choices.end()) continue;  // the window group: no tier picks it
        ++groups;
        EXPECT_EQ(group->chosen, std::size_t(tiered - choices.begin())) << preset.id << " " << group->group->id;
      }
    }
    EXPECT_EQ(groups, 7) << preset.id;  // looking, image, lighting, edges, view, sticks, enemy turn
  }
}

// One Dear ImGui frame over the screen, with keys pressed; the actions it queued.
std::vector<qv::ext::SetupAction> frame(qv::ext::SetupOverlayScreen& screen, std::vector<ImGuiKey> keys) {
  ImGuiIO& io = ImGui::GetIO();
  for (const ImGuiKey key : keys) io.AddKeyEvent(key, true);
  ImGui::NewFrame();
  std::vector<qv::ext::SetupAction> actions;
  screen.draw(actions);
  ImGui::Render();
  for (const ImGuiKey key : keys) io.AddKeyEvent(key, false);
  ImGui::NewFrame();
  ImGui::Render();
  return actions;
}

// A Dear ImGui context without a window, with keyboard and gamepad navigation as the overlay sets it.
struct HeadlessImGui {
  HeadlessImGui() {
    ImGui::CreateContext();
    ImGuiIO& io = ImGui::GetIO();
    io.IniFilename = nullptr;
    io.ConfigFlags |= ImGuiConfigFlags_NavEnableKeyboard | ImGuiConfigFlags_NavEnableGamepad;
    io.BackendFlags |= ImGuiBackendFlags_HasGamepad;
    io.DisplaySize = ImVec2(1280, 720);
    io.DeltaTime = 1.0f / 60.0f;
    unsigned char* pixels = nullptr;
    int width = 0, height = 0;
    io.Fonts->GetTexDataAsRGBA32(&pixels, &width, &height);
  }
  ~HeadlessImGui() { ImGui::DestroyContext(); }
};

TEST_F(SetupDriver, OverlayShortcutsBackNextAndFinishButNeverSkip) {
  HeadlessImGui imgui;
  const quenlor::SetupContent content = qv::ext::qv1_content();
  int seen = 0;
  quenlor::Setup setup(content, qv::ext::options(), qv::ext::platform_features(), [&seen](int) { ++seen; });
  qv::ext::SetupOverlayScreen screen;
  setup.start(screen);
  auto run = [&setup](const std::vector<qv::ext::SetupAction>& actions) {
    for (const auto& action : actions) action(setup);
  };
  run(frame(screen, {}));
  EXPECT_TRUE(frame(screen, {ImGuiKey_Escape}).empty());  // the welcome step has no shortcut
  EXPECT_TRUE(frame(screen, {ImGuiKey_PageDown}).empty());
  ASSERT_TRUE(setup.choose_preset("balanced"));

  for (int i = 0; i < 4 && setup.step() == quenlor::SetupStep::page; ++i) {
    run(frame(screen, {}));
    run(frame(screen, {i == 1 ? ImGuiKey_GamepadStart : ImGuiKey_PageDown}));
  }
  EXPECT_EQ(setup.step(), quenlor::SetupStep::summary);
  run(frame(screen, {}));
  run(frame(screen, {ImGuiKey_Escape}));
  EXPECT_EQ(setup.step(), quenlor::SetupStep::page);
  EXPECT_EQ(setup.page(), 3u);
  run(frame(screen, {}));
  run(frame(screen, {ImGuiKey_PageDown}));
  run(frame(screen, {}));
  run(frame(screen, {ImGuiKey_PageDown}));
  EXPECT_FALSE(setup.is_open());
  EXPECT_EQ(seen, 1);
  EXPECT_FALSE(screen.shown());
}

// A setup over one page of rows whose texts hold printf directives, as a mod's or a
// settings row's texts may.
struct PercentRows {
  quenlor::OptionValue gain = 0.0, mode = std::string("a");
  quenlor::OptionTable table = make_table();
  quenlor::SetupContent content = make_content();
  quenlor::Setup setup{content, table, 0x6F, [](int) {}};
  qv::ext::SetupOverlayScreen screen;

  bool open_on_the_page() {  // through the preset that stages nothing
    setup.start(screen);
    return setup.choose_preset("plain");
  }

  quenlor::OptionTable make_table() {
    quenlor::OptionRow slider;
    slider.id = "x.gain";
    slider.kind = quenlor::OptionKind::choice;
    slider.label = "Gain %s %d";
    slider.help = "Up to 100% %n";
    slider.choices = {{0.0, "50% %s"}, {1.0, "100% %n"}};
    slider.get = [this] { return gain; };
    slider.set = [this](const quenlor::OptionValue& v) { gain = v; };
    quenlor::OptionRow stepper = slider;
    stepper.id = "x.mode";
    stepper.label = "Mode %x";
    stepper.choices = {{std::string("a"), "%s first"}, {std::string("b"), "%n second"}};
    stepper.get = [this] { return mode; };
    stepper.set = [this](const quenlor::OptionValue& v) { mode = v; };
    return quenlor::OptionTable({{"Page", {{"", {std::move(slider), std::move(stepper)}}}}});
  }
  static quenlor::SetupContent make_content() {
    quenlor::SetupContent made;
    made.version = 2;
    made.welcome = {"W", "T", "", "Skip"};
    made.presets = {{"plain", "Plain", "", "", {}, ""}};
    quenlor::SetupGroup group{"g", "Group %s", "", {{"Pick %n", "Chosen %s help", {}, {{"x.gain", 0.0}}, true},
                                                   {"Other", "", {}, {{"x.gain", 1.0}}, false}}};
    made.pages = {{"p", "Page %s", "Text %n", {group,
                                               quenlor::SetupOptionItem{"x.gain", std::nullopt, quenlor::SetupLook::slider},
                                               quenlor::SetupOptionItem{"x.mode", std::nullopt, quenlor::SetupLook::stepper}},
                   false}};
    return made;
  }
};

// One frame drawn with Dear ImGui's log on: the texts it rendered.
std::string logged_frame(qv::ext::SetupOverlayScreen& screen, std::vector<qv::ext::SetupAction>& actions) {
  ImGui::NewFrame();
  ImGui::LogToBuffer();
  screen.draw(actions);
  const std::string text = ImGui::GetCurrentContext()->LogBuffer.c_str();
  ImGui::LogFinish();
  ImGui::Render();
  return text;
}

TEST(SetupScreen, TextsOfRowsAndChoicesAreShownAsTheyStandNeverReadAsFormats) {
  HeadlessImGui imgui;
  PercentRows rows;
  ASSERT_TRUE(rows.open_on_the_page());
  std::vector<qv::ext::SetupAction> actions;
  const std::string page = logged_frame(rows.screen, actions);
  for (const char* text : {"Text %n", "Group %s", "Pick %n", "Chosen %s help", "Gain %s %d",
                           "50% %s", "Up to 100% %n", "Mode %x", "%s first"}) {
    EXPECT_NE(page.find(text), std::string::npos) << text << " in:\n" << page;
  }
  EXPECT_TRUE(actions.empty());
  ASSERT_TRUE(rows.setup.next());
  const std::string summary = logged_frame(rows.screen, actions);
  for (const char* text : {"Page %s", "Group %s", "Pick %n", "Gain %s %d", "50% %s", "Mode %x", "%s first"}) {
    EXPECT_NE(summary.find(text), std::string::npos) << text << " in:\n" << summary;
  }
}

// Frames of a screen over its setup as the driver runs them: keys go down in one frame and up in
// the next, and each frame's actions run on the setup after it is drawn.
struct Frames {
  Frames(qv::ext::SetupOverlayScreen& shown, quenlor::Setup& driven) : screen(shown), setup(driven) {}
  qv::ext::SetupOverlayScreen& screen;
  quenlor::Setup& setup;
  std::vector<ImGuiKey> down;

  // One frame with `keys` down; true when a list is open after it.
  bool draw(std::vector<ImGuiKey> keys = {}) {
    ImGuiIO& io = ImGui::GetIO();
    for (const ImGuiKey key : down) io.AddKeyEvent(key, false);
    for (const ImGuiKey key : keys) io.AddKeyEvent(key, true);
    down = std::move(keys);
    ImGui::NewFrame();
    std::vector<qv::ext::SetupAction> actions;
    screen.draw(actions);
    ImGui::Render();
    for (const auto& action : actions) {
      if (setup.is_open()) action(setup);
    }
    return ImGui::IsPopupOpen("", ImGuiPopupFlags_AnyPopupId);
  }
  // A key pressed and let go; true when a list is open after it.
  bool press(ImGuiKey key) {
    draw({key});
    return draw();
  }
};

TEST(SetupScreen, EscapeWithAListOpenClosesItAndGoesBackOnlyAFrameAfter) {
  HeadlessImGui imgui;
  PercentRows rows;
  ASSERT_TRUE(rows.open_on_the_page());
  Frames frames{rows.screen, rows.setup};
  frames.draw();
  frames.draw();  // the group's list has taken the keyboard focus
  ASSERT_TRUE(frames.press(ImGuiKey_Enter));  // its list is open
  EXPECT_FALSE(frames.draw({ImGuiKey_Escape}));  // closes the list only
  EXPECT_EQ(rows.setup.step(), quenlor::SetupStep::page);
  frames.draw();
  frames.draw({ImGuiKey_Escape});
  EXPECT_EQ(rows.setup.step(), quenlor::SetupStep::welcome);
}

// Which preset of the program's content a setup has staged.
std::string staged_preset(const quenlor::Setup& setup) {
  if (setup.staged().size() == 1) return "custom";  // it stages one value of its own and no tier
  if (setup.value_now("display.resolution") == quenlor::OptionValue(1.0)) return "original";
  return setup.value_now("display.ao") == quenlor::OptionValue(2.0) ? "modern" : "balanced";
}

TEST_F(SetupDriver, WelcomeCardsAreReachedAndChosenByKeyboardAndPad) {
  struct Case {
    std::vector<ImGuiKey> moves;
    ImGuiKey select;
    const char* preset;
  };
  const Case cases[] = {
      {{}, ImGuiKey_Enter, "modern"},  // the last tier card holds the focus from the start
      {{}, ImGuiKey_Space, "modern"},
      {{}, ImGuiKey_KeypadEnter, "modern"},
      {{}, ImGuiKey_GamepadFaceDown, "modern"},
      {{ImGuiKey_LeftArrow}, ImGuiKey_Enter, "balanced"},
      {{ImGuiKey_GamepadDpadLeft, ImGuiKey_GamepadDpadLeft}, ImGuiKey_GamepadFaceDown, "original"},
      {{ImGuiKey_Tab}, ImGuiKey_Enter, "custom"},
      // Down past the plain card to the skip button and up again.
      {{ImGuiKey_DownArrow, ImGuiKey_DownArrow, ImGuiKey_UpArrow}, ImGuiKey_Enter, "custom"},
  };
  const quenlor::SetupContent content = qv::ext::qv1_content();
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.preset << " by key " << int(c.select) << " after "
                                    << c.moves.size() << " moves");
    HeadlessImGui imgui;
    quenlor::Setup setup(content, qv::ext::options(), qv::ext::platform_features(), [](int) {});
    qv::ext::SetupOverlayScreen screen;
    setup.start(screen);
    Frames frames{screen, setup};
    frames.draw();
    for (const ImGuiKey key : c.moves) frames.press(key);
    EXPECT_EQ(setup.step(), quenlor::SetupStep::welcome);
    EXPECT_TRUE(setup.is_open());
    frames.press(c.select);
    EXPECT_EQ(setup.step(), quenlor::SetupStep::page);
    EXPECT_EQ(staged_preset(setup), c.preset);
  }
}

TEST_F(SetupDriver, PageDownLeavesTheFocusOnTheNewPagesFirstControl) {
  HeadlessImGui imgui;
  const quenlor::SetupContent content = qv::ext::qv1_content();
  quenlor::Setup setup(content, qv::ext::options(), qv::ext::platform_features(), [](int) {});
  qv::ext::SetupOverlayScreen screen;
  setup.start(screen);
  ASSERT_TRUE(setup.choose_preset("modern"));
  Frames frames{screen, setup};
  frames.draw();
  for (std::size_t page = 1; page < 4; ++page) {
    SCOPED_TRACE(page);
    frames.press(ImGuiKey_PageDown);
    ASSERT_EQ(setup.page(), page);
    const bool tiers = !setup.view().tiers.empty();
    // Enter works the first control: the first tier button, or the first group's list.
    const bool list_open = frames.press(ImGuiKey_Enter);
    ASSERT_EQ(setup.step(), quenlor::SetupStep::page);
    EXPECT_EQ(setup.page(), page);  // not Back
    if (tiers) {
      EXPECT_EQ(setup.view().page_tier, 0u);
    } else {
      EXPECT_TRUE(list_open);
      frames.press(ImGuiKey_Escape);
    }
  }
}

TEST_F(SetupDriver, ARebuiltOptionTableGivesTheShownSetupAFreshView) {
  HeadlessImGui imgui;
  testing::internal::CaptureStdout();
  qv::ext::setup_begin(qv::ext::Overlay::On);  // a fresh settings record: the setup opens
  testing::internal::GetCapturedStdout();
  ASSERT_TRUE(qv::ext::setup_open());
  ASSERT_EQ(qv::ext::setup_command("preset modern"), "");  // the display page's option rows
  qv::ext::options_rebuild();  // as when a mod's menu rows change
  ImGui::NewFrame();
  qv::ext::setup_draw();  // draws the rows of the table in use, not the ones that are gone
  ImGui::Render();
  EXPECT_EQ(qv::ext::setup_command("skip"), "");
  EXPECT_FALSE(qv::ext::setup_open());
}
}  // namespace
