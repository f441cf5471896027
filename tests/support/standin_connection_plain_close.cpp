// tests/support/standin_connection_plain_close.cpp: the close of the stand-in online service's
// connections without TLS.
#include "tests/support/standin_connection_close.h"

namespace qvtest::standin_detail {
template void WsConnection<PlainStream>::close();
template void WsConnection<PlainStream>::hold();
}  // namespace qvtest::standin_detail
