// tests/ext/options/options_test.cpp: the program's option table: every page, section and row as the JSON
// view shows them, the rows' state rules, option changes by text and the rows' actions.
#include "port/ext/options/options.h"

#include <functional>
#include <string>
#include <vector>

#include <cJSON.h>
#include <gtest/gtest.h>

#include "port/ext/options/option_pages.h"
#include "port/ext/settings/settings.h"
#include "port/ext/settings/settings_apply.h"
#include "port/platform/languages/language_tasks.h"
#include "port/platform/languages/languages.h"
#include "tests/support/quiet_outlets.h"

namespace {
using qv::Language;

// The rest of the program as the option rows see it.
struct World {
  // The two room flags are independent here: a test sets hosting for the host's rows and following
  // for a guest whose rules come from the host.
  bool hosting = false;
  bool following = false;
  std::string guests[3];
  // Slot numbers in the order the send-away service received them. They are recorded even when the
  // slot has no guest, so a test can tell which row was pressed.
  std::vector<std::size_t> sent_away;
  int room_settings_sent = 0;
  // While forced is false the fake service reports the stored discord_enabled. Once it is true,
  // forced_value takes over, whatever the settings hold.
  bool forced = false;
  bool forced_value = false;
  std::string update_note;
  int setup_runs = 0;
  // Indexed by int(language), so the order must match the enumerators. With English alone
  // available, the defaults show the Japanese files as "not set up" and the language choice is
  // refused.
  bool available[2] = {false, true};  // Japanese, English
  // Requested and playing are kept apart so that a test can stand between asking for a language
  // and the game using it. The request service changes requested; playing changes when a test sets
  // it.
  Language requested = Language::English;
  Language playing = Language::English;
  std::vector<Language> requests;
  // A test moves this state by hand to show a task as running, done or failed. No work runs behind
  // it, and the fake clear service sets it back to idle.
  std::uint8_t task = qv::LANGUAGE_TASK_IDLE;
  std::string task_message;
  int downloads = 0;
  int clears = 0;
};
// The service lambdas capture nothing and read this global at each call, so a test can change a
// field after SetUp and the next question to the services gets the new answer.
World s_world;

// The services are given by position, so their order must follow the members of OptionServices.
// Some neighbours have the same signature, such as hosting and following or requested and playing,
// and swapping them would still compile but answer the wrong question.
qv::ext::OptionServices fake_services() {
  return {
      [] { return s_world.hosting; },
      [] { return s_world.following; },
      [](std::size_t slot) { return slot < 3 ? s_world.guests[slot] : std::string(); },
      [](std::size_t slot) { s_world.sent_away.push_back(slot); },
      [] { ++s_world.room_settings_sent; },
      [] { return s_world.forced; },
      [] { return s_world.forced ? s_world.forced_value : qv::ext::settings().discord_enabled; },
      [] { return s_world.update_note; },
      [] { ++s_world.setup_runs; },
      [](Language language) { return s_world.available[int(language)]; },
      [] { return s_world.requested; },
      [] { return s_world.playing; },
      [](Language language) {
        // Keeps the history as well as the latest request. The language row then reads the new
        // language as requested, while playing stays as it was.
        s_world.requests.push_back(language);
        s_world.requested = language;
        return true;
      },
      [](std::string* message) {
        // The message pointer may be null, for a caller that wants the task's state alone.
        if (message != nullptr) *message = s_world.task_message;
        return s_world.task;
      },
      [] { ++s_world.downloads; },
      [] {
        // Clearing also returns the task to idle, because rows such as language.switch depend on
        // the task's state and must leave the view after it.
        ++s_world.clears;
        s_world.task = qv::LANGUAGE_TASK_IDLE;
      },
  };
}

// Gives each test default settings, a fresh World and the fake services. Settings and services are
// shared by the whole process, so what one test changes would otherwise reach the next.
class Options : public testing::Test {
 protected:
  void SetUp() override {
    qvtest::forget_settings_quietly();
    // The World is renewed before the services are installed, so that they cannot answer from the
    // previous test's values.
    s_world = World{};
    qv::ext::options_use_services(fake_services());
  }
  void TearDown() override {
    // The fakes read this file's s_world, so the default services and outlets go back in before
    // other tests of the same program run.
    qv::ext::options_use_services(qv::ext::default_option_services());
    qv::ext::apply_use_outlets(qv::ext::default_apply_outlets());
    qv::ext::settings_forget();
    qv::ext::apply_forget();
  }
};

// A missing key or a value that is not a string becomes "<missing>". A malformed row then shows up
// as a readable difference in the compared list instead of a null pointer.
std::string text_of(const cJSON* object, const char* key) {
  const cJSON* item = cJSON_GetObjectItemCaseSensitive(object, key);
  return cJSON_IsString(item) ? item->valuestring : "<missing>";
}

// Flattens the tree into lines, "# " for a page, "## " for a section and "id kind label" for a
// row, and compares them as one list. A row that is added, dropped, renamed or moved therefore
// fails the test.
TEST_F(Options, JsonViewOfTheDefaultsListsEveryPageSectionAndRowInOrder) {
  const std::string json = qv::ext::options_json();
  // The parsed tree owns the nodes that the loops walk. text_of returns copies, so the lines stay
  // valid after cJSON_Delete frees the tree.
  cJSON* tree = cJSON_Parse(json.c_str());
  ASSERT_TRUE(cJSON_IsObject(tree)) << json;
  std::vector<std::string> lines;
  const cJSON* page = nullptr;
  // The macro runs zero times on a null array, so a missing "pages", "sections" or "rows" leaves
  // lines out of the list and the comparison reports it.
  cJSON_ArrayForEach(page, cJSON_GetObjectItemCaseSensitive(tree, "pages")) {
    lines.push_back("# " + text_of(page, "title"));
    const cJSON* section = nullptr;
    cJSON_ArrayForEach(section, cJSON_GetObjectItemCaseSensitive(page, "sections")) {
      // A section without a title yields "## " with its trailing blank, which is why the expected
      // list holds several such lines.
      lines.push_back("## " + text_of(section, "title"));
      const cJSON* row = nullptr;
      cJSON_ArrayForEach(row, cJSON_GetObjectItemCaseSensitive(section, "rows")) {
        lines.push_back(text_of(row, "id") + " " + text_of(row, "kind") + " " +
                        text_of(row, "label"));
      }
    }
  }
  // This is the view with nothing special going on. Rows that need classic mode or a hosted room
  // are left out, while language.japanese_note is in because Japanese is unavailable; its label is
  // empty, so its line ends in a blank. The table's Mods page is not in this view either.
  const std::vector<std::string> expected = {
      "# Display",
      "## ",
      "display.fullscreen toggle Fullscreen",
      "display.vsync toggle VSync",
      "display.show_fps toggle Show FPS",
      "## ",
      "display.frame_rate choice Frame rate",
      "display.aspect choice Aspect ratio",
      "display.hud_at_edges toggle HUD at the screen edges",
      "display.resolution choice Resolution",
      "display.rendering status Rendering",
      "## Picture",
      "display.wiggle toggle Polygon wiggle",
      "display.true_color toggle True colour",
      "display.texture_filter choice Texture filter",
      "display.aniso choice Anisotropic filtering",
      "display.detailed_map toggle Detailed map",
      "display.fog choice Fog",
      "display.enhanced_distance number Enhanced distance",
      "display.antialiasing choice Anti-aliasing",
      "## Lighting",
      "display.pixel_lighting toggle Per-pixel lighting",
      "display.dynamic_light choice Dynamic lights",
      "display.flame_glow toggle Flame glow",
      "display.ao choice Ambient occlusion",
      "## Accuracy",
      "display.depth_buffer toggle Depth buffer (experimental)",
      "# Audio",
      "## ",
      "audio.volume number Volume",
      "# Controls",
      "## ",
      "controls.look_limit number Look up/down limit",
      "controls.pad_layout choice Gamepad buttons",
      "## Sticks",
      "analog.style choice Controls",
      "analog.stick_sens choice Stick sensitivity",
      "analog.invert_pitch toggle Invert camera",
      "## Fine tuning",
      "analog.turn_sensitivity number Turn speed",
      "analog.pitch_sensitivity number Look up/down speed",
      "analog.move_sensitivity number Walk speed",
      "analog.look_response choice Look response",
      "analog.look_deadzone number Look deadzone",
      "analog.move_deadzone number Move deadzone",
      "analog.look_curve number Look curve",
      "analog.move_curve number Move curve",
      "analog.acceleration_max number Acceleration up to",
      "analog.acceleration_time_s number Acceleration time",
      "analog.invert_turn toggle Invert turn",
      "analog.invert_strafe toggle Invert strafe",
      "analog.invert_forward toggle Invert walk",
      "## Keyboard (rebinding is planned)",
      "controls.keys.Move / strafe status Move / strafe",
      "controls.keys.Turn status Turn",
      "controls.keys.Look status Look",
      "controls.keys.Attack status Attack",
      "controls.keys.Magic status Magic",
      "controls.keys.Interact status Interact",
      "controls.keys.Menu status Menu",
      "controls.keys.Back status Back",
      "controls.keys.Quick save status Quick save",
      "controls.keys.Quick load status Quick load",
      "controls.keys.Pause status Pause",
      "controls.keys.Overlay status Overlay",
      "controls.keys.Fullscreen status Fullscreen",
      "# Gameplay",
      "## ",
      "gameplay.classic_mode toggle Classic mode",
      "## ",
      "gameplay.tick_rate choice Tick rate",
      "gameplay.auto_use_keys toggle Use carried keys on locked doors and chests",
      "gameplay.reload_on_death toggle Reload the last save on death",
      "## Enemies",
      "gameplay.enemy_turn_speed choice Enemy turn speed",
      "# Language",
      "## ",
      "gameplay.language choice Language",
      "## Game files",
      "language.files.en status English v1.0",
      "language.files.ja status Japanese",
      "language.japanese_note status ",
      "language.add_disc action Add Japanese disc...",
      "# Interface",
      "## ",
      "overlay.run_setup action Run setup again",
      "overlay.pause_when_open toggle Pause the game while the overlay is open",
      "overlay.item_descriptions toggle Item descriptions in the game's menus",
      "overlay.ui_scale number Interface scale",
      "## Updates",
      "overlay.update_check toggle Check for updates at launch",
      "## Discord",
      "discord.enabled toggle Discord Rich Presence",
      "discord.level toggle Level",
      "discord.location toggle Location",
      "discord.vitals toggle HP and MP",
      "discord.exp toggle EXP",
      "# Multiplayer",
      "## ",
      "online.name_bars choice Name bars",
      "online.pickup_feed toggle Party's finds",
      "online.messages toggle Messages",
  };
  EXPECT_EQ(lines, expected);
  cJSON_Delete(tree);
  // The compact text: no blank outside the quoted texts.
  bool quoted = false;
  // Each quote without a backslash before it flips the state. In {"label":"Show FPS"} the blank
  // lies between an opening and a closing quote and passes, while a blank after the colon would
  // fail.
  for (std::size_t i = 0; i < json.size(); ++i) {
    if (json[i] == '"' && json[i - 1] != '\\') quoted = !quoted;
    if (!quoted) {
      ASSERT_NE(json[i], ' ') << json.substr(i - 20, 40);
    }
  }
}

// Reads each row's current value through its own getter and turns it into a label, so one case
// covers both the default setting and its wording.
TEST_F(Options, RowsShowTheDefaultsAsTheirLabels) {
  struct Case {
    const char* id;
    const char* label;
  };
  const Case cases[] = {
      {"display.frame_rate", "Match display refresh"},
      {"display.aspect", "4:3 (original)"},
      {"display.resolution", "Native (match window)"},
      {"display.texture_filter", "Sharp (even texels)"},
      {"display.aniso", "16x"},
      {"display.fog", "Per pixel, by distance"},
      {"display.antialiasing", "FXAA"},
      {"display.dynamic_light", "On, with shadows"},
      {"display.ao", "Medium"},
      {"display.rendering", "320x240"},
      {"display.enhanced_distance", "0 cells"},
      {"audio.volume", "100%"},
      {"controls.look_limit", "70 deg"},
      {"controls.pad_layout", "West layout"},
      {"analog.style", "2D (twin stick)"},
      {"analog.stick_sens", "1.00x"},
      {"analog.look_response", "Eased (original)"},
      {"analog.look_deadzone", "0.15"},
      {"analog.look_curve", "1.35"},
      {"analog.acceleration_max", "2.2x"},
      {"analog.acceleration_time_s", "0.50 s"},
      {"gameplay.tick_rate", "15 a second (default)"},
      {"gameplay.enemy_turn_speed", "Automatic"},
      {"overlay.ui_scale", "1.00"},
      {"online.name_bars", "Through walls"},
      {"controls.keys.Quick load", "F4 (also on the title screen)"},
      {"gameplay.language", "English"},
      {"language.files.en", "ready"},
      {"language.files.ja", "not set up"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.id);
    // A row that is not found ends the test here, because the next step dereferences it.
    const quenlor::OptionRow* row = qv::ext::options().find(c.id);
    ASSERT_NE(row, nullptr);
    EXPECT_EQ(quenlor::option_value_label(*row, row->get()), c.label);
  }
  // The automatic choice covers a stored factor. Turning it off brings out the default of 1.5,
  // shown as "x1.50".
  qv::ext::settings().enemy_turn_auto = false;
  EXPECT_EQ(
      quenlor::option_value_label(*qv::ext::options().find("gameplay.enemy_turn_speed"),
                                  qv::ext::options().find("gameplay.enemy_turn_speed")->get()),
      "x1.50");
}

// Whether a row is in the view of every feature, whether it is enabled, and its note.
struct Seen {
  bool present;
  bool enabled;
  std::string note;
  // Comparing all three members means that an unexpected note fails a row even when its presence
  // and enabled state are right.
  bool operator==(const Seen&) const = default;
};
// Lets the test library print a mismatch in words, such as "shown disabled ''", rather than as raw
// bytes.
std::ostream& operator<<(std::ostream& out, const Seen& seen) {
  return out << (seen.present ? "shown" : "absent") << (seen.enabled ? " enabled" : " disabled")
             << " '" << seen.note << "'";
}

// Builds the view anew on each call, so the answer reflects the settings and the World at that
// moment. An id found nowhere gives the same value as the absent constant in StateRules.
Seen seen(const std::string& id) {
  // 0xFF sets all eight low feature bits, so rows that this platform would leave out can be
  // checked as well. That is how controls.touch_haptics is seen here but not in the JSON view.
  for (const quenlor::OptionPageView& page : qv::ext::options().view(0xFF)) {
    for (const quenlor::OptionSectionView& section : page.sections) {
      for (const quenlor::OptionRowView& row : section.rows) {
        if (row.row->id == id) return {true, row.state.enabled, row.state.note};
      }
    }
  }
  return {false, false, ""};
}

TEST_F(Options, StateRules) {
  // Shorthands for the three common results, each with an empty note. Rows that carry a note spell
  // out the full value in their case.
  const Seen on{true, true, ""}, off{true, false, ""}, absent{false, false, ""};
  struct Expect {
    const char* id;
    Seen state;
  };
  // A case arranges default settings and a fresh World, then lists the rows to look at. Rows not
  // listed are not checked for that case.
  struct Case {
    const char* name;
    std::function<void(qv::ext::Settings&, World&)> arrange;
    std::vector<Expect> expect;
  };
  // The note is the same whether the switch is forced on or off, so both cases share it.
  const std::string set_by_env = "Set by QV_DISCORD for this run.";
  const Case cases[] = {
      {"defaults",
       [](qv::ext::Settings&, World&) {},
       {{"controls.classic_note", absent},
        {"display.classic_note", absent},
        {"controls.look_limit", on},
        {"controls.touch_haptics", on},
        {"display.vsync", on},
        {"display.hud_at_edges", off},
        {"display.flame_glow", on},
        {"gameplay.tick_rate", on},
        {"analog.acceleration_max", off},
        {"online.room_open", absent},
        {"online.send_away.0", absent},
        {"gameplay.classic_mode", on}}},
      {"classic mode",
       [](qv::ext::Settings& s, World&) { s.classic_mode = true; },
       {{"controls.classic_note", on},
        {"display.classic_note", on},
        {"controls.look_limit", off},
        {"controls.pad_layout", on},
        {"controls.touch_haptics", on},
        {"controls.keys.Menu", on},
        {"analog.style", off},
        {"analog.turn_sensitivity", off},
        {"display.fullscreen", on},
        {"display.vsync", on},
        {"display.show_fps", on},
        {"display.frame_rate", off},
        {"display.wiggle", off},
        {"display.depth_buffer", off},
        {"audio.volume", on},
        {"gameplay.tick_rate", off},
        {"gameplay.auto_use_keys", off},
        {"gameplay.reload_on_death", off},
        {"gameplay.enemy_turn_speed", off},
        {"gameplay.classic_mode",
         {true, true, "On: as originally shipped. Your own settings are kept for later."}},
        {"overlay.ui_scale", on},
        {"online.name_bars", on}}},
      {"D-pad",
       [](qv::ext::Settings& s, World&) { s.analog.enabled = false; },
       {{"analog.style", on},
        {"analog.stick_sens", off},
        {"analog.invert_pitch", off},
        {"analog.turn_sensitivity", off},
        {"analog.look_response", off},
        {"analog.invert_forward", off},
        {"analog.acceleration_max", off}}},
      {"tank",
       [](qv::ext::Settings& s, World&) { s.analog.sticks = 1; },
       {{"analog.invert_pitch", off},
        {"analog.look_response", off},
        {"analog.acceleration_max", off},
        {"analog.acceleration_time_s", off},
        {"analog.turn_sensitivity", on},
        {"analog.stick_sens", on}}},
      {"twin stick with acceleration",
       [](qv::ext::Settings& s, World&) { s.analog.look_acceleration = true; },
       {{"analog.acceleration_max", on},
        {"analog.acceleration_time_s", on},
        {"analog.invert_pitch", on},
        {"analog.look_response", on}}},
      {"picture rules",
       [](qv::ext::Settings& s, World&) {
         // Three separate rules in one case: an unlimited frame rate disables VSync, a wide aspect
         // enables the HUD row that 4:3 keeps disabled, and switching dynamic lights off disables
         // flame glow.
         s.frame_rate = -1;
         s.aspect = "16:9";
         s.dynamic_lights = false;
       },
       {{"display.vsync", off}, {"display.hud_at_edges", on}, {"display.flame_glow", off}}},
      {"another negative frame rate counts as unlimited",
       [](qv::ext::Settings& s, World&) { s.frame_rate = -7; },
       {{"display.vsync", off}}},
      {"guest following the host",
       [](qv::ext::Settings&, World& w) { w.following = true; },
       {{"gameplay.tick_rate", off}, {"gameplay.auto_use_keys", on}, {"online.room_open", absent}}},
      {"hosting with guests in slots 0 and 2",
       [](qv::ext::Settings&, World& w) {
         // Slot 1 stays empty, so its row is absent while slots 0 and 2 show the guests' names as
         // notes. The rows keep their slot numbers and do not close up.
         w.hosting = true;
         w.guests[0] = "KNIGHT1";
         w.guests[2] = "KNIGHT3";
       },
       {{"online.room_open", on},
        {"online.revive_wait_s", on},
        {"online.send_away.0", {true, true, "KNIGHT1"}},
        {"online.send_away.1", absent},
        {"online.send_away.2", {true, true, "KNIGHT3"}},
        {"gameplay.tick_rate", on}}},
      {"Discord forced on over a stored off",
       [](qv::ext::Settings& s, World& w) {
         // The stored switch is off but the forced value is on. The detail rows are expected to be
         // enabled, so they follow the value in effect and not the stored one.
         s.discord_enabled = false;
         w.forced = true;
         w.forced_value = true;
       },
       {{"discord.enabled", {true, false, set_by_env}},
        {"discord.level", on},
        {"discord.exp", on}}},
      {"Discord forced off",
       [](qv::ext::Settings&, World& w) { w.forced = true; },
       {{"discord.enabled", {true, false, set_by_env}}, {"discord.location", off}}},
      {"Discord off by the stored switch",
       [](qv::ext::Settings& s, World&) { s.discord_enabled = false; },
       {{"discord.enabled", on}, {"discord.vitals", off}}},
      {"an update is known",
       [](qv::ext::Settings&, World& w) { w.update_note = "Quenlor1 0.3.0 is available."; },
       {{"overlay.update_check", {true, true, "Quenlor1 0.3.0 is available."}}}},
      {"only Japanese",
       [](qv::ext::Settings&, World& w) {
         // The World starts with English available, requested and playing, so all of these must
         // change for a Japanese-only set-up. With a single language there is nothing to choose,
         // and the row is shown disabled with a note.
         w.available[0] = true;
         w.available[1] = false;
         w.playing = w.requested = Language::Japanese;
       },
       {{"language.english_note", on},
        {"language.download_english", on},
        {"language.patch_file", on},
        {"language.japanese_note", absent},
        {"language.add_disc", absent},
        {"language.task", absent},
        {"gameplay.language",
         {true, false, "In use: Japanese. The game's Configuration menu can switch too."}}}},
      {"both languages, Japanese asked for",
       [](qv::ext::Settings&, World& w) {
         // Playing stays English while Japanese is requested, and that difference produces the
         // note about switching on return to the game.
         w.available[0] = true;
         w.requested = Language::Japanese;
       },
       {{"gameplay.language", {true, true, "Switches to Japanese when you return to the game."}},
        {"language.english_note", absent},
        {"language.japanese_note", absent},
        {"language.switch", absent},
        {"language.task_ok", absent}}},
      {"a download running",
       [](qv::ext::Settings&, World& w) {
         // English must be missing for its download row to exist at all. The running task then
         // disables the download and patch rows but leaves them in view.
         w.available[0] = true;
         w.available[1] = false;
         w.task = qv::LANGUAGE_TASK_RUNNING;
       },
       {{"language.task", on},
        {"language.download_english", off},
        {"language.patch_file", off},
        {"language.switch", absent}}},
      {"a task finished with the other language",
       [](qv::ext::Settings&, World& w) {
         // English is still available from the World's defaults while Japanese is playing, so the
         // finished task offers the switch and the plain confirmation row stays out.
         w.available[0] = true;
         w.playing = Language::Japanese;
         w.task = qv::LANGUAGE_TASK_DONE;
       },
       {{"language.task", on}, {"language.switch", on}, {"language.task_ok", absent}}},
      {"a task failed",
       [](qv::ext::Settings&, World& w) { w.task = qv::LANGUAGE_TASK_FAILED; },
       {{"language.task", on},
        {"language.task_ok", on},
        {"language.switch", absent},
        {"language.add_disc", on}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Without this reset the classic mode set by one case would lock rows in the cases after it.
    qv::ext::settings_forget();
    s_world = World{};
    // Writes straight into the settings and not through the rows, so a case can store a value such
    // as a frame rate of -7 without passing a row's checks.
    c.arrange(qv::ext::settings(), s_world);
    for (const Expect& e : c.expect) {
      SCOPED_TRACE(e.id);
      EXPECT_EQ(seen(e.id), e.state);
    }
  }
  // Features this platform lacks take rows out of its view, but not out of the table.
  const std::string json = qv::ext::options_json();
  // The JSON view uses the platform's own features. 0x6F is 0110 1111 in binary, so two of the
  // eight bits that seen() asks for are clear here.
  EXPECT_EQ(json.find("controls.touch_haptics"), std::string::npos);
  EXPECT_EQ(qv::ext::platform_features(), 0x6Fu);
  // Changes look the row up in the table and not in the platform's view, so a row that is not
  // shown can still be set by its id.
  EXPECT_EQ(qv::ext::option_change("controls.touch_haptics", "off"), "");
  EXPECT_FALSE(qv::ext::settings().touch_haptics);
}

// Choices and toggles refuse a text that is not one of their values, while numbers are rounded and
// held within their range: a look limit of 40.5 becomes 41, 90 becomes 85 and 10 becomes 17.
TEST_F(Options, ChangesByText) {
  struct Case {
    const char* id;
    const char* text;
    // The reason for a refusal; an empty text means that the change was accepted.
    const char* reason;
    // Null where the case has no setting to look at. For refused texts it checks that the default
    // is still in place.
    std::function<bool(const qv::ext::Settings&)> stored;
  };
  using S = const qv::ext::Settings&;
  // The refusals tell two stages apart. "40 " with its trailing blank is not read as a number at
  // all, while "nan" gets past that check and is then turned down with "cannot change it now".
  const Case cases[] = {
      {"display.vsync", "on", "", [](S s) { return s.vsync; }},
      {"display.vsync", "yes", "not a value it takes", [](S s) { return !s.vsync; }},
      {"display.nothing", "on", "no such option", nullptr},
      {"display.frame_rate", "30", "not a value it takes", [](S s) { return s.frame_rate == 0; }},
      {"display.frame_rate", "60", "", [](S s) { return s.frame_rate == 60; }},
      {"display.frame_rate", "-1", "", [](S s) { return s.frame_rate == -1; }},
      {"display.aspect", "16:9", "", [](S s) { return s.aspect == "16:9"; }},
      {"display.aspect", "", "not a value it takes", [](S s) { return s.aspect == "4:3"; }},
      {"display.aniso", "1", "", [](S s) { return s.mipmaps && s.anisotropy == 1; }},
      {"display.wiggle", "true", "", [](S s) { return !s.subpixel && !s.perspective; }},
      {"display.enhanced_distance", "2.6", "", [](S s) { return s.enhanced_distance == 3; }},
      {"display.enhanced_distance", "-1", "", [](S s) { return s.enhanced_distance == 0; }},
      {"display.rendering", "", "not a value it takes", nullptr},
      {"controls.look_limit", "40.5", "", [](S s) { return s.look_limit == 41; }},
      {"controls.look_limit", "90", "", [](S s) { return s.look_limit == 85; }},
      {"controls.look_limit", "10", "", [](S s) { return s.look_limit == 17; }},
      {"controls.look_limit", "nan", "cannot change it now",
       [](S s) { return s.look_limit == 70; }},
      {"controls.look_limit", "40 ", "not a value it takes", nullptr},
      {"controls.pad_layout", "jp", "", [](S s) { return s.pad_layout == "jp"; }},
      {"analog.acceleration_max", "2.25", "cannot change it now",  // only with acceleration
       [](S s) { return s.analog.acceleration_max == 2.2f; }},
      {"analog.look_deadzone", "0.7", "", [](S s) { return s.analog.look_deadzone == 0.5f; }},
      {"analog.style", "3", "", [](S s) { return s.analog.look_acceleration; }},
      {"analog.style", "1.5", "not a value it takes", nullptr},
      {"analog.stick_sens", "1.5", "",
       [](S s) { return s.analog.turn_sensitivity == 1.5f && s.analog.pitch_sensitivity == 1.5f; }},
      {"audio.volume", "55.5", "", [](S s) { return s.volume == 56; }},
      {"audio.volume", "150", "", [](S s) { return s.volume == 100; }},
      {"gameplay.enemy_turn_speed", "2.5", "",
       [](S s) { return !s.enemy_turn_auto && s.enemy_turn == 2.5f; }},
      {"gameplay.tick_rate", "20", "", [](S s) { return s.tick_rate == 20; }},
      {"overlay.ui_scale", "1.23", "", [](S s) { return s.ui_scale == 1.25f; }},
      {"overlay.ui_scale", "3", "", [](S s) { return s.ui_scale == 2.5f; }},
      {"online.revive_wait_s", "45", "not a value it takes",
       [](S s) { return s.revive_wait_s == 30; }},
      {"online.revive_wait_s", "60", "", [](S s) { return s.revive_wait_s == 60; }},
      {"overlay.run_setup", "now", "cannot press it now", nullptr},
      {"overlay.run_setup", "", "", nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.id) + " " + c.text);
    // Each case starts from unchanged defaults. The World is not renewed in this loop, so its
    // counters add up over all the cases and are checked afterwards.
    qv::ext::settings_forget();
    EXPECT_EQ(qv::ext::option_change(c.id, c.text), c.reason);
    if (c.stored) {
      EXPECT_TRUE(c.stored(qv::ext::settings()));
    }
    // An accepted change marks the settings dirty even if the value ends up the same: a volume of
    // 150 is held to 100, which is already the default. Pressing run_setup is accepted too, but
    // stores nothing and leaves them clean.
    EXPECT_EQ(qv::ext::settings_dirty(), *c.reason == '\0' && c.stored != nullptr);
  }
  // The table presses this action twice. The press with the text "now" is refused before the
  // service is called, so one run is counted.
  EXPECT_EQ(s_world.setup_runs, 1);
  EXPECT_EQ(s_world.room_settings_sent, 2);  // the tick rate and the revive wait
  qv::ext::settings_forget();
  // Style 3 turns look acceleration on, which enables the row that refused this same text in the
  // table. The value is kept in tenths, so 2.25 becomes 2.3.
  EXPECT_EQ(qv::ext::option_change("analog.style", "3"), "");
  EXPECT_EQ(qv::ext::option_change("analog.acceleration_max", "2.25"), "");
  EXPECT_EQ(qv::ext::settings().analog.acceleration_max, 2.3f);

  // Classic mode: the text is checked first, then the lock.
  qv::ext::settings_forget();
  // Set directly, so the room is not told and the count stays at 2 until the option itself is
  // changed below.
  qv::ext::settings().classic_mode = true;
  // 60 is a valid choice and so reaches the lock, while 61 is stopped earlier by the check of the
  // text. The stored rate stays 0 in both cases.
  EXPECT_EQ(qv::ext::option_change("display.frame_rate", "60"), "cannot change it now");
  EXPECT_EQ(qv::ext::option_change("display.frame_rate", "61"), "not a value it takes");
  EXPECT_EQ(qv::ext::settings().frame_rate, 0);
  // The classic mode row has to stay open to changes while the mode is on, since the mode is
  // switched off through it.
  EXPECT_EQ(qv::ext::option_change("gameplay.classic_mode", "off"), "");
  EXPECT_EQ(s_world.room_settings_sent, 3);  // classic mode changes the room's rules
}

TEST_F(Options, ActionsAndLanguageChoice) {
  // A hidden but enabled row still runs: the service finds no guest.
  EXPECT_EQ(qv::ext::option_change("online.send_away.1", ""), "");
  EXPECT_EQ(s_world.sent_away, std::vector<std::size_t>{1});

  // The language choice is refused while one language is missing.
  EXPECT_EQ(qv::ext::option_change("gameplay.language", "ja"), "cannot change it now");
  // The rule asks the service at each change, so making Japanese available lifts the refusal
  // without a rebuild of the table.
  s_world.available[0] = true;
  EXPECT_EQ(qv::ext::option_change("gameplay.language", "ja"), "");
  // Exactly one request: the refused attempt before it did not reach the service.
  EXPECT_EQ(s_world.requests, std::vector<Language>{Language::Japanese});
  // One choice has to arrive in three places: the language service, the stored setting as text,
  // and the program-wide preference.
  EXPECT_EQ(qv::ext::settings().language, "ja");
  EXPECT_EQ(qv::language_preference, Language::Japanese);
  EXPECT_TRUE(qv::ext::settings_dirty());

  // After a finished task, the switch goes to the other language and clears the task.
  s_world.playing = Language::Japanese;
  // A finished task with both languages available and Japanese playing is the state that brings up
  // the switch row, whose target is then English.
  s_world.task = qv::LANGUAGE_TASK_DONE;
  EXPECT_EQ(qv::ext::option_change("language.switch", ""), "");
  EXPECT_EQ(s_world.requested, Language::English);
  EXPECT_EQ(qv::ext::settings().language, "en");
  EXPECT_EQ(s_world.clears, 1);
  // The press cleared the task to idle, so the row that depends on a finished task is gone.
  EXPECT_EQ(seen("language.switch").present, false);

  // With English unavailable the download can be pressed, but not while a task is running. The
  // refused press does not reach the service, so one download is counted at the end.
  s_world.available[1] = false;
  s_world.task = qv::LANGUAGE_TASK_RUNNING;
  EXPECT_EQ(qv::ext::option_change("language.download_english", ""), "cannot press it now");
  s_world.task = qv::LANGUAGE_TASK_IDLE;
  EXPECT_EQ(qv::ext::option_change("language.download_english", ""), "");
  EXPECT_EQ(s_world.downloads, 1);
  // The preference is a global outside the World and the fixture, so it is put back by hand.
  qv::language_preference = Language::English;
}

TEST_F(Options, RebuildKeepsTheTableObject) {
  // Remembers the address, since code that holds a pointer or reference to the table must still
  // reach it after a rebuild.
  quenlor::OptionTable* before = &qv::ext::options();
  qv::ext::options_rebuild();
  EXPECT_EQ(&qv::ext::options(), before);
  // Eight pages in the table against seven in the JSON view of the defaults; the eighth is Mods,
  // which comes last.
  EXPECT_EQ(qv::ext::options().pages().size(), 8u);
  EXPECT_EQ(qv::ext::options().pages().back().title, "Mods");
  EXPECT_EQ(qv::ext::option_change("display.vsync", "on"), "");
}
}  // namespace
