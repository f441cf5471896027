// online/client/src/transport/websocket_beast_upgrade.h: the WebSocket connection's handshake and close.
#pragma once
#include <string>

#include "online/client/src/transport/websocket_beast.h"

namespace qo::websocket_detail {
// Performs the WebSocket handshake over the stream and starts reading once it succeeds; the
// closing half sends a close frame if the socket is open, then stops the io context.
template <typename Stream>
void BeastSocket<Stream>::upgrade() {
  // The WebSocket layer's own timeout takes over here, and Beast requires the lower layer's to be
  // off.
  beast::get_lowest_layer(m_ws).expires_never();
  m_ws.set_option(websocket::stream_base::timeout::suggested(beast::role_type::client));
  const bool default_port = m_address.port == (m_address.secure ? "443" : "80");
  // An IPv6 literal needs brackets before a port: ::1 with 8080 gives [::1]:8080.
  std::string host =
      m_address.host.find(':') != std::string::npos ? "[" + m_address.host + "]" : m_address.host;
  if (!default_port) host += ":" + m_address.port;
  m_ws.async_handshake(host, m_address.target, [this](beast::error_code ec) {
    if (ec) return ended(ec);
    opened();
    read_next();
  });
}

template <typename Stream>
void BeastSocket<Stream>::begin_close() {
  m_resolver.cancel();
  if (m_ws.is_open()) {
    m_ws.async_close(websocket::close_code::normal, [this](beast::error_code) { m_io.stop(); });
  } else {
    m_io.stop();
  }
}
}  // namespace qo::websocket_detail
