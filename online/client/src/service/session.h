// online/client/src/service/session.h: how a room or floor mesh session and the room list are made, with
// the network, the peer connections and the clock passed in so that tests can replace them.
#pragma once
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "online/client/src/records/mailbox.h"
#include "online/client/src/qo.h"
#include "online/client/src/transport/transport.h"
#include "online/client/src/transport/websocket.h"

namespace qo {
using SteadyNow = std::function<std::chrono::steady_clock::time_point()>;

// A room holds its host and up to three guests; a floor's mesh holds at most this many peers.
constexpr std::size_t ROOM_SIZE = 4;
constexpr std::size_t MESH_SIZE = 16;

struct SessionDeps {
  WebSocketFactory websocket;  // empty: the real WebSocket
  PeerFactory peers;           // empty: the real peer connections
  SteadyNow now;               // empty: the steady clock
  // The local addresses the peer connections gather from; empty: every interface.
  std::vector<std::string> local_addresses;
  std::size_t mailbox_bytes = MAILBOX_BYTES;
};

// qo_open and qo_open_mesh with their dependencies given.
qo_session* open_room(const qo_config* config, SessionDeps deps);
qo_session* open_mesh(const char* service, const char* game, std::uint32_t floor, const char* build,
                      SessionDeps deps);
// qo_lobby_open on a given WebSocket factory (empty: the real one).
qo_lobby* open_lobby(const char* service, const char* game, const char* build,
                     WebSocketFactory websocket);
}  // namespace qo
