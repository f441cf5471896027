// port/ext/overlay/touch_overlay.cpp: the touch controls drawn over the picture, and their commands.
#include "port/ext/overlay/touch_overlay.h"

#include <algorithm>
#include <cfloat>
#include <cmath>

#include <imgui.h>

#include "port/ext/core/layer_state.h"
#include "port/platform/input/touch.h"

namespace qv::ext {
namespace {
// Paints the touch controls as circles, labels and a gear over everything else ImGui draws, and
// turns the settings command from touch input into an open panel. The drawing asks the host for
// the shown controls afresh on each call and keeps nothing between frames. The command poll does
// not depend on the drawing, so it still acts when the opacity is zero and nothing is painted.
// Alpha is scaled by the opacity and rounded: 90 at 0.5 becomes 45.
ImU32 colour(int r, int g, int b, int a, float opacity) {
  return IM_COL32(r, g, b, static_cast<int>(std::lround(a * opacity)));
}
}  // namespace

void touch_controls_draw() {
  const float opacity = host_touch_opacity();
  if (opacity <= 0.0f) return;
  ImDrawList* list = ImGui::GetForegroundDrawList();
  // Positions are divided by the framebuffer scale to reach ImGui's units: 600 at scale 2 is drawn
  // at 300. A scale of zero counts as 1, so the divisions stay defined.
  const ImVec2 scale = ImGui::GetIO().DisplayFramebufferScale;
  const float sx = scale.x > 0 ? scale.x : 1.0f, sy = scale.y > 0 ? scale.y : 1.0f;
  const ImU32 idle = colour(20, 20, 24, 90, opacity);
  const ImU32 held = colour(230, 210, 160, 120, opacity);
  const ImU32 outline = colour(235, 225, 200, 150, opacity);
  const ImU32 text = colour(245, 238, 220, 210, opacity);
  for (const TouchShown& shown : host_touch_shown()) {
    const ImVec2 centre(shown.centre[0] / sx, shown.centre[1] / sy);
    const float r = shown.radius / sy;
    if (shown.style == 0) {  // stick
      list->AddCircleFilled(centre, r, idle);
      // Segment count 0 lets ImGui choose one for the radius; the 1.5 floor keeps the line visible
      // on a small stick.
      list->AddCircle(centre, r, outline, 0, std::max(0.04f * r, 1.5f));
      list->AddCircleFilled(ImVec2(shown.knob[0] / sx, shown.knob[1] / sy), 0.45f * r,
                            shown.held ? held : outline);
      continue;
    }
    list->AddCircleFilled(centre, r, shown.held ? held : idle);
    list->AddCircle(centre, r, outline, 0, std::max(0.05f * r, 1.5f));
    if (shown.label != nullptr) {
      const float size = std::max(0.42f * r, 12.0f);
      const ImVec2 extent = ImGui::GetFont()->CalcTextSizeA(size, FLT_MAX, 0.0f, shown.label);
      list->AddText(ImGui::GetFont(), size,
                    ImVec2(centre.x - extent.x * 0.5f, centre.y - extent.y * 0.5f), text,
                    shown.label);
    }
    if (shown.style == 2) {  // the settings icon: a ring and eight spokes
      const float thickness = std::max(0.12f * r, 2.0f);
      list->AddCircle(centre, 0.38f * r, text, 0, thickness);
      for (int i = 0; i < 8; ++i) {
        // Steps of 45 degrees; each spoke starts on the ring at 0.38 r and ends at 0.608 r.
        const float a = static_cast<float>(i) * 3.14159265f / 4.0f;
        list->AddLine(ImVec2(centre.x + std::cos(a) * 0.38f * r, centre.y + std::sin(a) * 0.38f * r),
                      ImVec2(centre.x + std::cos(a) * 0.608f * r, centre.y + std::sin(a) * 0.608f * r),
                      text, thickness);
      }
    }
  }
}

void touch_commands_poll() {
  if (host_touch_take_command() != 1) return;
  // The overlay is opened only when the settings panel reports that it did not show.
  if (!settings_panel_show()) overlay_set_open(true);
}
}  // namespace qv::ext
