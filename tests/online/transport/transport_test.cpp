// tests/online/transport/transport_test.cpp: the real peer connection on loopback: negotiation, both data
// channels, the fingerprint check, back-pressure, closing, a lost peer and relaying through TURN (by
// address, by name, over TLS, and past a server that cannot be used); the links' thread stopped at
// the program's end.
#include "online/client/src/transport/transport.h"
#include "online/client/src/transport/transport_loop.h"

#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <future>
#include <iterator>
#include <optional>
#include <sstream>
#include <atomic>
#include <chrono>
#include <random>
#include <set>
#include <string>

#include <gtest/gtest.h>
#include <unistd.h>

#include "tests/support/agent_client.h"
#include "tests/support/process.h"
#include "tests/support/temp_dir.h"
#include "tests/support/transport_pair.h"
#include "tests/support/turn_server.h"

namespace {
using namespace std::chrono_literals;
using qo::PeerState;
using qvtest::TransportSide;

std::vector<std::byte> bytes_of(std::size_t size, std::mt19937& random, bool text) {
  std::vector<std::byte> bytes(size);
  for (std::byte& b : bytes) {
    b = static_cast<std::byte>(text ? 'a' + random() % 26 : random() % 256);
  }
  return bytes;
}

std::string text_of(const std::vector<std::byte>& bytes) {
  return std::string(reinterpret_cast<const char*>(bytes.data()), bytes.size());
}

int thread_count() {
  return static_cast<int>(std::distance(std::filesystem::directory_iterator("/proc/self/task"),
                                        std::filesystem::directory_iterator()));
}

bool only_loopback(const std::vector<std::string>& candidates) {
  return !candidates.empty() &&
         std::all_of(candidates.begin(), candidates.end(), [](const std::string& candidate) {
           return candidate.find(" 127.0.0.1 ") != std::string::npos;
         });
}

TEST(Transport, LoopbackPairCarriesControlMessagesIntactAndInOrder) {
  TransportSide a(qo::make_peer_connection, qvtest::loopback_transport_config());
  TransportSide b(qo::make_peer_connection, qvtest::loopback_transport_config());
  ASSERT_TRUE(qvtest::connect_transport(a, b));
  EXPECT_EQ(a.peer->state(), PeerState::CONNECTED);
  EXPECT_EQ(b.peer->state(), PeerState::CONNECTED);
  EXPECT_TRUE(only_loopback(a.local_candidates));
  EXPECT_TRUE(only_loopback(b.local_candidates));
  EXPECT_EQ(a.peer->route(), qo::Route::DIRECT);
  EXPECT_TRUE(a.peer->rtt_ms().has_value());

  std::mt19937 random(7);
  std::vector<qvtest::TransportMessage> sent;
  // 300 messages: empty ones, the largest (65536 bytes), text and binary, and enough in between to
  // fill the send buffer again and again.
  for (int i = 0; i < 300; ++i) {
    const std::size_t size = i % 100 == 0 ? 0 : i % 97 == 0 ? 65536 : random() % 65537;
    const bool text = i % 3 == 0;
    sent.push_back({0, text, bytes_of(size, random, text)});
    if (text) {
      a.control->send_text(text_of(sent.back().bytes));
    } else {
      a.control->send(sent.back().bytes);
    }
    // Waits out back-pressure instead of filling the send buffer.
    ASSERT_TRUE(qvtest::pump_transport(a, b, [&] { return a.control->buffered_amount() < (1u << 20); }, 10s));
  }
  ASSERT_TRUE(qvtest::pump_transport(a, b, [&] { return b.received_count() == sent.size(); }, 30s))
      << b.received_count();
  std::lock_guard lock(b.mutex);
  for (std::size_t i = 0; i < sent.size(); ++i) {
    EXPECT_EQ(b.received[i].channel, 0);
    EXPECT_EQ(b.received[i].text, sent[i].text) << i;
    EXPECT_TRUE(b.received[i].bytes == sent[i].bytes) << i;
  }
  EXPECT_THROW(a.control->send(std::vector<std::byte>(65537)), qo::TransportError);
}

TEST(Transport, StateChannelLosesMessagesAndNeverRetransmitsThem) {
  std::atomic<bool> lossy{true};
  std::atomic<unsigned> packets{0};
  qo::PeerConfig config = qvtest::loopback_transport_config();
  config.drop_outgoing = [&](std::span<const std::uint8_t>) { return lossy && ++packets % 3 == 0; };
  TransportSide a(qo::make_peer_connection, config);
  TransportSide b(qo::make_peer_connection, qvtest::loopback_transport_config());
  ASSERT_TRUE(qvtest::connect_transport(a, b));

  constexpr int COUNT = 300;
  for (int i = 0; i < COUNT; ++i) {
    std::vector<std::byte> message(100, static_cast<std::byte>(i));
    message[0] = static_cast<std::byte>(i >> 8);
    a.state->send(message);
  }
  // Runs the pair long enough for any retransmission to have come (the retransmission timeout is
  // at most 2 s and starts at 0.5 s); then the reliable channel still works.
  qvtest::pump_transport(a, b, [] { return false; }, 1500ms);
  lossy = false;
  a.control->send_text("after");
  ASSERT_TRUE(qvtest::pump_transport(a, b, [&] {
    std::lock_guard lock(b.mutex);
    return !b.received.empty() && b.received.back().channel == 0;
  }, 10s));
  std::lock_guard lock(b.mutex);
  std::set<int> seen;
  for (const auto& message : b.received) {
    if (message.channel != 1) continue;
    ASSERT_EQ(message.bytes.size(), 100u);
    const int index = (std::to_integer<int>(message.bytes[0]) << 8) | std::to_integer<int>(message.bytes[1]);
    EXPECT_TRUE(seen.insert(index).second) << "delivered twice: " << index;
  }
  EXPECT_GT(seen.size(), COUNT / 3u);
  EXPECT_LT(seen.size(), COUNT - COUNT / 5u);  // about a third was lost and stays lost
}

TEST(Transport, AMessageIsBeingSentUntilThePeerHasAcknowledgedIt) {
  std::atomic<bool> lossy{false};
  qo::PeerConfig config = qvtest::loopback_transport_config();
  config.drop_outgoing = [&](std::span<const std::uint8_t>) { return lossy.load(); };
  TransportSide a(qo::make_peer_connection, config);
  TransportSide b(qo::make_peer_connection, qvtest::loopback_transport_config());
  ASSERT_TRUE(qvtest::connect_transport(a, b));
  EXPECT_FALSE(a.peer->sending());

  lossy = true;
  a.control->send(std::vector<std::byte>(42000, std::byte{5}));
  qvtest::pump_transport(a, b, [] { return false; }, 300ms);
  EXPECT_TRUE(a.peer->sending());
  EXPECT_EQ(b.received_count(), 0u);
  lossy = false;
  ASSERT_TRUE(qvtest::pump_transport(a, b, [&] { return !a.peer->sending(); }, 10s));
  ASSERT_TRUE(qvtest::pump_transport(a, b, [&] { return b.received_count() == 1; }, 10s));
  a.peer->close();
  EXPECT_FALSE(a.peer->sending());
}

TEST(Transport, FingerprintMismatchFailsBeforeAnyChannelOpens) {
  TransportSide a(qo::make_peer_connection, qvtest::loopback_transport_config());
  TransportSide b(qo::make_peer_connection, qvtest::loopback_transport_config());
  a.peer->set_local_description(qo::SdpType::OFFER);
  // The answer's fingerprint names another certificate.
  auto tamper = [](std::string& sdp) {
    const std::size_t at = sdp.find("a=fingerprint:sha-256 ");
    if (at == std::string::npos || sdp.find("a=setup:active") == std::string::npos) return;
    char& digit = sdp[at + 22];
    digit = digit == '0' ? '1' : '0';
  };
  EXPECT_TRUE(qvtest::pump_transport(
      a, b, [&] { return a.saw_state(PeerState::FAILED) && b.saw_state(PeerState::FAILED); }, 10s, tamper));
  EXPECT_EQ(a.open_count(), 0);
  EXPECT_EQ(b.open_count(), 0);
  EXPECT_FALSE(a.saw_state(PeerState::CONNECTED));
}

TEST(Transport, BackPressureShowsInTheBufferedAmountAndIsBounded) {
  TransportSide a(qo::make_peer_connection, qvtest::loopback_transport_config());
  TransportSide b(qo::make_peer_connection, qvtest::loopback_transport_config());
  ASSERT_TRUE(qvtest::connect_transport(a, b));
  const std::vector<std::byte> message(65536, std::byte{1});
  std::size_t sent = 0, peak = 0;
  bool refused = false;
  for (int i = 0; i < 1000 && !refused; ++i) {
    try {
      a.control->send(message);
      ++sent;
      peak = std::max(peak, a.control->buffered_amount());
    } catch (const qo::TransportError&) {
      refused = true;  // the buffer is full: refused rather than queued without end
    }
  }
  EXPECT_GT(peak, 0u);
  EXPECT_TRUE(refused);
  EXPECT_LE(peak, 16u << 20);
  ASSERT_TRUE(qvtest::pump_transport(a, b, [&] { return b.received_count() == sent; }, 30s));
  EXPECT_EQ(a.control->buffered_amount(), 0u);
}

TEST(Transport, CloseReportsClosedOnBothSidesPromptly) {
  TransportSide a(qo::make_peer_connection, qvtest::loopback_transport_config());
  TransportSide b(qo::make_peer_connection, qvtest::loopback_transport_config());
  ASSERT_TRUE(qvtest::connect_transport(a, b));
  // One channel closed resets its stream; the peer's end of it closes too.
  a.state->close();
  EXPECT_TRUE(qvtest::pump_transport(a, b, [&] {
    std::lock_guard lock(b.mutex);
    return b.closed == 1;
  }, 2s));
  EXPECT_FALSE(b.state->is_open());
  EXPECT_TRUE(b.control->is_open());
  const auto start = std::chrono::steady_clock::now();
  a.peer->close();
  EXPECT_LT(std::chrono::steady_clock::now() - start, 1s);
  {
    std::lock_guard lock(a.mutex);
    ASSERT_FALSE(a.states.empty());
    EXPECT_EQ(a.states.back(), PeerState::CLOSED);
    EXPECT_EQ(a.closed, 2);
  }
  EXPECT_TRUE(qvtest::pump_transport(a, b, [&] { return b.saw_state(PeerState::CLOSED); }, 1s));
  EXPECT_TRUE(qvtest::pump_transport(a, b, [&] {
    std::lock_guard lock(b.mutex);
    return b.closed == 2;
  }, 1s));
  EXPECT_THROW(a.control->send_text("late"), qo::TransportError);
}

// The program's end stops the links' shared thread in order, with links still open: nothing
// waits on it afterwards (a new link, or a link set up, fails at once; a close returns), and the
// exit has no thread left to wait for. Run in a process of its own, since the thread is the
// process's.
TEST(Transport, StoppedAtTheEndNothingWaitsOnTheLinksThread) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        TransportSide a(qo::make_peer_connection, qvtest::loopback_transport_config());
        TransportSide b(qo::make_peer_connection, qvtest::loopback_transport_config());
        if (!qvtest::connect_transport(a, b)) std::_Exit(3);
        if (!qo::transport_stop(2s)) std::_Exit(4);
        int refused = 0;
        try {
          qo::make_peer_connection(qvtest::loopback_transport_config(), {});
        } catch (const qo::TransportError&) {
          ++refused;
        }
        try {
          b.peer->set_local_description(qo::SdpType::OFFER);
        } catch (const qo::TransportError&) {
          ++refused;
        }
        a.peer->close();
        std::exit(refused == 2 ? 0 : 5);
      },
      testing::ExitedWithCode(0), "");
}

// A program that never used the links stops them at its end without starting their thread; a
// link asked for afterwards fails at once.
TEST(Transport, StoppedBeforeAnyUseStartsNoThread) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        const int threads = thread_count();
        if (!qo::transport_stop(2s)) std::_Exit(3);
        if (thread_count() != threads) std::_Exit(4);
        bool refused = false;
        try {
          qo::make_peer_connection(qvtest::loopback_transport_config(), {});
        } catch (const qo::TransportError&) {
          refused = true;
        }
        std::exit(refused ? 0 : 5);
      },
      testing::ExitedWithCode(0), "");
}

// A stop that comes before the links' thread has begun its loop still ends it.
TEST(Transport, StoppedRightAfterItsFirstUseTheThreadEnds) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        qo::transport_post([] {});
        std::exit(qo::transport_stop(2s) ? 0 : 3);
      },
      testing::ExitedWithCode(0), "");
}

// Drops a task at the stop that holds the last reference to something that posts as it ends, as a
// peer does; 0 when the stop returned, having refused that post.
int stop_dropping_a_task_that_posts() {
  std::promise<void> running;
  std::promise<void> release;
  std::shared_future<void> released = release.get_future().share();
  qo::transport_post([&running, released] {
    running.set_value();
    released.wait();  // keeps the next task waiting until the stop drops it
  });
  running.get_future().wait();
  struct PostsAsItEnds {
    std::promise<void>& release;
    bool& refused;
    ~PostsAsItEnds() {
      refused = !qo::transport_post([] {});
      release.set_value();
    }
  };
  bool refused = false;
  auto held = std::make_shared<PostsAsItEnds>(release, refused);
  qo::transport_post([held] {});
  held.reset();
  const bool stopped = qo::transport_stop(10s);
  return stopped && refused ? 0 : 3;
}

// The stop lets the tasks it drops go without holding the loop, so one that posts as it ends does
// not hang it.
TEST(Transport, ATaskDroppedAtTheStopMayPostAsItEnds) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        alarm(20);  // a stop that hangs fails the test rather than holding the suite
        std::exit(stop_dropping_a_task_that_posts());
      },
      testing::ExitedWithCode(0), "");
}

TEST(Transport, RefusesHostNamesAndBadDescriptions) {
  TransportSide a(qo::make_peer_connection, qvtest::loopback_transport_config());
  EXPECT_THROW(a.peer->add_remote_candidate("candidate:1 1 UDP 2013266431 peer.example 5000 typ host", "0"),
               qo::TransportError);
  EXPECT_THROW(a.peer->set_remote_description("v=0\r\nm=audio 9 RTP/AVP 0\r\n", qo::SdpType::OFFER),
               qo::TransportError);
}

TEST(Transport, RelayOnlyGoesThroughTheTurnServer) {
  if (!qvtest::TurnServer::installed()) GTEST_SKIP() << "coturn is not installed";
  qvtest::TurnServer turn;
  ASSERT_TRUE(turn.ready());
  // By address over UDP and TCP, and by the name "localhost", which is looked up.
  const std::string named = "turn:localhost:" + std::to_string(turn.port());
  for (const std::string& url : {turn.url("udp"), turn.url("tcp"), named}) {
    SCOPED_TRACE(url);
    qo::PeerConfig config = qvtest::loopback_transport_config();
    config.relay_only = true;
    config.ice_servers = {{url, qvtest::TurnServer::USER, qvtest::TurnServer::PASSWORD}};
    TransportSide a(qo::make_peer_connection, config);
    TransportSide b(qo::make_peer_connection, config);
    ASSERT_TRUE(qvtest::connect_transport(a, b, 20s));
    EXPECT_EQ(a.peer->route(), qo::Route::RELAYED);
    EXPECT_EQ(b.peer->route(), qo::Route::RELAYED);
    for (const std::string& candidate : a.local_candidates) {
      EXPECT_NE(candidate.find(" typ relay"), std::string::npos) << candidate;
    }
    a.control->send_text("through the relay");
    ASSERT_TRUE(qvtest::pump_transport(a, b, [&] { return b.received_count() == 1; }, 5s));
  }
}

TEST(Transport, ServersThatCannotBeUsedAreSkippedAndTheOthersServe) {
  if (!qvtest::TurnServer::installed()) GTEST_SKIP() << "coturn is not installed";
  qvtest::TurnServer turn;
  ASSERT_TRUE(turn.ready());
  qo::PeerConfig config = qvtest::loopback_transport_config();
  config.relay_only = true;
  config.ice_servers = {{"turn:localhost name:3478", "u", "p"},
                        {"https://127.0.0.1:3478", "u", "p"},
                        {"stun:\x1b]0;x\x07\n[ONLINE] forged", "u", "p"},
                        {turn.url("udp"), qvtest::TurnServer::USER, qvtest::TurnServer::PASSWORD}};
  testing::internal::CaptureStderr();
  bool linked = false;
  {
    TransportSide a(qo::make_peer_connection, config);
    TransportSide b(qo::make_peer_connection, config);
    linked = qvtest::connect_transport(a, b, 20s);
    if (linked) {
      EXPECT_EQ(a.peer->route(), qo::Route::RELAYED);
      EXPECT_EQ(b.peer->route(), qo::Route::RELAYED);
    }
  }
  const std::string err = testing::internal::GetCapturedStderr();
  EXPECT_TRUE(linked);
  EXPECT_NE(err.find("[ONLINE] skipping ICE server turn:localhost name:3478: bad server host\n"), std::string::npos)
      << err;
  EXPECT_NE(err.find("[ONLINE] skipping ICE server https://127.0.0.1:3478: not a STUN or TURN address\n"),
            std::string::npos)
      << err;
  // The service names the servers: its texts reach the log escaped.
  EXPECT_NE(err.find("[ONLINE] skipping ICE server stun:\\x1b]0;x\\x07\\x0a[ONLINE] forged: bad server "
                     "host\n"),
            std::string::npos)
      << err;
  EXPECT_EQ(err.find("\n[ONLINE] forged"), std::string::npos) << err;
}

// Sets an environment variable for one scope.
class ScopedEnv {
 public:
  ScopedEnv(const char* name, const std::string& value) : m_name(name) {
    if (const char* old = std::getenv(name)) m_old = old;
    setenv(name, value.c_str(), 1);
  }
  ~ScopedEnv() {
    if (m_old) setenv(m_name, m_old->c_str(), 1);
    else unsetenv(m_name);
  }

 private:
  const char* m_name;
  std::optional<std::string> m_old;
};

TEST(Transport, TurnOverTlsRelaysOnlyToATrustedServer) {
  if (!qvtest::TurnServer::installed()) GTEST_SKIP() << "coturn is not installed";
  qvtest::TurnServer turn(true);
  ASSERT_TRUE(turn.ready());
  qo::PeerConfig config = qvtest::loopback_transport_config();
  config.relay_only = true;
  config.ice_servers = {{turn.tls_url(), qvtest::TurnServer::USER, qvtest::TurnServer::PASSWORD}};
  {
    // The certificate is self-signed: trusted only when named as an authority.
    const ScopedEnv trust("SSL_CERT_FILE", turn.certificate_file());
    TransportSide a(qo::make_peer_connection, config);
    TransportSide b(qo::make_peer_connection, config);
    ASSERT_TRUE(qvtest::connect_transport(a, b, 20s));
    EXPECT_EQ(a.peer->route(), qo::Route::RELAYED);
    EXPECT_EQ(b.peer->route(), qo::Route::RELAYED);
    a.control->send_text("through the relay, inside TLS");
    ASSERT_TRUE(qvtest::pump_transport(a, b, [&] { return b.received_count() == 1; }, 5s));
  }
  // Trusting nothing but an unrelated authority, the same server is refused and nothing links.
  qvtest::TempDir dir;
  qvtest::write_file(dir.path() / "none.pem", "");
  const ScopedEnv trust("SSL_CERT_FILE", (dir.path() / "none.pem").string());
  testing::internal::CaptureStderr();
  bool linked = false;
  {
    TransportSide a(qo::make_peer_connection, config);
    TransportSide b(qo::make_peer_connection, config);
    linked = qvtest::connect_transport(a, b, 4s);
  }
  const std::string err = testing::internal::GetCapturedStderr();
  EXPECT_FALSE(linked);
  EXPECT_NE(err.find("[ONLINE] TURN over TLS to localhost: "), std::string::npos) << err;
}

// The far side of the lost-peer test, run in its own process: it offers, prints its signals on
// standard output (line breaks of the description as "|") and reads the answer from a file.
std::string one_line(std::string text) {
  std::string line;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\r') continue;
    line += text[i] == '\n' ? '|' : text[i];
  }
  return line;
}

std::string many_lines(const std::string& line) {
  std::string text;
  for (const char c : line) text += c == '|' ? std::string("\r\n") : std::string(1, c);
  return text;
}

TEST(TransportPeerProcess, Offer) {
  const char* answer_file = std::getenv("QO_TEST_TRANSPORT_ANSWER");
  if (answer_file == nullptr) GTEST_SKIP() << "only run as the far side of a transport test";
  TransportSide side(qo::make_peer_connection, qvtest::loopback_transport_config());
  side.peer->set_local_description(qo::SdpType::OFFER);
  bool answered = false;
  const auto deadline = std::chrono::steady_clock::now() + 20s;
  while (std::chrono::steady_clock::now() < deadline) {
    std::deque<qvtest::TransportSignal> signals;
    {
      std::lock_guard lock(side.mutex);
      signals.swap(side.outbox);
    }
    for (const auto& signal : signals) {
      std::printf("%s %s\n", signal.description ? "sdp" : "cand", one_line(signal.text).c_str());
    }
    if (side.open_count() == 2) std::printf("open\n");
    std::fflush(stdout);
    if (!answered && std::filesystem::exists(answer_file)) {
      std::ifstream in(answer_file);
      std::string kind, rest;
      while (in >> kind && std::getline(in >> std::ws, rest)) {
        if (kind == "sdp") side.peer->set_remote_description(many_lines(rest), qo::SdpType::ANSWER);
        if (kind == "cand") side.peer->add_remote_candidate(rest, "0");
      }
      answered = true;
    }
    std::unique_lock lock(side.mutex);
    side.changed.wait_for(lock, 5ms);
  }
}

TEST(Transport, KilledPeerProcessGivesFailedWithinTheBound) {
  qvtest::TempDir dir;
  const std::string answer_file = (dir / "answer").string();
  qvtest::ProcessOptions options;
  options.env["QO_TEST_TRANSPORT_ANSWER"] = answer_file;
  qvtest::Child far(std::filesystem::read_symlink("/proc/self/exe").string(),
                    {"--gtest_filter=TransportPeerProcess.Offer"}, options);
  ASSERT_TRUE(far.wait_for_output("cand ", 10s));
  TransportSide near(qo::make_peer_connection, qvtest::loopback_transport_config());
  std::istringstream lines(far.out());
  std::string kind, rest;
  while (lines >> kind && std::getline(lines >> std::ws, rest)) {
    if (kind == "sdp") near.peer->set_remote_description(many_lines(rest), qo::SdpType::OFFER);
    if (kind == "cand") near.peer->add_remote_candidate(rest, "0");
  }
  near.peer->set_local_description(qo::SdpType::ANSWER);
  // Host candidates on loopback come at once; a short wait collects them all.
  const auto gathered = std::chrono::steady_clock::now() + 300ms;
  while (std::chrono::steady_clock::now() < gathered) {
    std::unique_lock lock(near.mutex);
    near.changed.wait_for(lock, 10ms);
  }
  std::string answer;
  {
    std::lock_guard lock(near.mutex);
    for (const auto& signal : near.outbox) {
      answer += (signal.description ? "sdp " : "cand ") + one_line(signal.text) + "\n";
    }
    near.outbox.clear();
  }
  qvtest::write_file(answer_file + ".part", answer);
  std::filesystem::rename(answer_file + ".part", answer_file);
  ASSERT_TRUE(far.wait_for_output("open", 10s));
  const auto deadline = std::chrono::steady_clock::now() + 5s;
  while (near.open_count() < 2 && std::chrono::steady_clock::now() < deadline) {
    std::unique_lock lock(near.mutex);
    near.changed.wait_for(lock, 10ms);
  }
  ASSERT_EQ(near.open_count(), 2);

  far.signal(SIGKILL);
  const auto killed = std::chrono::steady_clock::now();
  while (!near.saw_state(PeerState::FAILED) && std::chrono::steady_clock::now() - killed < 10s) {
    std::unique_lock lock(near.mutex);
    near.changed.wait_for(lock, 10ms);
  }
  const auto took = std::chrono::steady_clock::now() - killed;
  EXPECT_TRUE(near.saw_state(PeerState::FAILED));
  EXPECT_TRUE(near.saw_state(PeerState::DISCONNECTED));
  EXPECT_LT(took, 7s);  // the bound is 5 s without a packet from the peer
  far.finish(1s);
}
}  // namespace
