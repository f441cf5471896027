// tests/online/transport/transport_fake_test.cpp: the in-process stand-in network behind the peer connection
// interface behaves like the real one where sessions can see it.
#include "online/client/src/transport/transport_fake.h"

#include <chrono>

#include <gtest/gtest.h>

#include "online/client/src/transport/transport_sdp.h"
#include "tests/support/transport_pair.h"

namespace {
using namespace std::chrono_literals;
using qo::PeerState;
using qvtest::TransportSide;

// Holds the fake network to the behaviour that sessions rely on from a real connection: size
// limits, loss, back-pressure and endings. Two sides share one FakeNetwork, and the pump helpers
// carry descriptions and candidates between them until a condition holds or time runs out. The
// network's setters act on what is sent while they are set, so their order among the sends decides
// what arrives.
TEST(TransportFake, ConnectsCarriesMessagesAndReportsWhatTheTestSets) {
  auto network = qo::FakeNetwork::make();
  network->set_rtt_ms(42);
  network->set_route(qo::Route::RELAYED);
  TransportSide a(network->factory(), qvtest::loopback_transport_config());
  TransportSide b(network->factory(), qvtest::loopback_transport_config());
  ASSERT_TRUE(qvtest::connect_transport(a, b, 2s));
  EXPECT_EQ(a.peer->rtt_ms(), 42u);
  EXPECT_EQ(b.peer->route(), qo::Route::RELAYED);

  a.control->send_text("");
  a.control->send(std::vector<std::byte>(65536, std::byte{9}));
  // One byte over the largest message is refused, so it is not among the three that arrive.
  EXPECT_THROW(a.control->send(std::vector<std::byte>(65537)), qo::TransportError);
  network->set_state_loss(true);
  // Lost for good: it is missing from the buffered amount below, which is 20 and not 30, and from
  // what b receives.
  a.state->send(std::vector<std::byte>(10));
  network->set_state_loss(false);
  network->set_stalled(true);
  a.state->send(std::vector<std::byte>(20));
  EXPECT_EQ(a.state->buffered_amount(), 20u);
  // Ending the stall lets the held message go, which empties the buffer.
  network->set_stalled(false);
  ASSERT_TRUE(qvtest::pump_transport(a, b, [&] { return b.received_count() == 3; }, 2s));
  EXPECT_EQ(a.state->buffered_amount(), 0u);
  // The transport's callbacks also write to the received list.
  std::lock_guard lock(b.mutex);
  EXPECT_TRUE(b.received[0].text && b.received[0].bytes.empty());
  EXPECT_EQ(b.received[1].bytes.size(), 65536u);
  EXPECT_EQ(b.received[2].channel, 1);
  EXPECT_EQ(b.received[2].bytes.size(), 20u);
}

TEST(TransportFake, EndsLikeTheRealConnection) {
  struct Case {
    const char* name;
    PeerState a_end, b_end;
  };
  for (const Case& c : {Case{"close", PeerState::CLOSED, PeerState::CLOSED},
                        Case{"lose", PeerState::FAILED, PeerState::FAILED},
                        Case{"fingerprint", PeerState::FAILED, PeerState::FAILED}}) {
    SCOPED_TRACE(c.name);
    auto network = qo::FakeNetwork::make();
    TransportSide a(network->factory(), qvtest::loopback_transport_config());
    TransportSide b(network->factory(), qvtest::loopback_transport_config());
    std::string a_ufrag;
    a.peer->set_local_description(qo::SdpType::OFFER);
    auto rewrite = [&](std::string& sdp) {
      const qo::SdpDescription d = qo::sdp_read(sdp);
      // The offer is the description with ACTPASS; its ufrag is the name by which the network is
      // later told which connection to lose.
      if (d.setup == qo::DtlsSetup::ACTPASS) a_ufrag = d.ice_ufrag;
      if (std::string(c.name) == "fingerprint" && d.setup == qo::DtlsSetup::ACTIVE) {
        // Adding 8 steps over "sha-256 " to the fingerprint's first character. Only the answer is
        // changed, so the offering side is the one that sees the mismatch.
        sdp[sdp.find("sha-256 ") + 8] ^= 1;
      }
    };
    const bool fingerprint = std::string(c.name) == "fingerprint";
    // In the fingerprint case the channels must not open, so this wait is meant to run out and is
    // kept short.
    ASSERT_EQ(qvtest::pump_transport(a, b, [&] { return a.open_count() == 2 && b.open_count() == 2; },
                                     fingerprint ? 300ms : 2s, rewrite),
              !fingerprint);
    if (std::string(c.name) == "close") a.peer->close();
    if (std::string(c.name) == "lose") network->lose(a_ufrag);
    // That case needs no further step: the mismatch alone must bring both sides to FAILED.
    EXPECT_TRUE(qvtest::pump_transport(
        a, b, [&] { return a.saw_state(c.a_end) && b.saw_state(c.b_end); }, 2s));
  }
}
}  // namespace
