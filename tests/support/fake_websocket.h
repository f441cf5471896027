// tests/support/fake_websocket.h: an in-process stand-in for the service connection, driven by the
// test's own thread: what the client sent is recorded, and the test delivers frames and endings.
#pragma once
#include <memory>
#include <string>
#include <vector>

#include "online/client/src/transport/websocket.h"

namespace qvtest {
class FakeWebSocketService {
 public:
  FakeWebSocketService();
  ~FakeWebSocketService();
  // Each connection it makes replaces the previous one as the current connection.
  qo::WebSocketFactory factory();
  std::string url() const;        // the address of the current connection
  bool closed_by_client() const;  // the current connection's close was called
  // The text frames the client sent since the last call.
  std::vector<std::string> take_sent();
  // The frames of one type ("turn", "describe", "signal") among take_sent().
  std::vector<std::string> take_sent(const std::string& type);
  void deliver(const std::string& frame);
  // Both reach the client until it closes the connection itself, as a real one may report both.
  void close_from_service();
  void fail(const std::string& error);

  struct State;  // shared with the connections it made

 private:
  std::shared_ptr<State> m_state;
};
}  // namespace qvtest
