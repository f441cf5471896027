// tests/support/standin_connection_tls.cpp: the stand-in online service's connections over TLS: the
// TLS handshake and the reading of the upgrade request, then the connection as without TLS. The
// WebSocket handshake, reading, writing and close are each in a file of their own
// (standin_connection_tls_*.cpp), as they compile slowly.
#include "tests/support/standin_connection_tls.h"
#include "tests/support/standin_connection_request.h"
#include "tests/support/standin_service_impl.h"

namespace qvtest {
void StandinService::Impl::start_tls(boost::asio::ip::tcp::socket socket) {
  namespace asio = boost::asio;
  namespace beast = boost::beast;
  using standin_detail::TlsStream;
  auto stream = std::make_shared<TlsStream>(std::move(socket), *tls);
  stream->async_handshake(asio::ssl::stream_base::server, [this, stream](beast::error_code ec) {
    if (!ec) start(stream);
  });
}
}  // namespace qvtest
