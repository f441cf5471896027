// src/game/session/game_test_switches.cpp: the play session's test switch QV_TEST_GIVE, which fills the
// player's pack for scripted runs.
#include "src/game/session/game_test_switches.h"

#include <cstdlib>
#include <cstring>

#include "src/game/items/item_stock.h"

namespace {
// As atoi, without its overflow: leading blanks, a sign, then digits up to the first other character.
long long entry_value(const char* text) {
  while (*text == ' ' || (*text >= '\t' && *text <= '\r')) ++text;
  bool negative = false;
  if (*text == '+' || *text == '-') negative = *text++ == '-';
  long long value = 0;
  for (; *text >= '0' && *text <= '9'; ++text) {
    if (value < 1000000) value = value * 10 + (*text - '0');
  }
  return negative ? -value : value;
}
}  // namespace

void game_test_give(const char* list) {
  if (list == nullptr) return;
  for (const char* entry = list;;) {
    const long long id = entry_value(entry);
    if ((id >= 0 && id < 80) || (id >= 160 && id <= 254)) {
      std::uint8_t& count = item_stock[QV_ITEM_STOCK_PLAYER][id];
      if (count < 255) ++count;
    }
    const char* comma = std::strchr(entry, ',');
    if (comma == nullptr || comma[1] == '\0') return;
    entry = comma + 1;
  }
}

void game_apply_test_give() { game_test_give(std::getenv("QV_TEST_GIVE")); }
