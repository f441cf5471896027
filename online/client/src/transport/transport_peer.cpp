// online/client/src/transport/transport_peer.cpp: the real peer connection: ICE through libnice (with TURN),
// DTLS 1.2 through OpenSSL, SCTP in user space through usrsctp, and negotiated data channels on it.
#include <nice/agent.h>
#include <glib-object.h>
#include <netinet/in.h>
#include <usrsctp.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <deque>
#include <future>
#include <map>
#include <mutex>

#include "online/client/src/encoding/address.h"
#include "online/client/src/encoding/shown_text.h"
#include "online/client/src/transport/ice_servers.h"
#include "online/client/src/transport/tls_tunnel.h"
#include "online/client/src/transport/transport.h"
#include "online/client/src/transport/transport_dtls.h"
#include "online/client/src/transport/transport_loop.h"
#include "online/client/src/transport/transport_sdp.h"

namespace qo {
namespace {
using Clock = std::chrono::steady_clock;

// Payload protocol identifiers of data channel messages.
constexpr std::uint32_t PPID_TEXT = 51, PPID_BINARY = 53, PPID_TEXT_EMPTY = 56, PPID_BINARY_EMPTY = 57;
constexpr std::uint16_t SCTP_PORT = 5000;
// 8388608 bytes over all channels together, not counting what SCTP has already accepted.
constexpr std::size_t SEND_BUFFER_LIMIT = 8u << 20;  // queued bytes per connection before refusing
constexpr int SCTP_SOCKET_BUFFER = 1 << 20;
// Counted from set_local_description until the state is CONNECTED; tick checks it.
constexpr auto CONNECT_DEADLINE = std::chrono::seconds(30);
constexpr auto CLOSE_BOUND = std::chrono::seconds(1);

// Runs `work` on the transport thread and waits for it, its exception coming back here; `after`
// runs there next, once this has gone on. The promise goes with the task: a task the stopped
// transport drops breaks it, so this never waits on work that will not run (TransportError then).
template <typename Work, typename After>
void wait_on_transport(Work&& work, After after) {
  auto done = std::make_shared<std::promise<void>>();
  std::future<void> finished = done->get_future();
  // `work` is captured by reference, which holds because the caller waits below while it runs.
  // `after` is copied into the task, since it runs once the caller may have left.
  const bool posted = transport_post([&work, after = std::move(after), done] {
    try {
      work();
      done->set_value();
    } catch (...) {
      // The exception is rethrown on the waiting thread by finished.get().
      done->set_exception(std::current_exception());
    }
    after();
  });
  if (!posted) throw TransportError("the transport has stopped");
  try {
    finished.get();
  } catch (const std::future_error&) {
    throw TransportError("the transport has stopped");
  }
}

// One message waiting to be sent. An empty message is held as a single zero byte with one of the
// two EMPTY identifiers; ppid is in host order until send_now converts it.
struct Outgoing {
  std::vector<std::uint8_t> bytes;
  std::uint32_t ppid;
};

class Peer;

// The peer owns its channels, so a channel holds it weakly and locks it for each operation;
// sending on a channel whose peer is gone throws.
class PeerChannel final : public Channel {
 public:
  PeerChannel(std::weak_ptr<Peer> peer, ChannelConfig config, ChannelCallbacks callbacks)
      : m_peer(std::move(peer)), m_config(std::move(config)), m_callbacks(std::move(callbacks)) {}
  std::uint16_t id() const override { return m_config.id; }
  bool is_open() const override { return m_open; }
  void send(std::span<const std::byte> message) override;
  void send_text(std::string_view message) override;
  std::size_t buffered_amount() const override { return m_buffered; }
  void close() override;

  std::weak_ptr<Peer> m_peer;
  const ChannelConfig m_config;
  const ChannelCallbacks m_callbacks;
  std::atomic<bool> m_open{false};
  // Counts the bytes in m_queue alone; what SCTP took directly or from the queue is no longer
  // included.
  std::atomic<std::size_t> m_buffered{0};
  // Guarded by the peer's mutex:
  std::deque<Outgoing> m_queue;
  // Keeps reset_stream from resetting the same stream twice, as when both ends close the channel.
  bool m_reset_sent = false;
  // Guarded by the peer's receive mutex:
  std::vector<std::uint8_t> m_partial;  // a message arriving in pieces
  bool m_dropping = false;              // the message arriving is over the limit
};

// Connections known to the SCTP output and receive functions, by the number they gave usrsctp.
std::mutex registry_mutex;
// usrsctp is given a number instead of a pointer, so a callback that comes after the peer's end
// finds no entry instead of freed memory.
std::map<std::uintptr_t, std::weak_ptr<Peer>> registry;
std::uintptr_t next_number = 1;

// The shared pointer returned keeps the peer alive for the length of the callback; null means the
// number is unknown or the peer is already being destroyed.
std::shared_ptr<Peer> find_peer(std::uintptr_t number) {
  std::lock_guard lock(registry_mutex);
  const auto found = registry.find(number);
  return found == registry.end() ? nullptr : found->second.lock();
}

int sctp_output(void* address, void* buffer, std::size_t length, std::uint8_t, std::uint8_t);
int sctp_receive(struct socket*, union sctp_sockstore, void* data, std::size_t size,
                 struct sctp_rcvinfo info, int flags, void* ulp);
int sctp_writable(struct socket*, std::uint32_t, void* ulp);

// Starts usrsctp once per process, from the first Peer's constructor.
void sctp_start() {
  static std::once_flag once;
  std::call_once(once, [] {
    // This variant starts no threads of its own, so SCTP timers advance just when the ticker added
    // below runs.
    usrsctp_init_nothreads(0, sctp_output, nullptr);
    // Partial reliability has to be on for the max_retransmits of a channel to have an effect.
    usrsctp_sysctl_set_sctp_pr_enable(1);
    usrsctp_sysctl_set_sctp_ecn_enable(0);
    // Makes the stack stay silent to packets that belong to no association instead of answering
    // them with an ABORT.
    usrsctp_sysctl_set_sctp_blackhole(2);
    transport_add_ticker([](unsigned elapsed_ms) { usrsctp_handle_timers(elapsed_ms); });
  });
}

class Peer : public std::enable_shared_from_this<Peer> {
 public:
  Peer(const PeerConfig& config, PeerCallbacks callbacks)
      : m_config(config), m_callbacks(std::move(callbacks)) {
    if (m_config.port_min > m_config.port_max) throw TransportError("bad port range");
    sctp_start();
    for (const std::string& address : m_config.local_addresses) {
      NiceAddress parsed;
      // Tested here so that a bad address throws to the caller before anything is registered;
      // make_agent parses the same strings again without checking.
      if (!nice_address_set_from_string(&parsed, address.c_str())) {
        throw TransportError("local address is not an IP address: " + address);
      }
    }
    for (const PeerIceServer& server : m_config.ice_servers) {
      try {
        m_servers.push_back({server, parse_ice_server(server.url), nullptr});
      } catch (const TransportError& e) {
        // A server with a bad URL is logged and left out; the connection goes on with the others.
        skip_server(server, e.what());
      }
    }
  }

  ~Peer() {
    if (m_agent == nullptr) return;
    NiceAgent* agent = m_agent;  // released on the thread that runs its sources
    // The task takes a copy of the pointer because this object is gone by the time it runs.
    transport_post([agent] { g_object_unref(agent); });
  }

  // Separate from the constructor because weak_from_this works only once a shared_ptr owns the
  // object. It must come before any SCTP traffic, which finds the peer through this entry.
  void start() {
    std::lock_guard lock(registry_mutex);
    m_number = next_number++;
    registry[m_number] = weak_from_this();
  }

  // Runs on the transport thread: the agent's signals and I/O then arrive there.
  void make_agent() {
    // Trickle lets candidates be exchanged after the descriptions; consent freshness keeps
    // checking that the other side still agrees to receive.
    const auto options = static_cast<NiceAgentOption>(NICE_AGENT_OPTION_ICE_TRICKLE |
                                                      NICE_AGENT_OPTION_CONSENT_FRESHNESS);
    m_agent = nice_agent_new_full(transport_context(), NICE_COMPATIBILITY_RFC5245, options);
    // Leaves UDP candidates without UPnP port mapping; relay_only restricts the agent to relayed
    // ones.
    g_object_set(m_agent, "upnp", FALSE, "ice-tcp", FALSE, "force-relay",
                 m_config.relay_only ? TRUE : FALSE, nullptr);
    for (const std::string& address : m_config.local_addresses) {
      NiceAddress parsed;
      nice_address_set_from_string(&parsed, address.c_str());
      nice_agent_add_local_address(m_agent, &parsed);
    }
    // One stream with one component carries everything, hence the constant 1 in the agent calls.
    m_stream = nice_agent_add_stream(m_agent, 1);
    nice_agent_set_port_range(m_agent, m_stream, 1, m_config.port_min, m_config.port_max);
    // Servers named by address are used at once; names are looked up off this thread, and the
    // candidates are gathered once every lookup ended or the lookups' time ran out.
    m_lookup_deadline = Clock::now() + HOST_LOOKUP_LIMIT;
    for (Server& server : m_servers) {
      // A literal address needs no lookup. For a name, the lookup is polled by tick through
      // finish_lookups.
      if (server.address.literal) use_server(server, {server.address.host});
      else server.lookup = start_host_lookup(server.address.host);
      if (server.lookup) m_lookups_pending = true;
    }
    // The signals and the receive function carry a plain `this`; teardown removes them before the
    // peer can go away.
    g_signal_connect(m_agent, "new-candidate-full", G_CALLBACK(on_candidate), this);
    g_signal_connect(m_agent, "component-state-changed", G_CALLBACK(on_component_state), this);
    g_signal_connect(m_agent, "new-selected-pair-full", G_CALLBACK(on_selected_pair), this);
    nice_agent_attach_recv(m_agent, m_stream, 1, transport_context(), on_datagram, this);
  }

  // --- the interface, on the owner's thread -------------------------------------------------

  std::shared_ptr<Channel> create_channel(const ChannelConfig& config, ChannelCallbacks callbacks) {
    std::lock_guard lock(m_channels_mutex);
    // Two channels with one id would share an SCTP stream, and incoming messages could not be told
    // apart.
    if (m_channels.contains(config.id)) throw TransportError("channel id in use");
    auto channel = std::make_shared<PeerChannel>(weak_from_this(), config, std::move(callbacks));
    m_channels[config.id] = channel;
    return channel;
  }

  void set_local_description(SdpType type) {
    // Runs on the transport thread, which owns the negotiation flags; anything thrown inside
    // reaches the caller.
    run_on_loop([&] {
      if (m_closed) throw TransportError("the connection is closed");
      if (type == SdpType::ANSWER && !m_remote_offer) throw TransportError("no remote offer to answer");
      if (m_local_set) throw TransportError("the local description is already set");
      m_local_set = true;
      // The offering side takes the controlling ICE role; set_remote_description gives the
      // answering side the other one.
      if (type == SdpType::OFFER) g_object_set(m_agent, "controlling-mode", TRUE, nullptr);
      gchar *ufrag = nullptr, *pwd = nullptr;
      nice_agent_get_local_credentials(m_agent, m_stream, &ufrag, &pwd);
      SdpDescription local;
      local.ice_ufrag = ufrag;
      local.ice_pwd = pwd;
      // The two strings were allocated for the caller, so they are freed once copied.
      g_free(ufrag);
      g_free(pwd);
      local.fingerprint = dtls_local_fingerprint();
      // An answer always takes ACTIVE, which makes this side the DTLS client;
      // set_remote_description relies on the same choice when it receives an offer.
      local.setup = type == SdpType::OFFER ? DtlsSetup::ACTPASS : DtlsSetup::ACTIVE;
      local.sctp_port = SCTP_PORT;
      local.max_message_size = static_cast<std::uint32_t>(m_config.max_message_size);
      std::string sdp = sdp_write(local, m_number);
      // Queued before the state change and before gathering starts, so the owner gets the
      // description ahead of CONNECTING and of any candidate.
      emit([this, sdp = std::move(sdp), type] {
        if (m_callbacks.on_local_description) m_callbacks.on_local_description(sdp, type);
      });
      set_state(PeerState::CONNECTING);
      m_connect_deadline = Clock::now() + CONNECT_DEADLINE;
      // Gathering is wanted from here but may still wait for host lookups; gather_when_ready is
      // called again when those end.
      m_gather_wanted = true;
      gather_when_ready();
    });
  }

  void set_remote_description(std::string_view sdp, SdpType type) {
    SdpDescription remote = sdp_read(sdp);
    // Text and candidates are checked on the calling thread before anything changes, so bad input
    // leaves the connection as it was.
    for (const std::string& candidate : remote.candidates) check_candidate(candidate);
    run_on_loop([&] {
      if (m_closed) throw TransportError("the connection is closed");
      // m_dtls doubles as the sign that a remote description was taken, as add_remote_candidate
      // also assumes.
      if (m_dtls) throw TransportError("the remote description is already set");
      if (type == SdpType::OFFER && m_local_set) throw TransportError("an offer after the local offer");
      if (type == SdpType::ANSWER && !m_local_set) throw TransportError("an answer without an offer");
      bool client;
      if (type == SdpType::OFFER) {
        g_object_set(m_agent, "controlling-mode", FALSE, nullptr);
        m_remote_offer = true;
        client = true;  // the answer takes the active role
      } else {
        if (remote.setup == DtlsSetup::ACTPASS) throw TransportError("the answer must pick a role");
        // An answer of PASSIVE makes this side the client and one of ACTIVE makes it the server,
        // so exactly one end begins the handshake.
        client = remote.setup == DtlsSetup::PASSIVE;
      }
      m_dtls_client = client;
      m_remote_port = remote.sctp_port;
      // A size of 0 in the description is taken as 65536.
      m_remote_max_message = remote.max_message_size == 0 ? 65536 : remote.max_message_size;
      {
        std::lock_guard lock(m_dtls_mutex);
        m_dtls = std::make_unique<DtlsLink>(client, remote.fingerprint);
      }
      nice_agent_set_remote_credentials(m_agent, m_stream, remote.ice_ufrag.c_str(),
                                        remote.ice_pwd.c_str());
      for (const std::string& candidate : remote.candidates) add_candidate(candidate);
      // Candidates that came before the description are applied now, in arrival order, after the
      // credentials they depend on.
      for (const std::string& candidate : m_pending_candidates) add_candidate(candidate);
      m_pending_candidates.clear();
    });
  }

  void add_remote_candidate(std::string_view candidate, std::string_view) {
    std::string line(candidate);
    if (line.starts_with("a=")) line.erase(0, 2);
    check_candidate(line);
    run_on_loop([&] {
      if (m_closed) return;
      if (!m_dtls) {
        // At most 64 are kept early; the 65th throws, so the list cannot grow without end while no
        // description comes.
        if (m_pending_candidates.size() >= 64) throw TransportError("too many early candidates");
        m_pending_candidates.push_back(line);
      } else {
        add_candidate(line);
      }
    });
  }

  PeerState state() const { return m_state; }

  std::optional<std::uint32_t> rtt_ms() {
    std::lock_guard lock(m_mutex);
    if (m_socket == nullptr || !m_associated) return std::nullopt;
    struct sctp_status status{};
    socklen_t size = sizeof status;
    if (usrsctp_getsockopt(m_socket, IPPROTO_SCTP, SCTP_STATUS, &status, &size) != 0) {
      return std::nullopt;
    }
    // SCTP's smoothed round trip time on the primary path, in milliseconds.
    return status.sstat_primary.spinfo_srtt;
  }

  // Messages still queued here, or handed to SCTP and not yet acknowledged by the peer.
  bool sending() {
    if (m_state != PeerState::CONNECTED) return false;
    std::lock_guard lock(m_mutex);
    // Counts payload bytes, so a queued empty message does not show here.
    if (m_queued > 0) return true;
    if (m_socket == nullptr || !m_associated) return false;
    struct sctp_status status{};
    socklen_t size = sizeof status;
    if (usrsctp_getsockopt(m_socket, IPPROTO_SCTP, SCTP_STATUS, &status, &size) != 0) return false;
    return status.sstat_unackdata > 0;
  }

  std::optional<Route> route() const {
    const int route = m_route;
    // m_route starts at -1, which stands for no selected pair yet.
    if (route < 0) return std::nullopt;
    return static_cast<Route>(route);
  }

  void close() {
    // The task holds the peer, so teardown can finish even if the owner lets go meanwhile.
    auto self = shared_from_this();
    if (on_transport_thread()) {
      transport_post([self] { self->teardown(); });  // never from inside a callback
      return;
    }
    auto done = std::make_shared<std::promise<void>>();
    std::future<void> finished = done->get_future();
    const bool posted = transport_post([self, done] {
      self->teardown();
      done->set_value();
    });
    // The wait is bounded, so a busy transport thread delays the owner by at most one second;
    // teardown still runs later, which is why the promise is shared.
    if (posted) finished.wait_for(CLOSE_BOUND);
  }

  // --- channels ------------------------------------------------------------------------------

  void send(PeerChannel& channel, const std::uint8_t* data, std::size_t size, bool text) {
    std::lock_guard lock(m_mutex);
    if (!channel.m_open || m_socket == nullptr) throw TransportError("the channel is not open");
    // The smaller limit counts: with 262144 here and 65536 announced by the peer, a message of
    // 65537 bytes is refused.
    if (size > std::min<std::size_t>(m_config.max_message_size, m_remote_max_message)) {
      throw TransportError("the message is too large");
    }
    Outgoing message;
    if (size == 0) {
      // SCTP cannot carry a message without data, so one zero byte goes out and the identifier
      // tells the receiver to discard it.
      message.bytes.assign(1, 0);
      message.ppid = text ? PPID_TEXT_EMPTY : PPID_BINARY_EMPTY;
    } else {
      message.bytes.assign(data, data + size);
      message.ppid = text ? PPID_TEXT : PPID_BINARY;
    }
    // A direct send is tried only when nothing of this channel is waiting; otherwise the new
    // message would overtake the queued ones.
    if (channel.m_queue.empty() && send_now(channel, message)) return;
    // Checked only for messages that have to wait. Size is the payload, so an empty message adds
    // 0; flush must subtract by the same rule.
    if (m_queued + size > SEND_BUFFER_LIMIT) throw TransportError("the send buffer is full");
    m_queued += size;
    channel.m_buffered += size;
    channel.m_queue.push_back(std::move(message));
  }

  // Serves both the owner's close and a stream reset received from the peer. In the second case
  // the reset sent here is the answer that closes the other direction.
  void close_channel(PeerChannel& channel) {
    bool was_open;
    {
      std::lock_guard lock(m_mutex);
      was_open = channel.m_open.exchange(false);
      if (was_open) reset_stream(channel);
    }
    if (was_open) {
      // The callback needs shared ownership of the channel, which a plain reference cannot give,
      // so it is looked up again by id.
      auto target = channel_of(channel.m_config.id);
      emit([target] {
        if (target && target->m_callbacks.on_closed) target->m_callbacks.on_closed();
      });
    }
  }

  // --- SCTP (any thread; usrsctp's locks may be held) ------------------------------------------

  int output(const std::uint8_t* packet, std::size_t size) {
    // The drop hook is asked just about packets that carry a DATA chunk; handshakes,
    // acknowledgements and heartbeats pass by it.
    if (m_config.drop_outgoing && carries_data(packet, size) &&
        m_config.drop_outgoing(std::span<const std::uint8_t>(packet, size))) {
      return 0;
    }
    std::vector<Datagram> out;
    {
      std::lock_guard lock(m_dtls_mutex);
      // A packet that cannot be sent is reported as sent and treated like a loss on the network,
      // which SCTP handles itself.
      if (!m_dtls || !m_dtls->write(packet, size, out)) return 0;
    }
    send_datagrams(out);
    return 0;
  }

  void receive(const std::uint8_t* data, std::size_t size, const sctp_rcvinfo& info, int flags) {
    if ((flags & MSG_NOTIFICATION) != 0) {
      notification(reinterpret_cast<const union sctp_notification*>(data), size);
      return;
    }
    const std::uint32_t ppid = ntohl(info.rcv_ppid);
    std::shared_ptr<PeerChannel> channel = channel_of(info.rcv_sid);
    // Data on a stream for which no channel was made is discarded.
    if (!channel) return;
    std::vector<std::uint8_t> message;
    {
      std::lock_guard lock(m_receive_mutex);
      // usrsctp may hand over a message in pieces. They collect per channel until MSG_EOR marks
      // the last one, so pieces on different channels do not mix.
      if (!channel->m_dropping) {
        channel->m_partial.insert(channel->m_partial.end(), data, data + size);
      }
      // With a limit of 100, collecting stops at 102 bytes; a message of 101 passes here and is
      // refused after completion. The extra byte leaves room for an empty message's placeholder
      // even at a limit of 0.
      if (channel->m_partial.size() > m_config.max_message_size + 1) {
        channel->m_partial.clear();  // over the limit: dropped whole
        channel->m_dropping = true;
      }
      if ((flags & MSG_EOR) == 0) return;
      message.swap(channel->m_partial);
      if (channel->m_dropping) {
        // The last piece of an oversized message ends the dropping, so the next message starts
        // clean.
        channel->m_dropping = false;
        return;
      }
    }
    if (ppid == PPID_TEXT_EMPTY || ppid == PPID_BINARY_EMPTY) message.clear();
    if (message.size() > m_config.max_message_size) return;
    // A message with any other identifier matches neither branch and is ignored.
    if (ppid == PPID_TEXT || ppid == PPID_TEXT_EMPTY) {
      emit([channel, text = std::string(message.begin(), message.end())]() mutable {
        if (channel->m_callbacks.on_text) channel->m_callbacks.on_text(std::move(text));
      });
    } else if (ppid == PPID_BINARY || ppid == PPID_BINARY_EMPTY) {
      emit([channel, message = std::move(message)]() mutable {
        std::vector<std::byte> bytes(message.size());
        if (!message.empty()) std::memcpy(bytes.data(), message.data(), message.size());
        if (channel->m_callbacks.on_binary) channel->m_callbacks.on_binary(std::move(bytes));
      });
    }
  }

  // Posted instead of run here: usrsctp may hold its locks now, and flush takes m_mutex, which
  // must come before them.
  void writable() {
    auto self = shared_from_this();
    transport_post([self] { self->flush(); });
  }

  // --- on the transport thread ------------------------------------------------------------

  void tick() {
    if (m_closed) return;
    if (m_lookups_pending) finish_lookups();
    std::vector<Datagram> out;
    {
      std::lock_guard lock(m_dtls_mutex);
      // Lets the handshake resend flights that were lost; nothing else would wake it when no
      // datagram arrives.
      if (m_dtls) m_dtls->handle_timeout(out);
    }
    send_datagrams(out);
    const auto now = Clock::now();
    const PeerState state = m_state;
    if (state == PeerState::CONNECTING && now > m_connect_deadline) {
      fail("not connected in time");
    } else if (state == PeerState::CONNECTED || state == PeerState::DISCONNECTED) {
      // Silence is measured from the last datagram that looked like DTLS, whatever it contained.
      const auto silent = std::chrono::duration_cast<std::chrono::milliseconds>(
          now - Clock::time_point(Clock::duration(m_last_inbound.load())));
      // The longer limit is tested first, so a peer silent past both goes straight to FAILED.
      // DISCONNECTED can still be undone by the next datagram in on_datagram.
      if (silent.count() > m_config.failed_ms) {
        fail("the peer is gone");
      } else if (silent.count() > m_config.disconnected_ms && state == PeerState::CONNECTED) {
        set_state(PeerState::DISCONNECTED);
      }
    }
    // Retries queued messages on each tick too, besides the wakeups that usrsctp gives.
    flush();
  }

 private:
  struct Server {
    PeerIceServer given;
    IceServerAddress address;
    std::shared_ptr<HostLookup> lookup;  // while its name is being looked up
  };

  static void skip_server(const PeerIceServer& server, const std::string& why) {
    std::fprintf(stderr, "[ONLINE] skipping ICE server %s: %s\n", shown_text(server.url).c_str(),
                 why.c_str());
  }

  // Gives the agent one server at its addresses (IPv4 first). The agent takes a single STUN
  // server, and TURN over TLS goes through a tunnel of its own.
  void use_server(const Server& server, const std::vector<std::string>& addresses) {
    const IceServerAddress& address = server.address;
    if (address.kind == IceServerKind::STUN) {
      // `addresses` must not be empty here: a literal gives one entry and finish_lookups skips
      // empty results. This is a single property, so a later STUN server replaces an earlier one.
      g_object_set(m_agent, "stun-server", addresses.front().c_str(), "stun-server-port",
                   static_cast<guint>(address.port), nullptr);
      return;
    }
    if (address.kind == IceServerKind::TURNS) {
      try {
        // The tunnel is kept for the peer's lifetime. The agent speaks TURN over TCP to its local
        // port, so TLS stays outside libnice.
        m_tunnels.push_back(std::make_unique<TlsTunnel>(address.host, addresses, address.port));
      } catch (const TransportError& e) {
        skip_server(server.given, e.what());
        return;
      }
      nice_agent_set_relay_info(m_agent, m_stream, 1, "127.0.0.1", m_tunnels.back()->local_port(),
                                server.given.username.c_str(), server.given.password.c_str(),
                                NICE_RELAY_TYPE_TURN_TCP);
      return;
    }
    // Each address becomes a relay of its own, so the agent can use whichever answers.
    for (const std::string& host : addresses) {
      nice_agent_set_relay_info(m_agent, m_stream, 1, host.c_str(), address.port, server.given.username.c_str(),
                                server.given.password.c_str(),
                                address.tcp ? NICE_RELAY_TYPE_TURN_TCP : NICE_RELAY_TYPE_TURN_UDP);
    }
  }

  // Takes the lookups that ended; at the deadline, skips those still running.
  void finish_lookups() {
    // Read once, so all servers in this pass are judged by the same moment.
    const bool late = Clock::now() >= m_lookup_deadline;
    bool pending = false;
    for (Server& server : m_servers) {
      if (!server.lookup) continue;
      if (server.lookup->done()) {
        const std::vector<std::string> addresses = server.lookup->addresses();
        if (addresses.empty()) skip_server(server.given, server.lookup->error());
        else use_server(server, addresses);
        // An empty pointer marks the server as dealt with, so later passes skip it.
        server.lookup.reset();
      } else if (late) {
        skip_server(server.given, "looking up " + server.address.host + " took too long");
        server.lookup.reset();
      } else {
        pending = true;
      }
    }
    m_lookups_pending = pending;
    gather_when_ready();
  }

  // Called when the local description is set and after each pass over the lookups; whichever
  // condition is met last starts the gathering. Clearing m_gather_wanted makes it happen once.
  void gather_when_ready() {
    if (!m_gather_wanted || m_closed) return;
    if (m_lookups_pending) return;
    m_gather_wanted = false;
    if (!nice_agent_gather_candidates(m_agent, m_stream)) fail("cannot gather candidates");
  }

  // Uses no agent, so it can run on the caller's thread. A candidate that gives a host name
  // instead of an address is refused.
  static void check_candidate(const std::string& line) {
    if (!line.starts_with("candidate:") || !candidate_is_address(line)) {
      throw TransportError("the candidate is not an IP address candidate");
    }
  }

  void add_candidate(const std::string& line) {
    // libnice parses the attribute form with its prefix, which the callers' lines do not have.
    const std::string sdp_line = "a=" + line;
    NiceCandidate* candidate = nice_agent_parse_remote_candidate_sdp(m_agent, m_stream, sdp_line.c_str());
    if (candidate == nullptr) throw TransportError("bad candidate");
    GSList* list = g_slist_append(nullptr, candidate);
    nice_agent_set_remote_candidates(m_agent, m_stream, 1, list);
    // The list and the parsed candidate are still ours after the call, so both are freed here.
    g_slist_free_full(list, reinterpret_cast<GDestroyNotify>(nice_candidate_free));
  }

  // Runs the work on the transport thread and waits for it; its exception comes back here.
  template <typename Work>
  void run_on_loop(Work&& work) {
    // Posting and waiting from the transport thread itself would block forever, so the work runs
    // directly.
    if (on_transport_thread()) {
      work();
      drain();
      return;
    }
    wait_on_transport(work, [this] { drain(); });
  }

  static bool carries_data(const std::uint8_t* packet, std::size_t size) {
    // The common header is 12 bytes and chunks are padded to multiples of 4: a chunk of length 17
    // at offset 12 puts the next one at 12 + 20 = 32.
    for (std::size_t at = 12; at + 4 <= size;) {  // chunks after the common header
      if (packet[at] == 0) return true;          // DATA
      const std::size_t length = (packet[at + 2] << 8) | packet[at + 3];
      // A chunk is at least its 4 byte header; a length of 0 would otherwise leave `at` unmoved
      // and loop forever.
      if (length < 4) break;
      at += (length + 3) & ~std::size_t(3);
    }
    return false;
  }

  std::shared_ptr<PeerChannel> channel_of(std::uint16_t id) {
    std::lock_guard lock(m_channels_mutex);
    const auto found = m_channels.find(id);
    return found == m_channels.end() ? nullptr : found->second;
  }

  // Returns a copy, so callers can walk the channels without holding the map's mutex.
  std::vector<std::shared_ptr<PeerChannel>> channels() {
    std::lock_guard lock(m_channels_mutex);
    std::vector<std::shared_ptr<PeerChannel>> all;
    for (auto& [id, channel] : m_channels) all.push_back(channel);
    return all;
  }

  void send_datagrams(const std::vector<Datagram>& out) {
    if (m_agent == nullptr) return;
    for (const Datagram& datagram : out) {
      // The result is not looked at: a datagram that does not go out counts as lost, and DTLS or
      // SCTP sends again as its rules allow.
      nice_agent_send(m_agent, m_stream, 1, static_cast<guint>(datagram.size()),
                      reinterpret_cast<const gchar*>(datagram.data()));
    }
  }

  // Callers hold m_mutex.
  bool send_now(PeerChannel& channel, const Outgoing& message) {
    struct sctp_sendv_spa spa{};
    spa.sendv_flags = SCTP_SEND_SNDINFO_VALID;
    spa.sendv_sndinfo.snd_sid = channel.m_config.id;
    spa.sendv_sndinfo.snd_flags = SCTP_EOR | (channel.m_config.ordered ? 0 : SCTP_UNORDERED);
    spa.sendv_sndinfo.snd_ppid = htonl(message.ppid);
    // Without a limit the message is fully reliable. A limit of 0 means it is sent once and given
    // up if lost.
    if (channel.m_config.max_retransmits) {
      spa.sendv_flags |= SCTP_SEND_PRINFO_VALID;
      spa.sendv_prinfo.pr_policy = SCTP_PR_SCTP_RTX;
      spa.sendv_prinfo.pr_value = *channel.m_config.max_retransmits;
    }
    const ssize_t sent = usrsctp_sendv(m_socket, message.bytes.data(), message.bytes.size(), nullptr,
                                       0, &spa, sizeof spa, SCTP_SENDV_SPA, 0);
    if (sent >= 0) return true;
    // A full send buffer is no error: false tells the caller to queue the message or leave it
    // queued.
    if (errno == EWOULDBLOCK || errno == EAGAIN) return false;
    throw TransportError(std::string("sending failed: ") + std::strerror(errno));
  }

  void flush() {
    std::lock_guard lock(m_mutex);
    if (m_socket == nullptr) return;
    for (auto& channel : channels()) {
      while (!channel->m_queue.empty()) {
        Outgoing& message = channel->m_queue.front();
        // Must match what send() added: an empty message holds one placeholder byte but was
        // counted as 0, and subtracting 1 would wrap the unsigned totals.
        const std::size_t size = message.ppid == PPID_TEXT_EMPTY || message.ppid == PPID_BINARY_EMPTY
                                     ? 0
                                     : message.bytes.size();
        try {
          // A full buffer ends this channel's turn with its message still at the front; the other
          // channels are tried all the same.
          if (!send_now(*channel, message)) break;
        } catch (const TransportError&) {
          // the association is going away; the state change reports it
        }
        // Reached after a success and after a caught error alike, so a message that failed is
        // dropped instead of blocking the queue.
        m_queued -= size;
        channel->m_buffered -= size;
        channel->m_queue.pop_front();
      }
    }
  }

  void reset_stream(PeerChannel& channel) {  // callers hold m_mutex
    if (channel.m_reset_sent || m_socket == nullptr) return;
    channel.m_reset_sent = true;
    // The structure ends in an open array, so room for one stream id is added behind it.
    const std::size_t size = sizeof(struct sctp_reset_streams) + sizeof(std::uint16_t);
    std::vector<std::uint8_t> buffer(size);
    auto* reset = reinterpret_cast<struct sctp_reset_streams*>(buffer.data());
    // Resets our sending direction alone; the peer resets the other one when its side closes the
    // channel.
    reset->srs_flags = SCTP_STREAM_RESET_OUTGOING;
    reset->srs_number_streams = 1;
    reset->srs_stream_list[0] = channel.m_config.id;
    usrsctp_setsockopt(m_socket, IPPROTO_SCTP, SCTP_RESET_STREAMS, reset, static_cast<socklen_t>(size));
  }

  void notification(const union sctp_notification* note, std::size_t size) {
    if (size < sizeof(note->sn_header)) return;
    switch (note->sn_header.sn_type) {
      case SCTP_ASSOC_CHANGE: {
        const auto change = note->sn_assoc_change.sac_state;
        auto self = shared_from_this();
        if (change == SCTP_COMM_UP) {
          // Posted because usrsctp may hold its locks here, while associated() and ended() take
          // m_mutex, which has to come first.
          transport_post([self] { self->associated(); });
        } else if (change == SCTP_COMM_LOST || change == SCTP_SHUTDOWN_COMP) {
          transport_post([self] { self->ended(PeerState::CLOSED); });
        } else if (change == SCTP_CANT_STR_ASSOC) {
          transport_post([self] { self->fail("the SCTP association could not start"); });
        }
        break;
      }
      case SCTP_STREAM_RESET_EVENT: {
        const auto& event = note->sn_strreset_event;
        // A notice about our own outgoing reset is skipped; the peer resetting its direction is
        // what closes the channel.
        if ((event.strreset_flags & SCTP_STREAM_RESET_INCOMING_SSN) == 0) break;
        // The ids fill the rest of the event at two bytes each, so 4 bytes beyond the fixed part
        // mean two streams.
        const std::size_t count =
            (event.strreset_length - sizeof(struct sctp_stream_reset_event)) / sizeof(std::uint16_t);
        // Copied because the event's buffer is freed as soon as sctp_receive returns, before the
        // task runs.
        std::vector<std::uint16_t> ids(event.strreset_stream_list, event.strreset_stream_list + count);
        auto self = shared_from_this();
        transport_post([self, ids] {
          for (const std::uint16_t id : ids) {
            if (auto channel = self->channel_of(id)) self->close_channel(*channel);
          }
        });
        break;
      }
      case SCTP_SENDER_DRY_EVENT:
        writable();
        break;
      default:
        break;
    }
  }

  void start_sctp() {
    std::lock_guard lock(m_mutex);
    if (m_socket != nullptr) return;
    // The number serves as the address on AF_CONN sockets; usrsctp must know it before packets for
    // it are passed in.
    usrsctp_register_address(reinterpret_cast<void*>(m_number));
    // The size given is the free space at which sctp_writable is called, half of the 1 MiB buffer
    // or 524288 bytes.
    m_socket = usrsctp_socket(AF_CONN, SOCK_STREAM, IPPROTO_SCTP, sctp_receive, sctp_writable,
                              SCTP_SOCKET_BUFFER / 2, reinterpret_cast<void*>(m_number));
    if (m_socket == nullptr) {
      // Posted because fail leads to ended, which takes m_mutex, and that is held here.
      transport_post([self = shared_from_this()] { self->fail("cannot make the SCTP socket"); });
      return;
    }
    // Makes a full buffer return at once with EWOULDBLOCK, which send_now turns into queueing.
    usrsctp_set_non_blocking(m_socket, 1);
    const struct linger linger{1, 0};  // closing aborts at once
    usrsctp_setsockopt(m_socket, SOL_SOCKET, SO_LINGER, &linger, sizeof linger);
    const int buffer = SCTP_SOCKET_BUFFER, on = 1;
    usrsctp_setsockopt(m_socket, SOL_SOCKET, SO_SNDBUF, &buffer, sizeof buffer);
    usrsctp_setsockopt(m_socket, SOL_SOCKET, SO_RCVBUF, &buffer, sizeof buffer);
    // Sends small messages without waiting to bundle them.
    usrsctp_setsockopt(m_socket, IPPROTO_SCTP, SCTP_NODELAY, &on, sizeof on);
    struct sctp_assoc_value reset{};
    reset.assoc_id = SCTP_ALL_ASSOC;
    // Without this the reset requests from reset_stream would be refused.
    reset.assoc_value = SCTP_ENABLE_RESET_STREAM_REQ;
    usrsctp_setsockopt(m_socket, IPPROTO_SCTP, SCTP_ENABLE_STREAM_RESET, &reset, sizeof reset);
    // These are the events that notification() acts on; usrsctp delivers none unless asked.
    for (const std::uint16_t type : {SCTP_ASSOC_CHANGE, SCTP_STREAM_RESET_EVENT, SCTP_SENDER_DRY_EVENT}) {
      struct sctp_event event{};
      event.se_assoc_id = SCTP_ALL_ASSOC;
      event.se_on = 1;
      event.se_type = type;
      usrsctp_setsockopt(m_socket, IPPROTO_SCTP, SCTP_EVENT, &event, sizeof event);
    }
    struct sctp_initmsg init{};
    // Stream ids start at 0, so channels can use ids 0 to 15.
    init.sinit_num_ostreams = 16;
    init.sinit_max_instreams = 16;
    usrsctp_setsockopt(m_socket, IPPROTO_SCTP, SCTP_INITMSG, &init, sizeof init);
    struct sctp_rtoinfo rto{};
    // Times in milliseconds: the first retransmission waits 500, later ones between 100 and 2000.
    rto.srto_initial = 500;
    rto.srto_min = 100;
    rto.srto_max = 2000;
    usrsctp_setsockopt(m_socket, IPPROTO_SCTP, SCTP_RTOINFO, &rto, sizeof rto);
    struct sctp_paddrparams params{};
    params.spp_address.ss_family = AF_CONN;
    params.spp_flags = SPP_PMTUD_DISABLE | SPP_HB_ENABLE;
    // 1200 - 13 - 16 = 1171 bytes for an SCTP packet, so with DTLS added the datagram stays within
    // 1200. Path discovery is off, so the value stays fixed.
    params.spp_pathmtu = 1200 - 13 - 16;  // DTLS record header and its AEAD tag
    params.spp_hbinterval = 500;
    usrsctp_setsockopt(m_socket, IPPROTO_SCTP, SCTP_PEER_ADDR_PARAMS, &params, sizeof params);

    struct sockaddr_conn local{};
    local.sconn_family = AF_CONN;
    local.sconn_port = htons(SCTP_PORT);
    local.sconn_addr = reinterpret_cast<void*>(m_number);
    if (usrsctp_bind(m_socket, reinterpret_cast<struct sockaddr*>(&local), sizeof local) != 0) {
      transport_post([self = shared_from_this()] { self->fail("cannot bind the SCTP socket"); });
      return;
    }
    // Both ends use this peer's own number as address, since it merely names the DTLS link; just
    // the port can differ. Each side connects, and SCTP merges the two attempts into one
    // association.
    struct sockaddr_conn remote = local;
    remote.sconn_port = htons(m_remote_port);
    const int result = usrsctp_connect(m_socket, reinterpret_cast<struct sockaddr*>(&remote), sizeof remote);
    // EINPROGRESS is the normal case on a non-blocking socket; the outcome arrives later as an
    // SCTP_ASSOC_CHANGE event.
    if (result != 0 && errno != EINPROGRESS) {
      transport_post([self = shared_from_this()] { self->fail("cannot start the SCTP association"); });
    }
  }

  void associated() {
    // The task may run after a failure or a close that was handled first.
    if (m_closed || m_ended) return;
    std::vector<std::shared_ptr<PeerChannel>> opened;
    {
      std::lock_guard lock(m_mutex);
      m_associated = true;
      for (auto& channel : channels()) {
        if (!channel->m_open.exchange(true)) opened.push_back(channel);
      }
    }
    // Queued before the open callbacks, so the owner sees CONNECTED first.
    set_state(PeerState::CONNECTED);
    for (auto& channel : opened) {
      emit([channel] {
        if (channel->m_callbacks.on_open) channel->m_callbacks.on_open();
      });
    }
    drain();
  }

  // The connection is over from the network's side: FAILED or CLOSED, then its channels close.
  void ended(PeerState state) {
    if (m_closed || m_ended) return;
    // The first ending wins: a later failure or shutdown notice changes nothing. The socket and
    // the agent stay until teardown.
    m_ended = true;
    set_state(state);
    std::vector<std::shared_ptr<PeerChannel>> closed;
    {
      std::lock_guard lock(m_mutex);
      for (auto& channel : channels()) {
        if (channel->m_open.exchange(false)) closed.push_back(channel);
      }
    }
    for (auto& channel : closed) {
      emit([channel] {
        if (channel->m_callbacks.on_closed) channel->m_callbacks.on_closed();
      });
    }
    drain();
  }

  void fail(const std::string& why) {
    // Tested here as well as in ended, so a failure after the end is not logged.
    if (m_closed || m_ended) return;
    std::fprintf(stderr, "[ONLINE] peer connection failed: %s\n", why.c_str());
    ended(PeerState::FAILED);
  }

  void set_state(PeerState state) {
    // The exchange makes a repeated state silent, so on_state is called for real changes.
    if (m_state.exchange(state) == state) return;
    emit([this, state] {
      if (m_callbacks.on_state) m_callbacks.on_state(state);
    });
  }

  // Queues a callback; the transport thread runs it with no lock held.
  void emit(std::function<void()> callback) {
    bool schedule;
    {
      std::lock_guard lock(m_events_mutex);
      // A queue that was not empty already has a drain on its way or running, so one posted task
      // is enough.
      schedule = m_events.empty();
      m_events.push_back(std::move(callback));
    }
    if (schedule) transport_post([self = shared_from_this()] { self->drain(); });
  }

  void drain() {
    for (;;) {
      std::deque<std::function<void()>> events;
      {
        std::lock_guard lock(m_events_mutex);
        // A call from inside a callback returns here, and the outer loop picks up what was added.
        // Callbacks thus run one at a time and in order.
        if (m_events.empty() || m_draining) return;
        events.swap(m_events);
        m_draining = true;
      }
      for (auto& callback : events) {
        // Checked before each callback, so what is queued after teardown is thrown away unseen.
        if (!m_finished) callback();
      }
      std::lock_guard lock(m_events_mutex);
      m_draining = false;
    }
  }

  void teardown() {
    if (m_closed) return;
    m_closed = true;
    std::vector<std::shared_ptr<PeerChannel>> closed;
    {
      std::lock_guard lock(m_mutex);
      if (m_socket != nullptr) {
        // Must come before the DTLS shutdown and before the registry entry goes: the ABORT travels
        // through sctp_output, which finds the peer by its number and encrypts with m_dtls.
        usrsctp_close(m_socket);  // sends ABORT through the still-open DTLS link
        m_socket = nullptr;
        usrsctp_deregister_address(reinterpret_cast<void*>(m_number));
      }
      for (auto& channel : channels()) {
        if (channel->m_open.exchange(false)) closed.push_back(channel);
      }
    }
    std::vector<Datagram> out;
    {
      std::lock_guard lock(m_dtls_mutex);
      // Produces the DTLS farewell, which still needs the agent's stream to be sent.
      if (m_dtls) m_dtls->shutdown(out);
    }
    send_datagrams(out);
    {
      std::lock_guard lock(registry_mutex);
      registry.erase(m_number);
    }
    if (m_agent != nullptr) {
      // From here on libnice no longer calls on_datagram with this peer; the next line does the
      // same for the signals.
      nice_agent_attach_recv(m_agent, m_stream, 1, transport_context(), nullptr, nullptr);
      g_signal_handlers_disconnect_by_data(m_agent, this);
      nice_agent_remove_stream(m_agent, m_stream);
      nice_agent_close_async(m_agent, nullptr, nullptr);  // releases TURN allocations
    }
    for (auto& channel : closed) {
      emit([channel] {
        if (channel->m_callbacks.on_closed) channel->m_callbacks.on_closed();
      });
    }
    set_state(PeerState::CLOSED);
    // Teardown is posted as its own task, so this call is not nested in a callback and runs all
    // that is queued, CLOSED included, before m_finished silences the rest.
    drain();
    m_finished = true;
  }

  // --- libnice signals (transport thread) -------------------------------------------------

  static void on_candidate(NiceAgent* agent, NiceCandidate* candidate, gpointer self) {
    auto* peer = static_cast<Peer*>(self);
    gchar* sdp = nice_agent_generate_local_candidate_sdp(agent, candidate);
    if (sdp == nullptr) return;
    std::string line = sdp;
    g_free(sdp);
    // Hands the owner the line without the prefix; add_remote_candidate accepts it with or
    // without.
    if (line.starts_with("a=")) line.erase(0, 2);
    peer->emit([peer, line] {
      if (peer->m_callbacks.on_local_candidate) peer->m_callbacks.on_local_candidate(line, "0");
    });
    peer->drain();
  }

  static void on_component_state(NiceAgent*, guint, guint, guint state, gpointer self) {
    auto* peer = static_cast<Peer*>(self);
    if (state == NICE_COMPONENT_STATE_CONNECTED || state == NICE_COMPONENT_STATE_READY) {
      // The agent can report CONNECTED and then READY, and may return to them later; the handshake
      // starts on the first.
      if (!peer->m_dtls_started) {
        peer->m_dtls_started = true;
        // Starts the silence clock, which would otherwise read from 0.
        peer->m_last_inbound = Clock::now().time_since_epoch().count();
        std::vector<Datagram> out;
        {
          std::lock_guard lock(peer->m_dtls_mutex);
          // The client speaks first; the server side waits for its first datagram in on_datagram.
          if (peer->m_dtls && peer->m_dtls_client) peer->m_dtls->start(out);
        }
        peer->send_datagrams(out);
      }
    } else if (state == NICE_COMPONENT_STATE_FAILED) {
      peer->fail("ICE failed");
    }
    peer->drain();
  }

  static void on_selected_pair(NiceAgent*, guint, guint, NiceCandidate* local, NiceCandidate*,
                               gpointer self) {
    auto* peer = static_cast<Peer*>(self);
    peer->m_route = static_cast<int>(local->type == NICE_CANDIDATE_TYPE_RELAYED ? Route::RELAYED
                                                                                : Route::DIRECT);
  }

  static void on_datagram(NiceAgent*, guint, guint, guint size, gchar* data, gpointer self) {
    auto* peer = static_cast<Peer*>(self);
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(data);
    // A first byte from 20 to 63 marks DTLS, which tells it apart from STUN and other traffic on
    // the same port.
    if (size == 0 || bytes[0] < 20 || bytes[0] > 63) return;  // only DTLS records
    peer->m_last_inbound = Clock::now().time_since_epoch().count();
    if (peer->m_state == PeerState::DISCONNECTED) peer->set_state(PeerState::CONNECTED);
    std::vector<Datagram> out, plain;
    DtlsLink::Status before, after;
    std::string error;
    {
      std::lock_guard lock(peer->m_dtls_mutex);
      if (!peer->m_dtls) return;
      // Comparing the status before and after the call finds the one datagram that completed the
      // handshake.
      before = peer->m_dtls->status();
      after = peer->m_dtls->receive(bytes, size, out, plain);
      error = peer->m_dtls->error();
    }
    peer->send_datagrams(out);
    if (after == DtlsLink::Status::CONNECTED && before == DtlsLink::Status::HANDSHAKING) {
      // Before the loop below, because the datagram that ends the handshake may already bring SCTP
      // packets, and those need the registered address.
      peer->start_sctp();
    }
    for (const Datagram& packet : plain) {
      // Called without m_dtls_mutex: SCTP may answer at once through output(), which takes that
      // mutex.
      usrsctp_conninput(reinterpret_cast<void*>(peer->m_number), packet.data(), packet.size(), 0);
    }
    if (after == DtlsLink::Status::FAILED) peer->fail(error);
    if (after == DtlsLink::Status::CLOSED && before != DtlsLink::Status::CLOSED) {
      peer->ended(PeerState::CLOSED);
    }
    peer->drain();
  }

  const PeerConfig m_config;
  const PeerCallbacks m_callbacks;
  std::uintptr_t m_number = 0;
  NiceAgent* m_agent = nullptr;
  guint m_stream = 0;

  // Transport thread only:
  bool m_local_set = false, m_remote_offer = false, m_dtls_started = false, m_dtls_client = false;
  bool m_closed = false, m_ended = false;
  std::atomic<bool> m_finished{false};
  std::vector<std::string> m_pending_candidates;
  std::uint16_t m_remote_port = SCTP_PORT;
  // Written on the transport thread and read by send() on the owner's, hence atomic.
  std::atomic<std::size_t> m_remote_max_message{65536};
  Clock::time_point m_connect_deadline = Clock::time_point::max();
  std::vector<Server> m_servers;
  std::vector<std::unique_ptr<TlsTunnel>> m_tunnels;
  Clock::time_point m_lookup_deadline;
  bool m_lookups_pending = false, m_gather_wanted = false;

  std::atomic<PeerState> m_state{PeerState::NEW};
  // Kept as an int so that -1 can mean no route yet.
  std::atomic<int> m_route{-1};
  std::atomic<Clock::rep> m_last_inbound{0};

  // Lock order: m_mutex, then usrsctp's own locks, then m_dtls_mutex. The channel map and the
  // receive buffers have their own mutexes, taken alone.
  std::mutex m_mutex;  // the SCTP socket and the channels' send queues
  struct socket* m_socket = nullptr;
  bool m_associated = false;
  std::mutex m_channels_mutex;  // the map; channels are added before negotiation only
  std::map<std::uint16_t, std::shared_ptr<PeerChannel>> m_channels;
  std::mutex m_receive_mutex;
  std::size_t m_queued = 0;

  std::mutex m_dtls_mutex;  // taken inside usrsctp's locks, so nothing is called while holding it
  std::unique_ptr<DtlsLink> m_dtls;

  std::mutex m_events_mutex;
  std::deque<std::function<void()>> m_events;
  bool m_draining = false;
};

int sctp_output(void* address, void* buffer, std::size_t length, std::uint8_t, std::uint8_t) {
  if (auto peer = find_peer(reinterpret_cast<std::uintptr_t>(address))) {
    return peer->output(static_cast<const std::uint8_t*>(buffer), length);
  }
  return 0;
}

int sctp_receive(struct socket*, union sctp_sockstore, void* data, std::size_t size,
                 struct sctp_rcvinfo info, int flags, void* ulp) {
  // A null buffer brings no message, so there is nothing to pass on or free.
  if (data == nullptr) return 1;
  if (auto peer = find_peer(reinterpret_cast<std::uintptr_t>(ulp))) {
    peer->receive(static_cast<const std::uint8_t*>(data), size, info, flags);
  }
  // usrsctp hands over ownership of the buffer, so it is freed even when the peer is gone.
  std::free(data);
  return 1;
}

int sctp_writable(struct socket*, std::uint32_t, void* ulp) {
  if (auto peer = find_peer(reinterpret_cast<std::uintptr_t>(ulp))) peer->writable();
  return 0;
}

void PeerChannel::send(std::span<const std::byte> message) {
  auto peer = m_peer.lock();
  if (!peer) throw TransportError("the connection is closed");
  peer->send(*this, reinterpret_cast<const std::uint8_t*>(message.data()), message.size(), false);
}

void PeerChannel::send_text(std::string_view message) {
  auto peer = m_peer.lock();
  if (!peer) throw TransportError("the connection is closed");
  peer->send(*this, reinterpret_cast<const std::uint8_t*>(message.data()), message.size(), true);
}

void PeerChannel::close() {
  // Closing a channel whose connection is gone does nothing, unlike sending on it.
  if (auto peer = m_peer.lock()) peer->close_channel(*this);
}

// What the owner holds: closing it on destruction keeps teardown out of the peer's callbacks.
class PeerHandle final : public PeerConnection {
 public:
  explicit PeerHandle(std::shared_ptr<Peer> peer) : m_peer(std::move(peer)) {}
  ~PeerHandle() override { m_peer->close(); }
  std::shared_ptr<Channel> create_channel(const ChannelConfig& config, ChannelCallbacks callbacks) override {
    return m_peer->create_channel(config, std::move(callbacks));
  }
  void set_local_description(SdpType type) override { m_peer->set_local_description(type); }
  void set_remote_description(std::string_view sdp, SdpType type) override {
    m_peer->set_remote_description(sdp, type);
  }
  void add_remote_candidate(std::string_view candidate, std::string_view mid) override {
    m_peer->add_remote_candidate(candidate, mid);
  }
  PeerState state() const override { return m_peer->state(); }
  std::optional<std::uint32_t> rtt_ms() const override { return m_peer->rtt_ms(); }
  std::optional<Route> route() const override { return m_peer->route(); }
  bool sending() const override { return m_peer->sending(); }
  void close() override { m_peer->close(); }

 private:
  std::shared_ptr<Peer> m_peer;
};

// The peers are collected first and ticked with the registry unlocked, because a tick can send
// through SCTP, whose output function takes the same mutex in find_peer.
void tick_all(unsigned) {
  std::vector<std::shared_ptr<Peer>> peers;
  {
    std::lock_guard lock(registry_mutex);
    for (auto& [number, weak] : registry) {
      if (auto peer = weak.lock()) peers.push_back(std::move(peer));
    }
  }
  for (auto& peer : peers) peer->tick();
}
}  // namespace

std::string_view sdp_type_text(SdpType type) { return type == SdpType::OFFER ? "offer" : "answer"; }
std::string_view route_text(Route route) { return route == Route::RELAYED ? "relayed" : "direct"; }

std::shared_ptr<PeerConnection> make_peer_connection(const PeerConfig& config, PeerCallbacks callbacks) {
  static std::once_flag ticking;
  std::call_once(ticking, [] { transport_add_ticker(tick_all); });
  auto peer = std::make_shared<Peer>(config, std::move(callbacks));
  // The registry entry comes before the agent, so packets and ticks can find the peer as soon as
  // the agent works.
  peer->start();
  if (on_transport_thread()) {
    peer->make_agent();
  } else {
    // Waits until the agent exists, so the returned connection can be negotiated at once; nothing
    // was queued, hence the empty second step.
    wait_on_transport([&peer] { peer->make_agent(); }, [] {});
  }
  return std::make_shared<PeerHandle>(std::move(peer));
}
}  // namespace qo
