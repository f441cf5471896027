// tests/support/standin_connection_tls_close.cpp: the close of the stand-in online service's
// connections over TLS.
#include "tests/support/standin_connection_close.h"
#include "tests/support/standin_connection_tls.h"

namespace qvtest::standin_detail {
template void WsConnection<TlsStream>::close();
template void WsConnection<TlsStream>::hold();
}  // namespace qvtest::standin_detail
