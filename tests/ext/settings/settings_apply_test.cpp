// tests/ext/settings/settings_apply_test.cpp: the settings in force and what the apply functions push into
// the window, renderer, host, game and sound.
#include "port/ext/settings/settings_apply.h"

#include <SDL3/SDL.h>
#include <gtest/gtest.h>

#include "libquenlor/src/crash/crash_writer.h"
#include "port/ext/overlay/overlay.h"
#include "port/ext/settings/settings_choices.h"
#include "port/ext/settings/settings_globals.h"
#include "port/platform/input/input_bindings.h"
#include "port/platform/languages/languages.h"
#include "port/renderer/render_switches.h"
#include "port/renderer/renderer.h"
#include "tests/support/window_libraries.h"

namespace {
using qv::ext::RenderTarget;
using qv::ext::Settings;

// What the apply functions handed over, as recording fakes see it.
struct Pushed {
  int picture_calls = 0;
  qv::PictureOptions picture;
  std::vector<RenderTarget> targets;
  // Set by a test to make the recorded renderer turn down the next targets.
  bool refuse_target = false;
  qv::AnalogOptions analog;
  qv::EnemyTurnOptions enemy_turn;
  qv::PadLayout pad = qv::PadLayout::West;
  // Not a gain that a volume can give, so a test that reads 0.8 knows it was pushed.
  float gain = -1;
  // The one value that is read from outside instead of pushed. Empty means that there is no co-op
  // host's rate to follow.
  std::optional<int> room_rate;
  int fullscreen_calls = 0;
};
Pushed s_pushed;

// The entries are matched by position, so their order must stay that of ApplyOutlets. They write
// into s_pushed, which SetUp() clears for each test.
qv::ext::ApplyOutlets recording_outlets() {
  return {
      [](SDL_Window*, bool) { ++s_pushed.fullscreen_calls; },
      [](const qv::PictureOptions& options) {
        ++s_pushed.picture_calls;
        s_pushed.picture = options;
      },
      [](int columns, int factor) {
        // Recorded before the answer, so a refused target is in the list too.
        s_pushed.targets.push_back({columns, factor});
        return !s_pushed.refuse_target;
      },
      [](const qv::AnalogOptions& options) { s_pushed.analog = options; },
      [](const qv::EnemyTurnOptions& options) { s_pushed.enemy_turn = options; },
      [](qv::PadLayout layout) { s_pushed.pad = layout; },
      [](float gain) { s_pushed.gain = gain; },
      [] { return s_pushed.room_rate; },
  };
}

class SettingsApply : public testing::Test {
 protected:
  // Both the settings and the memory of what was applied are forgotten. With a remembered render
  // target from an earlier test, the same target would not be handed over again.
  void SetUp() override {
    qv::ext::settings_forget();
    qv::ext::apply_forget();
    s_pushed = Pushed{};
    qv::ext::apply_use_outlets(recording_outlets());
  }
  void TearDown() override {
    qv::ext::apply_use_outlets(qv::ext::default_apply_outlets());
    // Drops the remembered window here as well, since a test that stops early at a failed ASSERT
    // does not reach its own clean-up.
    qv::ext::overlay_remember_start(nullptr, qv::ext::Overlay::Off);
    qv::ext::settings_forget();
    qv::ext::apply_forget();
  }
};

TEST_F(SettingsApply, ClassicModeForcesTheConsoleValuesButKeepsTheStoredChoices) {
  Settings& stored = qv::ext::settings();
  stored.classic_mode = true;
  // The stored values are chosen to differ from what classic mode forces, so that a value leaking
  // through shows up below.
  stored.resolution = 4;
  stored.antialiasing = 2;
  stored.aspect = "16:9";
  stored.frame_rate = -1;
  stored.look_limit = 80;
  stored.tick_rate = 30;
  stored.enemy_turn_auto = true;
  stored.pad_layout = "jp";
  stored.volume = 80;

  const Settings& in_force = *qv::ext::effective_settings();
  // The stored choices, 16:9 at resolution 4, would give {428, 4}.
  EXPECT_EQ(qv::ext::render_target_for(in_force, 1920, 1080, 1), (RenderTarget{320, 1}));
  qv::ext::apply_render_settings();
  qv::ext::apply_control_settings();
  qv::ext::apply_audio_settings();
  EXPECT_EQ(qv::render_supersample, 1);
  EXPECT_FALSE(qv::render_smoothing);
  EXPECT_FALSE(qv::render_subpixel);
  EXPECT_EQ(qv::render_frame_limit, 0);
  EXPECT_EQ(s_pushed.picture.smoothing, 0);
  EXPECT_EQ(s_pushed.picture.texture_filter, 0);
  EXPECT_EQ(s_pushed.picture.true_color, 0);
  EXPECT_TRUE(qv::classic_mode);
  // Three vblanks a world update are 20 updates a second; the stored tick rate of 30 would give 2.
  EXPECT_EQ(qv::world_update_vblanks, 3u);
  // The lowest look limit, 17 degrees, in units of 4096 to a full turn: 17 * 4096 / 360 = 193. The
  // stored 80 degrees would give 910.
  EXPECT_EQ(qv::player_pitch_limit, 193);
  EXPECT_FALSE(s_pushed.enemy_turn.automatic);
  EXPECT_FLOAT_EQ(s_pushed.enemy_turn.factor, 1.0f);
  EXPECT_FALSE(s_pushed.analog.enabled);
  EXPECT_FALSE(qv::auto_use_keys);
  EXPECT_FALSE(qv::fix_actor_ceiling_fall);
  EXPECT_FALSE(qv::fix_spatial_panning);
  EXPECT_EQ(s_pushed.pad, qv::PadLayout::Japanese);  // kept as stored
  EXPECT_FLOAT_EQ(s_pushed.gain, 0.8f);
  // The stored record keeps the player's own values.
  EXPECT_EQ(stored.resolution, 4);
  EXPECT_EQ(stored.aspect, "16:9");
  EXPECT_TRUE(stored.analog.enabled);
  EXPECT_TRUE(stored.subpixel);

  // Leaving classic mode needs no restoring: the stored record was never changed, so applying it
  // again brings back 60 / 30 = 2 vblanks and the 80 degrees.
  stored.classic_mode = false;
  qv::ext::apply_control_settings();
  EXPECT_FALSE(qv::classic_mode);
  EXPECT_EQ(qv::world_update_vblanks, 2u);
  EXPECT_EQ(qv::player_pitch_limit, 80 * 4096 / 360);
  EXPECT_TRUE(s_pushed.enemy_turn.automatic);
  EXPECT_TRUE(qv::auto_use_keys);
}

TEST_F(SettingsApply, RenderTargetFollowsAspectResolutionAndSupersampling) {
  struct Case { const char* aspect; int resolution, antialiasing, width, height; RenderTarget t; };
  // The columns follow the aspect at 240 lines, kept within 320 and 640: 16:10 gives 240 * 1.6 =
  // 384. Resolution 0 takes the factor from the window: 1080 / 240 = 4.5 becomes 5, doubled by
  // supersampling to 10, while 962 / 240 stays 4. The factor ends at 16, so 9 * 3 = 27 is cut, and
  // INT32_MAX must not overflow on the way. The window 100 pixels wide gets factor 1 although its
  // height would allow 8.
  const Case cases[] = {
      {"window", 0, 2, 1920, 1080, {428, 10}},
      {"21:9", 1, 0, 1920, 1080, {570, 1}},
      {"16:9", 1, 0, 1920, 1080, {428, 1}},
      {"16:10", 2, 0, 1920, 1080, {384, 2}},
      {"4:3", 0, 1, 1280, 960, {320, 4}},
      {"4:3", 0, 1, 1280, 962, {320, 4}},  // only just taller: no rounding up
      {"bogus", 0, 0, 1600, 1200, {320, 5}},
      {"4:3", 9, 3, 640, 480, {320, 16}},
      {"4:3", INT32_MAX, 3, 640, 480, {320, 16}},
      {"window", 0, 0, 100, 2000, {320, 1}},
      {"window", 0, 0, 20000, 100, {640, 1}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.aspect << " " << c.width << "x" << c.height);
    Settings s;
    s.aspect = c.aspect;
    s.resolution = c.resolution;
    s.antialiasing = c.antialiasing;
    // Only the antialiasing choices 2 and 3 are supersampling, by their own number; 0 and 1 leave
    // the factor as it is.
    const int supersample = c.antialiasing == 2 ? 2 : c.antialiasing == 3 ? 3 : 1;
    EXPECT_EQ(qv::ext::render_target_for(s, c.width, c.height, supersample), c.t);
  }
}

TEST_F(SettingsApply, PaceAndPitchLimits) {
  struct Case { int look_limit, tick_rate; int pitch; unsigned vblanks; };
  // The look limit is held to 17 to 85 degrees and then turned into 4096ths of a turn, rounded
  // down: 70 * 4096 / 360 = 796. The vblanks are 60 divided by the tick rate, rounded and held to
  // 2 to 5: 15 gives 4, 31 gives 2, 60 is held at 2, and 0 gives 5 without a division by zero.
  const Case cases[] = {{5, 60, 193, 2}, {120, 0, 967, 5}, {70, 15, 796, 4},
                        {17, 20, 193, 3}, {85, 12, 967, 5}, {40, 31, 455, 2}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.look_limit << " " << c.tick_rate);
    qv::ext::settings().look_limit = c.look_limit;
    qv::ext::settings().tick_rate = c.tick_rate;
    qv::ext::apply_control_settings();
    EXPECT_EQ(qv::player_pitch_limit, c.pitch);
    EXPECT_EQ(qv::world_update_vblanks, c.vblanks);
  }
  // The player's own tick rate is still 31 from the last case, which gives 2 vblanks, so the 3
  // below can come only from the host's 20.
  s_pushed.room_rate = 20;  // a guest follows the co-op host's rate
  qv::ext::apply_control_settings();
  EXPECT_EQ(qv::world_update_vblanks, 3u);
}

TEST_F(SettingsApply, LanguagePadLayoutAndVolume) {
  Settings& s = qv::ext::settings();
  // Starts from the other language, so that the change to Japanese can be seen.
  qv::language_preference = qv::Language::English;
  s.language = "ja";
  // Layout names are matched with their case: "jp" is the Japanese layout, "JP" is not known and
  // falls back to West.
  s.pad_layout = "JP";
  s.volume = 55;
  qv::ext::apply_control_settings();
  qv::ext::apply_audio_settings();
  EXPECT_EQ(qv::language_preference, qv::Language::Japanese);
  EXPECT_EQ(s_pushed.pad, qv::PadLayout::West);
  EXPECT_FLOAT_EQ(s_pushed.gain, 0.55f);
  // The setting takes codes such as "ja". An unknown word must not reset the language in force.
  s.language = "english";
  qv::ext::apply_control_settings();
  EXPECT_EQ(qv::language_preference, qv::Language::Japanese);  // left alone
}

TEST_F(SettingsApply, PictureOptionsFromTheSettingsInForce) {
  Settings s;
  s.frame_rate = -1;
  s.shadows = false;
  s.enhanced_distance = 3;
  s.texture_filter = 9;
  // Vsync is switched on in the stored record, not in `s`, which is a record of its own handed to
  // the function.
  qv::ext::settings().vsync = true;
  qv::PictureOptions p = qv::ext::picture_options_for(s, 2);
  EXPECT_EQ(p.paced, 0);  // unlimited frames never wait for vsync
  EXPECT_EQ(p.smoothing, 1);
  EXPECT_EQ(p.supersample, 2);
  // The 9 is beyond the last filter and is held to 3.
  EXPECT_EQ(p.texture_filter, 3);
  EXPECT_FLOAT_EQ(p.shadows, 0.0f);
  EXPECT_FLOAT_EQ(p.ambient_occlusion, 1.0f);
  // The setting is a step number; step 3 stands for a distance of 6000.
  EXPECT_FLOAT_EQ(p.enhanced_distance, 6000.0f);
  EXPECT_EQ(p.fxaa, 1);
  s.frame_rate = 20;
  p = qv::ext::picture_options_for(s, 1);
  EXPECT_EQ(p.paced, 1);
  EXPECT_EQ(p.smoothing, 0);
}

TEST_F(SettingsApply, RenderTargetIsHandedOverOnlyWhenItChanges) {
  qvtest::keep_window_libraries_loaded();
  ASSERT_TRUE(SDL_InitSubSystem(SDL_INIT_VIDEO)) << SDL_GetError();
  SDL_Window* shown = SDL_CreateWindow("settings test", 1280, 960, 0);
  ASSERT_NE(shown, nullptr) << SDL_GetError();
  qv::ext::overlay_remember_start(shown, qv::ext::Overlay::Off);
  int width = 0, height = 0;
  // The pixel size can differ from the 1280x960 asked for, for example on a scaled display, so the
  // expected target is worked out from the real size.
  SDL_GetWindowSizeInPixels(shown, &width, &height);

  testing::internal::CaptureStdout();
  // Applied twice on purpose: the second call finds the same target in force and must neither push
  // nor print.
  qv::ext::apply_render_settings();
  qv::ext::apply_render_settings();
  std::string printed = testing::internal::GetCapturedStdout();
  const RenderTarget expected = qv::ext::render_target_for(qv::ext::settings(), width, height, 1);
  // {320, 1} counts as in force from the start, so reaching that target needs no push at all.
  EXPECT_EQ(s_pushed.targets.size(), (expected == RenderTarget{320, 1}) ? 0u : 1u);
  EXPECT_EQ(qv::ext::applied_render_target(), expected);
  if (!(expected == RenderTarget{320, 1})) {
    char line[96];
    // A window of 1280x960 pixels gives {320, 4} and so "1280x960 (320 columns, 4x)".
    std::snprintf(line, sizeof line, "[display] render target %dx%d (%d columns, %dx)\n",
                  expected.columns * expected.factor, 240 * expected.factor, expected.columns,
                  expected.factor);
    EXPECT_EQ(printed, line);
  }

  s_pushed.refuse_target = true;
  // Resolution 2 at 4:3 is 320 * 2 by 240 * 2, the 640x480 of the message.
  qv::ext::settings().resolution = 2;
  testing::internal::CaptureStdout();
  qv::ext::apply_render_settings();
  printed = testing::internal::GetCapturedStdout();
  EXPECT_EQ(printed, "[display] cannot create a 640x480 render target\n");
  // A refused target is not remembered as applied, so the record goes on matching what the
  // renderer really has.
  EXPECT_EQ(qv::ext::applied_render_target(), expected);  // kept

  qv::ext::settings().fullscreen = true;
  qv::ext::apply_display_settings();
  EXPECT_EQ(s_pushed.fullscreen_calls, 1);
  // The remembered window is dropped before it is destroyed, so that no later apply uses a dead
  // pointer.
  qv::ext::overlay_remember_start(nullptr, qv::ext::Overlay::Off);
  SDL_DestroyWindow(shown);
  SDL_QuitSubSystem(SDL_INIT_VIDEO);
}

TEST(SettingsChoices, CombinedChoicesReadAndWriteTheirFields) {
  Settings s;
  s.analog.sticks = 1;
  s.analog.look_acceleration = true;
  // The control style combines three fields. The pad style only switches the sticks off and leaves
  // their kind and acceleration alone, while a twin-stick style also writes the kind.
  qv::ext::set_control_style(s, qv::ext::ControlStyle::DPad);
  EXPECT_FALSE(s.analog.enabled);
  EXPECT_EQ(s.analog.sticks, 1);  // kept for the next time the sticks are on
  EXPECT_TRUE(s.analog.look_acceleration);
  EXPECT_EQ(qv::ext::control_style(s), qv::ext::ControlStyle::DPad);
  qv::ext::set_control_style(s, qv::ext::ControlStyle::TwinStickAccelerated);
  EXPECT_EQ(qv::ext::control_style(s), qv::ext::ControlStyle::TwinStickAccelerated);
  EXPECT_EQ(s.analog.sticks, 0);

  qv::ext::set_look_response(s, qv::ext::LookResponse::Direct);
  EXPECT_EQ(qv::ext::look_response(s), qv::ext::LookResponse::Direct);
  qv::ext::set_dynamic_light(s, qv::ext::DynamicLight::On);
  EXPECT_EQ(qv::ext::dynamic_light(s), qv::ext::DynamicLight::On);
  qv::ext::set_ao_choice(s, qv::ext::AoChoice::High);
  EXPECT_EQ(s.ao_quality, 2);
  // The choice also carries the mipmaps: choice 1 is plain mipmapping, choice 0 switches them off.
  qv::ext::set_aniso_choice(s, 1);
  EXPECT_EQ(qv::ext::aniso_choice(s), 1);
  qv::ext::set_aniso_choice(s, 0);
  EXPECT_FALSE(s.mipmaps);
  qv::ext::set_enemy_turn_choice(s, 2.5);
  EXPECT_DOUBLE_EQ(qv::ext::enemy_turn_choice(s), 2.5);
  // Choice 0 stands for automatic. It sets the flag and leaves the 2.5 stored for when automatic
  // is switched off again.
  qv::ext::set_enemy_turn_choice(s, 0);
  EXPECT_TRUE(s.enemy_turn_auto);
  EXPECT_FLOAT_EQ(s.enemy_turn, 2.5f);

  s.analog.turn_sensitivity = s.analog.pitch_sensitivity = 1.5f;
  EXPECT_DOUBLE_EQ(qv::ext::stick_sens(s), 1.5);
  s.analog.pitch_sensitivity = 1.0f;
  // One control stands for both sensitivities; -1 says that they differ and that no single value
  // can be shown.
  EXPECT_DOUBLE_EQ(qv::ext::stick_sens(s), -1);
  // The wiggle is the opposite of the subpixel setting and has no field of its own.
  qv::ext::set_wiggle(s, true);
  EXPECT_TRUE(qv::ext::wiggle(s));
  EXPECT_FALSE(s.subpixel);
}
}  // namespace

namespace {
// Classic mode is on here, yet the lines show the stored tick rate of 15, the 1.5 enemy turn as
// 150 percent and the ceiling fix as 1, where the values in force would be the console's.
TEST(SettingsCrashSection, WritesTheStoredRecord) {
  qv::ext::settings_forget();
  qv::ext::settings().classic_mode = true;
  qv::ext::settings().language = "ja";
  char buffer[1024];
  quenlor::CrashWriter out(buffer);
  qv::ext::crash_write_settings(out);
  EXPECT_EQ(out.written(),
            "classic mode: 1\ntick rate: 15\nframe rate: 0\nenemy turn automatic: 1\n"
            "enemy turn percent: 150\nfix ceiling fall: 1\nauto keys: 1\nreload on death: 1\n"
            "aspect: 4:3\nresolution: 0\nantialiasing: 1\ndepth buffer: 0\npixel lighting: 1\n"
            "ambient occlusion: 1\nfog: 2\nenhanced distance: 0\nlanguage: ja\n");
  qv::ext::settings_forget();
}
}  // namespace
