// tests/support/standin_connection_close.h: a stand-in service connection's close, and its holding.
#pragma once
#include "tests/support/standin_service_connection.h"

namespace qvtest::standin_detail {
template <typename Stream>
void WsConnection<Stream>::close() {
  asio::post(m_service.io, [self = this->shared_from_this()] {
    self->m_ws.async_close(websocket::close_code::normal,
                           [self](beast::error_code) { self->m_service.gone(self->m_number); });
  });
}

template <typename Stream>
void WsConnection<Stream>::hold() {
  asio::post(m_service.io, [self = this->shared_from_this()] {
    self->m_held = true;
    beast::error_code ignored;
    beast::get_lowest_layer(self->m_ws).cancel(ignored);  // the pending read too
  });
}
}  // namespace qvtest::standin_detail
