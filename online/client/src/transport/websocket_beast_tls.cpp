// online/client/src/transport/websocket_beast_tls.cpp: the WebSocket connection over TLS (wss://): its
// start, up to the TLS handshake. The WebSocket handshake, the close, the reading and the writing
// are each in a file of their own (websocket_beast_tls_*.cpp), as they compile slowly.
#include "online/client/src/transport/websocket_beast_connect.h"

namespace qo::websocket_detail {
template BeastSocket<SecureStream>::~BeastSocket();
template void BeastSocket<SecureStream>::resolve();
template void BeastSocket<SecureStream>::connect(const tcp::resolver::results_type&);
template void BeastSocket<SecureStream>::secure();
template void BeastSocket<SecureStream>::drop_socket();

std::shared_ptr<WebSocket> open_secure(Address address, WebSocketCallbacks callbacks,
                                       std::size_t max_message_size, asio::ssl::context& tls) {
  return std::make_shared<BeastSocket<SecureStream>>(std::move(address), std::move(callbacks),
                                                     max_message_size, tls);
}
}  // namespace qo::websocket_detail
