// port/ext/overlay/overlay_windows.h: the overlay's windows (Settings, Mods, Online, Console, About) and
// the slider with a typed-in number box that the mods' drawing shares.
#pragma once
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "port/ext/core/slider.h"
#include "port/ext/output/console.h"

namespace qv::ext {
// Which windows the menu bar shows; closing the overlay keeps them for the next F1.
struct OverlayWindowSwitches {
  bool settings = false;
  bool mods = true;
  bool online = false;
  bool console = false;
  bool about = false;
};
OverlayWindowSwitches& overlay_windows();

// Draws the windows that are switched on, in the order Settings, Mods, Online, Console, About.
void overlay_windows_draw();
// Shows the Settings window on the page with that title and hides the Mods window.
void overlay_windows_open_page(std::string_view title);
const std::string& overlay_settings_page();


enum class ConsoleTint { Plain, Error, Mods };
ConsoleTint console_tint(std::string_view line);  // "error"/"Error" first, then a "[mods]" start
constexpr std::size_t CONSOLE_WINDOW_LINES = 8000;
// Drops the oldest lines so that at most CONSOLE_WINDOW_LINES remain.
void console_keep_newest(std::vector<ConsoleLine>& lines);
}  // namespace qv::ext
