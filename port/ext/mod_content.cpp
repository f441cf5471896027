// port/ext/mod_content.cpp: what the mods add to the game's data: items and their models.
#include "port/ext/mod_content.h"

#include <memory>

#include "port/ext/message_stone.h"

namespace {
std::unique_ptr<qv::ext::ItemMenu> s_item_menu;  // the open extra item's menu
}  // namespace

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
std::string extra_item_name(std::uint8_t item, Language) {
  return item == 79 ? "MESSAGE STONE" : "";
}

std::vector<std::uint8_t> extra_items_offered() {
  if (ext::messages_stone_offered()) return {79};
  return {};
}

// For now: of the extra items only the message stone has a menu; the others close the menus.
std::uint8_t extra_item_use(std::uint8_t item) {
  if (item != 79) return 2;
  s_item_menu = ext::messages_stone_open();
  return s_item_menu ? 0 : 2;
}

std::uint8_t item_menu_press(ItemMenuKey key) {
  if (!s_item_menu) return 1;
  const std::uint8_t answer = s_item_menu->press(key);
  if (answer != 0) s_item_menu.reset();
  return answer;
}

ItemMenuPage item_menu_page(Language language) {
  return s_item_menu ? s_item_menu->page(language) : ItemMenuPage{};
}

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
