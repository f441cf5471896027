// tests/support/standin_connection_tls_accept.cpp: the WebSocket handshake of the stand-in online
// service's connections over TLS.
#include "tests/support/standin_connection_accept.h"
#include "tests/support/standin_connection_tls.h"

namespace qvtest::standin_detail {
template void WsConnection<TlsStream>::accept(
    std::shared_ptr<http::request<http::string_body>> request);
}  // namespace qvtest::standin_detail
