// online/client/src/transport/tls_tunnel.h: TURN over TLS for the ICE agent, which speaks TURN
// over plain TCP only: a listener on 127.0.0.1 whose connections are carried to the TURN server
// inside TLS, with the server's certificate checked against the system's trusted authorities
// and the server's name.
#pragma once
#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace qo {
class TlsTunnel {
 public:
  // name: the host name or IP literal the certificate must be for; addresses: where it is,
  // tried in order. Throws TransportError when it cannot listen.
  TlsTunnel(std::string name, std::vector<std::string> addresses, unsigned port);
  ~TlsTunnel();
  TlsTunnel(const TlsTunnel&) = delete;
  TlsTunnel& operator=(const TlsTunnel&) = delete;

  unsigned local_port() const { return m_local_port; }  // on 127.0.0.1

 private:
  void accept_loop();
  void carry(int client);

  const std::string m_name;
  const std::vector<std::string> m_addresses;
  const unsigned m_port;
  int m_listener = -1;
  int m_wake[2] = {-1, -1};  // written once to stop every thread
  unsigned m_local_port = 0;
  std::atomic<bool> m_stopping{false};
  std::mutex m_mutex;
  std::vector<std::thread> m_threads;
  std::thread m_acceptor;
};
}  // namespace qo
