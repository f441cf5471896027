// online/client/src/transport/websocket_beast.cpp: the WebSocket connection to the online service on
// Boost.Beast with OpenSSL, one thread per connection: the address, the part shared by the plain
// and the TLS connection, and the opening. The connection's templates compile slowly, so they are
// instantiated a share in each of websocket_beast_plain*.cpp and websocket_beast_tls*.cpp.
#include "online/client/src/transport/websocket_beast.h"

#include <stdexcept>

namespace qo {
namespace websocket_detail {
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

Core::Core(WebSocketCallbacks callbacks) : m_callbacks(std::move(callbacks)) {}

Core::~Core() { close(); }

bool Core::is_open() const { return m_open.load(); }

void Core::send_text(std::string text) {
  if (!m_open.load()) throw std::runtime_error("the connection is not open");
  asio::post(m_io, [this, text = std::move(text)]() mutable {
    m_outgoing.push_back(std::move(text));
    if (m_outgoing.size() == 1) write_next();
  });
}

void Core::close() {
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

void Core::start_thread() {
  m_thread = std::thread([this] { m_io.run(); });
}

void Core::opened() {
  m_open.store(true);
  std::lock_guard lock(m_callbacks_mutex);
  if (m_callbacks.on_open) m_callbacks.on_open();
}

void Core::text_arrived(std::string text) {
  std::lock_guard lock(m_callbacks_mutex);
  if (m_callbacks.on_text) m_callbacks.on_text(std::move(text));
}

void Core::ended(beast::error_code ec) {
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
}  // namespace websocket_detail

std::shared_ptr<WebSocket> open_websocket(std::string_view url, WebSocketCallbacks callbacks,
                                          const WebSocketOptions& options) {
  using namespace websocket_detail;
  Address address = parse_address(url);
  if (!address.secure) {
    return open_plain(std::move(address), std::move(callbacks), options.max_message_size);
  }
  asio::ssl::context tls(asio::ssl::context::tls_client);
  tls.set_verify_mode(asio::ssl::verify_peer);
  if (options.ca_file.empty()) {
    tls.set_default_verify_paths();
  } else {
    tls.load_verify_file(options.ca_file);
  }
  return open_secure(std::move(address), std::move(callbacks), options.max_message_size, tls);
}

WebSocketFactory default_websocket_factory() {
  return [](std::string_view url, WebSocketCallbacks callbacks) {
    return open_websocket(url, std::move(callbacks));
  };
}
}  // namespace qo
