// port/ext/coop/wire/profiles.h: the players' colours, helmets and symbols, the default profile made
// from a player id, and the profile's text form.
#pragma once
#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "port/ext/coop/wire/values.h"

namespace qv::ext {
// One colour of a knight: its paint, and the ink of its trim and symbol (red, green, blue).
struct CoopColour {
  std::string_view english;
  std::string_view japanese;
  std::array<std::uint8_t, 3> paint;
  std::array<std::uint8_t, 3> ink;
};
struct CoopTextPair {
  std::string_view english;
  std::string_view japanese;
};

// A profile's colour, helmet and symbol index these tables.
const std::array<CoopColour, 8>& coop_colours();
const std::array<CoopTextPair, 2>& coop_helmet_names();
const std::array<CoopTextPair, 2>& coop_symbol_names();

// "PLAYER" and the id's last four decimal digits, colour, helmet and symbol 0.
CoopProfile coop_profile_default(std::uint64_t player_id);
// Four lines: "name=", "colour=", "helmet=" and "symbol=" with their values.
std::string coop_profile_text(const CoopProfile& profile);
// The fallback with every line of the text that holds an accepted value laid over it; never fails.
CoopProfile coop_profile_read(std::string_view text, const CoopProfile& fallback);
}  // namespace qv::ext
