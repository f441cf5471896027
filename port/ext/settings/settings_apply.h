// port/ext/settings/settings_apply.h: the settings in force (classic mode forces the console's values) and
// their application to the window, renderer, host controls, game and sound.
#pragma once
#include <optional>

#include "port/ext/settings/settings.h"

struct SDL_Window;

namespace qv {
struct PictureOptions;
enum class PadLayout : std::uint8_t;
}  // namespace qv

namespace quenlor {
class CrashWriter;
}  // namespace quenlor

namespace qv::ext {
struct RenderTarget {
  int columns;
  int factor;
  bool operator==(const RenderTarget&) const = default;
};

// The stored record, or in classic mode a copy forced to the console's values. The pointer stays
// valid; the copy changes with the next call.
const Settings* effective_settings();
RenderTarget applied_render_target();

void apply_display_settings();
void apply_render_settings();
void apply_control_settings();
void apply_audio_settings();

// The settings section of crash reports, from the stored record; allocates nothing, any thread.
void crash_write_settings(quenlor::CrashWriter& out);

// The picture options that the settings in force ask for, with the given supersampling.
PictureOptions picture_options_for(const Settings& in_force, int supersample);
// The render target for a window of w by h pixels.
RenderTarget render_target_for(const Settings& in_force, int width, int height, int supersample);
// Host ticks of 1/60 s per world update at `rate` updates a second.
unsigned world_vblanks_for(int rate);

// Where the apply functions push their values; tests put in recording fakes.
struct ApplyOutlets {
  void (*set_fullscreen)(SDL_Window* window, bool fullscreen);
  void (*set_picture_options)(const PictureOptions& options);
  bool (*set_render_target)(int columns, int factor);
  void (*set_analog_options)(const AnalogOptions& options);
  void (*set_enemy_turn)(const EnemyTurnOptions& options);
  void (*set_pad_layout)(PadLayout layout);
  void (*set_output_gain)(float gain);
  std::optional<int> (*room_tick_rate)();
};
ApplyOutlets default_apply_outlets();
void apply_use_outlets(const ApplyOutlets& outlets);
void apply_forget();  // the render target back to 320 columns at factor 1 (tests)
}  // namespace qv::ext
