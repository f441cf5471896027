// port/ext/mod_content.h: what the mods add to the game's data: items and their models.
#pragma once
#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

namespace qv {
// The item model file an item is drawn with (mods' items borrow one of the game's).
std::uint8_t extra_item_model(std::uint8_t item);
// Whether the item is the message stone (79) or an item a mod added, used through the mods.
bool extra_item_is(std::uint8_t item);
// The mods' live items (160 and above) with a non-zero count in the stock counts, in id order.
std::vector<std::uint8_t> extra_items_stocked(std::span<const std::uint8_t> counts);
// A mod floor's entry cell (column in the low byte, row in the high byte); 0 for other floors.
std::uint16_t mod_floor_entry(std::int32_t floor);

enum ModRuleTable : int { MOD_RULES_PRICES = 0, MOD_RULES_LEVEL_GROWTH = 1 };
// Lays the mods' rules for one of the game's tables again, after the game reloaded it.
void mods_rules_reapply(int table);
}  // namespace qv

namespace qv::ext {
// Erases a mod's items and leaves its floors without an owner (they stay loadable).
void mod_content_forget(std::string_view id);
// The mods' content ids saved and read with a save slot (1 to 5).
void mod_content_save_write(int slot);
void mod_content_save_read(int slot);
}  // namespace qv::ext
