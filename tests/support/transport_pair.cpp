// tests/support/transport_pair.cpp: two peer connections with the control and state channels,
// their signals carried across by the test thread, and what each side received.
#include "tests/support/transport_pair.h"

#include <algorithm>

namespace qvtest {
// Records what a peer connection reports and lets the test thread play the signalling server
// between two of them. Callbacks fill the outbox, states and messages under the side's mutex;
// pump_transport empties each outbox into the other peer until its condition holds. Callbacks are
// set before the peer is made and keep a pointer to this object, which therefore must not move.
TransportSide::TransportSide(const qo::PeerFactory& factory, const qo::PeerConfig& config,
                             std::function<void(TransportSide&, const TransportMessage&)> echo)
    : m_echo(std::move(echo)) {
  qo::PeerCallbacks callbacks;
  callbacks.on_local_description = [this](std::string sdp, qo::SdpType type) {
    std::lock_guard lock(mutex);
    outbox.push_back({true, std::move(sdp), type});
    changed.notify_all();
  };
  callbacks.on_local_candidate = [this](std::string candidate, std::string) {
    std::lock_guard lock(mutex);
    // Copied here first, because the next line moves the text into the outbox.
    local_candidates.push_back(candidate);
    outbox.push_back({false, std::move(candidate), qo::SdpType::OFFER});
    changed.notify_all();
  };
  callbacks.on_state = [this](qo::PeerState state) {
    std::lock_guard lock(mutex);
    states.push_back(state);
    changed.notify_all();
  };
  peer = factory(config, std::move(callbacks));
  auto channel_callbacks = [this](std::uint16_t id) {
    qo::ChannelCallbacks c;
    c.on_open = [this] {
      std::lock_guard lock(mutex);
      ++opened;
      changed.notify_all();
    };
    c.on_closed = [this] {
      std::lock_guard lock(mutex);
      ++closed;
      changed.notify_all();
    };
    c.on_binary = [this, id](std::vector<std::byte> bytes) {
      TransportMessage message{id, false, std::move(bytes)};
      // The echo runs before the lock is taken, so it may use this side's locking methods, and
      // before the move, which would leave it an empty message. Once a message is counted as
      // received, its echo has returned.
      if (m_echo) m_echo(*this, message);
      std::lock_guard lock(mutex);
      received.push_back(std::move(message));
      changed.notify_all();
    };
    c.on_text = [this, id](std::string text) {
      TransportMessage message{id, true, {}};
      message.bytes.resize(text.size());
      std::transform(text.begin(), text.end(), message.bytes.begin(),
                     [](char c) { return static_cast<std::byte>(c); });
      if (m_echo) m_echo(*this, message);
      std::lock_guard lock(mutex);
      received.push_back(std::move(message));
      changed.notify_all();
    };
    return c;
  };
  control = peer->create_channel({0, "control", true, std::nullopt}, channel_callbacks(0));
  state = peer->create_channel({1, "state", false, 0}, channel_callbacks(1));
}

// The peer is declared first and so destroyed last; it has to be closed here, while the mutex and
// queues its callbacks use still exist.
TransportSide::~TransportSide() {
  if (peer) peer->close();  // no callback runs after this
}

// Searches the whole history, so a state that was passed through briefly still counts.
bool TransportSide::saw_state(qo::PeerState wanted) {
  std::lock_guard lock(mutex);
  return std::find(states.begin(), states.end(), wanted) != states.end();
}

int TransportSide::open_count() {
  std::lock_guard lock(mutex);
  return opened;
}

std::size_t TransportSide::received_count() {
  std::lock_guard lock(mutex);
  return received.size();
}

qo::PeerConfig loopback_transport_config() {
  qo::PeerConfig config;
  config.local_addresses = {"127.0.0.1"};
  return config;
}

namespace {
void carry(TransportSide& from, TransportSide& to, const std::function<void(std::string&)>& rewrite) {
  std::deque<TransportSignal> signals;
  {
    std::lock_guard lock(from.mutex);
    // Taking the whole queue at once lets the lock go before the other peer is called, so this
    // side's callbacks are not held up meanwhile.
    signals.swap(from.outbox);
  }
  for (TransportSignal& signal : signals) {
    if (signal.description) {
      if (rewrite) rewrite(signal.text);
      to.peer->set_remote_description(signal.text, signal.type);
      // The answer comes out through the answering side's own callback and outbox, and travels
      // back in a later carry.
      if (signal.type == qo::SdpType::OFFER) to.peer->set_local_description(qo::SdpType::ANSWER);
    } else {
      to.peer->add_remote_candidate(signal.text, "0");
    }
  }
}
}  // namespace

bool pump_transport(TransportSide& a, TransportSide& b, const std::function<bool()>& done,
                    std::chrono::milliseconds limit, const std::function<void(std::string&)>& rewrite) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  for (;;) {
    carry(a, b, rewrite);
    carry(b, a, rewrite);
    // Tested with no lock held, since conditions call methods that lock, and before the deadline,
    // so even a zero limit gets one full round.
    if (done()) return true;
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::unique_lock lock(a.mutex);
    // Only the first side can wake this wait; the 2 ms timeout is what picks up signals of the
    // second.
    a.changed.wait_for(lock, std::chrono::milliseconds(2));
  }
}

bool connect_transport(TransportSide& offerer, TransportSide& answerer, std::chrono::milliseconds limit) {
  offerer.peer->set_local_description(qo::SdpType::OFFER);
  return pump_transport(offerer, answerer,
                        [&] { return offerer.open_count() == 2 && answerer.open_count() == 2; }, limit);
}
}  // namespace qvtest
