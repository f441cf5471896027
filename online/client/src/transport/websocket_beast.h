// online/client/src/transport/websocket_beast.h: the parts of the Boost.Beast WebSocket connection that
// its own files share. Only the socket's files include it: the library's templates compile slowly,
// so each file instantiates one share of them (websocket_beast_*.cpp).
#pragma once
#include <atomic>
#include <chrono>
#include <cstddef>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>

#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/ssl.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/ssl.hpp>
#include <boost/beast/websocket.hpp>
#include <boost/beast/websocket/ssl.hpp>

#include "online/client/src/transport/websocket.h"

namespace qo::websocket_detail {
namespace asio = boost::asio;
namespace beast = boost::beast;
namespace websocket = beast::websocket;
using tcp = asio::ip::tcp;
using PlainStream = beast::tcp_stream;
using SecureStream = beast::ssl_stream<beast::tcp_stream>;

inline constexpr auto CONNECT_TIMEOUT = std::chrono::seconds(10);
inline constexpr auto CLOSE_TIMEOUT = std::chrono::milliseconds(800);

struct Address {
  bool secure = false;
  std::string host, port, target;
};

// Reads "ws://HOST[:PORT]/PATH" or "wss://..."; throws std::runtime_error on anything else.
Address parse_address(std::string_view url);

// The part shared by the plain and the TLS connection: callbacks, the thread and its end.
class Core : public WebSocket {
 public:
  ~Core() override;
  bool is_open() const override;
  void send_text(std::string text) override;
  void close() override;

 protected:
  explicit Core(WebSocketCallbacks callbacks);
  void start_thread();

  virtual void write_next() = 0;
  virtual void begin_close() = 0;
  virtual void drop_socket() = 0;  // after the thread has ended

  void opened();
  void text_arrived(std::string text);
  // The connection's one end: a close by the service or any failure.
  void ended(beast::error_code ec);

  asio::io_context m_io;
  asio::steady_timer m_close_timer{m_io};
  std::deque<std::string> m_outgoing;  // the front is being written
  std::atomic<bool> m_open{false};

 private:
  std::mutex m_callbacks_mutex;
  WebSocketCallbacks m_callbacks;
  bool m_closing = false, m_ended = false;
  std::thread m_thread;
};

// One connection over Stream. Its members are defined in websocket_beast_connect.h (the start up to
// the TLS handshake, and the end), websocket_beast_upgrade.h (the WebSocket handshake and close)
// and websocket_beast_traffic.h (reading and writing), each instantiated in one file.
template <typename Stream>
class BeastSocket final : public Core {
 public:
  template <typename... StreamArgs>
  BeastSocket(Address address, WebSocketCallbacks callbacks, std::size_t max_message_size,
              StreamArgs&&... stream_args);
  ~BeastSocket() override;

 private:
  void resolve();
  void connect(const tcp::resolver::results_type& results);
  void secure();
  void upgrade();
  void read_next();
  void write_next() override;
  void begin_close() override;
  void drop_socket() override;

  Address m_address;
  tcp::resolver m_resolver;
  // No message compression (neither end offers it), so none of the library's compression code
  // is compiled.
  websocket::stream<Stream, false> m_ws;
  beast::flat_buffer m_buffer;
};

std::shared_ptr<WebSocket> open_plain(Address address, WebSocketCallbacks callbacks,
                                      std::size_t max_message_size);
std::shared_ptr<WebSocket> open_secure(Address address, WebSocketCallbacks callbacks,
                                       std::size_t max_message_size, asio::ssl::context& tls);
}  // namespace qo::websocket_detail
