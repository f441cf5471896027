// tests/support/standin_connection_plain.cpp: the stand-in online service's connections without TLS:
// their WebSocket handshake. Their reading, writing and close are in standin_connection_plain_*.cpp.
#include "tests/support/standin_connection_accept.h"
#include "tests/support/standin_connection_request.h"

namespace qvtest {
void StandinService::Impl::start_plain(boost::asio::ip::tcp::socket socket) {
  start(std::make_shared<standin_detail::PlainStream>(std::move(socket)));
}
}  // namespace qvtest
