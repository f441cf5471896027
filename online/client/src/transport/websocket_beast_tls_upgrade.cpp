// online/client/src/transport/websocket_beast_tls_upgrade.cpp: the WebSocket handshake of the WebSocket connection over TLS.
#include "online/client/src/transport/websocket_beast_upgrade.h"

namespace qo::websocket_detail {
template void BeastSocket<SecureStream>::upgrade();
}  // namespace qo::websocket_detail
