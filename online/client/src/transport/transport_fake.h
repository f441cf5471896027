// online/client/src/transport/transport_fake.h: an in-process stand-in for the network behind the peer
// connection interface, for tests that need peers but no sockets.
#pragma once
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "online/client/src/transport/transport.h"

namespace qo {
class FakePeer;

// Peers made by one network find each other through the texts of their descriptions and
// candidates, as real ones do; callbacks arrive on the network's own thread.
class FakeNetwork : public std::enable_shared_from_this<FakeNetwork> {
 public:
  static std::shared_ptr<FakeNetwork> make();
  ~FakeNetwork();
  PeerFactory factory();

  // What the tests steer. Each applies to every connection of the network.
  void set_rtt_ms(std::uint32_t rtt);
  void set_route(Route route);
  void set_stalled(bool stalled);  // while stalled, sent messages wait and count as buffered
  void set_state_loss(bool lossy);  // messages on unordered unretransmitted channels are lost
  // While held, channels still open (messages flow) but their open callbacks wait until release.
  void hold_opens(bool held);
  // The connection whose local description carried `ufrag` is lost: both ends report FAILED.
  void lose(const std::string& ufrag);

  // Internal to the fake's connections.
  void post(std::function<void()> task);
  bool on_thread() const;
  std::mutex mutex;
  std::map<std::string, std::weak_ptr<FakePeer>> peers;  // by ICE user fragment
  std::uint32_t rtt_ms = 1;
  Route route = Route::DIRECT;
  bool stalled = false, state_loss = false, opens_held = false;
  std::vector<std::function<void()>> held_opens;

 private:
  // The network's thread and its queue, shared with the thread so that the last reference to the
  // network may go on that thread.
  struct Worker {
    std::mutex mutex;
    std::condition_variable wake;
    std::deque<std::function<void()>> tasks;
    bool stop = false;
  };
  FakeNetwork() = default;
  static void run(const std::shared_ptr<Worker>& worker);
  std::shared_ptr<Worker> m_worker = std::make_shared<Worker>();
  std::thread m_thread;
};
}  // namespace qo
