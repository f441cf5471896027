// port/ext/settings/settings_apply.cpp: the settings in force (classic mode forces the console's values) and
// their application to the window, renderer, host controls, game and sound.
#include "port/ext/settings/settings_apply.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>

#include <SDL3/SDL.h>

#include "libquenlor/src/crash/crash_writer.h"
#include "port/ext/core/layer_state.h"
#include "port/ext/settings/settings_globals.h"
#include "port/platform/host/frame_handover.h"
#include "port/platform/input/input_bindings.h"
#include "port/platform/files/language.h"
#include "port/platform/languages/languages.h"
#include "port/renderer/render_switches.h"
#include "port/renderer/renderer.h"
#include "src/audio/sound_engine.h"

namespace qv::ext {
namespace {
// The last render target that was set successfully. apply_render_settings compares against it, so
// a first request for 320 columns at factor 1 makes no outlet call.
RenderTarget s_applied{320, 1};

void window_fullscreen(SDL_Window* window, bool fullscreen) {
  SDL_SetWindowFullscreen(window, fullscreen);
}

ApplyOutlets s_out = default_apply_outlets();

// Built on first use and kept for the whole run, which is why effective_settings can hand out a
// pointer into it.
Settings& classic_copy() {
  static Settings classic;
  return classic;
}
}  // namespace

// The initializers are positional, so their order must match the member order of ApplyOutlets.
ApplyOutlets default_apply_outlets() {
  return {window_fullscreen,    host_set_picture_options, host_set_render_target,
          host_set_analog_options, host_set_enemy_turn, host_set_pad_layout,
          sound_set_output_gain, coop_room_tick_rate};
}
void apply_use_outlets(const ApplyOutlets& outlets) { s_out = outlets; }
// Resets only the remembered value. The host's render target is not touched.
void apply_forget() { s_applied = {320, 1}; }

const Settings* effective_settings() {
  const Settings& stored = settings();
  if (!stored.classic_mode) return &stored;
  Settings& c = classic_copy();
  // Copying the whole record on each call picks up later edits and lets values that are not forced
  // below, such as volume, language and vsync, pass through. The copy must come before the
  // overrides.
  c = stored;
  c.aspect = "4:3";
  c.resolution = 1;
  c.texture_filter = 0;
  c.anisotropy = 1;
  c.fog = 0;
  c.antialiasing = 0;
  // 20 also switches smoothing off in picture_options_for and apply_render_settings.
  c.frame_rate = 20;
  c.tick_rate = 20;
  c.look_limit = 17;
  c.enemy_turn = 1.0f;
  c.analog.enabled = false;
  for (bool* flag : {&c.hud_at_edges, &c.subpixel, &c.perspective, &c.depth_buffer, &c.true_color,
                     &c.pixel_lighting, &c.dynamic_lights, &c.ambient_occlusion, &c.mipmaps,
                     &c.detailed_map, &c.flame_glow, &c.shadows, &c.auto_use_keys,
                     &c.reload_on_death, &c.enemy_turn_auto, &c.fix_ceiling_fall,
                     &c.fix_spatial_panning, &c.item_descriptions}) {
    *flag = false;
  }
  return &c;
}

RenderTarget applied_render_target() { return s_applied; }

PictureOptions picture_options_for(const Settings& s, int supersample) {
  PictureOptions p;
  p.true_color = s.true_color;
  p.depth_buffer = s.depth_buffer;
  // Clamped before narrowing, since -1 cast straight to eight bits would become 255.
  p.texture_filter = static_cast<std::uint8_t>(std::clamp(s.texture_filter, 0, 3));
  p.mipmaps = s.mipmaps;
  p.smoothing = s.frame_rate != 20;
  p.supersample = supersample;
  p.pixel_lighting = s.pixel_lighting;
  p.dynamic_lights = s.dynamic_lights;
  p.light_strength = 1.0f;
  p.light_flags = 1;
  p.shadows = s.shadows ? 0.7f : 0.0f;
  p.ambient_occlusion = s.ambient_occlusion ? 1.0f : 0.0f;
  p.ao_quality = static_cast<std::uint8_t>(std::clamp(s.ao_quality, 0, 2));
  p.flame_glow = s.flame_glow ? 1.0f : 0.0f;
  p.fxaa = s.antialiasing == 1;
  p.fog = static_cast<std::uint8_t>(std::clamp(s.fog, 0, 2));
  p.anisotropy = s.anisotropy;
  // One map cell counts as 2000 units, so 3 cells give 6000.
  p.enhanced_distance = static_cast<float>(s.enhanced_distance) * 2000.0f;
  // The stored vsync, never when unlimited (any negative rate counts as unlimited).
  p.paced = settings().vsync && s.frame_rate >= 0;
  return p;
}

// The height must not be zero, because the "window" aspect divides by it; apply_render_settings
// returns early for such sizes.
RenderTarget render_target_for(const Settings& s, int width, int height, int supersample) {
  // Stays at 320 for "4:3" and for any text not matched below.
  double wanted = 320;
  if (s.aspect == "window") {
    wanted = 240.0 * width / height;
  } else if (s.aspect == "16:10") {
    wanted = 384;
  } else if (s.aspect == "16:9") {
    wanted = 240.0 * 16 / 9;
  } else if (s.aspect == "21:9") {
    wanted = 240.0 * 64 / 27;
  }
  long columns = std::lround(std::clamp(wanted, 320.0, 640.0));
  // Rounds an odd count up to even: 16:9 wants 426.67, which rounds to 427 and ends as 428.
  columns += columns & 1;
  columns = std::clamp(columns, 320L, 640L);
  std::int64_t scale = s.resolution;
  // Zero or less fits the window: the usable lines are the smaller of its height and the height
  // its width allows. A 1280 by 1024 window at 320 columns is limited by width to 960 lines,
  // giving scale 4.
  if (scale < 1) {
    // A window only just taller than a whole multiple does not round up.
    const double lines = std::min(double(width) * 240.0 / double(columns), double(height));
    // The 0.01 forgives up to 2.4 lines: 722 lines still give 3, while 723 give 4.
    scale = static_cast<std::int64_t>(std::ceil(lines / 240.0 - 0.01));
  }
  // Multiplied in 64 bits so that a large resolution cannot overflow before the clamp. Resolution
  // 8 with supersampling 3 makes 24 and is cut to 16.
  const std::int64_t factor = std::clamp<std::int64_t>(scale * supersample, 1, 16);
  return {static_cast<int>(columns), static_cast<int>(factor)};
}

unsigned world_vblanks_for(int rate) {
  // Without this, the integer division below would give 1 for rates from 31 to 60 and 0 above
  // that.
  if (rate > 30) return 2;
  // 15 gives 4 and 20 gives 3, while 10 would give 6 and is held at 5. Zero and negative rates
  // count as 1 and also end at 5.
  return static_cast<unsigned>(std::min(60 / std::max(rate, 1), 5));
}

void apply_display_settings() {
  if (SDL_Window* shown = window()) s_out.set_fullscreen(shown, settings().fullscreen);
  // Uses the supersampling left by the last apply_render_settings, so a changed antialiasing
  // setting reaches it only after that function has run.
  s_out.set_picture_options(picture_options_for(*effective_settings(), render_supersample));
}

void apply_render_settings() {
  const Settings& s = *effective_settings();
  render_subpixel = s.subpixel;
  render_perspective = s.perspective;
  render_detailed_map = s.detailed_map;
  render_hud_at_edges = s.hud_at_edges;
  render_dynamic_lights = s.dynamic_lights;
  render_light_occlusion = true;
  // Must be set before the picture options and the render target below, which both read it.
  render_supersample = s.antialiasing == 2 ? 2 : s.antialiasing == 3 ? 3 : 1;
  render_smoothing = s.frame_rate != 20;
  // 20 and 0 both become limit 0; render_smoothing tells them apart. -1 passes through unchanged.
  render_frame_limit = s.frame_rate == 20 ? 0 : s.frame_rate;
  // Sent before the window check, so the options arrive even when there is no window yet.
  s_out.set_picture_options(picture_options_for(s, render_supersample));
  SDL_Window* shown = window();
  if (shown == nullptr) return;
  int width = 0;
  int height = 0;
  if (!SDL_GetWindowSizeInPixels(shown, &width, &height) || width <= 0 || height <= 0) return;
  const RenderTarget target = render_target_for(s, width, height, render_supersample);
  if (target == s_applied) return;
  // The target is remembered only on success, so after a failure the next call tries again.
  if (s_out.set_render_target(target.columns, target.factor)) {
    s_applied = target;
    std::printf("[display] render target %dx%d (%d columns, %dx)\n",
                target.columns * target.factor, 240 * target.factor, target.columns,
                target.factor);
  } else {
    std::printf("[display] cannot create a %dx%d render target\n", target.columns * target.factor,
                240 * target.factor);
  }
}

void apply_control_settings() {
  const Settings& s = *effective_settings();
  classic_mode = settings().classic_mode;
  const int degrees = std::clamp(s.look_limit, 17, 85);
  // Converts degrees to units of 4096 per full turn, truncating: 70 degrees gives 796, classic
  // mode's 17 gives 193.
  player_pitch_limit = degrees * 4096 / 360;
  fix_actor_ceiling_fall = s.fix_ceiling_fall;
  auto_use_keys = s.auto_use_keys;
  s_out.set_enemy_turn({s.enemy_turn_auto, s.enemy_turn, stick_turn_reach(s.analog)});
  s_out.set_pad_layout(s.pad_layout == "jp" ? PadLayout::Japanese : PadLayout::West);
  touch_button_haptics = s.touch_haptics;
  s_out.set_analog_options(s.analog);
  const std::optional<int> room_rate = s_out.room_tick_rate();
  // A rate reported by the room wins over the player's own, even over the 20 of classic mode.
  world_update_vblanks = world_vblanks_for(room_rate ? *room_rate : s.tick_rate);
  Language language;
  // Text that does not parse leaves the previous language preference in place.
  if (language_parse(s.language, language)) language_preference = language;
  fix_spatial_panning = s.fix_spatial_panning;
}

void crash_write_settings(quenlor::CrashWriter& out) {
  // Reads the stored record directly because effective_settings would rewrite the shared copy and
  // its strings, which could allocate. In classic mode the report therefore shows the stored
  // values, not the forced ones.
  const Settings& s = settings();
  out.line("classic mode", s.classic_mode);
  out.line("tick rate", s.tick_rate);
  out.line("frame rate", s.frame_rate);
  out.line("enemy turn automatic", s.enemy_turn_auto);
  // Written as a whole percentage, so 1.5 appears as 150. Values that are not finite or are too
  // large become 0, since converting them to an integer would be undefined.
  const double percent = std::trunc(double(s.enemy_turn) * 100.0);
  out.line("enemy turn percent", std::isfinite(percent) && std::fabs(percent) < 1e15
                                     ? static_cast<std::int64_t>(percent)
                                     : 0);
  out.line("fix ceiling fall", s.fix_ceiling_fall);
  out.line("auto keys", s.auto_use_keys);
  out.line("reload on death", s.reload_on_death);
  out.line("aspect", std::string_view(s.aspect));
  out.line("resolution", s.resolution);
  out.line("antialiasing", s.antialiasing);
  out.line("depth buffer", s.depth_buffer);
  out.line("pixel lighting", s.pixel_lighting);
  out.line("ambient occlusion", s.ambient_occlusion);
  out.line("fog", s.fog);
  out.line("enhanced distance", s.enhanced_distance);
  out.line("language", std::string_view(s.language));
}

void apply_audio_settings() {
  // Dividing by 100.0 keeps the fraction, so volume 50 gives gain 0.5; integer division would give
  // 0 for anything below 100.
  s_out.set_output_gain(static_cast<float>(settings().volume / 100.0));
}
}  // namespace qv::ext
