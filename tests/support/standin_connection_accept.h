// tests/support/standin_connection_accept.h: a stand-in service connection's WebSocket handshake,
// once its upgrade request is read (standin_connection_request.h).
#pragma once
#include "tests/support/standin_service_connection.h"

namespace qvtest::standin_detail {
// Answers the client's upgrade request, then records the connection, wakes waiting threads and
// starts its traffic; the handler's captures keep connection and request alive until the handshake
// ends.
template <typename Stream>
void WsConnection<Stream>::accept(std::shared_ptr<http::request<http::string_body>> request) {
  m_ws.async_accept(*request, [self = this->shared_from_this(), request](beast::error_code ec) {
    if (ec) return;
    StandinService::Impl& service = self->m_service;
    int number = 0;
    {
      std::lock_guard lock(service.mutex);
      // The new record's index, read under the same lock as the push so no two connections share
      // it.
      number = static_cast<int>(service.records.size());
      service.records.push_back({std::string(request->target()), {}, false, self});
    }
    service.changed.notify_all();
    self->run(number);
    if (service.options.automatic) service.opened(number);
  });
}
}  // namespace qvtest::standin_detail
