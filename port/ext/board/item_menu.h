// port/ext/board/item_menu.h: the menu an extra item opens over the item list, and what it shows.
#pragma once
#include <cstdint>
#include <vector>

#include "port/ext/board/messages.h"
#include "port/platform/files/language.h"

namespace qv {
using ItemMenuKey = std::uint8_t;  // 0 up, 1 down, 2 confirm, 3 back
// What the open extra-item menu shows.
struct ItemMenuPage {
  std::vector<MessageTextPiece> title;
  std::vector<std::vector<MessageTextPiece>> rows;
  int selected_row = 0;                             // the number of rows when none is selected
  bool hidden_above = false, hidden_below = false;  // rows scrolled out of view
  std::vector<std::vector<MessageTextPiece>> footer;
};
}  // namespace qv

namespace qv::ext {
// One open item menu: a key answers 0 to keep it open, anything else to close it.
class ItemMenu {
 public:
  virtual ~ItemMenu() = default;
  virtual std::uint8_t press(ItemMenuKey key) = 0;
  virtual ItemMenuPage page(Language language) const = 0;
};
}  // namespace qv::ext
