// port/ext/online/online_peers.h: what the room connection opens its peer connections with, and the build
// name it joins as, for tests that meet it with sessions of their own.
#pragma once
#include <string>

#include "online/client/src/transport/transport.h"

namespace qv::ext {
void online_use_peers(qo::PeerFactory factory);  // empty: the real peer connections
std::string online_build_name();
}  // namespace qv::ext
