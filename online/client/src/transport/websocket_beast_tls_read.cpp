// online/client/src/transport/websocket_beast_tls_read.cpp: the reading of the WebSocket connection over TLS.
#include "online/client/src/transport/websocket_beast_traffic.h"

namespace qo::websocket_detail {
template void BeastSocket<SecureStream>::read_next();
}  // namespace qo::websocket_detail
