// tests/online/transport/ice_servers_test.cpp: reading STUN and TURN server URLs, and looking up a
// server's name (only "localhost", which the system answers from its own files).
#include "online/client/src/transport/ice_servers.h"

#include <chrono>
#include <thread>

#include <gtest/gtest.h>

#include "online/client/src/transport/transport.h"

namespace {
using qo::IceServerKind;

// Checks how a server URL is split into kind, transport, host and port, which URLs are refused and
// for what reason, and that a host name is looked up without blocking the caller. The first two
// tests are tables run through parse_ice_server, which returns the parts or throws a
// TransportError. The third starts a lookup and polls it, since its addresses are read only once
// it is done.
TEST(IceServers, ReadsEachForm) {
  struct Row {
    const char* url;
    IceServerKind kind;
    bool tcp;
    const char* host;
    unsigned port;
    bool literal;
  };
  // Short forms show the defaults: port 3478, or 5349 for turns, and UDP, or TCP for turns. An
  // IPv6 address loses its brackets, and literal is true where no lookup is needed.
  const Row rows[] = {
      {"stun:127.0.0.1", IceServerKind::STUN, false, "127.0.0.1", 3478, true},
      {"stun:localhost:19302", IceServerKind::STUN, false, "localhost", 19302, false},
      {"turn:127.0.0.1:3479?transport=tcp", IceServerKind::TURN, true, "127.0.0.1", 3479, true},
      {"turn:localhost?transport=udp", IceServerKind::TURN, false, "localhost", 3478, false},
      {"turn:[::1]:5000", IceServerKind::TURN, false, "::1", 5000, true},
      {"turns:localhost", IceServerKind::TURNS, true, "localhost", 5349, false},
      {"turns:localhost:443?transport=tcp", IceServerKind::TURNS, true, "localhost", 443, false},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.url);
    const qo::IceServerAddress parsed = qo::parse_ice_server(row.url);
    EXPECT_EQ(parsed.kind, row.kind);
    EXPECT_EQ(parsed.tcp, row.tcp);
    EXPECT_EQ(parsed.host, row.host);
    EXPECT_EQ(parsed.port, row.port);
    EXPECT_EQ(parsed.literal, row.literal);
  }
}

TEST(IceServers, RefusesWhatCannotBeUsed) {
  // Ports must lie in 1 to 65535 with nothing after the digits, and turns refuses UDP because it
  // runs over TCP.
  const std::pair<const char*, const char*> rows[] = {
      {"https://localhost", "not a STUN or TURN address"},
      {"turn:localhost:0", "bad server port"},
      {"turn:localhost:70000", "bad server port"},
      {"turn:localhost:", "bad server port"},
      {"turn:localhost:34x", "bad server port"},
      {"turn:localhost?transport=sctp", "unknown TURN transport"},
      {"turns:localhost?transport=udp", "unknown TURN transport"},
      {"stun:localhost?transport=tcp", "a STUN address takes no options"},
      {"turn:[::1", "bad server address"},
      {"turn:", "bad server host"},
      {"turn:localhost name", "bad server host"},
      {"turn:localhost_1", "bad server host"},
  };
  for (const auto& [url, why] : rows) {
    SCOPED_TRACE(url);
    try {
      qo::parse_ice_server(url);
      // Without this a URL that is wrongly accepted would pass unnoticed.
      ADD_FAILURE() << "accepted";
    } catch (const qo::TransportError& e) {
      // The text is compared whole because it also ends the log line for a skipped server.
      EXPECT_STREQ(e.what(), why);
    }
  }
}

TEST(IceServers, LooksUpANameOffTheCallersThread) {
  const auto lookup = qo::start_host_lookup("localhost");
  const auto deadline = std::chrono::steady_clock::now() + qo::HOST_LOOKUP_LIMIT;
  // The limit keeps a lookup that never finishes from hanging the test; the assertion after the
  // loop then fails.
  while (!lookup->done() && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  ASSERT_TRUE(lookup->done());
  const std::vector<std::string> addresses = lookup->addresses();
  ASSERT_FALSE(addresses.empty()) << lookup->error();
  EXPECT_EQ(addresses.front(), "127.0.0.1");  // IPv4 first
}
}  // namespace
