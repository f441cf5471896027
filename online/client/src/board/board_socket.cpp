// online/client/src/board/board_socket.cpp: the message board's records connection: the online client's
// WebSocket, whose callbacks only post open, text and closed events into the board's mailbox.
#include "online/client/src/board/board_socket.h"

#include <stdexcept>

#include "online/client/src/transport/websocket.h"

namespace qo {
namespace {
// Adapts the client's WebSocket to the board: board_socket_open fills four callbacks that each
// turn a network event into a SocketEvent, and post appends it under the mailbox mutex. The
// callbacks hold the mailbox weakly, so one that runs after the owner let go finds nothing to lock
// and drops its event. RecordsSocket keeps the connection and closes it when destroyed.
void post(const std::weak_ptr<SocketMailbox>& weak, SocketEvent event) {
  if (const auto mailbox = weak.lock()) {
    const std::lock_guard lock(mailbox->mutex);
    mailbox->events.push_back(std::move(event));
  }
}

class RecordsSocket final : public BoardSocket {
 public:
  explicit RecordsSocket(std::shared_ptr<WebSocket> socket) : m_socket(std::move(socket)) {}
  ~RecordsSocket() override { m_socket->close(); }
  void send_text(std::string text) override { m_socket->send_text(std::move(text)); }

 private:
  std::shared_ptr<WebSocket> m_socket;
};
}  // namespace

std::unique_ptr<BoardSocket> board_socket_open(const std::string& url,
                                               std::weak_ptr<SocketMailbox> mailbox,
                                               std::size_t max_message) {
  WebSocketCallbacks callbacks;
  callbacks.on_open = [mailbox] { post(mailbox, {SocketEvent::Kind::open, {}}); };
  callbacks.on_text = [mailbox](std::string text) {
    post(mailbox, {SocketEvent::Kind::text, std::move(text)});
  };
  callbacks.on_closed = [mailbox] { post(mailbox, {SocketEvent::Kind::closed, {}}); };
  // An error arrives as a closed event that carries the error text, so the reader of the mailbox
  // has a single kind of ending to handle; on_closed leaves the text empty.
  callbacks.on_error = [mailbox](std::string error) {
    post(mailbox, {SocketEvent::Kind::closed, std::move(error)});
  };
  WebSocketOptions options;
  options.max_message_size = max_message;
  try {
    return std::make_unique<RecordsSocket>(open_websocket(url, std::move(callbacks), options));
  } catch (const std::runtime_error&) {
    return nullptr;  // an address it cannot read
  }
}
}  // namespace qo
