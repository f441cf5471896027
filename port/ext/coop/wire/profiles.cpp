// port/ext/coop/wire/profiles.cpp: the players' colours, helmets and symbols, the default profile made
// from a player id, and the profile's text form.
#include "port/ext/coop/wire/profiles.h"

#include <charconv>
#include <cstdio>
#include <optional>

namespace qv::ext {
namespace {
// Turns a profile into text and back, and supplies the tables its numbers index. Reading starts
// from a fallback and replaces a field when a line passes its check, so a damaged text still gives
// a full profile. The limits 8, 2 and 2 used there equal the table sizes, so the two must change
// together.
constexpr std::array<std::uint8_t, 3> LIGHT_INK = {232, 228, 216};
// A profile stores a position in this table, so moving an entry changes the look of saved players.
constexpr std::array<CoopColour, 8> COLOURS = {{
    {"BLUE", "あお", {60, 84, 180}, LIGHT_INK},
    {"RED", "あか", {170, 40, 36}, LIGHT_INK},
    {"GREEN", "みどり", {46, 120, 54}, LIGHT_INK},
    {"GOLD", "きん", {190, 150, 40}, LIGHT_INK},
    {"WHITE", "しろ", {200, 196, 184}, {24, 22, 20}},
    {"BLACK", "くろ", {40, 38, 40}, LIGHT_INK},
    {"PURPLE", "むらさき", {110, 52, 140}, LIGHT_INK},
    {"ORANGE", "オレンジ", {200, 100, 30}, LIGHT_INK},
}};
constexpr std::array<CoopTextPair, 2> HELMETS = {
    {{"GREAT HELM", "グレートヘルム"}, {"FLUTED HELM", "フルーテツドヘルム"}}};
constexpr std::array<CoopTextPair, 2> SYMBOLS = {{{"NONE", "なし"}, {"CROSS", "クロス"}}};

// The whole text as an unsigned decimal below the limit: digits only, leading zeros allowed.
std::optional<std::uint8_t> small_number(std::string_view text, std::uint32_t limit) {
  if (text.empty()) return std::nullopt;
  std::uint32_t value = 0;
  const char* end = text.data() + text.size();
  const auto [at, error] = std::from_chars(text.data(), end, value);
  // Rejects a tail, as in "7 ", and values at the limit: with limit 8, "007" gives 7 and "8" gives
  // nothing. A limit above 256 would let the cast lose bits.
  if (error != std::errc() || at != end || value >= limit) return std::nullopt;
  return static_cast<std::uint8_t>(value);
}
}  // namespace

const std::array<CoopColour, 8>& coop_colours() { return COLOURS; }
const std::array<CoopTextPair, 2>& coop_helmet_names() { return HELMETS; }
const std::array<CoopTextPair, 2>& coop_symbol_names() { return SYMBOLS; }

CoopProfile coop_profile_default(std::uint64_t player_id) {
  char name[16];
  // Id 1230042 gives PLAYER0042, ten characters that coop_name_valid accepts. Ids with the same
  // last four digits share a name.
  std::snprintf(name, sizeof name, "PLAYER%04u", static_cast<unsigned>(player_id % 10000));
  return CoopProfile{name, 0, 0, 0};
}

std::string coop_profile_text(const CoopProfile& profile) {
  return "name=" + profile.name + "\ncolour=" + std::to_string(profile.colour) +
         "\nhelmet=" + std::to_string(profile.helmet) +
         "\nsymbol=" + std::to_string(profile.symbol) + "\n";
}

CoopProfile coop_profile_read(std::string_view text, const CoopProfile& fallback) {
  CoopProfile profile = fallback;
  while (!text.empty()) {
    const std::size_t end = text.find('\n');
    // Without a newline, end is npos, so the line takes the rest of the text and the loop then
    // ends.
    std::string_view line = text.substr(0, end);
    text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
    // Kept for files written with CR LF line ends.
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (line.starts_with("name=")) {
      // A later accepted line replaces an earlier one; a rejected one leaves the field as it was.
      if (coop_name_valid(line.substr(5))) profile.name = std::string(line.substr(5));
    } else if (line.starts_with("colour=")) {
      if (const auto v = small_number(line.substr(7), 8)) profile.colour = *v;
    } else if (line.starts_with("helmet=")) {
      if (const auto v = small_number(line.substr(7), 2)) profile.helmet = *v;
    } else if (line.starts_with("symbol=")) {
      if (const auto v = small_number(line.substr(7), 2)) profile.symbol = *v;
    }
  }
  return profile;
}
}  // namespace qv::ext
