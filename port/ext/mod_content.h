// port/ext/mod_content.h: what the mods add to the game's data: items and their models.
#pragma once
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "port/ext/messages.h"
#include "port/platform/data_files.h"
#include "port/platform/language.h"

namespace qv {
// The item model file an item is drawn with (mods' items borrow one of the game's).
std::uint8_t extra_item_model(std::uint8_t item);
// Whether the item is the message stone (79) or an item a mod added, used through the mods.
bool extra_item_is(std::uint8_t item);
// The mods' live items (160 and above) with a non-zero count in the stock counts, in id order.
std::vector<std::uint8_t> extra_items_stocked(std::span<const std::uint8_t> counts);
// The name of the message stone or of a mod item; empty for other ids.
std::string extra_item_name(std::uint8_t item, Language language);
// Extra items the player may use without carrying them: the message stone when the board offers it.
std::vector<std::uint8_t> extra_items_offered();
// Uses an extra item: 0 while its item menu is open, 2 when the menus close, else 1 plus the mods'
// answer.
std::uint8_t extra_item_use(std::uint8_t item);

using ItemMenuKey = std::uint8_t;  // 0 up, 1 down, 2 confirm, 3 back
// What the open extra-item menu shows.
struct ItemMenuPage {
  std::vector<MessageTextPiece> title;
  std::vector<std::vector<MessageTextPiece>> rows;
  int selected_row = 0;                             // the number of rows when none is selected
  bool hidden_above = false, hidden_below = false;  // rows scrolled out of view
  std::vector<std::vector<MessageTextPiece>> footer;
};
// Hands a key to the open item menu: 0 while it stays open, its answer when it closes, 1 when none
// is open.
std::uint8_t item_menu_press(ItemMenuKey key);
ItemMenuPage item_menu_page(Language language);  // empty when no menu is open

// A mod floor's entry cell (column in the low byte, row in the high byte); 0 for other floors.
std::uint16_t mod_floor_entry(std::int32_t floor);

// The rule tables, as the game names them when it reloads one (port/ext/mod_rules.cpp lays them).
enum ModRuleTable : int { MOD_RULES_LEVEL_GROWTH = 1, MOD_RULES_PRICES = 2 };
// Lays the mods' rules for one of the game's tables again, after the game reloaded it.
void mods_rules_reapply(int table);
}  // namespace qv

namespace qv::ext {
// Erases a mod's items and leaves its floors without an owner (they stay loadable).
void mod_content_forget(std::string_view id);
// Whether a running mod offers that floor (6 and above), so that qv.warp may go there.
bool mod_content_floor_offered(std::uint8_t floor);
// The bytes of a held mod floor's file by its data path ("QV/B" + the floor's letter + "/...");
// empty for any other path.
ReplacementBytes mod_content_floor_file(const std::string& path);
// The mods' content ids saved and read with a save slot (1 to 5).
void mod_content_save_write(int slot);
void mod_content_save_read(int slot);
}  // namespace qv::ext
