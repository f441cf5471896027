// online/client/src/board/board_socket.h: the message board's records connection: a WebSocket whose
// network thread only posts open, text and closed events into a mailbox that the caller drains.
#pragma once
#include <cstddef>
#include <deque>
#include <memory>
#include <mutex>
#include <string>

namespace qo {
struct SocketEvent {
  enum class Kind : std::uint8_t { open, text, closed };
  Kind kind = Kind::open;
  std::string text;  // the frame, or the close reason (empty when none)
};

struct SocketMailbox {
  std::mutex mutex;
  std::deque<SocketEvent> events;
};

// One client connection. The network thread reaches the mailbox only through a weak reference, so
// events after the owner dropped the mailbox are lost.
class BoardSocket {
 public:
  virtual ~BoardSocket() = default;
  // Queues one text message; the sending happens on the network thread.
  virtual void send_text(std::string text) = 0;
};

// Connects to a "ws://" or "wss://" URL (certificates and host names verified for "wss://"); text
// messages over `max_message` bytes close the connection. Null when the URL cannot be read.
// Destroying the socket closes it and returns within about a second.
std::unique_ptr<BoardSocket> board_socket_open(const std::string& url,
                                               std::weak_ptr<SocketMailbox> mailbox,
                                               std::size_t max_message);
}  // namespace qo
