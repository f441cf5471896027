// tests/support/standin_connection_tls.h: the stream of the stand-in online service's TLS connections.
#pragma once
#include <boost/asio/ssl.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/ssl.hpp>
#include <boost/beast/websocket/ssl.hpp>

namespace qvtest::standin_detail {
using TlsStream = boost::beast::ssl_stream<boost::beast::tcp_stream>;
}  // namespace qvtest::standin_detail
