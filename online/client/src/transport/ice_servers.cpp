// online/client/src/transport/ice_servers.cpp: the STUN and TURN servers a peer connection is given
// as URLs: reading a URL, and looking up a server named by host name off the caller's thread.
#include "online/client/src/transport/ice_servers.h"

#include <arpa/inet.h>
#include <netdb.h>
#include <sys/socket.h>

#include <algorithm>
#include <mutex>
#include <thread>

#include "online/client/src/transport/transport.h"

namespace qo {
// Turns a STUN or TURN URL into kind, transport, host and port, and resolves host names without
// blocking the caller. parse_ice_server cuts the URL from both ends, scheme first and query next,
// then splits host from port and throws TransportError at the first part it refuses. Its literal
// flag, set by ip_literal, tells whether the host still needs start_host_lookup. That function
// runs getaddrinfo on a detached thread, which shares one mutex-guarded record with the caller.
// The caller polls done() before reading the addresses or the error.
bool ip_literal(const std::string& host) {
  unsigned char buffer[16];
  return inet_pton(AF_INET, host.c_str(), buffer) == 1 || inet_pton(AF_INET6, host.c_str(), buffer) == 1;
}

namespace {
// Tests ASCII ranges by hand, so the locale has no say. Underscores and colons are refused, while
// a trailing dot passes because only the first character is checked for a dot or hyphen.
bool host_name(std::string_view host) {
  if (host.empty() || host.size() > 253) return false;
  for (const char c : host) {
    const bool letter = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
    if (!letter && c != '-' && c != '.') return false;
  }
  return host.front() != '-' && host.front() != '.';
}

class ThreadLookup final : public HostLookup {
 public:
  bool done() const override {
    std::lock_guard lock(m_mutex);
    return m_done;
  }
  std::vector<std::string> addresses() const override {
    std::lock_guard lock(m_mutex);
    return m_addresses;
  }
  std::string error() const override {
    std::lock_guard lock(m_mutex);
    return m_error;
  }

  // Resolves into local lists without holding the mutex, so a caller polling done() is never held
  // up by a slow name server.
  void run(const std::string& host) {
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    // Naming one socket type keeps getaddrinfo from listing the same address once per type.
    hints.ai_socktype = SOCK_DGRAM;
    addrinfo* found = nullptr;
    const int status = getaddrinfo(host.c_str(), nullptr, &hints, &found);
    std::vector<std::string> v4, v6;
    for (addrinfo* entry = found; entry != nullptr; entry = entry->ai_next) {
      char text[INET6_ADDRSTRLEN] = {};
      if (entry->ai_family == AF_INET) {
        inet_ntop(AF_INET, &reinterpret_cast<sockaddr_in*>(entry->ai_addr)->sin_addr, text, sizeof text);
        v4.emplace_back(text);
      } else if (entry->ai_family == AF_INET6) {
        inet_ntop(AF_INET6, &reinterpret_cast<sockaddr_in6*>(entry->ai_addr)->sin6_addr, text, sizeof text);
        v6.emplace_back(text);
      }
    }
    if (found != nullptr) freeaddrinfo(found);
    std::lock_guard lock(m_mutex);
    // IPv4 goes first because the record promises that order; the search drops repeats, so results
    // B6, A4, A4 end up as A4, B6.
    for (auto* list : {&v4, &v6}) {
      for (std::string& address : *list) {
        if (std::find(m_addresses.begin(), m_addresses.end(), address) == m_addresses.end()) {
          m_addresses.push_back(std::move(address));
        }
      }
    }
    if (status != 0) m_error = "cannot resolve " + host + ": " + gai_strerror(status);
    else if (m_addresses.empty()) m_error = "cannot resolve " + host + ": no address";
    // Set under the same lock as the results, so whoever sees true also sees the full list or the
    // error.
    m_done = true;
  }

 private:
  mutable std::mutex m_mutex;
  bool m_done = false;
  std::vector<std::string> m_addresses;
  std::string m_error;
};
}  // namespace

IceServerAddress parse_ice_server(std::string_view url) {
  IceServerAddress parsed;
  if (url.starts_with("turns:")) {
    parsed.kind = IceServerKind::TURNS;
    parsed.tcp = true;
    parsed.port = 5349;
    url.remove_prefix(6);
  } else if (url.starts_with("turn:")) {
    parsed.kind = IceServerKind::TURN;
    url.remove_prefix(5);
  } else if (url.starts_with("stun:")) {
    url.remove_prefix(5);
  } else {
    throw TransportError("not a STUN or TURN address");
  }
  if (const std::size_t query = url.find('?'); query != std::string_view::npos) {
    const std::string_view options = url.substr(query + 1);
    if (parsed.kind == IceServerKind::STUN) throw TransportError("a STUN address takes no options");
    // For TURNS, "transport=tcp" is accepted as redundant, but "transport=udp" is refused.
    if (options == "transport=tcp") parsed.tcp = true;
    else if (options != "transport=udp" || parsed.kind == IceServerKind::TURNS) {
      throw TransportError("unknown TURN transport");
    }
    url = url.substr(0, query);
  }
  std::string_view host = url;
  std::string_view port;
  bool has_port = false;
  if (host.starts_with('[')) {
    const std::size_t close = host.find(']');
    if (close == std::string_view::npos) throw TransportError("bad server address");
    if (close + 1 < host.size()) {
      if (host[close + 1] != ':') throw TransportError("bad server address");
      port = host.substr(close + 2);
      has_port = true;
    }
    // In "[::1]:80" the closing bracket is at index 4, so the host is the 3 characters from index
    // 1 and the port starts at index 6.
    host = host.substr(1, close - 1);
  } else if (const std::size_t colon = host.rfind(':'); colon != std::string_view::npos) {
    // The last colon starts the port, which is why an IPv6 literal has to come in brackets.
    port = host.substr(colon + 1);
    host = host.substr(0, colon);
    has_port = true;
  }
  if (has_port) {
    // At most five digits keeps stoul from overflowing; 99999 still gets through here and fails
    // the range check below. "host:" with nothing after the colon is refused too.
    if (port.empty() || port.find_first_not_of("0123456789") != std::string_view::npos || port.size() > 5) {
      throw TransportError("bad server port");
    }
    parsed.port = static_cast<unsigned>(std::stoul(std::string(port)));
    if (parsed.port == 0 || parsed.port > 65535) throw TransportError("bad server port");
  }
  parsed.host = std::string(host);
  parsed.literal = ip_literal(parsed.host);
  if (!parsed.literal && !host_name(parsed.host)) throw TransportError("bad server host");
  return parsed;
}

// The thread gets its own copy of the host and a share of the record, so neither depends on how
// long the caller keeps its own.
std::shared_ptr<HostLookup> start_host_lookup(const std::string& host) {
  auto lookup = std::make_shared<ThreadLookup>();
  // Detached: a lookup the caller gave up on ends on its own; it holds only its own record.
  std::thread([lookup, host] { lookup->run(host); }).detach();
  return lookup;
}
}  // namespace qo
