// tests/support/standin_connection_tls.h: the stream of the stand-in online service's TLS connections:
// TLS straight over the socket, as the service needs no timeouts of the socket's own.
#pragma once
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/ssl.hpp>
#include <boost/beast/websocket/ssl.hpp>

namespace qvtest::standin_detail {
using TlsStream = boost::asio::ssl::stream<boost::asio::ip::tcp::socket>;
}  // namespace qvtest::standin_detail
