// port/ext/mod_content.cpp: what the mods add to the game's data: items and their models.
#include "port/ext/mod_content.h"

namespace qv {
// For now: no mod adds items, so 79 and every id of 160 or more give model 41.
std::uint8_t extra_item_model(std::uint8_t item) {
  if (item == 79 || item >= 160) return 41;
  return item;
}

// For now: only the message stone; no mod adds items.
bool extra_item_is(std::uint8_t item) { return item == 79; }

// For now: no mod adds items, so none is stocked.
std::vector<std::uint8_t> extra_items_stocked(std::span<const std::uint8_t>) { return {}; }

// For now: only the message stone has a name; no mod adds items.
std::string extra_item_name(std::uint8_t item, Language) { return item == 79 ? "MESSAGE STONE" : ""; }

// For now: no board offers the message stone.
std::vector<std::uint8_t> extra_items_offered() { return {}; }

// For now: no item menu opens; the menus close.
std::uint8_t extra_item_use(std::uint8_t) { return 2; }

// For now: no item menu is ever open.
std::uint8_t item_menu_press(ItemMenuKey) { return 1; }

// For now: no item menu is ever open.
ItemMenuPage item_menu_page(Language) { return {}; }

// For now: no mod adds floors, so none has an entry cell.
std::uint16_t mod_floor_entry(std::int32_t) { return 0; }
}  // namespace qv

namespace qv::ext {
// For now: no mod adds items or floors, so there is nothing to forget.
void mod_content_forget(std::string_view) {}
// For now: no mod adds floors, so none is offered.
bool mod_content_floor_offered(std::uint8_t) { return false; }
// For now: no mod adds floors, so no path is a mod floor's file.
ReplacementBytes mod_content_floor_file(const std::string&) { return {}; }
// For now: no mod adds content, so a slot has no content save to write or read.
void mod_content_save_write(int) {}
void mod_content_save_read(int) {}
}  // namespace qv::ext
