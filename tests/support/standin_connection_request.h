// tests/support/standin_connection_request.h: a stand-in service connection's start: reading the
// client's WebSocket upgrade request. The handshake that answers it is in
// standin_connection_accept.h, instantiated in a file of its own.
#pragma once
#include "tests/support/standin_service_connection.h"

namespace qvtest {
template <typename Stream>
void StandinService::Impl::start(std::shared_ptr<Stream> stream) {
  using namespace standin_detail;
  auto connection = std::make_shared<WsConnection<Stream>>(*this, std::move(*stream));
  auto buffer = std::make_shared<beast::flat_buffer>();
  auto request = std::make_shared<http::request<http::string_body>>();
  http::async_read(connection->ws().next_layer(), *buffer, *request,
                   [connection, buffer, request](beast::error_code ec, std::size_t) {
                     if (ec) return;
                     connection->accept(request);
                   });
}
}  // namespace qvtest
