// online/client/src/transport/websocket_beast_traffic.h: the WebSocket connection's reading and writing
// of text messages, once it is open.
#pragma once
#include "online/client/src/transport/websocket_beast.h"

namespace qo::websocket_detail {
template <typename Stream>
void BeastSocket<Stream>::read_next() {
  m_ws.async_read(m_buffer, [this](beast::error_code ec, std::size_t) {
    if (ec) return ended(ec);
    if (m_ws.got_text()) text_arrived(beast::buffers_to_string(m_buffer.data()));
    m_buffer.consume(m_buffer.size());
    read_next();
  });
}

template <typename Stream>
void BeastSocket<Stream>::write_next() {
  m_ws.text(true);
  m_ws.async_write(asio::buffer(m_outgoing.front()), [this](beast::error_code ec, std::size_t) {
    if (ec) return ended(ec);
    m_outgoing.pop_front();
    if (!m_outgoing.empty()) write_next();
  });
}
}  // namespace qo::websocket_detail
