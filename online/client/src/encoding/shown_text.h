// online/client/src/encoding/shown_text.h: texts from the service or a peer as they may reach the
// log or the screen.
#pragma once
#include <cstddef>
#include <string>
#include <string_view>

#include "libquenlor/src/printable_text.h"

namespace qo {
// Longer texts from the network are cut: no code, reason or message of the service needs more.
constexpr std::size_t SHOWN_TEXT_BYTES = 256;

// Control and line-reordering characters escaped as \xNN, at most SHOWN_TEXT_BYTES kept.
inline std::string shown_text(std::string_view text) {
  return quenlor::printable_capped(text, SHOWN_TEXT_BYTES);
}
}  // namespace qo
