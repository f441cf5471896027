// tests/support/standin_service_connection.h: one connection of the stand-in online service. Its
// members are defined in standin_connection_accept.h (the WebSocket handshake),
// standin_connection_traffic.h (reading and writing) and standin_connection_close.h, each
// instantiated in a file of its own (standin_connection_*.cpp), as they compile slowly.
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
using PlainStream = beast::tcp_stream;

template <typename Stream>
class WsConnection final : public Connection,
                           public std::enable_shared_from_this<WsConnection<Stream>> {
 public:
  WsConnection(StandinService::Impl& service, Stream stream)
      : m_service(service), m_ws(std::move(stream)) {
    m_ws.read_message_max(qo::json::MAX_FRAME_BYTES);
  }

  void run(int number);
  void send(std::string frame) override;
  void close() override;
  void hold() override;

  websocket::stream<Stream>& ws() { return m_ws; }

 private:
  void read_next();
  void write_next();

  StandinService::Impl& m_service;
  websocket::stream<Stream> m_ws;
  beast::flat_buffer m_buffer;
  std::deque<std::string> m_out;
  int m_number = -1;
  bool m_held = false;
};
}  // namespace qvtest::standin_detail
