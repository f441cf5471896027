// tests/support/standin_connection_traffic.h: a stand-in service connection's reading of the client's
// frames and writing of the service's.
#pragma once
#include "tests/support/standin_service_connection.h"

namespace qvtest::standin_detail {
// Drives an open connection as two separate chains of asynchronous steps: each finished read hands
// its text to the service and starts the next read, and each finished write starts another while
// frames are queued. The handlers hold a shared pointer to the connection, which keeps it alive
// until they have run.
template <typename Stream>
void WsConnection<Stream>::run(int number) {
  m_number = number;
  read_next();
}

template <typename Stream>
void WsConnection<Stream>::send(std::string frame) {
  // Posting moves the frame to the service's thread, so a test's thread can call this without
  // touching the queue itself.
  asio::post(m_service.io, [self = this->shared_from_this(), frame = std::move(frame)]() mutable {
    self->m_out.push_back(std::move(frame));
    // Only a frame that finds the queue empty starts a write; the others wait for the write
    // handler, because the stream allows one write at a time.
    if (self->m_out.size() == 1) self->write_next();
  });
}

template <typename Stream>
void WsConnection<Stream>::read_next() {
  if (m_held) return;
  m_ws.async_read(m_buffer, [self = this->shared_from_this()](beast::error_code ec, std::size_t) {
    // A hold can arrive while a read is pending. Its result is then dropped, even an error, so
    // this loop doesn't report a held connection as gone.
    if (self->m_held) return;
    if (ec) {
      self->m_service.gone(self->m_number);
      return;
    }
    std::string frame = beast::buffers_to_string(self->m_buffer.data());
    self->m_buffer.consume(self->m_buffer.size());
    self->m_service.received(self->m_number, std::move(frame));
    self->read_next();
  });
}

template <typename Stream>
void WsConnection<Stream>::write_next() {
  m_ws.text(true);
  m_ws.async_write(asio::buffer(m_out.front()),
                   [self = this->shared_from_this()](beast::error_code ec, std::size_t) {
                     if (ec) return;
                     self->m_out.pop_front();
                     if (!self->m_out.empty()) self->write_next();
                   });
}
}  // namespace qvtest::standin_detail
