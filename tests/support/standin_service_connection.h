// tests/support/standin_service_connection.h: one connection of the stand-in online service. It is
// started in standin_connection_request.h; its members are defined in standin_connection_accept.h
// (the WebSocket handshake), standin_connection_traffic.h (reading and writing) and
// standin_connection_close.h, each instantiated in a file of its own (standin_connection_*.cpp), as
// they compile slowly.
#pragma once
#include <cstddef>
#include <deque>
#include <memory>
#include <string>
#include <utility>

#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/websocket.hpp>

#include "online/client/src/encoding/json.h"
#include "tests/support/standin_service_impl.h"

namespace qvtest::standin_detail {
namespace http = beast::http;
namespace websocket = beast::websocket;
using PlainStream = tcp::socket;  // the WebSocket's own timeouts only, as over TLS

template <typename Stream>
class WsConnection final : public Connection,
                           public std::enable_shared_from_this<WsConnection<Stream>> {
 public:
  WsConnection(StandinService::Impl& service, Stream stream)
      : m_service(service), m_ws(std::move(stream)) {
    m_ws.read_message_max(qo::json::MAX_FRAME_BYTES);
  }

  // Answers the client's upgrade request, then records the connection and runs it.
  void accept(std::shared_ptr<http::request<http::string_body>> request);
  void run(int number);
  void send(std::string frame) override;
  void close() override;
  void hold() override;

  websocket::stream<Stream, false>& ws() { return m_ws; }

 private:
  void read_next();
  void write_next();

  StandinService::Impl& m_service;
  websocket::stream<Stream, false> m_ws;  // no message compression, as in the client
  beast::flat_buffer m_buffer;
  std::deque<std::string> m_out;
  int m_number = -1;
  bool m_held = false;
};
}  // namespace qvtest::standin_detail
