// tests/support/standin_connection_accept.h: a stand-in service connection's WebSocket handshake.
#pragma once
#include "tests/support/standin_service_connection.h"

namespace qvtest {
template <typename Stream>
void StandinService::Impl::start(std::shared_ptr<Stream> stream) {
  using namespace standin_detail;
  auto connection = std::make_shared<WsConnection<Stream>>(*this, std::move(*stream));
  auto buffer = std::make_shared<beast::flat_buffer>();
  auto request = std::make_shared<http::request<http::string_body>>();
  http::async_read(
      connection->ws().next_layer(), *buffer, *request,
      [this, connection, buffer, request](beast::error_code ec, std::size_t) {
        if (ec) return;
        connection->ws().async_accept(*request, [this, connection, request](beast::error_code ec) {
          if (ec) return;
          int number = 0;
          {
            std::lock_guard lock(mutex);
            number = static_cast<int>(records.size());
            records.push_back({std::string(request->target()), {}, false, connection});
          }
          changed.notify_all();
          connection->run(number);
          if (options.automatic) opened(number);
        });
      });
}
}  // namespace qvtest
