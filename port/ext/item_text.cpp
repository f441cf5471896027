// port/ext/item_text.cpp: the English names and descriptions of items, and the description box the
// overlay draws beside an item the game's menus preview.
#include <algorithm>
#include <cfloat>
#include <string>

#include <imgui.h>

#include "port/ext/extensions.h"
#include "port/ext/mod_content.h"
#include "port/ext/mods.h"
#include "port/ext/settings_apply.h"
#include "port/platform/pad_word.h"

namespace qv::ext {
// For now: the game's English item names are not kept outside the disc's glyph tables, so each
// named disc item is called by its number; the ids without a name have none.
std::string item_english_name(std::uint8_t item) {
  constexpr std::uint8_t unnamed[] = {12, 18, 25, 31, 65, 66, 71, 72, 77, 78, 79};
  if (item >= 80 || std::find(std::begin(unnamed), std::end(unnamed), item) != std::end(unnamed)) return {};
  return "Item " + std::to_string(item);
}

std::string item_description(std::uint8_t item) {
  if (const ExtraItem* extra = extra_item(item)) return std::string(extra->description);
  const std::string magic = "Sword magic: press Magic during a fully charged swing";
  switch (item) {
    case 3: return magic + " to fire light needles (needs 60 Strength and 60 Magic).";
    case 7: return "Restores 1 HP and 1 MP every 3 seconds. " + magic + " to fire a homing bolt (needs 80 Strength and 80 Magic).";
    case 8: return magic + " to fire fireballs (needs the Fire Ball spell).";
    case 11: return "Restores 1 MP every second. " + magic + " to fire a crescent beam (needs 80 Strength and 80 Magic).";
    // For now: only the rows whose words are settled; the other disc items say nothing yet.
    case 43: return "Heals 25 HP.";
    case 53: case 54: case 60: case 74: return "Opens doors and chests locked with this key.";
    default: return {};
  }
}
void item_description_draw() {
  const MenuPreview preview = host_menu_preview();
  const Settings* settings = effective_settings();
  if (preview.kind < 0 || preview.kind > 255 || settings == nullptr || !settings->item_descriptions) return;
  const std::string text = item_description(static_cast<std::uint8_t>(preview.kind));
  if (text.empty()) return;
  const ViewRect view = original_view();
  const float sx = view.width / 320.0f, sy = view.height / 240.0f;
  const float size = 8.5f * sy, pad = 2.5f * sy, wrap = 126.0f * sx - 2.0f * pad;
  ImFont* font = ImGui::GetFont();
  const ImVec2 measured = font->CalcTextSizeA(size, FLT_MAX, wrap, text.c_str(), text.c_str() + text.size());
  const float left = view.x + 174.0f * sx, right = view.x + 300.0f * sx;
  const float top = std::max(view.y + 216.0f * sy - measured.y - 2.0f * pad,
                             view.y + static_cast<float>(preview.value + 3) * sy);
  ImDrawList* draw = ImGui::GetBackgroundDrawList();
  draw->AddRectFilled(ImVec2(left, top), ImVec2(right, top + measured.y + 2.0f * pad), IM_COL32(24, 26, 52, 185), pad);
  draw->AddText(font, size, ImVec2(left + pad, top + pad), IM_COL32(232, 226, 204, 255), text.c_str(),
                text.c_str() + text.size(), wrap);
}
}  // namespace qv::ext
