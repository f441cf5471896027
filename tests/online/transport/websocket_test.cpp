// tests/online/transport/websocket_test.cpp: the service connection on the stand-in service over loopback:
// plain and TLS, certificates checked, endings reported once, and a close that never waits long.
#include <gtest/gtest.h>

#include "online/client/src/service/session.h"
#include "tests/support/online_events.h"
#include "tests/support/standin_service.h"
#include "tests/support/temp_dir.h"

namespace {
using namespace std::chrono_literals;
using qvtest::PolledEvent;

// An omitted websocket argument leaves deps.websocket an empty factory; only the TLS test passes
// one of its own.
qvtest::Session open_on(const qvtest::StandinService& service, const char* room,
                        qo::WebSocketFactory websocket = {}) {
  // The base address is kept in a named string because the config holds only its pointer, which
  // must stay valid until open_room returns.
  const std::string base = service.base();
  const qo_config config{base.c_str(), "qv1", "build-1", room, nullptr};
  qo::SessionDeps deps;
  deps.websocket = std::move(websocket);
  return qvtest::Session(qo::open_room(&config, std::move(deps)));
}

// The lambda captures the path by value, since the factory is called after this function's
// argument may be gone.
qo::WebSocketFactory trusting(const std::string& ca_file) {
  return [ca_file](std::string_view url, qo::WebSocketCallbacks callbacks) {
    return qo::open_websocket(url, std::move(callbacks), {.ca_file = ca_file});
  };
}

TEST(ServiceConnection, EndingsOnTheWireGiveExactlyOneError) {
  struct Case {
    const char* name;
    bool welcome_first;
    // Null sends nothing, so the service just closes.
    const char* frame;  // sent by the service before it closes
    qo_error error;
    const char* text;
  };
  const Case cases[] = {
      {"close before the welcome", false, nullptr, QO_ERROR_CLOSED, "the service closed"},
      {"close after the welcome", true, nullptr, QO_ERROR_LOST, "the service closed"},
      {"full, then close", false, R"({"type":"error","code":"full","message":"no room"})",
       QO_ERROR_FULL, "full: no room"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // With automatic off the test sends the welcome itself, which lets a case close the connection
    // before any welcome.
    qvtest::StandinService service({.automatic = false});
    const qvtest::Session session = open_on(service, "r1");
    ASSERT_TRUE(service.wait_for_connections(1, 10s));
    // The target is built from the config in open_on: "qv1" and the room "r1" go into the path,
    // "build-1" into the query.
    EXPECT_EQ(service.target(0), "/v1/rooms/qv1/r1?protocol=1&build=build-1");
    std::vector<PolledEvent> events;
    if (c.welcome_first) {
      service.send(0, R"({"type":"welcome","protocol":1,"peer":"1000000000000001","peers":[]})");
      ASSERT_TRUE(qvtest::poll_for(session.get(), QO_EVENT_JOINED, events));
      // The joined events are dropped so that the count below covers only what the ending
      // produces.
      events.clear();
    }
    if (c.frame != nullptr) service.send(0, c.frame);
    service.close(0);
    // Seeing the first error is not enough to prove there is only one. The test also waits until
    // the connection is gone and drains what is left, so a second error raised by the close itself
    // would make the count 2. In the "full" case the frame and the close must together give one
    // event, with the frame's error rather than QO_ERROR_CLOSED.
    ASSERT_TRUE(qvtest::poll_for(session.get(), QO_EVENT_ERROR, events));
    ASSERT_TRUE(service.wait_for_gone(0, 10s));
    for (const PolledEvent& event : qvtest::drain(session.get())) events.push_back(event);
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].error, c.error);
    EXPECT_EQ(events[0].text, c.text);
  }
}

TEST(ServiceConnection, TlsNeedsATrustedCertificateForTheHost) {
  struct Case {
    const char* names;  // on the service's certificate
    // When false, the client gets an empty ca_file, so nothing tells it about the authority that
    // signed the test certificate.
    bool trust_test_authority;
    bool joins;
  };
  const Case cases[] = {
      {"IP:127.0.0.1", true, true},
      {"DNS:elsewhere.test,IP:127.0.0.2", true, false},  // another host's certificate
      {"IP:127.0.0.1", false, false},                    // an authority nobody trusts
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.names);
    // Declared before the service and the session, so the directory is destroyed after both.
    const qvtest::TempDir dir;
    qvtest::write_test_certificates(dir.path().string(), c.names);
    qvtest::StandinService service(
        {.cert_file = (dir / "cert.pem").string(), .key_file = (dir / "key.pem").string()});
    EXPECT_TRUE(service.base().starts_with("https://127.0.0.1:"));
    const qvtest::Session session =
        open_on(service, "r1",
                trusting(c.trust_test_authority ? (dir / "ca.pem").string() : std::string()));
    std::vector<PolledEvent> events;
    ASSERT_TRUE(
        qvtest::poll_for(session.get(), c.joins ? QO_EVENT_JOINED : QO_EVENT_ERROR, events));
    if (!c.joins) {
      // A refused certificate means no welcome ever came, so it gives the same code as a close
      // before the welcome; only the text tells the two apart.
      EXPECT_EQ(events.back().error, QO_ERROR_CLOSED);
      EXPECT_NE(events.back().text.find("certificate verify failed"), std::string::npos)
          << events.back().text;
    }
  }
}

TEST(ServiceConnection, CloseReturnsSoonWhenTheServiceNeverAnswers) {
  struct Case {
    const char* name;
    bool handshake;
  };
  for (const Case& c :
       {Case{"never answers the handshake", false}, Case{"never answers the close", true}}) {
    SCOPED_TRACE(c.name);
    qvtest::StandinService service({.handshake = c.handshake});
    qvtest::Session session = open_on(service, "r1");
    if (c.handshake) {
      std::vector<PolledEvent> events;
      ASSERT_TRUE(qvtest::poll_for(session.get(), QO_EVENT_JOINED, events));
      // Held only after the join, so the handshake and welcome go through and just the close is
      // left unanswered.
      service.hold(0);
    }
    // The clock starts right before reset, so joining does not count towards the two seconds.
    const auto start = std::chrono::steady_clock::now();
    session.reset();
    EXPECT_LT(std::chrono::steady_clock::now() - start, 2s);
  }
}
}  // namespace
