// port/ext/mods/item_text.cpp: the English names and descriptions of items, and the description box the
// overlay draws beside an item the game's menus preview.
#include <algorithm>
#include <cfloat>
#include <iterator>
#include <string>

#include <imgui.h>

#include "port/ext/core/layer_state.h"
#include "port/ext/mods/mod_content.h"
#include "port/ext/mods/mods.h"
#include "port/ext/settings/settings_apply.h"
#include "port/platform/input/pad_word.h"

namespace qv::ext {
namespace {
// The game's English item names by disc id; null where the disc has no item.
constexpr const char* item_names[80] = {
    "Short Sword",
    "Battle Axe",
    "Knight Sword",
    "Colichemarde",
    "Morning Star",
    "Bastard Sword",
    "Crescent Axe",
    "Triple Fang",
    "Flame Sword",
    "Shadow Blade",
    "Dragon Sword",
    "Moonlight Sword",
    nullptr,
    "Iron Mask",
    "Knight Helm",
    "Great Helm",
    "Black Mask",
    "Mist Crown",
    nullptr,
    "Breastplate",
    "Knight Plate",
    "Full Plate",
    "Fire Mail",
    "Skull Armor",
    "Forest Armor",
    nullptr,
    "Small Shield",
    "Knight Shield",
    "Tower Shield",
    "Black Dragon",
    "Wind Guard",
    nullptr,
    "Gauntlet",
    "Knight Glove",
    "Stone Hand",
    "Iron Boots",
    "Knight Boots",
    "Leg Guards",
    "Feather Boots",
    "Gold Coin",
    "Bloodstone",
    "Moonstone",
    "Quenlor",
    "Medicinal Herb",
    "Antidote Herb",
    "Recovery Medicine",
    "Dragon King Grass Leaf",
    "Dragon King Grass Fruit",
    "Light Ring",
    "Moon Amulet",
    "Wind Blade Bracelet",
    "Two-Headed Dragon Ring",
    "Gold Cross",
    "Key of the Dead",
    "Suveldo Family Key",
    "Watchman's Map",
    "Dragon Chalice",
    "Illusion Staff",
    "Green Dragon Staff",
    "Mirror of Truth",
    "Dungeon Key",
    "Dragon Crest",
    "Harp",
    "Water Seal Stone",
    "Earth Seal Stone",
    nullptr,
    nullptr,
    "Seal Candlestick",
    "Fire Seal Stone",
    "Wind Seal Stone",
    "Holy Seal Stone",
    nullptr,
    nullptr,
    "Sorcerer's Map",
    "Sorcerer's Key",
    "Demon King's Hand",
    "Salamander Statue",
    nullptr,
    nullptr,
    nullptr,
};

// Rows are found by their item id and not by position, so the table can leave ids out.
struct DescriptionRow {
  std::uint8_t item;
  const char* text;
};

// These three texts are shared by several rows, so a change to one shows on every item that uses
// it. This one serves items 53, 54, 60 and 74.
constexpr const char* key_text = "Opens doors and chests locked with this key.";
constexpr const char* map_text = "Shows the map of the floor you are on.";
constexpr const char* socket_text = "Set it in its own socket to open the way.";

// What the game's own code does with each disc item that does something of its own.
const DescriptionRow descriptions[] = {
    {9, "Changes the light around its wielder."},
    {16, "Lowers Strength by 8 while worn."},
    {21, "Covers arms and legs too: no arm or leg armour can be worn with it."},
    {23, "Its wearer cannot cast magic."},
    {38, "Lets its wearer float over bottomless pits."},
    {42, "Use it to train your magic by 100 points. Worn, it adds 1 to Magic."},
    {43, "Heals 25 HP."},
    {44, "Heals 10 HP and cures poison."},
    {45, "Heals 80 HP and cures poison and slowness."},
    {46, "Heals 150 HP and cures every ailment."},
    {47,
     "Heals 300 HP, cures every ailment and restores all MP. Carried when you fall, it can bring "
     "you back."},
    {48, "Adds 5 to holy attack while worn."},
    {49, "Adds 7 to magic defence and wards off darkness while worn."},
    {50,
     "Adds 7 to fire defence and halves the MP cost of Wind Cutter while worn. Carrying it teaches "
     "Wind Cutter."},
    {51, "Adds 8 to Magic while worn."},
    {52, "Adds 3 to holy attack while worn."},
    {53, key_text},
    {54, key_text},
    {55, map_text},
    {56, socket_text},
    {57, "For a while, shows what illusions hide. Used up when used."},
    {58, "Takes you back to the entrance of the floor you are on."},
    {59, "Shows the true picture of the creature or person in front of you."},
    {60, key_text},
    {62, "Played in the right places, it reshapes the ground."},
    {63, socket_text},
    {64, socket_text},
    {68, socket_text},
    {69, socket_text},
    {73, map_text},
    {74, key_text},
};
}  // namespace

// Answers only for the disc's own ids. Item 0 gives "Short Sword"; item 12, which has no name, and
// ids from 80 up, mod items among them, give an empty string.
std::string item_english_name(std::uint8_t item) {
  // The range test must come first, as the second test already reads the table.
  if (item >= std::size(item_names) || item_names[item] == nullptr) return {};
  return item_names[item];
}

// The sources are tried in order: a mod's item, the four swords with magic, then the table. An
// empty result means there is nothing to show, and item_description_draw then draws no box.
std::string item_description(std::uint8_t item) {
  // A mod item's own text is final, even when it is empty: the lookup does not go on to the disc's
  // descriptions.
  if (const ExtraItem* extra = extra_item(item)) return std::string(extra->description);
  // The shared start of the sword texts has no full stop, because each case completes the sentence
  // with what is fired and what it needs.
  const std::string magic = "Sword magic: press Magic during a fully charged swing";
  switch (item) {
    case 3: return magic + " to fire light needles (needs 60 Strength and 60 Magic).";
    case 7: return "Restores 1 HP and 1 MP every 3 seconds. " + magic + " to fire a homing bolt (needs 80 Strength and 80 Magic).";
    case 8: return magic + " to fire fireballs (needs the Fire Ball spell).";
    case 11: return "Restores 1 MP every second. " + magic + " to fire a crescent beam (needs 80 Strength and 80 Magic).";
    default:
      break;
  }
  // A sword handled above has returned by now, so a row added here for item 3, 7, 8 or 11 would
  // not be shown.
  for (const DescriptionRow& row : descriptions)
    if (row.item == item) return row.text;
  return {};
}
// Must run inside an ImGui frame, since it takes the current font and adds to that frame's draw
// list.
void item_description_draw() {
  const MenuPreview preview = host_menu_preview();
  const Settings* settings = effective_settings();
  // The range is tested before the cast to one byte below, where 256 would turn into item 0 and -1
  // into item 255.
  if (preview.kind < 0 || preview.kind > 255 || settings == nullptr || !settings->item_descriptions) return;
  const std::string text = item_description(static_cast<std::uint8_t>(preview.kind));
  if (text.empty()) return;
  const ViewRect view = original_view();
  // Positions are given on a 320 by 240 screen and scaled to the view. In a view of 960 by 720
  // both scales are 3, so the text is 25.5 high, the padding 7.5 and the wrap width 378 - 15 =
  // 363.
  const float sx = view.width / 320.0f, sy = view.height / 240.0f;
  const float size = 8.5f * sy, pad = 2.5f * sy, wrap = 126.0f * sx - 2.0f * pad;
  ImFont* font = ImGui::GetFont();
  // The size and wrap width must be the same as in AddText below, or the box would not fit its
  // text. FLT_MAX sets no width limit, so lines break only at the wrap width.
  const ImVec2 measured = font->CalcTextSizeA(size, FLT_MAX, wrap, text.c_str(), text.c_str() + text.size());
  // The box spans 174 to 300, the 126 units from which the wrap width was taken.
  const float left = view.x + 174.0f * sx, right = view.x + 300.0f * sx;
  // The box rests with its bottom at 216 unless that would put its top less than 3 units below the
  // preview's value; then it starts there and may reach lower. At scale 1, with text 34 high, the
  // first choice is 216 - 34 - 5 = 177. A value of 100 keeps 177, while 190 moves the top to 193.
  const float top = std::max(view.y + 216.0f * sy - measured.y - 2.0f * pad,
                             view.y + static_cast<float>(preview.value + 3) * sy);
  // The background list is drawn behind all ImGui windows. Within it later shapes cover earlier
  // ones, so the box is added before its text.
  ImDrawList* draw = ImGui::GetBackgroundDrawList();
  draw->AddRectFilled(ImVec2(left, top), ImVec2(right, top + measured.y + 2.0f * pad), IM_COL32(24, 26, 52, 185), pad);
  draw->AddText(font, size, ImVec2(left + pad, top + pad), IM_COL32(232, 226, 204, 255), text.c_str(),
                text.c_str() + text.size(), wrap);
}
}  // namespace qv::ext
