// online/client/src/transport/websocket_beast_tls_write.cpp: the writing of the WebSocket connection over TLS.
#include "online/client/src/transport/websocket_beast_traffic.h"

namespace qo::websocket_detail {
template void BeastSocket<SecureStream>::write_next();
}  // namespace qo::websocket_detail
