// port/ext/setup/setup.cpp: the first-run setup's content, its check and start, the per-frame drawing
// and polling, and the agent's commands.
#include "port/ext/setup/setup.h"

#include <cmath>
#include <cstdio>
#include <functional>
#include <optional>
#include <utility>
#include <vector>

#include <SDL3/SDL.h>

#include "port/ext/settings/options_table.h"
#include "port/ext/settings/settings.h"
#include "port/ext/setup/setup_overlay.h"

namespace qv::ext {
namespace {
using quenlor::OptionValue;
using quenlor::SetupChoice;
using quenlor::SetupGroup;
using quenlor::SetupOptionItem;
using quenlor::SetupPage;
using quenlor::SetupValue;

// A stored setup_seen below this number gets the first-run welcome in qv1_content; anything else
// gets the text for running the setup again.
constexpr int SETUP_VERSION = 2;

const char* const TIER_TEXT =
    "Choose an option for each row, or set them all at once. Original is the game as the console "
    "ran it. Balanced keeps that look and feel with steady polygons and smooth colour. Modern adds "
    "the port's enhancements.";

SetupValue value(const char* option, OptionValue v) { return {option, std::move(v)}; }
// The double parameter turns an integer literal such as 16 into a double before the OptionValue is
// built, so numeric values all hold the same variant alternative.
SetupValue number(const char* option, double v) { return {option, OptionValue(v)}; }
SetupValue flag(const char* option, bool v) { return {option, OptionValue(v)}; }

// The tiers are ids from the content's tier list and must match them letter for letter. An empty
// list leaves the choice out of every tier, so it can only be picked by hand.
SetupChoice choice(const char* label, const char* help, std::vector<std::string> tiers,
                   std::vector<SetupValue> values, bool gpu_cost = false) {
  return {label, help, std::move(tiers), std::move(values), gpu_cost};
}

// The empty middle field is shown_when: the item has no condition, and check_content finds no
// value in it to test.
SetupOptionItem option_item(const char* option, quenlor::SetupLook look) {
  return {option, std::nullopt, look};
}

// The image group's values: the console's wobble, 15-bit colour and coarse map, or none of them.
std::vector<SetupValue> image_values(bool console, double filter, double aniso) {
  // The console flag goes in straight for the wobble and inverted for colour and map.
  // image_values(false, 3, 16) gives wiggle off, true colour on, filter 3, anisotropy 16 and the
  // detailed map on.
  return {flag("display.wiggle", console), flag("display.true_color", !console),
          number("display.texture_filter", filter), number("display.aniso", aniso),
          flag("display.detailed_map", !console)};
}

// Within each group here, each tier id stands in exactly one choice, so a tier selects one answer
// per group. The choices of a group also set the same options, so moving from one to another
// leaves no value of the former behind. Keep both properties when adding a choice.
quenlor::SetupPage presentation_page() {
  SetupGroup image{"image", "Image", "", {}};
  image.choices = {
      choice("Wobbling, warping, dithered",
             "As the console drew it: textures warp, polygons wobble on the 320x240 grid, 15-bit "
             "colour with dither, unfiltered textures, coarse distant walls.",
             {"original"},
             image_values(true, 0, 0)),
      choice("Steady, sharp pixels",
             "Perspective-correct textures, polygons placed between pixels and full colour with no "
             "dither. The original texels stay sharp, drawn evenly, with mipmaps and 16x "
             "anisotropic filtering.",
             {"balanced", "modern"},
             image_values(false, 3, 16)),
      choice("Smooth and filtered",
             "As steady, sharp pixels, with the texels blended into each other (bilinear) instead "
             "of kept sharp.",
             {},
             image_values(false, 1, 16)),
  };
  // Balanced and modern differ here only in ambient occlusion, 0 against 2. The trailing true on
  // the last choice is its gpu_cost mark.
  SetupGroup lighting{"lighting", "Lighting and fog", "", {}};
  lighting.choices = {
      choice("Corner lighting",
             "Light and fog worked out at each polygon's corners, as the console did. No ambient "
             "occlusion.",
             {"original"},
             {flag("display.pixel_lighting", false), number("display.ao", 0), number("display.fog", 0)}),
      choice("Smooth lighting and fog",
             "Per-pixel lighting, and fog by distance from the eye. No ambient occlusion.",
             {"balanced"},
             {flag("display.pixel_lighting", true), number("display.ao", 0), number("display.fog", 2)}),
      choice("Smooth, with soft shadows",
             "Per-pixel lighting and fog, plus ambient occlusion: soft shadowing in corners, where "
             "walls meet floors and under ledges.",
             {"modern"},
             {flag("display.pixel_lighting", true), number("display.ao", 2), number("display.fog", 2)},
             true),
  };
  // Original and balanced share the first choice, and the supersampled one belongs to no tier.
  SetupGroup edges{"edges", "Edges", "", {}};
  edges.choices = {
      choice("Jagged", "No anti-aliasing.", {"original", "balanced"},
             {number("display.antialiasing", 0)}),
      choice("Smoothed (FXAA)", "Edges softened after drawing. Nearly free, and the HUD stays sharp.",
             {"modern"}, {number("display.antialiasing", 1)}),
      choice("Supersampled (4x)", "Four times the pixels, averaged: the cleanest edges.", {},
             {number("display.antialiasing", 2)}, true),
  };
  SetupGroup view{"view", "View", "", {}};
  view.choices = {
      choice("HUD in the middle",
             "The gauges and the compass stay in the 4:3 box in the middle of a wide picture.",
             {"original", "balanced"}, {flag("display.hud_at_edges", false)}),
      choice("HUD at the edges",
             "In a wide picture, the gauges move out to the left edge and the compass to the right.",
             {"modern"}, {flag("display.hud_at_edges", true)}),
  };
  return {"presentation", "Presentation", TIER_TEXT,
          {std::move(image), std::move(lighting), std::move(edges), std::move(view)}, true};
}

// The original preset passes 1 and 20, summarised as 320x240 and one frame per update; the wide
// presets pass 0 and 0, summarised as native resolution and display refresh. Classic mode is
// switched off by each preset, Custom included.
std::vector<SetupValue> preset_values(std::string aspect, double resolution, double frame_rate) {
  return {flag("gameplay.classic_mode", false), value("display.aspect", std::move(aspect)),
          number("display.resolution", resolution), number("display.frame_rate", frame_rate)};
}

// The desktop mode of the display that holds the game window, when all three are known.
const SDL_DisplayMode* desktop_mode() {
  // Each step can fail: no window yet, no display for it (SDL returns 0), or no usable mode. The
  // caller then falls back to 16:9 and leaves out the sentence about the display. The returned
  // mode is not the caller's to free.
  SDL_Window* game_window = window();
  if (game_window == nullptr) return nullptr;
  const SDL_DisplayID display = SDL_GetDisplayForWindow(game_window);
  if (display == 0) return nullptr;
  const SDL_DisplayMode* mode = SDL_GetDesktopDisplayMode(display);
  if (mode == nullptr || mode->w <= 0 || mode->h <= 0) return nullptr;
  return mode;
}

// The screen of a setup driven only by commands, without the overlay.
class UndrawnScreen final : public quenlor::SetupScreen {
 public:
  ~UndrawnScreen() override {}
  void show(const quenlor::SetupPageView&) override {}
  void close() override {}
};

// The setup is built from the content member, so the content has to be declared before it: members
// are constructed in this order and destroyed in reverse. in_overlay is set by setup_begin and
// decides which screen a run uses; actions carries input from drawing to the setup.
struct State {
  quenlor::SetupContent content;
  std::optional<quenlor::Setup> setup;
  SetupOverlayScreen overlay_screen;
  UndrawnScreen undrawn_screen;
  bool in_overlay = false;
  std::vector<std::function<void(quenlor::Setup&)>> actions;
};  // members go at exit in reverse: the actions, the screen's view, the setup, then the content
State state;

// Passed to Setup as its callback. It changes the record and marks it dirty, and does not write
// the settings out itself.
void mark_seen(int version) {
  settings().setup_seen = version;
  settings_mark_dirty();
}

// Every value of the content against the option table; logs each refused one and the counts.
void check_content(const quenlor::SetupContent& content) {
  const quenlor::OptionTable& table = options();
  int values = 0, problems = 0;
  // A refused value is counted and logged without stopping, so one run reports every mismatch
  // between the content and the option table.
  auto check = [&](const SetupValue& v) {
    ++values;
    if (table.check(v.option, v.value)) return;
    ++problems;
    std::printf("[setup] %s: not a value it takes\n", v.option.c_str());
  };
  for (const quenlor::SetupPreset& preset : content.presets) {
    for (const SetupValue& v : preset.values) check(v);
  }
  for (const SetupPage& page : content.pages) {
    for (const quenlor::SetupItem& item : page.items) {
      // An item that is not a group is taken to be an option item; std::get would throw on a third
      // kind, so a new item type needs its own branch. Option items carry no values except the
      // optional shown_when condition.
      if (const auto* group = std::get_if<SetupGroup>(&item)) {
        for (const SetupChoice& c : group->choices) {
          for (const SetupValue& v : c.values) check(v);
        }
      } else if (const auto& option = std::get<SetupOptionItem>(item); option.shown_when) {
        check(*option.shown_when);
      }
    }
  }
  std::printf("[setup] check: %d value(s), %d problem(s)\n", values, problems);
  std::fflush(stdout);
}
}  // namespace

// Picks the named shape whose ratio lies closest to the display's. 3440 x 1440 is 2.389, which is
// 0.019 from 21:9 and 0.611 from 16:9, so it gives "21:9". A portrait display falls to 4:3, the
// narrowest candidate. The result points to a string literal and stays valid.
const char* setup_display_aspect(int width, int height) {
  if (width <= 0 || height <= 0) return "16:9";
  struct Candidate {
    const char* name;
    double ratio;
  };
  // 21:9 is held as 64/27, about 2.370, which is exactly 2560 x 1080; 21/9 itself would be 2.333.
  static const Candidate candidates[] = {
      {"4:3", 4.0 / 3.0}, {"16:10", 1.6}, {"16:9", 16.0 / 9.0}, {"21:9", 64.0 / 27.0}};
  const double r = double(width) / double(height);
  const Candidate* best = &candidates[0];
  for (const Candidate& c : candidates) {
    // The strict comparison keeps the earlier candidate on a tie.
    if (std::fabs(c.ratio - r) < std::fabs(best->ratio - r)) best = &c;
  }
  return best->name;
}

std::string setup_display_sentence(int width, int height, float refresh_rate) {
  std::string text = "Your display: " + std::to_string(width) + " x " + std::to_string(height);
  // Rounded to whole hertz, so 59.94 reads as 60. A rate of 0 leaves this part out.
  if (refresh_rate > 0) text += " at " + std::to_string(std::lround(double(refresh_rate))) + " Hz";
  return text + ".";
}

// Builds the whole content anew on each call, because the welcome depends on setup_seen and the
// presets and display text on the current display. setup_begin can therefore build it three times:
// for the check, for the due test and for the run.
quenlor::SetupContent qv1_content() {
  quenlor::SetupContent content;
  content.version = SETUP_VERSION;
  const std::string prompt =
      "Choose a starting point. Every choice it makes is shown on the pages that follow, where "
      "you can change any of them.";
  if (settings().setup_seen < SETUP_VERSION) {
    content.welcome = {"Welcome",
                    "Before you play, choose how the game should look and control. Everything here "
                    "can be changed later in the settings.",
                    prompt, "Skip setup"};
  } else {
    content.welcome = {"Run Setup Again",
                    "Choose again how the game should look and control. Your current settings are "
                    "where Custom starts.",
                    prompt, "Cancel"};
  }
  // These ids are the keys that the choices' tier lists and the presets' tier fields refer to;
  // renaming one means changing it in all of those places.
  content.tiers = {
      {"original", "Original", "As the console ran it."},
      {"balanced", "Balanced", "That look and feel, with steady polygons and smooth colour."},
      {"modern", "Modern", "Every enhancement the port adds."},
  };
  const SDL_DisplayMode* mode = desktop_mode();
  const std::string aspect = mode != nullptr ? setup_display_aspect(mode->w, mode->h) : "16:9";
  // On a 2560 x 1440 display this reads "16:9 / Native resolution / Display refresh".
  const std::string wide_summary = aspect + " / Native resolution / Display refresh";
  // The fourth field names the tier a preset goes with. Custom has none and sets only classic
  // mode, so the other options keep their current values as its starting point.
  content.presets = {
      {"original", "Original",
       "The game as the console ran it: its picture, and one stick that walks and turns as its "
       "D-pad did.",
       "original", preset_values("4:3", 1, 20), "4:3 / 320x240 / One frame per update"},
      {"balanced", "Balanced",
       "The console's look and feel with its rendering artifacts (texture warping, vertex jitter) "
       "corrected, and analog controls.",
       "balanced", preset_values(aspect, 0, 0), wide_summary},
      {"modern", "Modern",
       "Every enhancement the port adds: smoother motion, sharper textures, ambient occlusion, "
       "anti-aliasing and twin-stick controls.",
       "modern", preset_values(aspect, 0, 0), wide_summary},
      {"custom", "Custom", "Start from your current settings.", "", {flag("gameplay.classic_mode", false)},
       ""},
  };

  std::string display_text = "How the picture is shown, apart from the styles that follow.";
  if (mode != nullptr) display_text += " " + setup_display_sentence(mode->w, mode->h, mode->refresh_rate);
  SetupGroup window_group{"window", "Window", "", {}};
  window_group.choices = {
      choice("Windowed", "", {}, {flag("display.fullscreen", false)}),
      choice("Fullscreen", "Also Alt+Enter or F11.", {}, {flag("display.fullscreen", true)}),
  };
  // The window group spells out its choices, while the three option items only name an option and
  // how it is shown, so their possible values are not listed here.
  SetupPage display{"display", "Display", display_text,
                    {std::move(window_group),
                     option_item("display.resolution", quenlor::SetupLook::stepper),
                     option_item("display.aspect", quenlor::SetupLook::stepper),
                     option_item("display.frame_rate", quenlor::SetupLook::slider)},
                    false};

  SetupGroup looking{"looking", "Looking up and down", "", {}};
  looking.choices = {
      choice("17 degrees", "The original's limit on tilting the view.", {"original"},
             {number("controls.look_limit", 17)}),
      choice("Up to 70 degrees", "Look at the ceiling and at the floor at your feet.",
             {"balanced", "modern"}, {number("controls.look_limit", 70)}),
  };
  SetupGroup vibration{"vibration", "Vibration", "", {}};
  vibration.choices = {
      choice("None", "On-screen buttons give no feedback.", {"original"},
             {flag("controls.touch_haptics", false)}),
      choice("On button press", "A short click under your finger as an on-screen button goes down.",
             {"balanced", "modern"}, {flag("controls.touch_haptics", true)}),
  };
  SetupPage controls{"controls", "Controls", TIER_TEXT, {std::move(looking), std::move(vibration)}, true};

  SetupGroup sticks{"sticks", "Controls", "", {}};
  // The style numbers agree with ControlStyle: 1 tank, 2 twin stick, 3 twin stick with
  // acceleration. The D-pad style, 0, is not offered in the setup.
  sticks.choices = {
      choice("Tank controls (3D)",
             "One stick walks and turns, as the D-pad does; the shoulder buttons strafe. You turn "
             "at the original rate.",
             {"original"}, {number("analog.style", 1)}),
      choice("Twin stick (2D)",
             "The left stick walks and strafes, the right stick turns and looks, at the D-pad's "
             "rate. You turn at the original rate.",
             {"balanced", "modern"}, {number("analog.style", 2)}),
      choice("Twin stick (2D) with acceleration",
             "As twin stick, but holding the right stick out speeds the turn up to 2.2 times.", {},
             {number("analog.style", 3)}),
  };
  SetupGroup enemy_turn{"enemy_turn", "Enemy turn speed", "", {}};
  // 0 stands for automatic, as in enemy_turn_choice; the other numbers are fixed factors. The
  // original tier takes the fixed factor 1, so its enemies do not speed up with the player.
  enemy_turn.choices = {
      choice("Automatic",
             "Enemies keep up with how fast you can turn: as the original with the D-pad, keys or "
             "a stick at its speed, faster with acceleration, three times as fast with the mouse "
             "or a touch drag.",
             {"balanced", "modern"}, {number("gameplay.enemy_turn_speed", 0)}),
      choice("x1 (original)", "Enemies turn as on the console, whatever you play with.", {"original"},
             {number("gameplay.enemy_turn_speed", 1)}),
      choice("x1.5", "Half as fast again, whatever you play with.", {},
             {number("gameplay.enemy_turn_speed", 1.5)}),
      choice("x2", "Twice as fast, whatever you play with.", {}, {number("gameplay.enemy_turn_speed", 2)}),
      choice("x3", "Three times as fast, whatever you play with.", {},
             {number("gameplay.enemy_turn_speed", 3)}),
  };
  const std::string turning_text =
      "Qerenvald's fights are balanced around how fast you turn. On the console you turned at one "
      "fixed rate, and every creature was tuned to keep up with it.\n\n"
      "The port can turn you faster: look acceleration speeds up the right stick, and the mouse or "
      "a touch drag turns as fast as you move it. A creature at its original pace can then be "
      "circled forever without landing a hit.\n\n"
      "The answer is to let creatures turn faster when they turn toward you; their wandering keeps "
      "the game's pace.";
  SetupPage turning{"turning", "Turning and difficulty", turning_text,
                    {std::move(sticks), std::move(enemy_turn)}, false};

  // The order of these calls is the order of the pages. The local pages are moved from and must
  // not be used afterwards.
  content.pages.push_back(std::move(display));
  content.pages.push_back(std::move(controls));
  content.pages.push_back(presentation_page());
  content.pages.push_back(std::move(turning));
  return content;
}

// in_overlay has to be set before setup_run, which chooses its screen by it. The content and label
// checks run with or without the overlay, so their log lines appear either way. Without the
// overlay nothing opens at start; the setup then begins only through setup_run, for instance by
// the "start" command.
void setup_begin(Overlay overlay) {
  state.in_overlay = overlay == Overlay::On;
  check_content(qv1_content());
  settings_page_check();
  if (!state.in_overlay) return;
  if (quenlor::setup_due(qv1_content(), settings().setup_seen)) setup_run();
}

void setup_run() {
  // The old setup goes first, since it was built from the content that the next line replaces. A
  // run already in progress is dropped this way and begins again.
  state.setup.reset();
  state.content = qv1_content();
  state.setup.emplace(state.content, options(), platform_features(), mark_seen);
  quenlor::SetupScreen* screen = &state.undrawn_screen;
  if (state.in_overlay) {
    // A panel screen takes precedence over the overlay's own; without the overlay the undrawn
    // screen stays, and the setup can still be driven by setup_command and read by setup_json.
    screen = setup_panel_screen();
    if (screen == nullptr) screen = &state.overlay_screen;
  }
  state.setup->start(*screen);
}

// False before the first run and also after a run has closed, when the setup object still exists.
// The functions below test this before they touch state.setup.
bool setup_open() { return state.setup && state.setup->is_open(); }

// False with a panel screen, even while the setup is open.
bool setup_shows_game() { return setup_open() && setup_panel_screen() == nullptr; }

void setup_poll() {
  for (const std::string& text : setup_panel_take_controls()) {
    // Tested for each control, because an earlier one in the same batch may have closed the setup.
    // Controls that arrive while it is closed are dropped instead of being kept for the next run.
    if (!setup_open()) continue;
    if (!state.setup->command(text)) std::printf("[setup] not a control that fits: %s\n", text.c_str());
  }
}

void setup_draw() {
  // With a panel screen, input comes through setup_poll and nothing is drawn here.
  if (!state.in_overlay || setup_panel_screen() != nullptr || !setup_open()) return;
  // Drawing only collects the actions; they run once it has finished, so the setup does not change
  // in the middle of a frame.
  state.overlay_screen.draw(state.actions);
  // Moved to a local list so that the loop does not walk state.actions while an action runs. The
  // clear is needed because a moved-from vector has no guaranteed content.
  std::vector<std::function<void(quenlor::Setup&)>> queued = std::move(state.actions);
  state.actions.clear();
  for (const auto& action : queued) {
    // An action can close the setup; those queued behind it are then discarded.
    if (!setup_open()) break;
    action(*state.setup);
  }
}

// Returns an empty string on success and for empty text, otherwise the reason for the refusal.
// "start" is handled before the open test, so it works on a closed setup and restarts an open one.
std::string setup_command(std::string_view text) {
  if (text.empty()) return {};
  if (text == "start") {
    setup_run();
    return {};
  }
  if (!setup_open()) return "setup is not open";
  if (!state.setup->command(text)) return "not a control that fits";
  return {};
}

void setup_options_rebuilt() {
  // Shows the current page again, so that an open setup picks up the rebuilt options; a closed one
  // is left alone.
  if (setup_open()) state.setup->show();
}

std::string setup_json() {
  // The JSON literal null, so the reply still parses when no setup is open.
  if (!setup_open()) return "null";
  return quenlor::setup_json(state.setup->view());
}
}  // namespace qv::ext
