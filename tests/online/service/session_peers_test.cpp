// tests/online/service/session_peers_test.cpp: two room sessions meeting through the stand-in service on
// loopback, with peer connections on the in-process fake network: packets, send limits, leaving.
#include <algorithm>
#include <atomic>
#include <map>
#include <thread>

#include <gtest/gtest.h>

#include "online/client/src/service/session.h"
#include "online/client/src/transport/transport_fake.h"
#include "tests/support/online_events.h"
#include "tests/support/standin_service.h"

namespace {
using namespace std::chrono_literals;
using qvtest::PolledEvent;

class TwoPeers : public testing::Test {
 protected:
  void SetUp() override {
    // The first session must have joined before the second opens: that order fixes which one is
    // named as first peer and which one offers.
    first = open();
    std::vector<PolledEvent> events;
    ASSERT_TRUE(qvtest::poll_for(first.get(), QO_EVENT_JOINED, events));
    first_id = events.back().peer;
    second = open();
    ASSERT_TRUE(qvtest::poll_for(second.get(), QO_EVENT_JOINED, events));
    second_id = events.back().peer;
    EXPECT_EQ(events.back().first_peer, first_id);
    std::vector<PolledEvent> here_first, here_second;
    // Both sides work on the meeting, so both are polled until each reports the other.
    bool first_here = false, second_here = false;
    const auto deadline = std::chrono::steady_clock::now() + 10s;
    while (!(first_here && second_here) && std::chrono::steady_clock::now() < deadline) {
      // Short polls take turns, so neither side waits long for the other's work. A side that has
      // reported is not polled again, which leaves its PEER_HERE event last in its list for the
      // checks below.
      first_here = first_here || qvtest::poll_for(first.get(), QO_EVENT_PEER_HERE, here_first, 1ms);
      second_here =
          second_here || qvtest::poll_for(second.get(), QO_EVENT_PEER_HERE, here_second, 1ms);
    }
    ASSERT_TRUE(first_here && second_here);
    EXPECT_EQ(here_second.back().offered, 1u);  // the later one offers
    EXPECT_EQ(here_first.back().offered, 0u);
    EXPECT_EQ(here_first.back().peer, second_id);
  }

  // Reads mesh and mailbox_bytes at the time of the call, so a test must set them before opening
  // the session they are meant for.
  qvtest::Session open() {
    const std::string base = service.base();
    const qo_config config{base.c_str(), "qv1", "build-1", "room-1", nullptr};
    qo::SessionDeps deps;
    deps.peers = network->factory();
    deps.mailbox_bytes = mailbox_bytes;
    if (mesh)
      return qvtest::Session(qo::open_mesh(base.c_str(), "qv1", 3, "build-1", std::move(deps)));
    return qvtest::Session(qo::open_room(&config, std::move(deps)));
  }

  bool mesh = false;
  std::size_t mailbox_bytes = qo::MAILBOX_BYTES;

  // Members are destroyed in reverse order, so the sessions below close while the network and the
  // service still exist.
  qvtest::StandinService service;
  std::shared_ptr<qo::FakeNetwork> network = qo::FakeNetwork::make();
  qvtest::Session first, second;
  std::uint64_t first_id = 0, second_id = 0;
};

TEST_F(TwoPeers, PacketsArriveAndALeavingPeerIsReported) {
  const std::string hello = "hello";
  EXPECT_EQ(qo_send(second.get(), first_id, QO_CHANNEL_CONTROL, hello.data(), hello.size()), 1);
  std::vector<PolledEvent> events;
  ASSERT_TRUE(qvtest::poll_for(first.get(), QO_EVENT_PACKET, events));
  EXPECT_EQ(events.back().peer, second_id);
  EXPECT_EQ(std::string(events.back().data.begin(), events.back().data.end()), hello);
  const qo_link link = qo_link_of(first.get(), second_id);
  EXPECT_EQ(link.here, 1u);
  EXPECT_EQ(link.rtt_ms, 1u);
  // An id that is not in the room yields a link with all fields zero rather than an error.
  const qo_link unknown = qo_link_of(first.get(), 0x77);
  EXPECT_EQ(unknown.here + unknown.rtt_ms + unknown.buffered, 0u);

  second.reset();
  events.clear();
  ASSERT_TRUE(qvtest::poll_for(first.get(), QO_EVENT_PEER_LEFT, events));
  EXPECT_EQ(events.back().peer, second_id);
  // The closed connection may be seen before the service's leave frame: then one peer error.
  for (const PolledEvent& event : events) {
    if (event.kind == QO_EVENT_ERROR) {
      EXPECT_EQ(event.error, QO_ERROR_PEER) << event.text;
    }
  }
}

TEST_F(TwoPeers, SendsKeepToTheChannelLimits) {
  // One byte longer than the largest control packet, so the oversized case still points at real
  // memory.
  const std::vector<std::uint8_t> bytes(65537, 7);
  const struct {
    std::uint32_t channel;
    std::size_t size;
    bool null;
    int sent;
  } cases[] = {
      {QO_CHANNEL_STATE, 1100, false, 1},
      {QO_CHANNEL_STATE, 1101, false, 0},
      {QO_CHANNEL_CONTROL, 65536, false, 1},
      {QO_CHANNEL_CONTROL, 65537, false, 0},
      {QO_CHANNEL_CONTROL, 0, true, 1},
      {QO_CHANNEL_CONTROL, 1, true, 0},
      {2, 1, false, 0},
  };
  // Each limit is tried at its last accepted size and one byte above. A null pointer is fine for
  // an empty packet but refused once the size is 1, and channel 2 does not exist.
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "channel " << c.channel << " size " << c.size);
    EXPECT_EQ(qo_send(second.get(), first_id, c.channel, c.null ? nullptr : bytes.data(), c.size),
              c.sent);
  }
  EXPECT_EQ(qo_send(second.get(), 0x77, QO_CHANNEL_CONTROL, bytes.data(), 1), 0);
}

TEST_F(TwoPeers, BufferedBytesDropStatePacketsAndAPeerFarBehindOnControl) {
  // While the network is stalled nothing leaves the send buffers, so the buffered amounts are
  // exact sums of what was sent.
  network->set_stalled(true);
  const std::vector<std::uint8_t> bytes(65536, 7);
  auto send = [&](std::uint32_t channel, std::size_t size) {
    return qo_send(second.get(), first_id, channel, bytes.data(), size);
  };
  // 14 packets of 1100 bytes make 15400, and 984 more make 16384. The state limit looks at what
  // already waits, not at the new packet: with 16384 waiting one more byte goes out, with 16385 it
  // does not.
  for (int i = 0; i < 14; ++i) ASSERT_EQ(send(QO_CHANNEL_STATE, 1100), 1);
  ASSERT_EQ(send(QO_CHANNEL_STATE, 984), 1);  // 16384 buffered
  EXPECT_EQ(send(QO_CHANNEL_STATE, 1), 1);    // still sent
  EXPECT_EQ(send(QO_CHANNEL_STATE, 1), 0);    // 16385: dropped, the peer stays
  EXPECT_TRUE(qvtest::drain(second.get()).empty());

  // 15 packets of 65536 bytes make 983040, and 64960 more make 1048000. The 16385 state bytes are
  // not part of that figure.
  for (int i = 0; i < 15; ++i) ASSERT_EQ(send(QO_CHANNEL_CONTROL, 65536), 1);
  ASSERT_EQ(send(QO_CHANNEL_CONTROL, 64960), 1);  // 1048000 buffered
  EXPECT_EQ(qo_link_of(second.get(), first_id).buffered, 1048000u);
  // These 576 bytes bring control to exactly 1048576, which is still allowed; the next byte is
  // refused. Unlike a refused state packet, that also drops the peer, with an error followed by
  // PEER_LEFT.
  EXPECT_EQ(send(QO_CHANNEL_CONTROL, 576), 1);
  EXPECT_EQ(send(QO_CHANNEL_CONTROL, 1), 0);
  const std::vector<PolledEvent> events = qvtest::drain(second.get());
  ASSERT_EQ(events.size(), 2u);
  EXPECT_EQ(events[0].error, QO_ERROR_PEER);
  EXPECT_EQ(events[0].peer, first_id);
  EXPECT_EQ(events[0].text, "the peer fell behind on CONTROL");
  EXPECT_EQ(events[1].kind, QO_EVENT_PEER_LEFT);
  EXPECT_EQ(qo_send(second.get(), first_id, QO_CHANNEL_STATE, bytes.data(), 1), 0);
  network->set_stalled(false);
}

TEST_F(TwoPeers, APeerLeavingJustAfterSendingStillDeliversWhatItSent) {
  // The network holds the message as the sender leaves, and lets it go while the sender closes.
  network->set_stalled(true);
  const std::vector<std::uint8_t> bytes(42000, 9);
  ASSERT_EQ(qo_send(second.get(), first_id, QO_CHANNEL_CONTROL, bytes.data(), bytes.size()), 1);
  // Closing can wait for the held message, so it runs on its own thread and leaves this one free
  // to lift the stall.
  std::thread leaving([&] { second.reset(); });
  // Gives the close time to begin while the message is still held; without the pause the stall
  // might be lifted first and the case would go untested.
  std::this_thread::sleep_for(200ms);
  network->set_stalled(false);
  leaving.join();
  std::vector<PolledEvent> events;
  ASSERT_TRUE(qvtest::poll_for(first.get(), QO_EVENT_PEER_LEFT, events));
  const auto packet = std::find_if(events.begin(), events.end(),
                                   [](const PolledEvent& event) { return event.kind == QO_EVENT_PACKET; });
  ASSERT_NE(packet, events.end());
  EXPECT_EQ(packet->data.size(), bytes.size());
  // Arrival alone is not enough: the packet must come before PEER_LEFT in the order the game sees
  // events.
  EXPECT_LT(packet - events.begin(), std::find_if(events.begin(), events.end(), [](const PolledEvent& event) {
              return event.kind == QO_EVENT_PEER_LEFT;
            }) - events.begin());
}

// A peer that never acknowledges keeps nobody in the room: the wait for what was sent is bounded.
TEST_F(TwoPeers, APeerLeavingWhileNothingItSentIsAcknowledgedStillCloses) {
  network->set_stalled(true);
  const std::vector<std::uint8_t> bytes(42000, 9);
  ASSERT_EQ(qo_send(second.get(), first_id, QO_CHANNEL_CONTROL, bytes.data(), bytes.size()), 1);
  // Written by the closing thread and read by this one, hence atomic. It turns true only once the
  // reset has returned.
  std::atomic<bool> closed = false;
  std::thread leaving([&] {
    second.reset();
    closed = true;
  });
  const auto deadline = std::chrono::steady_clock::now() + 30s;
  while (!closed && std::chrono::steady_clock::now() < deadline) std::this_thread::sleep_for(10ms);
  EXPECT_TRUE(closed) << "leaving still waits for what the network holds";
  // Lifted before the join, so that a close still waiting for the held bytes can finish and the
  // test reports a failure instead of hanging.
  network->set_stalled(false);
  leaving.join();
}

TEST_F(TwoPeers, BroadcastReachesEveryPeerHere) {
  const std::string ping = "ping";
  qo_broadcast(first.get(), QO_CHANNEL_STATE, ping.data(), ping.size());
  std::vector<PolledEvent> events;
  ASSERT_TRUE(qvtest::poll_for(second.get(), QO_EVENT_PACKET, events));
  EXPECT_EQ(events.back().channel, QO_CHANNEL_STATE);
  EXPECT_EQ(events.back().peer, first_id);
}

TEST_F(TwoPeers, APeerThatFloodsTheMailboxWhileTheGameIsBusyIsDropped) {
  // A third session with a small mailbox joins; the others flood it while it is not polled.
  mailbox_bytes = 64 * 1024;
  // Only this session gets the 64 KiB mailbox, since the first two were opened in SetUp with the
  // default size.
  const qvtest::Session third = open();
  std::vector<PolledEvent> events;
  ASSERT_TRUE(qvtest::poll_for(third.get(), QO_EVENT_JOINED, events));
  int here = 0;  // the third reports both others, and each of them reports the third
  const auto deadline = std::chrono::steady_clock::now() + 10s;
  while (here < 4 && std::chrono::steady_clock::now() < deadline) {
    for (qo_session* session : {first.get(), second.get(), third.get()}) {
      for (const PolledEvent& event : qvtest::drain(session))
        here += event.kind == QO_EVENT_PEER_HERE;
    }
  }
  ASSERT_EQ(here, 4);
  // The loop above drained into temporaries, so events still holds what was polled up to the
  // third's own JOINED, which carries its id.
  const std::uint64_t third_id = events.front().peer;
  const std::vector<std::uint8_t> bytes(1000, 1);
  // 100 packets of 1000 bytes are 100000 bytes against a mailbox of 65536, so the payload alone
  // passes the limit by the 66th. The second peer's single byte must not get it blamed for the
  // overflow.
  for (int i = 0; i < 100; ++i)
    qo_send(first.get(), third_id, QO_CHANNEL_CONTROL, bytes.data(), bytes.size());
  qo_send(second.get(), third_id, QO_CHANNEL_CONTROL, bytes.data(), 1);
  // Everything sent has reached the third's mailbox once nothing waits in the senders' channels.
  const auto delivered_by = std::chrono::steady_clock::now() + 10s;
  // The third session is deliberately not polled here, because polling would empty its mailbox and
  // the flood might never reach the limit.
  while ((qo_link_of(first.get(), third_id).buffered != 0 ||
          qo_link_of(second.get(), third_id).buffered != 0) &&
         std::chrono::steady_clock::now() < delivered_by) {
    std::this_thread::sleep_for(1ms);
  }
  events.clear();
  ASSERT_TRUE(qvtest::poll_for(third.get(), QO_EVENT_PEER_LEFT, events));
  // Packets taken in before the overflow may still be delivered; with them removed, just the error
  // and PEER_LEFT remain.
  std::erase_if(events, [](const PolledEvent& event) { return event.kind == QO_EVENT_PACKET; });
  ASSERT_EQ(events.size(), 2u);
  EXPECT_EQ(events[0].error, QO_ERROR_PEER);
  EXPECT_EQ(events[0].peer, first_id);
  EXPECT_EQ(events[0].text, "the peer sent too much while the game was busy");
  EXPECT_EQ(events[1].peer, first_id);
  EXPECT_EQ(qo_link_of(third.get(), second_id).here, 1u);  // the quiet peer stays
}

TEST_F(TwoPeers, AThirdPeerOffersToBothAndEachSideSeesItsRole) {
  const qvtest::Session third = open();
  std::vector<PolledEvent> events;
  ASSERT_TRUE(qvtest::poll_for(third.get(), QO_EVENT_JOINED, events));
  EXPECT_EQ(events.back().offered, 1u);
  EXPECT_EQ(events.back().first_peer, first_id);
  const std::uint64_t third_id = events.back().peer;
  // peer here events by (session, peer): the offered flag each reported
  std::map<std::pair<int, std::uint64_t>, std::uint32_t> offered;
  const auto deadline = std::chrono::steady_clock::now() + 10s;
  // Four entries are due: the first two sessions each report the third, and the third reports
  // both. The meeting of the first two was already polled away in SetUp.
  while (offered.size() < 4 && std::chrono::steady_clock::now() < deadline) {
    int index = 0;
    for (qo_session* session : {first.get(), second.get(), third.get()}) {
      for (const PolledEvent& event : qvtest::drain(session)) {
        if (event.kind == QO_EVENT_PEER_HERE) offered[{index, event.peer}] = event.offered;
      }
      ++index;
    }
    std::this_thread::sleep_for(1ms);
  }
  const std::map<std::pair<int, std::uint64_t>, std::uint32_t> expected = {
      {{0, third_id}, 0}, {{1, third_id}, 0}, {{2, first_id}, 1}, {{2, second_id}, 1}};
  EXPECT_EQ(offered, expected);
}

// Runs the same two-session meeting through open_mesh instead of open_room. The flag has to be set
// before the base SetUp, which opens both sessions.
class TwoMeshPeers : public TwoPeers {
 protected:
  void SetUp() override {
    mesh = true;
    TwoPeers::SetUp();
  }
};

TEST_F(TwoMeshPeers, MeetOnTheirFloorsMesh) {
  // Target 0 is checked to show that the build's "qv1" and the floor number 3 given to open_mesh
  // end up in the path, where a room name is not used.
  EXPECT_EQ(service.target(0), "/v1/floors/qv1/3/mesh?protocol=1&build=build-1");
  const std::string hello = "record";
  EXPECT_EQ(qo_send(first.get(), second_id, QO_CHANNEL_CONTROL, hello.data(), hello.size()), 1);
  std::vector<PolledEvent> events;
  ASSERT_TRUE(qvtest::poll_for(second.get(), QO_EVENT_PACKET, events));
  EXPECT_EQ(events.back().peer, first_id);
}
}  // namespace
