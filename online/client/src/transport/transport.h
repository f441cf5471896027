// online/client/src/transport/transport.h: peer connections with negotiated data channels, behind one small
// interface that the real ICE/DTLS/SCTP stack and the in-process fake both implement.
#pragma once
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace qo {
// A failure of the transport: a refused description, candidate, message or configuration.
class TransportError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The states of a peer connection, numbered as the session expects them.
enum class PeerState : int {
  NEW = 0,
  CONNECTING = 1,
  CONNECTED = 2,
  DISCONNECTED = 3,
  FAILED = 4,
  CLOSED = 5,
};

enum class SdpType { OFFER, ANSWER };
std::string_view sdp_type_text(SdpType type);  // "offer" or "answer"

// A STUN or TURN server as a "stun:", "turn:" or "turns:" URL (host name or IP literal, optional
// port; TURN may add its transport, udp or tcp, as a "transport" query). A URL that cannot be used
// is skipped with a line on standard error; the others are still used.
struct PeerIceServer {
  std::string url;
  std::string username;
  std::string password;
};

struct PeerConfig {
  std::vector<PeerIceServer> ice_servers;
  bool relay_only = false;                  // only relayed candidates are used
  std::size_t max_message_size = 65536;     // larger messages are refused, in both directions
  std::uint16_t port_min = 1024, port_max = 65535;
  // The local addresses to gather host candidates from; empty: every interface. Tests pass
  // {"127.0.0.1"} so that nothing leaves loopback.
  std::vector<std::string> local_addresses;
  // Bounds of the lost-peer detection: no packet from the peer for this long is DISCONNECTED,
  // then FAILED.
  std::uint32_t disconnected_ms = 2000, failed_ms = 5000;
  // Test seam: decides for each outgoing SCTP packet carrying data whether it is lost.
  std::function<bool(std::span<const std::uint8_t> packet)> drop_outgoing;
};

struct ChannelConfig {
  std::uint16_t id = 0;      // negotiated out of band: both sides create the channel with this id
  std::string label;
  bool ordered = true;
  std::optional<std::uint16_t> max_retransmits;  // none: reliable
};

// Callbacks of a channel and of a connection arrive on the transport's own thread, one at a time.
// They may call any function of the interface; a close from inside a callback finishes later.
struct ChannelCallbacks {
  std::function<void()> on_open;
  std::function<void()> on_closed;
  std::function<void(std::vector<std::byte> message)> on_binary;
  std::function<void(std::string message)> on_text;
};

struct PeerCallbacks {
  std::function<void(std::string sdp, SdpType type)> on_local_description;
  std::function<void(std::string candidate, std::string mid)> on_local_candidate;
  std::function<void(PeerState state)> on_state;
};

class Channel {
 public:
  virtual ~Channel() = default;
  virtual std::uint16_t id() const = 0;
  virtual bool is_open() const = 0;
  // Sends one message. Throws TransportError when the channel is not open, the message is over
  // the maximum size or the send buffer is full; a message that cannot go at once waits in the
  // channel's buffer and counts in buffered_amount.
  virtual void send(std::span<const std::byte> message) = 0;
  virtual void send_text(std::string_view message) = 0;
  virtual std::size_t buffered_amount() const = 0;
  virtual void close() = 0;
};

enum class Route { DIRECT, RELAYED };
std::string_view route_text(Route route);  // "direct" or "relayed"

class PeerConnection {
 public:
  virtual ~PeerConnection() = default;
  // Creates a negotiated channel; channels are created before the descriptions are set.
  virtual std::shared_ptr<Channel> create_channel(const ChannelConfig& config,
                                                  ChannelCallbacks callbacks) = 0;
  // Makes the local description (an offer, or the answer once the remote offer is set) and hands
  // it to on_local_description; candidates follow through on_local_candidate.
  virtual void set_local_description(SdpType type) = 0;
  virtual void set_remote_description(std::string_view sdp, SdpType type) = 0;
  // A candidate line ("candidate:..." or "a=candidate:...") whose address is an IP literal.
  virtual void add_remote_candidate(std::string_view candidate, std::string_view mid) = 0;
  virtual PeerState state() const = 0;
  virtual std::optional<std::uint32_t> rtt_ms() const = 0;  // none until measured
  virtual std::optional<Route> route() const = 0;            // none until a pair is selected
  // Whether messages given to its channels have yet to reach the peer: queued, or sent and not yet
  // acknowledged. False once the connection is not connected.
  virtual bool sending() const = 0;
  // Closes the connection: the state callback reports CLOSED and then no callback follows. From
  // any thread but the transport's it returns once that is done, within about a second.
  virtual void close() = 0;
};

using PeerFactory =
    std::function<std::shared_ptr<PeerConnection>(const PeerConfig& config, PeerCallbacks callbacks)>;

// The real transport: ICE through libnice, DTLS 1.2 through OpenSSL, SCTP through usrsctp.
std::shared_ptr<PeerConnection> make_peer_connection(const PeerConfig& config,
                                                     PeerCallbacks callbacks);
}  // namespace qo
