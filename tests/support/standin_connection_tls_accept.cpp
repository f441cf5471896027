// tests/support/standin_connection_tls_accept.cpp: the WebSocket handshake of the stand-in online
// service's connections over TLS.
#include "tests/support/standin_connection_accept.h"
#include "tests/support/standin_connection_tls.h"

namespace qvtest {
template void StandinService::Impl::start(std::shared_ptr<standin_detail::TlsStream> stream);
}  // namespace qvtest
