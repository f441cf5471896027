// port/ext/overlay/overlay.cpp: the window the extension layer was started for, its start mode and the
// overlay's style with its interface scale.
#include "port/ext/overlay/overlay.h"

#include <algorithm>
#include <cmath>

#include <imgui.h>

#include "port/ext/settings/settings.h"

namespace qv::ext {
namespace {
SDL_Window* s_main_window = nullptr;
bool s_imgui = false;
float s_applied_scale = 1.0f;
}  // namespace

SDL_Window* window() { return s_main_window; }
bool overlay_drawn() { return s_imgui; }
float overlay_applied_scale() { return s_applied_scale; }

void overlay_remember_start(SDL_Window* started_window, Overlay mode) {
  s_main_window = started_window;
  s_imgui = mode == Overlay::On;
}

void overlay_restyle() {
  if (!s_imgui || ImGui::GetCurrentContext() == nullptr) return;
  ImGuiStyle& style = ImGui::GetStyle();
  // Reset first, so that repeated calls do not compound the scale.
  style = ImGuiStyle();
  ImGui::StyleColorsDark(&style);
  style.WindowRounding = 6.0f;
  style.WindowBorderSize = 1.0f;
  style.FrameRounding = 4.0f;
  style.GrabRounding = 4.0f;
  // Opaque, so a window's text is never mixed with a window or the game behind it.
  style.Colors[ImGuiCol_WindowBg].w = 1.0f;
  style.Colors[ImGuiCol_PopupBg].w = 1.0f;
  // The file keeps what the player wrote; the style takes the interface scale row's range.
  const float wanted = settings().ui_scale;
  s_applied_scale = std::isfinite(wanted) ? std::clamp(wanted, 0.75f, 2.5f) : 1.0f;
  style.ScaleAllSizes(s_applied_scale);
  style.FontScaleMain = s_applied_scale;
}
}  // namespace qv::ext
