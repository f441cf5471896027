// port/ext/mods/mod_floors.cpp: the floors that mods add to the game (numbers 6 and above).
#include "port/ext/mods/mod_floors.h"

#include "port/ext/mods/mod_content.h"

namespace qv {
bool mod_floor_loadable(std::int32_t floor) {
  return floor >= 6 && floor <= 21 && ext::mod_content_floor_held(static_cast<std::uint8_t>(floor)).has_value();
}
}  // namespace qv
