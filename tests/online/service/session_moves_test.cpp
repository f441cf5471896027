// tests/online/service/session_moves_test.cpp: a session's link to one peer played by the test on the
// in-process fake network: signal limits, moves to new connections at each credential renewal,
// the hand-over of "control" packets across a move, and the move timings on a fake clock.
#include <gtest/gtest.h>

#include "online/client/src/service/handover.h"
#include "online/client/src/records/service_frame.h"
#include "online/client/src/service/session.h"
#include "online/client/src/transport/transport_fake.h"
#include "tests/support/fake_steady_clock.h"
#include "tests/support/fake_websocket.h"
#include "tests/support/online_events.h"
#include "tests/support/transport_pair.h"

namespace {
using namespace std::chrono_literals;
using qvtest::PolledEvent;
using qvtest::TransportSide;

constexpr std::uint64_t PEER_A = 0x2000000000000002;
constexpr const char* PEER_A_HEX = "2000000000000002";

std::string turn(int seconds) {
  return R"({"type":"turn","seconds":)" + std::to_string(seconds) + R"(,"iceServers":[]})";
}

std::vector<std::byte> bytes_of(const std::string& text) {
  std::vector<std::byte> bytes;
  for (const char c : text) bytes.push_back(static_cast<std::byte>(c));
  return bytes;
}

std::string text_of(const std::vector<std::uint8_t>& data) { return {data.begin(), data.end()}; }

// A signal as the service relays it from peer A.
std::string from_a(const qo::Signal& signal) {
  std::string frame = qo::signal_frame(PEER_A, signal);
  frame.replace(frame.find("\"to\":"), 5, "\"from\":");
  return frame;
}

qo::Signal signal_of(qo::Signal::Kind kind, std::uint32_t generation) {
  qo::Signal signal;
  signal.kind = kind;
  signal.generation = generation;
  return signal;
}

class ScriptedPeer : public testing::Test {
 protected:
  void SetUp() override {
    qo::SessionDeps deps;
    deps.websocket = service.factory();
    deps.peers = network->factory();
    deps.now = clock.source();
    const qo_config config{"http://127.0.0.1:9", "qv1", "build-1", "r1", nullptr};
    session = qvtest::Session(qo::open_room(&config, std::move(deps)));
  }

  // Peer A in the room: named by the welcome (the session offers) or joining after it.
  void enter(bool session_offers) {
    offers = session_offers;
    if (session_offers) {
      service.deliver(
          std::string(R"({"type":"welcome","protocol":1,"peer":"1000000000000001","peers":[")") +
          PEER_A_HEX + "\"]}");
    } else {
      service.deliver(R"({"type":"welcome","protocol":1,"peer":"1000000000000001","peers":[]})");
      service.deliver(std::string(R"({"type":"join","peer":")") + PEER_A_HEX + "\"}");
    }
    poll();
  }

  void meet(bool session_offers) {
    enter(session_offers);
    service.deliver(turn(600));
    ASSERT_TRUE(negotiate(0));
    ASSERT_TRUE(poll_until([&] { return count(QO_EVENT_PEER_HERE) == 1; }));
  }

  void poll() {
    for (PolledEvent& event : qvtest::drain(session.get())) events.push_back(std::move(event));
  }

  // Polls for a while, for what must not happen.
  void quiet() {
    poll_until([] { return false; }, 50ms);
  }

  bool poll_until(const std::function<bool()>& done, std::chrono::milliseconds limit = 5s) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    for (;;) {
      poll();
      carry_signals();
      if (done()) return true;
      if (std::chrono::steady_clock::now() > deadline) return false;
      std::this_thread::sleep_for(1ms);
    }
  }

  // The generations of the session's offers that no side of the test took.
  std::vector<std::uint32_t> kept_offers() const {
    std::vector<std::uint32_t> generations;
    for (const qo::Signal& signal : kept) {
      if (signal.kind == qo::Signal::Kind::offer) generations.push_back(signal.generation);
    }
    return generations;
  }

  int count(qo_event_kind kind) const {
    return static_cast<int>(std::count_if(events.begin(), events.end(),
                                          [&](const PolledEvent& e) { return e.kind == kind; }));
  }

  std::vector<std::string> control_packets() const {
    std::vector<std::string> texts;
    for (const PolledEvent& event : events) {
      if (event.kind == QO_EVENT_PACKET && event.channel == QO_CHANNEL_CONTROL) {
        texts.push_back(text_of(event.data));
      }
    }
    return texts;
  }

  // Carries the session's signals to the test's side of their generation (restarts and signals
  // of generations without a side are kept), and the sides' signals to the session.
  void carry_signals() {
    for (const std::string& frame : service.take_sent("signal")) {
      std::string relayed = frame;
      relayed.replace(relayed.find("\"to\":"), 5, "\"from\":");
      std::optional<qo::ServiceFrame> parsed = qo::parse_service_frame(relayed);
      ASSERT_TRUE(parsed);
      qo::Signal& signal = parsed->signal;
      const auto side = sides.find(signal.generation);
      if (signal.kind == qo::Signal::Kind::restart || side == sides.end()) {
        kept.push_back(std::move(signal));
        continue;
      }
      qo::PeerConnection& peer = *side->second->peer;
      if (signal.kind == qo::Signal::Kind::candidate) {
        peer.add_remote_candidate(signal.candidate, signal.mid);
      } else {
        const bool offer = signal.kind == qo::Signal::Kind::offer;
        peer.set_remote_description(signal.sdp, offer ? qo::SdpType::OFFER : qo::SdpType::ANSWER);
        if (offer) peer.set_local_description(qo::SdpType::ANSWER);
      }
    }
    for (auto& [generation, side] : sides) {
      std::deque<qvtest::TransportSignal> outbox;
      {
        std::lock_guard lock(side->mutex);
        outbox.swap(side->outbox);
      }
      for (qvtest::TransportSignal& out : outbox) {
        qo::Signal signal;
        signal.generation = generation;
        if (out.description) {
          signal.kind =
              out.type == qo::SdpType::OFFER ? qo::Signal::Kind::offer : qo::Signal::Kind::answer;
          signal.sdp = out.text;
        } else {
          signal.kind = qo::Signal::Kind::candidate;
          signal.candidate = out.text;
          signal.mid = "0";
        }
        service.deliver(from_a(signal));
        ++delivered[generation];
      }
    }
  }

  // Makes the test's side of a generation; the test offers it when the session answers.
  TransportSide& side(std::uint32_t generation) {
    auto& made = sides[generation];
    if (!made) {
      made = std::make_unique<TransportSide>(network->factory(), qo::PeerConfig{});
      if (!offers) made->peer->set_local_description(qo::SdpType::OFFER);
    }
    return *made;
  }

  bool negotiate(std::uint32_t generation) {
    TransportSide& made = side(generation);
    return poll_until([&] { return made.open_count() == 2; });
  }

  // The texts the test's side of a generation received on "control".
  std::vector<std::string> received_texts(std::uint32_t generation) {
    TransportSide& made = side(generation);
    std::lock_guard lock(made.mutex);
    std::vector<std::string> texts;
    for (const qvtest::TransportMessage& message : made.received) {
      if (message.channel == 0 && message.text) {
        texts.emplace_back(reinterpret_cast<const char*>(message.bytes.data()),
                           message.bytes.size());
      }
    }
    return texts;
  }

  // Sends from the test's side and waits until the session has taken it in (a state packet
  // sent after it has arrived: the fake network keeps the order of all its deliveries).
  void send_and_settle(TransportSide& from, const std::string& text, bool marker = false) {
    if (marker) {
      from.control->send_text(text);
    } else {
      from.control->send(bytes_of(text));
    }
    settle();
  }

  // A state packet on the newest connection, which the session takes in whether it moves or not.
  void settle() {
    const std::string probe = "probe" + std::to_string(++probes);
    sides.rbegin()->second->state->send(bytes_of(probe));
    ASSERT_TRUE(poll_until([&] {
      return std::any_of(events.begin(), events.end(), [&](const PolledEvent& e) {
        return e.channel == QO_CHANNEL_STATE && text_of(e.data) == probe;
      });
    }));
  }

  // New credentials arrive and the session, offering, starts a move and switches to it.
  void move_to(std::uint32_t generation) {
    service.deliver(turn(600));
    ASSERT_TRUE(negotiate(generation));
    ASSERT_TRUE(poll_until(
        [&] { return received_texts(generation - 1) == std::vector<std::string>{"moved"}; }));
  }

  qvtest::FakeWebSocketService service;
  qvtest::FakeSteadyClock clock;
  std::shared_ptr<qo::FakeNetwork> network = qo::FakeNetwork::make();
  qvtest::Session session;
  std::map<std::uint32_t, std::unique_ptr<TransportSide>> sides;
  std::vector<qo::Signal> kept;
  std::map<std::uint32_t, int> delivered;  // signals carried from each side to the session
  std::vector<PolledEvent> events;
  bool offers = true;
  int probes = 0;
};

TEST_F(ScriptedPeer, SignalFloodsDropThePeer) {
  const struct {
    qo::Signal::Kind kind;
    const char* text;
  } cases[] = {
      {qo::Signal::Kind::candidate, "bad signal: too many candidates"},
      {qo::Signal::Kind::offer,
       "bad signal: too many signals before the connection could take them"},
  };
  for (const auto& c : cases) {
    session.reset();
    SetUp();
    events.clear();
    enter(false);  // no credentials yet: every signal waits
    auto deliver = [&] {
      qo::Signal signal = signal_of(c.kind, 0);
      signal.sdp = "v=0\r\n";
      signal.candidate = "candidate:1 1 UDP 1 127.0.0.1 9 typ host";
      signal.mid = "0";
      service.deliver(from_a(signal));
    };
    for (int i = 0; i < 64; ++i) deliver();
    poll();
    EXPECT_EQ(count(QO_EVENT_ERROR), 0);  // the 64th is taken
    deliver();
    poll();
    ASSERT_EQ(events.size(), 2u);
    EXPECT_EQ(events[1].error, QO_ERROR_PEER);
    EXPECT_EQ(events[1].peer, PEER_A);
    EXPECT_EQ(events[1].text, c.text);
  }
}

// With the opens held, both sides are connected and their channels carry messages, but neither
// has seen its channels open: what the test's side sends reaches the session before its opens.
TEST_F(ScriptedPeer, PacketsSentBeforeTheChannelsOpenedComeRightAfterPeerHere) {
  network->hold_opens(true);
  enter(true);
  service.deliver(turn(600));
  TransportSide& a = side(0);
  ASSERT_TRUE(poll_until([&] { return a.saw_state(qo::PeerState::CONNECTED); }));
  for (const char* text : {"one", "two"}) a.control->send(bytes_of(text));
  a.state->send(bytes_of("three"));
  quiet();
  EXPECT_EQ(count(QO_EVENT_PACKET), 0);
  network->hold_opens(false);
  ASSERT_TRUE(poll_until([&] { return count(QO_EVENT_PACKET) == 3; }));
  ASSERT_EQ(events.size(), 5u);
  EXPECT_EQ(events[1].kind, QO_EVENT_PEER_HERE);
  EXPECT_EQ(events[1].offered, 1u);
  EXPECT_EQ(control_packets(), (std::vector<std::string>{"one", "two"}));
  EXPECT_EQ(text_of(events[4].data), "three");
}

TEST_F(ScriptedPeer, APeerThatSendsTooMuchBeforeItsChannelsOpenedIsDropped) {
  network->hold_opens(true);
  enter(true);
  service.deliver(turn(600));
  TransportSide& a = side(0);
  ASSERT_TRUE(poll_until([&] { return a.saw_state(qo::PeerState::CONNECTED); }));
  for (int i = 0; i < 16; ++i) a.control->send(std::vector<std::byte>(65536));  // 1 MiB: kept
  quiet();
  EXPECT_EQ(count(QO_EVENT_ERROR), 0);
  a.control->send(std::vector<std::byte>(1));
  ASSERT_TRUE(poll_until([&] { return count(QO_EVENT_ERROR) == 1; }));
  EXPECT_EQ(events.back().text, "the peer sent too much before its channels opened");
  network->hold_opens(false);
  quiet();
  EXPECT_EQ(count(QO_EVENT_PEER_HERE), 0);
}

TEST_F(ScriptedPeer, AMoveHandsControlPacketsOverInTheOrderThePeerSentThem) {
  meet(true);
  move_to(1);
  TransportSide& old_side = side(0);
  TransportSide& new_side = side(1);
  // Before the session sent "moved", its packets went on the old connection; now on the new one.
  const std::string ping = "after the switch";
  ASSERT_EQ(qo_send(session.get(), PEER_A, QO_CHANNEL_CONTROL, ping.data(), ping.size()), 1);
  ASSERT_TRUE(poll_until([&] { return new_side.received_count() == 1; }));

  send_and_settle(new_side, "new 1");  // early on the new connection: held
  EXPECT_TRUE(control_packets().empty());
  send_and_settle(old_side, "old 1");
  EXPECT_EQ(control_packets(), std::vector<std::string>{"old 1"});
  send_and_settle(old_side, "moved", true);  // releases what was held, answers "seen"
  EXPECT_EQ(control_packets(), (std::vector<std::string>{"old 1", "new 1"}));
  EXPECT_TRUE(poll_until([&] {
    return received_texts(0) == std::vector<std::string>{"moved", "seen"};
  }));
  send_and_settle(old_side, "old late");  // after the peer's "moved": dropped
  send_and_settle(new_side, "new 2");
  send_and_settle(old_side, "seen", true);  // the move finishes; the old connection retires
  ASSERT_TRUE(poll_until([&] { return old_side.saw_state(qo::PeerState::CLOSED); }));
  send_and_settle(new_side, "new 3");
  EXPECT_EQ(control_packets(), (std::vector<std::string>{"old 1", "new 1", "new 2", "new 3"}));
  EXPECT_EQ(count(QO_EVENT_ERROR), 0);
  EXPECT_EQ(qo_link_of(session.get(), PEER_A).here, 1u);

  // The next credentials move it again, to generation 2.
  move_to(2);
  send_and_settle(side(1), "moved", true);
  send_and_settle(side(1), "seen", true);
  send_and_settle(side(2), "on two");
  EXPECT_EQ(control_packets().back(), "on two");
}

TEST_F(ScriptedPeer, APeerThatHoldsMoreThanItMayOnTheNewConnectionIsDropped) {
  meet(true);
  move_to(1);
  const std::vector<std::byte> big(65536);
  for (int i = 0; i < 16; ++i) side(1).control->send(big);  // exactly 1 MiB held: kept
  settle();
  EXPECT_EQ(count(QO_EVENT_ERROR), 0);
  side(1).control->send(std::vector<std::byte>(1));
  ASSERT_TRUE(poll_until([&] { return count(QO_EVENT_PEER_LEFT) == 1; }));
  const PolledEvent& error = events[events.size() - 2];
  EXPECT_EQ(error.error, QO_ERROR_PEER);
  EXPECT_EQ(error.text, "the peer sent too much on a connection it had not moved to");
  EXPECT_TRUE(control_packets().empty());
}

TEST_F(ScriptedPeer, TheOldConnectionLostAfterBothMovedFinishesTheMove) {
  meet(true);
  move_to(1);
  send_and_settle(side(0), "moved", true);
  side(0).peer->close();  // before its "seen"
  send_and_settle(side(1), "still here");
  EXPECT_EQ(count(QO_EVENT_ERROR), 0);
  EXPECT_EQ(control_packets(), std::vector<std::string>{"still here"});
  EXPECT_EQ(qo_link_of(session.get(), PEER_A).here, 1u);
}

TEST_F(ScriptedPeer, AMarkerThatCannotBeSentDropsOnlyThatPeer) {
  meet(true);
  service.deliver(turn(600));
  TransportSide& next = side(1);
  // The session takes the answer in one last poll; the new connection then opens while it is not
  // polled, and the old "control" closes, so its "moved" cannot go out when it sees them open.
  ASSERT_TRUE(poll_until([&] { return delivered[1] >= 2; }));
  poll();
  const auto deadline = std::chrono::steady_clock::now() + 5s;
  while (next.open_count() < 2 && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(1ms);
  }
  ASSERT_EQ(next.open_count(), 2);
  next.state->send(bytes_of("probe"));  // delivered after the session's own opens
  while (next.state->buffered_amount() != 0 && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(1ms);
  }
  side(0).control->close();
  poll();
  std::vector<PolledEvent> errors;
  for (const PolledEvent& event : events) {
    if (event.kind == QO_EVENT_ERROR) errors.push_back(event);
  }
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_EQ(errors[0].error, QO_ERROR_PEER);
  EXPECT_EQ(errors[0].text.rfind("send: ", 0), 0u) << errors[0].text;
  EXPECT_EQ(count(QO_EVENT_PEER_LEFT), 1);
  const char byte = 1;
  EXPECT_EQ(qo_send(session.get(), PEER_A, QO_CHANNEL_CONTROL, &byte, 1), 0);
}

TEST_F(ScriptedPeer, TheAnsweringSideAsksForAMoveAtMostEveryThirtySeconds) {
  meet(false);
  service.deliver(turn(600));
  quiet();
  ASSERT_EQ(kept.size(), 1u);
  EXPECT_EQ(kept[0].kind, qo::Signal::Kind::restart);
  EXPECT_EQ(kept[0].generation, 1u);
  clock.advance(29s);
  quiet();
  EXPECT_EQ(kept.size(), 1u);
  clock.advance(1s);
  quiet();
  ASSERT_EQ(kept.size(), 2u);
  EXPECT_EQ(kept[1].generation, 1u);
  // The peer's offer of the new generation moves it.
  ASSERT_TRUE(negotiate(1));
  ASSERT_TRUE(poll_until([&] { return received_texts(0) == std::vector<std::string>{"moved"}; }));
}

TEST_F(ScriptedPeer, TheOfferingSideHonoursRestartsFiveSecondsAfterItsLastMove) {
  meet(true);
  move_to(1);  // the last move started now
  send_and_settle(side(0), "moved", true);
  send_and_settle(side(0), "seen", true);
  const struct {
    std::chrono::seconds wait;
    std::uint32_t generation;
    bool moves;
  } cases[] = {{4s, 7, false}, {0s, 1, false}, {1s, 7, true}};
  for (const auto& c : cases) {
    clock.advance(c.wait);
    service.deliver(from_a(signal_of(qo::Signal::Kind::restart, c.generation)));
    quiet();
    EXPECT_EQ(kept_offers().empty(), !c.moves) << c.generation;
  }
  EXPECT_EQ(kept_offers(), std::vector<std::uint32_t>{7});  // no side of the test takes it
}

TEST_F(ScriptedPeer, AMoveNotOpenInThirtySecondsIsAbandonedAndTheNextWaitsTen) {
  meet(true);
  service.deliver(turn(600));
  quiet();
  EXPECT_EQ(kept_offers(), std::vector<std::uint32_t>{1});  // never answered
  clock.advance(29s);
  quiet();
  clock.advance(1s);
  quiet();  // abandoned: "not open in time"
  clock.advance(9s);
  quiet();
  EXPECT_EQ(kept_offers(), std::vector<std::uint32_t>{1});
  clock.advance(1s);
  quiet();
  EXPECT_EQ(kept_offers(), (std::vector<std::uint32_t>{1, 2}));
  EXPECT_EQ(count(QO_EVENT_ERROR), 0);
}

TEST_F(ScriptedPeer, ALinkOnTheNewestCredentialsDoesNotMove) {
  meet(true);
  clock.advance(299s);  // before the renewal: the credentials are the newest
  quiet();
  EXPECT_TRUE(kept.empty());
  EXPECT_EQ(sides.size(), 1u);
}

TEST(Handover, HoldsTheNewUntilThePeerMovedAndDropsTheOldAfter) {
  qo::Handover handover;
  using From = qo::Handover::From;
  EXPECT_EQ(handover.received(From::OLD, bytes_of("o1")).size(), 1u);
  EXPECT_TRUE(handover.received(From::NEW, bytes_of("n1")).empty());
  EXPECT_TRUE(handover.received(From::NEW, bytes_of("n22")).empty());
  EXPECT_EQ(handover.held_bytes, 5u);
  EXPECT_EQ(handover.peer_has_moved(),
            (std::vector<std::vector<std::byte>>{bytes_of("n1"), bytes_of("n22")}));
  EXPECT_EQ(handover.held_bytes, 0u);
  EXPECT_TRUE(handover.received(From::OLD, bytes_of("late")).empty());
  EXPECT_EQ(handover.received(From::NEW, bytes_of("n3")).size(), 1u);
}
}  // namespace
