// port/ext/mods/mod_content.h: what the mods add to the game's data (items, floors, monster kinds) and the
// extra items the game's item code handles beside the disc's own.
#pragma once
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "libquenlor/src/mods/mods.h"
#include "port/ext/board/item_menu.h"
#include "port/platform/files/data_files.h"
#include "port/platform/files/language.h"

namespace qv {
// The item model file an item is drawn with (mods' items borrow one of the game's).
std::uint8_t extra_item_model(std::uint8_t item);
// Whether the item is the message stone (79) or an id of the mods' range (160 to 254), live or not.
bool extra_item_is(std::uint8_t item);
// Whether the value is the id of a live mod item.
bool extra_item_named(int value);
// The mods' live items (160 and above) with a non-zero count in the stock counts, in id order.
std::vector<std::uint8_t> extra_items_stocked(std::span<const std::uint8_t> counts);
// The name of the message stone or of a live mod item; empty for other ids.
std::string extra_item_name(std::uint8_t item, Language language);
// Extra items the player may use without carrying them: the message stone when the board offers it.
std::vector<std::uint8_t> extra_items_offered();
// What using an extra item leads to.
enum ExtraItemUse : std::uint8_t { EXTRA_ITEM_MENU_OPENED = 0, EXTRA_ITEM_STAY_IN_LIST = 1, EXTRA_ITEM_CLOSE_MENUS = 2 };
std::uint8_t extra_item_use(std::uint8_t item);

// Hands a key to the open item menu: 0 while it stays open, its answer when it closes, 1 when none
// is open.
std::uint8_t item_menu_press(ItemMenuKey key);
ItemMenuPage item_menu_page(Language language);  // empty when no menu is open

// A mod floor's entry cell (column in the low byte, row in the high byte); 0 for other floors.
std::uint16_t mod_floor_entry(std::int32_t floor);

// The rule tables, as the game names them when it reloads one (port/ext/mods/mod_rules.cpp lays them).
enum ModRuleTable : int { MOD_RULES_LEVEL_GROWTH = 1, MOD_RULES_PRICES = 2 };
// Lays the mods' rules for one of the game's tables again, after the game reloaded it.
void mods_rules_reapply(int table);
}  // namespace qv

namespace qv::ext {
// An item beside the disc's 80: the message stone or a mod's item.
struct ExtraItem {
  std::uint8_t id = 0;
  std::string_view name;      // English, capitals
  std::string_view japanese;  // shown when the game's text is Japanese
  std::string_view description;
  std::uint8_t model_item = 41;  // the disc item whose model is drawn
  bool (*offered)() = nullptr;
  std::unique_ptr<ItemMenu> (*make_menu)() = nullptr;
};

// A live mod item's record; none for other ids and while a co-op world is in play.
const ExtraItem* mod_content_item(std::uint8_t id);
// The stone's record for 79, a live mod item's for 160 and up, else none.
const ExtraItem* extra_item(std::uint8_t id);
// The English name of a disc item (0 to 79); empty when it has none.
std::string item_english_name(std::uint8_t item);
// The item's English description, possibly empty.
std::string item_description(std::uint8_t item);

// qv.content's item and floor functions (the game appends monster).
std::vector<quenlor::ModFunction> mod_content_functions();
int mod_content_monster(lua_State* lua);

// Erases a mod's items and leaves its floors without an owner (they stay loadable).
void mod_content_forget(std::string_view id);
// Whether a running mod offers that floor (6 and above), so that qv.warp may go there.
bool mod_content_floor_offered(std::uint8_t floor);
// A held floor's entry cell (x, z), or none.
std::optional<std::pair<std::uint8_t, std::uint8_t>> mod_content_floor_held(std::uint8_t floor);
// The fingerprint of a held floor's files, or none.
std::optional<std::uint32_t> mod_content_floor_fingerprint(std::uint8_t floor);
// The bytes of a held mod floor's file by its data path ("QV/B" + the floor's letter + "/..."); empty
// for any other path.
ReplacementBytes mod_content_floor_file(const std::string& path);
// Forgets every item and floor, the disc's measure and the numbers file, which is opened again at the
// next need from `ids_file` (the mods folder's ".content_ids" when empty).
void mod_content_reset(std::filesystem::path ids_file = {});
// The mods' items and floors saved and read with a save slot (1 to 5).
void mod_content_save_write(int slot);
void mod_content_save_read(int slot);
}  // namespace qv::ext
