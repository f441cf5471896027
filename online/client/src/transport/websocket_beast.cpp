// online/client/src/transport/websocket_beast.cpp: the WebSocket connection to the online service on
// Boost.Beast with OpenSSL, one thread per connection; kept in one file as it compiles slowly.
#include "online/client/src/transport/websocket.h"

#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <stdexcept>
#include <thread>

#include <boost/asio/connect.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/ssl.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/ssl.hpp>
#include <boost/beast/websocket.hpp>
#include <boost/beast/websocket/ssl.hpp>

namespace qo {
namespace {
namespace asio = boost::asio;
namespace beast = boost::beast;
namespace websocket = beast::websocket;
using tcp = asio::ip::tcp;

constexpr auto CONNECT_TIMEOUT = std::chrono::seconds(10);
constexpr auto CLOSE_TIMEOUT = std::chrono::milliseconds(800);

struct Address {
  bool secure = false;
  std::string host, port, target;
};

Address parse_address(std::string_view url) {
  Address address;
  if (url.starts_with("wss://")) {
    address.secure = true;
    url.remove_prefix(6);
  } else if (url.starts_with("ws://")) {
    url.remove_prefix(5);
  } else {
    throw std::runtime_error("not a ws:// or wss:// address");
  }
  const std::size_t slash = url.find('/');
  std::string_view authority = url.substr(0, slash);
  address.target = slash == std::string_view::npos ? "/" : std::string(url.substr(slash));
  address.port = address.secure ? "443" : "80";
  if (authority.starts_with('[')) {
    const std::size_t close = authority.find(']');
    if (close == std::string_view::npos) throw std::runtime_error("bad IPv6 address");
    address.host = std::string(authority.substr(1, close - 1));
    authority.remove_prefix(close + 1);
    if (!authority.empty() && authority[0] != ':') throw std::runtime_error("bad address");
    if (!authority.empty()) address.port = std::string(authority.substr(1));
  } else {
    const std::size_t colon = authority.find(':');
    address.host = std::string(authority.substr(0, colon));
    if (colon != std::string_view::npos) address.port = std::string(authority.substr(colon + 1));
  }
  if (address.host.empty() || address.port.empty()) throw std::runtime_error("no host in address");
  return address;
}

// The part shared by the plain and the TLS connection: callbacks, the thread and its end.
class Core : public WebSocket {
 public:
  ~Core() override { close(); }

  bool is_open() const override { return m_open.load(); }

  void send_text(std::string text) override {
    if (!m_open.load()) throw std::runtime_error("the connection is not open");
    asio::post(m_io, [this, text = std::move(text)]() mutable {
      m_outgoing.push_back(std::move(text));
      if (m_outgoing.size() == 1) write_next();
    });
  }

  void close() override {
    {
      std::lock_guard lock(m_callbacks_mutex);
      if (m_closing) return;
      m_closing = true;
      m_callbacks = {};
    }
    m_open.store(false);
    asio::post(m_io, [this] {
      begin_close();
      m_close_timer.expires_after(CLOSE_TIMEOUT);
      m_close_timer.async_wait([this](beast::error_code ec) {
        if (!ec) m_io.stop();
      });
    });
    // Never called from the connection's own callbacks, which hold no reference to it.
    if (m_thread.joinable()) m_thread.join();
    // A close that was not answered in time leaves the socket open: the other end sees it end.
    drop_socket();
  }

 protected:
  explicit Core(WebSocketCallbacks callbacks) : m_callbacks(std::move(callbacks)) {}

  void start_thread() {
    m_thread = std::thread([this] { m_io.run(); });
  }

  virtual void write_next() = 0;
  virtual void begin_close() = 0;
  virtual void drop_socket() = 0;  // after the thread has ended

  void opened() {
    m_open.store(true);
    std::lock_guard lock(m_callbacks_mutex);
    if (m_callbacks.on_open) m_callbacks.on_open();
  }

  void text_arrived(std::string text) {
    std::lock_guard lock(m_callbacks_mutex);
    if (m_callbacks.on_text) m_callbacks.on_text(std::move(text));
  }

  // The connection's one end: a close by the service or any failure.
  void ended(beast::error_code ec) {
    m_open.store(false);
    std::lock_guard lock(m_callbacks_mutex);
    if (m_ended || m_closing) return;
    m_ended = true;
    if (ec == websocket::error::closed) {
      if (m_callbacks.on_closed) m_callbacks.on_closed();
    } else if (m_callbacks.on_error) {
      m_callbacks.on_error(ec.message());
    }
  }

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

template <typename Stream>
class BeastSocket final : public Core {
 public:
  template <typename... StreamArgs>
  BeastSocket(Address address, WebSocketCallbacks callbacks, std::size_t max_message_size,
              StreamArgs&&... stream_args)
      : Core(std::move(callbacks)),
        m_address(std::move(address)),
        m_resolver(m_io),
        m_ws(m_io, std::forward<StreamArgs>(stream_args)...) {
    m_ws.read_message_max(max_message_size);
    asio::post(m_io, [this] { resolve(); });
    start_thread();
  }

  ~BeastSocket() override { close(); }

 private:
  void resolve() {
    m_resolver.async_resolve(m_address.host, m_address.port,
                             [this](beast::error_code ec, tcp::resolver::results_type results) {
                               if (ec) return ended(ec);
                               connect(results);
                             });
  }

  void connect(const tcp::resolver::results_type& results) {
    beast::get_lowest_layer(m_ws).expires_after(CONNECT_TIMEOUT);
    beast::get_lowest_layer(m_ws).async_connect(
        results, [this](beast::error_code ec, const tcp::endpoint&) {
          if (ec) return ended(ec);
          if constexpr (std::is_same_v<Stream, beast::ssl_stream<beast::tcp_stream>>) {
            secure();
          } else {
            upgrade();
          }
        });
  }

  void secure() {
    auto& tls = m_ws.next_layer();
    if (!SSL_set_tlsext_host_name(tls.native_handle(), m_address.host.c_str())) {
      return ended(
          beast::error_code(static_cast<int>(::ERR_get_error()), asio::error::get_ssl_category()));
    }
    tls.set_verify_mode(asio::ssl::verify_peer);
    tls.set_verify_callback(asio::ssl::host_name_verification(m_address.host));
    tls.async_handshake(asio::ssl::stream_base::client, [this](beast::error_code ec) {
      if (ec) return ended(ec);
      upgrade();
    });
  }

  void upgrade() {
    beast::get_lowest_layer(m_ws).expires_never();
    m_ws.set_option(websocket::stream_base::timeout::suggested(beast::role_type::client));
    const bool default_port = m_address.port == (m_address.secure ? "443" : "80");
    std::string host =
        m_address.host.find(':') != std::string::npos ? "[" + m_address.host + "]" : m_address.host;
    if (!default_port) host += ":" + m_address.port;
    m_ws.async_handshake(host, m_address.target, [this](beast::error_code ec) {
      if (ec) return ended(ec);
      opened();
      read_next();
    });
  }

  void read_next() {
    m_ws.async_read(m_buffer, [this](beast::error_code ec, std::size_t) {
      if (ec) return ended(ec);
      if (m_ws.got_text()) text_arrived(beast::buffers_to_string(m_buffer.data()));
      m_buffer.consume(m_buffer.size());
      read_next();
    });
  }

  void write_next() override {
    m_ws.text(true);
    m_ws.async_write(asio::buffer(m_outgoing.front()), [this](beast::error_code ec, std::size_t) {
      if (ec) return ended(ec);
      m_outgoing.pop_front();
      if (!m_outgoing.empty()) write_next();
    });
  }

  void begin_close() override {
    m_resolver.cancel();
    if (m_ws.is_open()) {
      m_ws.async_close(websocket::close_code::normal, [this](beast::error_code) { m_io.stop(); });
    } else {
      m_io.stop();
    }
  }

  void drop_socket() override {
    beast::error_code ignored;
    beast::get_lowest_layer(m_ws).socket().close(ignored);
  }

  Address m_address;
  tcp::resolver m_resolver;
  websocket::stream<Stream> m_ws;
  beast::flat_buffer m_buffer;
};

using SecureStream = beast::ssl_stream<beast::tcp_stream>;
}  // namespace

std::shared_ptr<WebSocket> open_websocket(std::string_view url, WebSocketCallbacks callbacks,
                                          const WebSocketOptions& options) {
  Address address = parse_address(url);
  if (!address.secure) {
    return std::make_shared<BeastSocket<beast::tcp_stream>>(
        std::move(address), std::move(callbacks), options.max_message_size);
  }
  asio::ssl::context tls(asio::ssl::context::tls_client);
  tls.set_verify_mode(asio::ssl::verify_peer);
  if (options.ca_file.empty()) {
    tls.set_default_verify_paths();
  } else {
    tls.load_verify_file(options.ca_file);
  }
  return std::make_shared<BeastSocket<SecureStream>>(std::move(address), std::move(callbacks),
                                                     options.max_message_size, tls);
}

WebSocketFactory default_websocket_factory() {
  return [](std::string_view url, WebSocketCallbacks callbacks) {
    return open_websocket(url, std::move(callbacks));
  };
}
}  // namespace qo
