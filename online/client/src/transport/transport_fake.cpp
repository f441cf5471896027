// online/client/src/transport/transport_fake.cpp: an in-process stand-in for the network behind the peer
// connection interface, for tests that need peers but no sockets.
#include "online/client/src/transport/transport_fake.h"

#include <atomic>
#include <future>
#include <vector>

#include "online/client/src/encoding/address.h"
#include "online/client/src/transport/transport_sdp.h"

namespace qo {
namespace {
// Shared by every network in the process, so user fragments stay distinct: the first peer is
// "fake1", the second "fake2".
std::atomic<std::uint64_t> next_fake{1};
// 8 MiB, or 8388608 bytes for one channel; send_any compares against it just while the network is
// stalled.
constexpr std::size_t FAKE_BUFFER_LIMIT = 8u << 20;
}  // namespace

// The peer owns its channels through m_channels, so a channel points back weakly; a strong pointer
// would make a cycle that keeps both alive.
class FakeChannel final : public Channel {
 public:
  FakeChannel(std::weak_ptr<FakePeer> peer, ChannelConfig config, ChannelCallbacks callbacks)
      : m_peer(std::move(peer)), m_config(std::move(config)), m_callbacks(std::move(callbacks)) {}
  std::uint16_t id() const override { return m_config.id; }
  bool is_open() const override { return m_open; }
  void send(std::span<const std::byte> message) override {
    // The bytes are copied because delivery happens later, on the network's thread, when the
    // caller's buffer may be gone.
    send_any(std::vector<std::byte>(message.begin(), message.end()), false);
  }
  void send_text(std::string_view message) override {
    const auto* bytes = reinterpret_cast<const std::byte*>(message.data());
    send_any(std::vector<std::byte>(bytes, bytes + message.size()), true);
  }
  std::size_t buffered_amount() const override { return m_buffered; }
  void close() override;

  void send_any(std::vector<std::byte> message, bool text);
  void deliver(std::vector<std::byte> message, bool text);

  std::weak_ptr<FakePeer> m_peer;
  const ChannelConfig m_config;
  const ChannelCallbacks m_callbacks;
  // Set by try_connect and cleared with exchange in end and close, so the first of them to clear
  // it is the one that reports the closing.
  std::atomic<bool> m_open{false};
  // Bytes sent but not yet run as a delivery: raised on the sending thread, lowered on the
  // network's thread.
  std::atomic<std::size_t> m_buffered{0};
};

class FakePeer final : public PeerConnection, public std::enable_shared_from_this<FakePeer> {
 public:
  // Peer number 3 gets the fragment "fake3" and a fingerprint whose bytes are all 3. The peer is
  // not findable yet: weak_from_this is empty during construction, so set_local_description does
  // the registering.
  FakePeer(std::shared_ptr<FakeNetwork> network, const PeerConfig& config, PeerCallbacks callbacks)
      : m_network(std::move(network)), m_config(config), m_callbacks(std::move(callbacks)) {
    const std::uint64_t number = next_fake++;
    m_ufrag = "fake" + std::to_string(number);
    m_fingerprint.fill(static_cast<std::uint8_t>(number));
  }

  std::shared_ptr<Channel> create_channel(const ChannelConfig& config, ChannelCallbacks callbacks) override {
    std::lock_guard lock(m_network->mutex);
    auto channel = std::make_shared<FakeChannel>(weak_from_this(), config, std::move(callbacks));
    // emplace leaves an existing entry alone, so a duplicate id throws and the first channel stays
    // in place.
    if (!m_channels.emplace(config.id, channel).second) throw TransportError("channel id in use");
    return channel;
  }

  void set_local_description(SdpType type) override {
    {
      std::lock_guard lock(m_network->mutex);
      if (m_closed) throw TransportError("the connection is closed");
      if (m_local_set) throw TransportError("the local description is already set");
      if (type == SdpType::ANSWER && !m_remote) throw TransportError("no remote offer to answer");
      m_local_set = true;
      // From here other peers can find this one by its fragment. The lock must end with this
      // block, since try_connect below takes the same non-recursive mutex.
      m_network->peers[m_ufrag] = weak_from_this();
    }
    SdpDescription local;
    local.ice_ufrag = m_ufrag;
    local.ice_pwd = "fakepassword0000000000";
    local.fingerprint = m_fingerprint;
    local.setup = type == SdpType::OFFER ? DtlsSetup::ACTPASS : DtlsSetup::ACTIVE;
    std::string sdp = sdp_write(local, 1);
    const std::string candidate = "candidate:1 1 UDP 2130706431 127.0.0.1 9 typ host ufrag " + m_ufrag;
    // Queued ahead of the description, so callbacks arrive as CONNECTING, then the description,
    // then its single candidate.
    set_state(PeerState::CONNECTING);
    emit([self = shared_from_this(), sdp, type, candidate] {
      if (self->m_callbacks.on_local_description) self->m_callbacks.on_local_description(sdp, type);
      if (self->m_callbacks.on_local_candidate) self->m_callbacks.on_local_candidate(candidate, "0");
    });
    // Does nothing until both ends have a local description, a remote one and a candidate;
    // add_remote_candidate tries again.
    try_connect();
  }

  void set_remote_description(std::string_view sdp, SdpType) override {
    // Parsed before the lock and before any change, so a text that throws leaves the peer as it
    // was.
    SdpDescription remote = sdp_read(sdp);
    std::lock_guard lock(m_network->mutex);
    if (m_remote) throw TransportError("the remote description is already set");
    m_remote = remote;
  }

  void add_remote_candidate(std::string_view candidate, std::string_view) override {
    std::string line(candidate);
    if (line.starts_with("a=")) line.erase(0, 2);
    if (!line.starts_with("candidate:") || !candidate_is_address(line)) {
      throw TransportError("the candidate is not an IP address candidate");
    }
    {
      std::lock_guard lock(m_network->mutex);
      // That a candidate came is all that is kept; peers are matched by the fragment in the remote
      // description, not by address.
      m_candidate = true;
    }
    try_connect();
  }

  PeerState state() const override { return m_state; }
  std::optional<std::uint32_t> rtt_ms() const override {
    if (m_state != PeerState::CONNECTED) return std::nullopt;
    std::lock_guard lock(m_network->mutex);
    return m_network->rtt_ms;
  }
  std::optional<Route> route() const override {
    if (m_state != PeerState::CONNECTED) return std::nullopt;
    std::lock_guard lock(m_network->mutex);
    return m_network->route;
  }

  bool sending() const override {
    if (m_state != PeerState::CONNECTED) return false;
    std::lock_guard lock(m_network->mutex);
    for (const auto& [id, channel] : m_channels) {
      // Empty messages add nothing to m_buffered, so one that is still waiting does not count as
      // sending.
      if (channel->m_buffered > 0) return true;
    }
    return false;
  }

  // As the real one: CLOSED is reported, and once this returns (off the network's thread) no
  // callback of this connection runs any more.
  void close() override {
    std::shared_ptr<FakePeer> other;
    // Sends held by a stall hold this connection: dropped here, or they would keep it forever.
    std::deque<std::function<void()>> stalled;
    {
      std::lock_guard lock(m_network->mutex);
      // A second close returns at once, without waiting for the first one to finish.
      if (m_closed) return;
      m_closed = true;
      other = m_other.lock();
      m_network->peers.erase(m_ufrag);
      // Swapped out so that the held sends are destroyed after the lock is released, when this
      // function returns.
      stalled.swap(m_stalled);
    }
    end(PeerState::CLOSED);
    if (other) other->end(PeerState::CLOSED);
    // The task queues behind the callbacks that end() just posted, so those still run; after it
    // sets m_finished, emit skips whatever comes later.
    auto done = std::make_shared<std::promise<void>>();
    m_network->post([self = shared_from_this(), done] {
      self->m_finished = true;
      done->set_value();
    });
    // On the network's own thread this wait would never finish, because that thread has to run the
    // task.
    if (!m_network->on_thread()) done->get_future().wait();
  }

  // Both ends known to each other, with the right fingerprints: connected, channels open.
  void try_connect() {
    std::shared_ptr<FakePeer> other;
    {
      std::lock_guard lock(m_network->mutex);
      if (!m_local_set || !m_remote || !m_candidate || m_connected || m_closed) return;
      const auto found = m_network->peers.find(m_remote->ice_ufrag);
      if (found == m_network->peers.end()) return;
      other = found->second.lock();
      if (!other || !other->m_local_set || !other->m_remote || !other->m_candidate) return;
      // Both flags change under one lock, so when the two ends try at the same moment, one goes on
      // and the other returns at the check above.
      m_connected = other->m_connected = true;
      m_other = other;
      other->m_other = weak_from_this();
    }
    // Each end must have been told the other's real fingerprint. One mismatch fails both, and as
    // m_connected stays set there is no second attempt.
    const bool genuine =
        m_remote->fingerprint == other->m_fingerprint && other->m_remote->fingerprint == m_fingerprint;
    for (const auto& peer : {shared_from_this(), other}) {
      if (!genuine) {
        peer->end(PeerState::FAILED);
        continue;
      }
      peer->set_state(PeerState::CONNECTED);
      for (auto& [id, channel] : peer->m_channels) {
        // Open before the callback is queued, so messages can flow even while hold_opens keeps
        // on_open back.
        channel->m_open = true;
        auto open = [peer, channel] {
          peer->emit([channel] {
            if (channel->m_callbacks.on_open) channel->m_callbacks.on_open();
          });
        };
        std::unique_lock lock(m_network->mutex);
        if (m_network->opens_held) {
          m_network->held_opens.push_back(std::move(open));
        } else {
          lock.unlock();
          open();
        }
      }
    }
  }

  void end(PeerState state) {
    // CLOSED is final and a repeated state is ignored, but FAILED may still become CLOSED when the
    // owner closes.
    if (m_state == PeerState::CLOSED || m_state == state) return;
    set_state(state);
    for (auto& [id, channel] : m_channels) {
      if (channel->m_open.exchange(false)) {
        emit([channel] {
          if (channel->m_callbacks.on_closed) channel->m_callbacks.on_closed();
        });
      }
    }
  }

  void set_state(PeerState state) {
    m_state = state;
    emit([self = shared_from_this(), state] {
      if (self->m_callbacks.on_state) self->m_callbacks.on_state(state);
    });
  }

  // Moves a callback to the network's thread. The check of m_finished is made when the task runs,
  // not when it is queued, so callbacks already waiting are silenced too.
  void emit(std::function<void()> callback) {
    m_network->post([self = shared_from_this(), callback = std::move(callback)] {
      if (!self->m_finished) callback();
    });
  }

  std::shared_ptr<FakeNetwork> m_network;
  const PeerConfig m_config;
  const PeerCallbacks m_callbacks;
  std::string m_ufrag;
  Fingerprint m_fingerprint{};
  std::atomic<PeerState> m_state{PeerState::NEW};
  std::atomic<bool> m_finished{false};
  // Guarded by the network's mutex:
  bool m_local_set = false, m_candidate = false, m_connected = false, m_closed = false;
  std::optional<SdpDescription> m_remote;
  // Weak in both directions, so two connected peers do not keep each other alive.
  std::weak_ptr<FakePeer> m_other;
  std::map<std::uint16_t, std::shared_ptr<FakeChannel>> m_channels;
  std::deque<std::function<void()>> m_stalled;  // sends waiting while the network is stalled
};

void FakeChannel::send_any(std::vector<std::byte> message, bool text) {
  auto peer = m_peer.lock();
  if (!peer || !m_open) throw TransportError("the channel is not open");
  if (message.size() > peer->m_config.max_message_size) throw TransportError("the message is too large");
  std::shared_ptr<FakeChannel> target;
  bool stalled;
  {
    std::lock_guard lock(peer->m_network->mutex);
    if (auto other = peer->m_other.lock()) {
      const auto found = other->m_channels.find(m_config.id);
      if (found != other->m_channels.end()) target = found->second;
    }
    stalled = peer->m_network->stalled;
    // A max_retransmits that is not set does not equal 0, so channels without a limit lose nothing
    // here. The sender sees a normal return.
    if (peer->m_network->state_loss && !m_config.ordered && m_config.max_retransmits == 0) return;
    // With 8388000 bytes waiting, a message of 608 still fits exactly and one of 609 throws.
    if (stalled && m_buffered + message.size() > FAKE_BUFFER_LIMIT) {
      throw TransportError("the send buffer is full");
    }
  }
  // With no channel of the same id at the other end, the message vanishes without an error.
  if (!target) return;
  // Taken before the capture below moves the message out and leaves it empty.
  const std::size_t size = message.size();
  // The plain `this` stays valid because `self` holds the peer, whose map holds this channel and
  // never erases it.
  auto delivery = [this, self = peer, target, message = std::move(message), text, size]() mutable {
    m_buffered -= size;
    auto owner = target->m_peer.lock();
    if (owner && !owner->m_finished) target->deliver(std::move(message), text);
  };
  // Raised before the delivery is queued; otherwise the network's thread could subtract first and
  // wrap the unsigned count.
  m_buffered += size;
  std::lock_guard lock(peer->m_network->mutex);
  // Read again because the lock was released in between and the stall may have begun or ended.
  if (peer->m_network->stalled) {
    peer->m_stalled.push_back(std::move(delivery));
  } else {
    peer->m_network->post(std::move(delivery));
  }
}

void FakeChannel::deliver(std::vector<std::byte> message, bool text) {
  // Messages still queued when the channel closed are dropped here.
  if (!m_open) return;
  if (text) {
    if (m_callbacks.on_text) m_callbacks.on_text(std::string(reinterpret_cast<const char*>(message.data()), message.size()));
  } else if (m_callbacks.on_binary) {
    m_callbacks.on_binary(std::move(message));
  }
}

void FakeChannel::close() {
  auto peer = m_peer.lock();
  if (!peer || !m_open.exchange(false)) return;
  std::shared_ptr<FakeChannel> target;
  {
    std::lock_guard lock(peer->m_network->mutex);
    if (auto other = peer->m_other.lock()) {
      const auto found = other->m_channels.find(m_config.id);
      if (found != other->m_channels.end()) target = found->second;
    }
  }
  const std::shared_ptr<FakePeer> other = target ? peer->m_other.lock() : nullptr;
  // The aliasing shared_ptr points at this channel but shares ownership of the peer, which keeps
  // the channel alive until its callback has run.
  for (const auto& [owner, channel] : {std::pair{peer, std::shared_ptr<FakeChannel>(peer, this)},
                                       std::pair{other, target}}) {
    if (!channel || !owner) continue;
    channel->m_open = false;
    owner->emit([channel] {
      if (channel->m_callbacks.on_closed) channel->m_callbacks.on_closed();
    });
  }
}

std::shared_ptr<FakeNetwork> FakeNetwork::make() {
  // The constructor is private, so make_shared cannot reach it.
  std::shared_ptr<FakeNetwork> network(new FakeNetwork);
  // The thread holds the worker and not the network; otherwise the network could never reach its
  // destructor.
  network->m_thread = std::thread([worker = network->m_worker] { run(worker); });
  return network;
}

FakeNetwork::~FakeNetwork() {
  {
    std::lock_guard lock(m_worker->mutex);
    // Set under the mutex, so the thread cannot miss it between testing its condition and going to
    // sleep.
    m_worker->stop = true;
  }
  m_worker->wake.notify_all();
  if (on_thread()) {
    m_thread.detach();  // the last reference went on the network's own thread
  } else {
    m_thread.join();
  }
}

void FakeNetwork::run(const std::shared_ptr<Worker>& worker) {
  for (;;) {
    std::function<void()> task;
    {
      std::unique_lock lock(worker->mutex);
      worker->wake.wait(lock, [&] { return worker->stop || !worker->tasks.empty(); });
      // An empty queue after the wait means stop was set. Tasks queued before the stop are still
      // run first.
      if (worker->tasks.empty()) return;
      task = std::move(worker->tasks.front());
      worker->tasks.pop_front();
    }
    // Run with the mutex released, because tasks may post further tasks.
    task();
  }
}

bool FakeNetwork::on_thread() const { return std::this_thread::get_id() == m_thread.get_id(); }

void FakeNetwork::post(std::function<void()> task) {
  {
    std::lock_guard lock(m_worker->mutex);
    m_worker->tasks.push_back(std::move(task));
  }
  m_worker->wake.notify_all();
}

PeerFactory FakeNetwork::factory() {
  // The factory and each peer it makes share ownership of the network, so it lives as long as they
  // do.
  return [network = shared_from_this()](const PeerConfig& config, PeerCallbacks callbacks) {
    return std::make_shared<FakePeer>(network, config, std::move(callbacks));
  };
}

void FakeNetwork::set_rtt_ms(std::uint32_t rtt) {
  std::lock_guard lock(mutex);
  rtt_ms = rtt;
}

void FakeNetwork::set_route(Route value) {
  std::lock_guard lock(mutex);
  route = value;
}

void FakeNetwork::set_state_loss(bool lossy) {
  std::lock_guard lock(mutex);
  state_loss = lossy;
}

void FakeNetwork::hold_opens(bool held) {
  std::vector<std::function<void()>> released;
  {
    std::lock_guard lock(mutex);
    opens_held = held;
    if (!held) released.swap(held_opens);
  }
  // Run after the lock is released; each call posts its on_open to the network's thread in the
  // order it was held.
  for (auto& open : released) open();
}

void FakeNetwork::set_stalled(bool value) {
  std::vector<std::function<void()>> released;
  {
    std::lock_guard lock(mutex);
    stalled = value;
    if (stalled) return;
    for (auto& [ufrag, weak] : peers) {
      if (auto peer = weak.lock()) {
        // Order is kept within one peer's sends. Between peers it follows the map's text order,
        // where "fake10" comes before "fake2".
        for (auto& delivery : peer->m_stalled) released.push_back(std::move(delivery));
        peer->m_stalled.clear();
      }
    }
  }
  for (auto& delivery : released) post(std::move(delivery));
}

void FakeNetwork::lose(const std::string& ufrag) {
  std::shared_ptr<FakePeer> peer, other;
  {
    std::lock_guard lock(mutex);
    const auto found = peers.find(ufrag);
    if (found == peers.end()) return;
    peer = found->second.lock();
    if (peer) other = peer->m_other.lock();
  }
  // Leaves m_closed unset, so the owner's later close still runs and reports CLOSED.
  if (peer) peer->end(PeerState::FAILED);
  if (other) other->end(PeerState::FAILED);
}
}  // namespace qo
