// online/client/src/encoding/address.cpp: the online service's WebSocket addresses, built from checked
// parts, and the text form of peer ids.
#include "online/client/src/encoding/address.h"

#include <algorithm>

namespace qo {
namespace {
// Builds the service's WebSocket addresses, converts peer ids to and from hex and tests ICE
// candidate lines. Each address function checks its parts first, then lets socket_base change the
// scheme, and appends path and query. The allowed characters leave out "/", "?", "&" and "%", so a
// part cannot add a path step or a query field, and query_value has only blank and "+" to escape.
// A character newly allowed in a check may need escaping there too.
constexpr std::string_view LISTED_ALPHABET = "ABCDEFGHJKLMNPQRSTUVWXYZ23456789";
constexpr std::string_view HEX_DIGITS = "0123456789abcdef";

bool is_digit(char c) { return c >= '0' && c <= '9'; }
bool is_lower(char c) { return c >= 'a' && c <= 'z'; }
bool is_upper(char c) { return c >= 'A' && c <= 'Z'; }
bool is_alnum(char c) { return is_digit(c) || is_lower(c) || is_upper(c); }

// Both length limits are inclusive; with `least` 0 the empty text passes, as is_host_name needs.
template <typename Allowed>
bool all_of(std::string_view text, std::size_t least, std::size_t most, Allowed allowed) {
  return text.size() >= least && text.size() <= most &&
         std::all_of(text.begin(), text.end(), allowed);
}

bool is_game_id(std::string_view text) {
  return all_of(text, 1, 16, [](char c) { return is_digit(c) || is_lower(c); });
}

bool is_build(std::string_view text) {
  return all_of(text, 1, 64,
                [](char c) { return is_alnum(c) || c == '+' || c == '-' || c == '.' || c == '_'; });
}

// A "P" and seven characters of LISTED_ALPHABET, which has no I, O, 0 or 1. Such a code also
// passes is_room_code.
bool is_listed_room_code(std::string_view text) {
  return text.size() == 8 && text[0] == 'P' &&
         std::all_of(text.begin() + 1, text.end(),
                     [](char c) { return LISTED_ALPHABET.find(c) != std::string_view::npos; });
}

std::optional<std::string> socket_base(std::string_view base) {
  std::string socket;
  if (base.starts_with("https://")) {
    socket = "wss://" + std::string(base.substr(8));
  } else if (base.starts_with("http://")) {
    socket = "ws://" + std::string(base.substr(7));
  } else {
    return std::nullopt;
  }
  while (socket.ends_with('/')) socket.pop_back();
  return socket;
}

// Query readers commonly take a bare "+" for a blank, so both are escaped: "a b+c" becomes
// "a%20b%2Bc".
std::string query_value(std::string_view text) {
  std::string escaped;
  for (const char c : text) {
    if (c == ' ') {
      escaped += "%20";
    } else if (c == '+') {
      escaped += "%2B";
    } else {
      escaped += c;
    }
  }
  return escaped;
}
}  // namespace

bool is_room_code(std::string_view text) {
  return all_of(text, 1, 64, [](char c) { return is_alnum(c) || c == '-' || c == '_'; });
}

bool is_host_name(std::string_view text) {
  return all_of(text, 0, 16,
                [](char c) { return is_alnum(c) || c == ' ' || c == '-' || c == '_'; });
}

std::optional<std::string> room_url(std::string_view base, std::string_view game,
                                    std::string_view room, std::string_view build,
                                    std::string_view host) {
  if (!is_game_id(game) || !is_room_code(room) || !is_build(build) || !is_host_name(host)) {
    return std::nullopt;
  }
  // A host name makes the room a listed one, so it is taken only with a code of the listed form.
  // An empty name goes with any valid room code and leaves out the listed and host fields.
  if (!host.empty() && !is_listed_room_code(room)) return std::nullopt;
  std::optional<std::string> url = socket_base(base);
  if (!url) return std::nullopt;
  *url += "/v1/rooms/" + std::string(game) + "/" + std::string(room) +
          "?protocol=1&build=" + query_value(build);
  if (!host.empty()) *url += "&listed=1&host=" + query_value(host);
  return url;
}

std::optional<std::string> lobby_url(std::string_view base, std::string_view game,
                                     std::string_view build) {
  if (!is_game_id(game) || !is_build(build)) return std::nullopt;
  std::optional<std::string> url = socket_base(base);
  if (url) *url += "/v1/lobby/" + std::string(game) + "?protocol=1&build=" + query_value(build);
  return url;
}

std::optional<std::string> floor_records_url(std::string_view base, std::string_view game,
                                             std::uint32_t floor, std::uint32_t seed) {
  if (!is_game_id(game)) return std::nullopt;
  std::optional<std::string> url = socket_base(base);
  if (url) {
    *url += "/v1/floors/" + std::string(game) + "/" + std::to_string(floor) +
            "/records?protocol=1&seed=" + std::to_string(seed);
  }
  return url;
}

std::optional<std::string> floor_mesh_url(std::string_view base, std::string_view game,
                                          std::uint32_t floor, std::string_view build) {
  if (!is_game_id(game) || !is_build(build)) return std::nullopt;
  std::optional<std::string> url = socket_base(base);
  if (url) {
    *url += "/v1/floors/" + std::string(game) + "/" + std::to_string(floor) +
            "/mesh?protocol=1&build=" + query_value(build);
  }
  return url;
}

std::optional<std::uint64_t> parse_peer(std::string_view text) {
  if (text.size() != 16) return std::nullopt;
  std::uint64_t peer = 0;
  for (const char c : text) {
    const std::size_t digit = HEX_DIGITS.find(c);
    if (digit == std::string_view::npos) return std::nullopt;
    // Each digit moves the value up by four bits, and 16 digits fill the 64 bits exactly, so none
    // is lost. A text ending in "0ff" after zeros gives 15, then 15 * 16 + 15 = 255.
    peer = peer << 4 | digit;
  }
  if (peer == 0) return std::nullopt;
  return peer;
}

std::string peer_hex(std::uint64_t peer) {
  std::string text(16, '0');
  // Fills from the right, lowest four bits first: 255 writes "f" at 15 and 14, and zeros in front.
  // parse_peer reads the result back, except for peer 0, which it refuses.
  for (int i = 15; i >= 0; --i, peer >>= 4) text[i] = HEX_DIGITS[peer & 15];
  return text;
}

// Skips four fields to reach the fifth, which holds the connection address in an ICE candidate
// line. A run of blanks counts as one separator, so doubled blanks do not shift the fields.
bool candidate_is_address(std::string_view line) {
  std::size_t at = 0;
  int runs = 0;
  while (at < line.size() && runs < 4) {
    if (line[at] == ' ') {
      ++runs;
      while (at < line.size() && line[at] == ' ') ++at;
    } else {
      ++at;
    }
  }
  // The line ended before a fifth field began, so there is no address to test.
  if (runs < 4 || at == line.size()) return false;
  const std::string_view address = line.substr(at, line.find(' ', at) - at);
  // A colon selects the IPv6 characters: hex digits, dots and colons. Without one only digits and
  // dots pass, so a name such as "abc.local" fails even though it starts with hex letters. The
  // characters are tested, not the shape of the address.
  if (address.find(':') != std::string_view::npos) {
    return std::all_of(address.begin(), address.end(), [](char c) {
      return is_digit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F') || c == '.' ||
             c == ':';
    });
  }
  return std::all_of(address.begin(), address.end(),
                     [](char c) { return is_digit(c) || c == '.'; });
}
}  // namespace qo
