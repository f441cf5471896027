// tests/ext/setup_test.cpp: the program's first-run setup: the display's aspect and sentence, the
// content checked against the real option table, the driver's commands without the overlay, and
// the overlay screen's shortcuts and texts through Dear ImGui in a context without a window.
#include "port/ext/setup.h"

#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <imgui.h>
#include <imgui_internal.h>

#include "port/ext/options.h"
#include "port/ext/settings.h"
#include "port/ext/settings_apply.h"
#include "port/ext/setup_overlay.h"
#include "tests/support/quiet_outlets.h"

namespace {
// Settings and apply outlets are process-wide, so each test starts from forgotten settings and on
// the way out puts the default outlets back and forgets both states. Without this, a value one
// test writes into settings() would reach the next.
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
  // The nearest ratio wins, and what lies below the narrowest name stays at 4:3: 1280x1024 is 1.25
  // and the upright 800x1280 is 0.625. A width of 0 falls back to 16:9. For 1320x900 the ratio is
  // 1.4667, the exact middle of 1.3333 and 1.6.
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
  // Rates are rounded to whole hertz, and a half goes up: 59.5 gives 60, where cutting off the
  // fraction would give 59.
  EXPECT_EQ(qv::ext::setup_display_sentence(1280, 720, 59.5f), "Your display: 1280 x 720 at 60 Hz.");
  EXPECT_EQ(qv::ext::setup_display_sentence(2560, 1440, 143.99f), "Your display: 2560 x 1440 at 144 Hz.");
  // A rate of 0 drops the whole "at ... Hz" part instead of printing "at 0 Hz".
  EXPECT_EQ(qv::ext::setup_display_sentence(800, 600, 0.0f), "Your display: 800 x 600.");
}

TEST_F(SetupDriver, ContentFollowsSetupSeenAndEveryValueIsOneItsRowTakes) {
  // 1 is below the content's version 2, so the welcome step has its first-run wording.
  qv::ext::settings().setup_seen = 1;
  quenlor::SetupContent content = qv::ext::qv1_content();
  EXPECT_EQ(content.version, 2);
  EXPECT_EQ(content.welcome.title, "Welcome");
  EXPECT_EQ(content.welcome.skip_label, "Skip setup");
  // 7 is above the content's version, and setup still counts as seen: the title and the skip label
  // change while the prompt stays. The setting is read when the content is built, so the earlier
  // copy keeps its wording.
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
  // Counts each value as well as checking it against the option table, so the total at the end
  // shows that the loops really visited the content.
  auto check = [&values](const quenlor::SetupValue& v) {
    ++values;
    EXPECT_TRUE(qv::ext::options().check(v.option, v.value)) << v.option;
  };
  for (const quenlor::SetupPreset& preset : content.presets) {
    for (const quenlor::SetupValue& v : preset.values) check(v);
  }
  for (const quenlor::SetupPage& page : content.pages) {
    for (const quenlor::SetupItem& item : page.items) {
      // Only groups carry values in their choices; the other kinds of item are passed over and add
      // nothing to the count.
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
  // The same total stands in the "[setup] check" log line expected by CommandsWithoutTheOverlay.
  // Adding or removing a preset or choice value means changing both.
  EXPECT_EQ(values, 56);
}

TEST_F(SetupDriver, CommandsWithoutTheOverlay) {
  // Both start away from what the run below leaves behind (1 and 0), so the checks at the end
  // can't pass unless finishing has written them.
  qv::ext::settings().antialiasing = 0;
  qv::ext::settings().frame_rate = 20;
  // Capturing has to begin before setup_begin, which prints its check of the content while it
  // runs.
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
  // The rows run in order on one setup, so each depends on the state left by those before it.
  // Commands match exactly: "Start" and "start " are refused, and the refusal differs between a
  // closed and an open setup. A preset lands on the first of four pages, so three "next" stay on
  // pages and the fourth reaches the summary.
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
    // The step's name begins at index 9, after {"step":" and its nine characters. For "page" the
    // closing quote is at 13, so 13 - 9 = 4 characters are taken. This needs step to be the first
    // key, written without spaces.
    EXPECT_EQ(json == "null" ? std::string("null") : json.substr(9, json.find('"', 9) - 9), s.step) << json;
  }
  const qv::ext::Settings& settings = qv::ext::settings();
  // Finishing records the content's version, 2, so setup is no longer due.
  EXPECT_EQ(settings.setup_seen, 2);
  EXPECT_TRUE(settings.fullscreen);
  EXPECT_EQ(settings.antialiasing, 1);
  EXPECT_EQ(settings.frame_rate, 0);
  EXPECT_FALSE(qv::ext::setup_shows_game());
}

// One Dear ImGui frame over the screen, with keys pressed; the actions it queued.
std::vector<qv::ext::SetupAction> frame(qv::ext::SetupOverlayScreen& screen, std::vector<ImGuiKey> keys) {
  ImGuiIO& io = ImGui::GetIO();
  // Key events wait in Dear ImGui's queue until NewFrame reads them, so they must be added first
  // for draw to see the press.
  for (const ImGuiKey key : keys) io.AddKeyEvent(key, true);
  ImGui::NewFrame();
  std::vector<qv::ext::SetupAction> actions;
  screen.draw(actions);
  ImGui::Render();
  // The release needs a NewFrame of its own to be taken in. Without this second, empty frame a key
  // would still be down at the next call, and pressing it again would not count as a new press.
  for (const ImGuiKey key : keys) io.AddKeyEvent(key, false);
  ImGui::NewFrame();
  ImGui::Render();
  // The actions are handed back without being run; the caller decides whether to apply them to its
  // setup.
  return actions;
}

// A Dear ImGui context without a window, with keyboard and gamepad navigation as the overlay sets it.
struct HeadlessImGui {
  HeadlessImGui() {
    ImGui::CreateContext();
    ImGuiIO& io = ImGui::GetIO();
    // Keeps Dear ImGui from reading or writing its imgui.ini in the working directory.
    io.IniFilename = nullptr;
    io.ConfigFlags |= ImGuiConfigFlags_NavEnableKeyboard | ImGuiConfigFlags_NavEnableGamepad;
    // A platform backend normally reports the gamepad. There is none here, and Dear ImGui ignores
    // gamepad navigation without this flag.
    io.BackendFlags |= ImGuiBackendFlags_HasGamepad;
    io.DisplaySize = ImVec2(1280, 720);
    io.DeltaTime = 1.0f / 60.0f;
    unsigned char* pixels = nullptr;
    int width = 0, height = 0;
    // Called for its side effect: it builds the font atlas, which a renderer backend would
    // otherwise see to before the first NewFrame. The pixels themselves are not used.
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
  // Draw only queues actions, and they run here once the frame is over, so the setup does not
  // change step while it is being drawn.
  auto run = [&setup](const std::vector<qv::ext::SetupAction>& actions) {
    for (const auto& action : actions) action(setup);
  };
  run(frame(screen, {}));
  EXPECT_TRUE(frame(screen, {ImGuiKey_Escape}).empty());  // the welcome step has no shortcut
  EXPECT_TRUE(frame(screen, {ImGuiKey_PageDown}).empty());
  ASSERT_TRUE(setup.choose_preset("balanced"));

  // The limit of four, one for each page, ends the loop even if a shortcut does nothing; the
  // summary check then fails instead of the test hanging. The second page uses the gamepad's Start
  // to show that it moves on as PageDown does.
  for (int i = 0; i < 4 && setup.step() == quenlor::SetupStep::page; ++i) {
    run(frame(screen, {}));
    run(frame(screen, {i == 1 ? ImGuiKey_GamepadStart : ImGuiKey_PageDown}));
  }
  EXPECT_EQ(setup.step(), quenlor::SetupStep::summary);
  run(frame(screen, {}));
  run(frame(screen, {ImGuiKey_Escape}));
  EXPECT_EQ(setup.step(), quenlor::SetupStep::page);
  // Back from the summary returns to the last page, index 3, not to the first.
  EXPECT_EQ(setup.page(), 3u);
  run(frame(screen, {}));
  run(frame(screen, {ImGuiKey_PageDown}));
  run(frame(screen, {}));
  // The PageDown before this led from the last page to the summary; on the summary the same key
  // finishes, which closes the setup and calls the seen callback once.
  run(frame(screen, {ImGuiKey_PageDown}));
  EXPECT_FALSE(setup.is_open());
  EXPECT_EQ(seen, 1);
  EXPECT_FALSE(screen.shown());
}

// A setup over one page of rows whose texts hold printf directives, as a mod's or a
// settings row's texts may.
struct PercentRows {
  // Members are initialised in the order they are declared, so the values come first, then the
  // table whose rows use them, and the setup last. The rows' functions hold this object's address,
  // so it must not be copied or moved.
  quenlor::OptionValue gain = 0.0, mode = std::string("a");
  quenlor::OptionTable table = make_table();
  quenlor::SetupContent content = make_content();
  quenlor::Setup setup{content, table, 0x6F, [](int) {}};

  quenlor::OptionTable make_table() {
    quenlor::OptionRow slider;
    slider.id = "x.gain";
    slider.kind = quenlor::OptionKind::choice;
    slider.label = "Gain %s %d";
    slider.help = "Up to 100% %n";
    slider.choices = {{0.0, "50% %s"}, {1.0, "100% %n"}};
    slider.get = [this] { return gain; };
    slider.set = [this](const quenlor::OptionValue& v) { gain = v; };
    // Copied before slider is moved from below. It keeps the kind and the help text, but get and
    // set must be replaced, or x.mode would read and write gain.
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
    // The first choice holds 0.0, the value gain starts with, and "Other" holds 1.0. The same
    // x.gain row appears again below as a slider, so its choice texts are drawn too.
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
  // Logging can only start inside a frame. From here on, Dear ImGui copies the text of what it
  // draws into the log buffer.
  ImGui::LogToBuffer();
  screen.draw(actions);
  // Copied before LogFinish, which clears the buffer.
  const std::string text = ImGui::GetCurrentContext()->LogBuffer.c_str();
  ImGui::LogFinish();
  ImGui::Render();
  return text;
}

TEST(SetupScreen, TextsOfRowsAndChoicesAreShownAsTheyStandNeverReadAsFormats) {
  HeadlessImGui imgui;
  PercentRows rows;
  qv::ext::SetupOverlayScreen screen;
  rows.setup.start(screen);
  ASSERT_TRUE(rows.setup.choose_preset("plain"));
  std::vector<qv::ext::SetupAction> actions;
  const std::string page = logged_frame(screen, actions);
  // A text used as a format would have its directives replaced or dropped, so finding each string
  // whole shows it was passed as plain data.
  for (const char* text : {"Text %n", "Group %s", "Pick %n", "Chosen %s help", "Gain %s %d",
                           "50% %s", "Up to 100% %n", "Mode %x", "%s first"}) {
    EXPECT_NE(page.find(text), std::string::npos) << text << " in:\n" << page;
  }
  EXPECT_TRUE(actions.empty());
  ASSERT_TRUE(rows.setup.next());
  const std::string summary = logged_frame(screen, actions);
  for (const char* text : {"Page %s", "Group %s", "Pick %n", "Gain %s %d", "50% %s", "Mode %x", "%s first"}) {
    EXPECT_NE(summary.find(text), std::string::npos) << text << " in:\n" << summary;
  }
}

TEST(SetupScreen, EscapeWithAListOpenClosesItAndGoesBackOnlyAFrameAfter) {
  HeadlessImGui imgui;
  PercentRows rows;
  qv::ext::SetupOverlayScreen screen;
  rows.setup.start(screen);
  ASSERT_TRUE(rows.setup.choose_preset("plain"));
  // Keys go down in one frame and up in the next; every frame draws and runs its actions.
  ImGuiIO& io = ImGui::GetIO();
  io.ConfigNavCursorVisibleAlways = true;  // as when the player has been using the keyboard
  std::vector<ImGuiKey> down;
  // Unlike frame(), this draws the screen in every frame, the one that takes in a release
  // included, and runs the actions at once.
  auto draw = [&](std::vector<ImGuiKey> keys) {
    for (const ImGuiKey key : down) io.AddKeyEvent(key, false);
    for (const ImGuiKey key : keys) io.AddKeyEvent(key, true);
    down = keys;
    ImGui::NewFrame();
    std::vector<qv::ext::SetupAction> actions;
    screen.draw(actions);
    ImGui::Render();
    for (const auto& action : actions) action(rows.setup);
    // With AnyPopupId the name is ignored. Outside any popup, as here, the answer is whether a
    // list is open at all.
    return ImGui::IsPopupOpen("", ImGuiPopupFlags_AnyPopupId);
  };
  draw({});
  draw({});  // the group's list has taken the keyboard focus
  draw({ImGuiKey_Enter});
  ASSERT_TRUE(draw({}));  // its list is open
  EXPECT_FALSE(draw({ImGuiKey_Escape}));  // closes the list only
  EXPECT_EQ(rows.setup.step(), quenlor::SetupStep::page);
  // Lets Escape come up, so that the next one is a fresh press. With the list gone it goes back
  // from the only page to the welcome step.
  draw({});
  draw({ImGuiKey_Escape});
  EXPECT_EQ(rows.setup.step(), quenlor::SetupStep::welcome);
}
}  // namespace
