// tests/support/standin_connection_plain_traffic.cpp: the reading and writing of the stand-in online
// service's connections without TLS.
#include "tests/support/standin_connection_traffic.h"

namespace qvtest::standin_detail {
template void WsConnection<PlainStream>::run(int number);
template void WsConnection<PlainStream>::send(std::string frame);
template void WsConnection<PlainStream>::read_next();
template void WsConnection<PlainStream>::write_next();
}  // namespace qvtest::standin_detail
