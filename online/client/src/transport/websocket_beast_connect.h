// online/client/src/transport/websocket_beast_connect.h: the WebSocket connection's start and end:
// resolving, connecting, the TLS handshake, and dropping the socket.
#pragma once
#include <type_traits>
#include <utility>

#include <boost/asio/connect.hpp>

#include "online/client/src/transport/websocket_beast.h"

namespace qo::websocket_detail {
// Runs a connection's start as a chain of asynchronous steps on its own thread: resolve, connect,
// the TLS handshake for a secure stream, then upgrade. Each completion handler starts the next
// step or hands its error to ended. The handlers hold a bare this, so the thread must be joined
// before the members go away.
template <typename Stream>
template <typename... StreamArgs>
BeastSocket<Stream>::BeastSocket(Address address, WebSocketCallbacks callbacks,
                                 std::size_t max_message_size, StreamArgs&&... stream_args)
    : Core(std::move(callbacks)),
      m_address(std::move(address)),
      m_resolver(m_io),
      m_ws(m_io, std::forward<StreamArgs>(stream_args)...) {
  m_ws.read_message_max(max_message_size);
  // Posted before the thread starts, since run returns at once when the context has no work.
  asio::post(m_io, [this] { resolve(); });
  start_thread();
}

// Closing here, not just in ~Core, joins the thread while the stream and the overrides that close
// calls still exist; the later call in ~Core then returns early.
template <typename Stream>
BeastSocket<Stream>::~BeastSocket() {
  close();
}

template <typename Stream>
void BeastSocket<Stream>::resolve() {
  m_resolver.async_resolve(m_address.host, m_address.port,
                           [this](beast::error_code ec, tcp::resolver::results_type results) {
                             if (ec) return ended(ec);
                             connect(results);
                           });
}

template <typename Stream>
void BeastSocket<Stream>::connect(const tcp::resolver::results_type& results) {
  // The deadline belongs to the stream, so it must be set before the operation it limits; name
  // resolution is not covered.
  beast::get_lowest_layer(m_ws).expires_after(CONNECT_TIMEOUT);
  beast::get_lowest_layer(m_ws).async_connect(
      results, [this](beast::error_code ec, const tcp::endpoint&) {
        if (ec) return ended(ec);
        if constexpr (std::is_same_v<Stream, SecureStream>) {
          secure();
        } else {
          upgrade();
        }
      });
}

template <typename Stream>
void BeastSocket<Stream>::secure() {
  // A plain stream has no TLS layer, so the body is discarded for it at compile time.
  if constexpr (std::is_same_v<Stream, SecureStream>) {
    auto& tls = m_ws.next_layer();
    if (!SSL_set_tlsext_host_name(tls.native_handle(), m_address.host.c_str())) {
      return ended(
          beast::error_code(static_cast<int>(::ERR_get_error()), asio::error::get_ssl_category()));
    }
    tls.set_verify_mode(asio::ssl::verify_peer);
    // Chain verification alone would accept a valid certificate issued for another host. Both
    // settings must precede the handshake.
    tls.set_verify_callback(asio::ssl::host_name_verification(m_address.host));
    tls.async_handshake(asio::ssl::stream_base::client, [this](beast::error_code ec) {
      if (ec) return ended(ec);
      upgrade();
    });
  }
}


template <typename Stream>
void BeastSocket<Stream>::drop_socket() {
  beast::error_code ignored;
  beast::get_lowest_layer(m_ws).socket().close(ignored);
}
}  // namespace qo::websocket_detail
