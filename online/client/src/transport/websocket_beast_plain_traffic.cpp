// online/client/src/transport/websocket_beast_plain_traffic.cpp: the reading and writing of the
// WebSocket connection without TLS.
#include "online/client/src/transport/websocket_beast_traffic.h"

namespace qo::websocket_detail {
template void BeastSocket<PlainStream>::read_next();
template void BeastSocket<PlainStream>::write_next();
}  // namespace qo::websocket_detail
