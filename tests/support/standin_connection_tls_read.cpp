// tests/support/standin_connection_tls_read.cpp: the reading of the stand-in online service's
// connections over TLS.
#include "tests/support/standin_connection_tls.h"
#include "tests/support/standin_connection_traffic.h"

namespace qvtest::standin_detail {
template void WsConnection<TlsStream>::run(int number);
template void WsConnection<TlsStream>::read_next();
}  // namespace qvtest::standin_detail
