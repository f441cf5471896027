// online/client/src/transport/ice_servers.h: the STUN and TURN servers a peer connection is given
// as URLs: reading a URL, and looking up a server named by host name off the caller's thread.
#pragma once
#include <chrono>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace qo {
enum class IceServerKind { STUN, TURN, TURNS };

struct IceServerAddress {
  IceServerKind kind = IceServerKind::STUN;
  bool tcp = false;   // TURN over TCP ("?transport=tcp"); TURN over TLS is always TCP
  std::string host;   // an IP literal or a host name, without brackets
  unsigned port = 3478;
  bool literal = false;  // the host is an IP literal and needs no lookup
};

// True for an IPv4 or IPv6 literal (without brackets).
bool ip_literal(const std::string& host);

// Reads "stun:", "turn:" and "turns:" URLs: host (or [IPv6]), an optional port and an optional
// "?transport=udp|tcp" for TURN. Throws TransportError with a short English text otherwise.
IceServerAddress parse_ice_server(std::string_view url);

// One host name looked up on a thread of its own; the caller polls it and gives up at its deadline.
class HostLookup {
 public:
  virtual ~HostLookup() = default;
  // True once the lookup ended: then the addresses (IPv4 ones first) or the failure's text.
  virtual bool done() const = 0;
  virtual std::vector<std::string> addresses() const = 0;
  virtual std::string error() const = 0;
};
std::shared_ptr<HostLookup> start_host_lookup(const std::string& host);

// How long a connection waits for its servers' names before it gathers without them.
constexpr std::chrono::seconds HOST_LOOKUP_LIMIT{5};
}  // namespace qo
