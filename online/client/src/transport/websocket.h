// online/client/src/transport/websocket.h: one WebSocket connection to the online service, text frames only,
// behind a small interface so that the sessions can be tested with a fake.
#pragma once
#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

namespace qo {
// Callbacks arrive on the connection's own thread, one at a time, and never after close returns.
// A connection ends with exactly one of on_closed (the service closed it) or on_error.
struct WebSocketCallbacks {
  std::function<void()> on_open;  // the handshake is done: sending may start
  std::function<void(std::string text)> on_text;
  std::function<void()> on_closed;
  std::function<void(std::string error)> on_error;
};

class WebSocket {
 public:
  virtual ~WebSocket() = default;
  virtual bool is_open() const = 0;
  // Queues one text message; throws std::runtime_error when the connection is not open.
  virtual void send_text(std::string text) = 0;
  // Removes the callbacks, closes the connection and returns within about a second, even when
  // the other end never answers. Never called from inside the connection's own callbacks.
  virtual void close() = 0;
};

struct WebSocketOptions {
  std::size_t max_message_size = 65536;  // larger incoming messages fail the connection
  // The certificate authorities to trust, a PEM file; empty: the system's.
  std::string ca_file;
};

// Opens "ws://HOST[:PORT]/PATH" or "wss://HOST[:PORT]/PATH" in the background; a wss connection
// verifies the certificate chain and the host name. Throws std::runtime_error on an address it
// cannot read.
std::shared_ptr<WebSocket> open_websocket(std::string_view url, WebSocketCallbacks callbacks,
                                          const WebSocketOptions& options = {});

using WebSocketFactory =
    std::function<std::shared_ptr<WebSocket>(std::string_view url, WebSocketCallbacks callbacks)>;
// The factory that the sessions and the room list use: open_websocket with the default options.
WebSocketFactory default_websocket_factory();
}  // namespace qo
