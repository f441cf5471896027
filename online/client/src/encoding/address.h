// online/client/src/encoding/address.h: the online service's WebSocket addresses, built from checked parts,
// and the text form of peer ids.
#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace qo {
// Each address is none when a part fails its check or the base is not an http(s) address; the
// caller then treats the open as failed.
std::optional<std::string> room_url(std::string_view base, std::string_view game,
                                    std::string_view room, std::string_view build,
                                    std::string_view host);
std::optional<std::string> lobby_url(std::string_view base, std::string_view game,
                                     std::string_view build);
std::optional<std::string> floor_records_url(std::string_view base, std::string_view game,
                                             std::uint32_t floor, std::uint32_t seed);
std::optional<std::string> floor_mesh_url(std::string_view base, std::string_view game,
                                          std::uint32_t floor, std::string_view build);

// 1 to 64 characters of A-Z, a-z, 0-9, "-" and "_".
bool is_room_code(std::string_view text);
// 0 to 16 characters of A-Z, a-z, 0-9, blank, "-" and "_" (the empty name is not listed).
bool is_host_name(std::string_view text);

// Exactly 16 lower-case hex digits that do not read as 0.
std::optional<std::uint64_t> parse_peer(std::string_view text);
std::string peer_hex(std::uint64_t peer);

// True when the connection address of an ICE candidate line is an IPv4 or IPv6 address text,
// never a host name.
bool candidate_is_address(std::string_view line);
}  // namespace qo
