// tests/support/turn_server.h: a TURN relay of the system's own (coturn) on 127.0.0.1, started by
// a test on a free port from a configuration written into a fresh folder, with one user.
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

  TurnServer();
  ~TurnServer();
  TurnServer(const TurnServer&) = delete;
  TurnServer& operator=(const TurnServer&) = delete;

  bool ready(std::chrono::milliseconds limit = std::chrono::seconds(10));
  int port() const { return m_port; }
  // "turn:127.0.0.1:PORT?transport=udp" (or tcp).
  std::string url(const char* transport = "udp") const;

 private:
  std::unique_ptr<TempDir> m_dir;
  int m_port;
  std::unique_ptr<Child> m_child;
};
}  // namespace qvtest
