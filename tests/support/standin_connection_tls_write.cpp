// tests/support/standin_connection_tls_write.cpp: the writing of the stand-in online service's
// connections over TLS.
#include "tests/support/standin_connection_tls.h"
#include "tests/support/standin_connection_traffic.h"

namespace qvtest::standin_detail {
template void WsConnection<TlsStream>::send(std::string frame);
template void WsConnection<TlsStream>::write_next();
}  // namespace qvtest::standin_detail
