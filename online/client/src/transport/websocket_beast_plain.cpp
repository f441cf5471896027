// online/client/src/transport/websocket_beast_plain.cpp: the WebSocket connection without TLS (ws://):
// its opening and closing; its reading and writing are in websocket_beast_plain_traffic.cpp.
#include "online/client/src/transport/websocket_beast_connect.h"
#include "online/client/src/transport/websocket_beast_upgrade.h"

namespace qo::websocket_detail {
template class BeastSocket<PlainStream>;

std::shared_ptr<WebSocket> open_plain(Address address, WebSocketCallbacks callbacks,
                                      std::size_t max_message_size) {
  return std::make_shared<BeastSocket<PlainStream>>(std::move(address), std::move(callbacks),
                                                    max_message_size);
}
}  // namespace qo::websocket_detail
