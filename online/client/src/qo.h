// online/client/src/qo.h: the online client's interface: room and floor mesh sessions with their
// events and sends, and the public room list, as free functions and plain records.
#pragma once
#include <cstddef>
#include <cstdint>
#include <memory>

struct qo_session;
struct qo_lobby;

struct qo_config {
  const char* service;  // the service's base address, "https://..." or "http://..."
  const char* game;     // "qv1"
  const char* build;    // both peers of a room share it
  const char* room;     // the room code
  const char* host;     // the name the room is listed under; NULL or empty: unlisted
};

enum qo_channel : std::uint32_t {
  QO_CHANNEL_CONTROL = 0,  // reliable and ordered; at most 65536 bytes a packet
  QO_CHANNEL_STATE = 1,    // unordered, never retransmitted; at most 1100 bytes a packet
};

enum qo_error : std::uint32_t {
  QO_ERROR_NONE = 0,
  QO_ERROR_CLOSED = 1,  // the service connection ended before the welcome, or setting up failed
  QO_ERROR_FULL = 2,
  QO_ERROR_BUILD_MISMATCH = 3,
  QO_ERROR_UNAVAILABLE = 4,
  QO_ERROR_PROTOCOL = 5,
  QO_ERROR_LOST = 6,  // the service connection ended after the welcome, or processing failed
  QO_ERROR_PEER = 7,  // one peer was dropped; the session goes on
};

enum qo_event_kind : std::uint32_t {
  QO_EVENT_JOINED = 0,
  QO_EVENT_PEER_HERE = 1,
  QO_EVENT_PEER_LEFT = 2,
  QO_EVENT_PACKET = 3,
  QO_EVENT_ERROR = 4,
};

// `text` and `data` stay valid until the next qo_poll or qo_close on the same session.
struct qo_event {
  qo_event_kind kind;
  std::uint64_t peer;  // joined: own id; error 7 and peer events: that peer; else 0
  qo_channel channel;
  qo_error error;
  std::uint32_t offered;  // joined: the room had peers; peer here: this side offered
  const char* text;       // error text, or NULL
  const std::uint8_t* data;
  std::size_t size;
  std::uint64_t first_peer;  // joined: the first peer the welcome named, or 0
};

struct qo_link {
  std::uint32_t here;
  std::uint32_t rtt_ms;    // 0 when unknown
  std::uint64_t buffered;  // bytes waiting on the control channel
};

enum qo_lobby_state : std::int32_t {
  QO_LOBBY_CONNECTING = 0,
  QO_LOBBY_LISTED = 1,
  QO_LOBBY_FAILED = 2,
};

struct qo_room {
  char room[65];
  char host[17];
  std::int32_t floor;
  std::int32_t players;
  std::int32_t most;
};
static_assert(sizeof(qo_room) == 96);

// Every function accepts a NULL handle and then does nothing. None throws. The session functions
// are called from one thread; the network threads only post into the session's mailbox.
qo_session* qo_open(const qo_config* config);
qo_session* qo_open_mesh(const char* service, const char* game, std::uint32_t floor,
                         const char* build);
void qo_close(qo_session* session);  // returns within about 4 s: what was sent reaches the peers first
int qo_poll(qo_session* session, qo_event* event);
int qo_send(qo_session* session, std::uint64_t peer, std::uint32_t channel, const void* data,
            std::size_t size);
void qo_broadcast(qo_session* session, std::uint32_t channel, const void* data, std::size_t size);
qo_link qo_link_of(qo_session* session, std::uint64_t peer);
void qo_describe(qo_session* session, std::uint32_t floor);  // listed sessions; capped at 99
// Ends the peer links' shared thread at the program's end, once every session is closed; no peer
// link works afterwards. Returns within about 2 s.
void qo_stop_transport();

qo_lobby* qo_lobby_open(const char* service, const char* game, const char* build);
void qo_lobby_close(qo_lobby* lobby);
qo_lobby_state qo_lobby_state_of(qo_lobby* lobby);
// Copies at most `capacity` rooms; `changed` (may be NULL) tells whether the list changed since
// the last call.
int qo_lobby_rooms(qo_lobby* lobby, qo_room* rooms, int capacity, int* changed);

namespace qo {
// Owning handles for C++ callers.
struct SessionClose {
  void operator()(qo_session* session) const { qo_close(session); }
};
struct LobbyClose {
  void operator()(qo_lobby* lobby) const { qo_lobby_close(lobby); }
};
using SessionHandle = std::unique_ptr<qo_session, SessionClose>;
using LobbyHandle = std::unique_ptr<qo_lobby, LobbyClose>;
}  // namespace qo
