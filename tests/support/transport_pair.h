// tests/support/transport_pair.h: two peer connections with the control and state channels, their
// signals carried across by the test thread, and what each side received.
#pragma once
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "online/client/src/transport/transport.h"

namespace qvtest {
struct TransportMessage {
  std::uint16_t channel = 0;
  bool text = false;
  std::vector<std::byte> bytes;
};

struct TransportSignal {
  bool description = false;  // else a candidate
  std::string text;
  qo::SdpType type = qo::SdpType::OFFER;
};

class TransportSide {
 public:
  // `echo`, when set, is called on the transport's thread for each message (the benchmark's echo).
  TransportSide(const qo::PeerFactory& factory, const qo::PeerConfig& config,
                std::function<void(TransportSide&, const TransportMessage&)> echo = {});
  ~TransportSide();
  TransportSide(const TransportSide&) = delete;
  TransportSide& operator=(const TransportSide&) = delete;

  std::shared_ptr<qo::PeerConnection> peer;
  std::shared_ptr<qo::Channel> control, state;

  // Guarded by `mutex`; `changed` is notified on every callback.
  std::mutex mutex;
  std::condition_variable changed;
  std::deque<TransportSignal> outbox;
  std::vector<qo::PeerState> states;
  std::vector<TransportMessage> received;
  std::vector<std::string> local_candidates;
  int opened = 0, closed = 0;

  bool saw_state(qo::PeerState state);
  int open_count();
  std::size_t received_count();

 private:
  std::function<void(TransportSide&, const TransportMessage&)> m_echo;
};

// Loopback only: host candidates of 127.0.0.1, no STUN, no UPnP.
qo::PeerConfig loopback_transport_config();

// Carries each side's signals to the other (an offer is answered at once) until `done` holds or
// the limit passes; `rewrite` may change a description on its way.
bool pump_transport(TransportSide& a, TransportSide& b, const std::function<bool()>& done,
                    std::chrono::milliseconds limit,
                    const std::function<void(std::string&)>& rewrite = {});
// `offerer` offers; true once both sides have both channels open.
bool connect_transport(TransportSide& offerer, TransportSide& answerer,
                       std::chrono::milliseconds limit = std::chrono::seconds(10));
}  // namespace qvtest
