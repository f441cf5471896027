// online/client/src/transport/websocket_beast_tls_close.cpp: the close of the WebSocket connection over TLS.
#include "online/client/src/transport/websocket_beast_upgrade.h"

namespace qo::websocket_detail {
template void BeastSocket<SecureStream>::begin_close();
}  // namespace qo::websocket_detail
