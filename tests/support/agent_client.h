// tests/support/agent_client.h: a small line client for the agent shell on the loopback port.
#pragma once
#include <chrono>
#include <optional>
#include <string>

namespace qvtest {
// A port on 127.0.0.1 that was free a moment ago.
int free_loopback_port();

// The bytes that the loopback connection from `from_port` to `to_port` has queued and its peer has
// not taken (Linux's socket table); nothing when there is no such connection.
std::optional<long> loopback_unsent_bytes(int from_port, int to_port);

class AgentClient {
 public:
  AgentClient() = default;
  ~AgentClient();
  AgentClient(const AgentClient&) = delete;
  AgentClient& operator=(const AgentClient&) = delete;

  // Tries to connect until the deadline passes (the server may still be starting).
  bool connect(int port, std::chrono::milliseconds limit = std::chrono::seconds(20));
  bool send_text(const std::string& text);  // the bytes as they are
  bool send_line(const std::string& line) { return send_text(line + "\n"); }
  // The next line without its line end; nothing when none arrives in time or the server closed.
  std::optional<std::string> read_line(std::chrono::milliseconds limit = std::chrono::seconds(10));
  // Sends a line and reads its reply; an empty text when none came.
  std::string command(const std::string& line, std::chrono::milliseconds limit = std::chrono::seconds(10));
  bool closed_by_peer(std::chrono::milliseconds limit);  // true when the server hangs up in time
  // True when the server ends the connection in time, found without reading a byte (a client
  // that does not read is told so only by a reset).
  bool hung_up(std::chrono::milliseconds limit);
  int local_port() const;  // 0 when not connected
  void close();

 private:
  int m_fd = -1;
  std::string m_buffer;
  bool m_eof = false;
};
}  // namespace qvtest
