// tests/support/turn_server.h: a TURN relay of the system's own (coturn) on 127.0.0.1, started by
// a test on a free port from a configuration written into a fresh folder, with one user; with TLS
// on, it also listens for TURN over TLS with a self-signed certificate for "localhost" and
// 127.0.0.1, which a test trusts by naming it in SSL_CERT_FILE.
#pragma once
#include <chrono>
#include <memory>
#include <string>

namespace qvtest {
class Child;
class TempDir;

class TurnServer {
 public:
  static constexpr const char* PROGRAM = "/usr/bin/turnserver";
  static constexpr const char* USER = "quenlor";
  static constexpr const char* PASSWORD = "secret";
  static bool installed();

  explicit TurnServer(bool tls = false);
  ~TurnServer();
  TurnServer(const TurnServer&) = delete;
  TurnServer& operator=(const TurnServer&) = delete;

  bool ready(std::chrono::milliseconds limit = std::chrono::seconds(10));
  int port() const { return m_port; }
  // "turn:127.0.0.1:PORT?transport=udp" (or tcp).
  std::string url(const char* transport = "udp") const;
  // "turns:localhost:PORT" (or the name given) for the TLS listener (with TLS on).
  std::string tls_url(const char* host = "localhost") const;
  std::string certificate_file() const;  // the self-signed certificate, PEM

 private:
  std::unique_ptr<TempDir> m_dir;
  int m_port;
  int m_tls_port = 0;
  std::unique_ptr<Child> m_child;
};
}  // namespace qvtest
