// online/client/src/service/lobby.cpp: the public room list: a WebSocket on which the service pushes the
// listed rooms, kept under a mutex for the caller to copy out whenever it likes.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <mutex>

#include "online/client/src/encoding/address.h"
#include "online/client/src/encoding/shown_text.h"
#include "online/client/src/records/service_frame.h"
#include "online/client/src/service/session.h"

namespace {
// Follows the public room list over a WebSocket and lets callers poll it through a C handle. The
// socket's callbacks write the state, rooms and version, and the polling functions read them under
// the same mutex. The handle owns this shared part and the callbacks hold only weak pointers, so a
// callback that comes after the close finds nothing and returns. A handle is opened, polled as
// often as wanted and closed once, which frees it.
struct LobbyShared {
  std::mutex mutex;
  qo_lobby_state state = QO_LOBBY_CONNECTING;
  std::vector<qo::ListedRoom> rooms;
  std::uint64_t version = 0;

  void set_state(qo_lobby_state to) {
    std::lock_guard lock(mutex);
    state = to;
  }
};

void copy_cut(char* to, std::size_t size, const std::string& from) {
  // `size` must be at least 1 or the subtraction wraps. With size 8, a 10-byte text is cut to 7
  // bytes and the ending zero.
  const std::size_t length = std::min(from.size(), size - 1);
  std::memcpy(to, from.data(), length);
  to[length] = '\0';
}

void on_text(const std::weak_ptr<LobbyShared>& weak, const std::string& text) {
  const std::shared_ptr<LobbyShared> shared = weak.lock();
  if (!shared) return;
  std::optional<qo::ServiceFrame> frame = qo::parse_service_frame(text);
  // Taken after parsing, so a long frame does not hold up a polling caller. The state is then set
  // directly, because set_state would lock the same mutex again.
  std::lock_guard lock(shared->mutex);
  if (frame && frame->kind == qo::ServiceFrame::Kind::error) {
    std::fprintf(stderr, "[ONLINE] the room list: %s\n",
                 qo::shown_text(frame->message).c_str());
    // Rooms already listed stay, and the version does not move.
    shared->state = QO_LOBBY_FAILED;
  } else if (frame && frame->kind == qo::ServiceFrame::Kind::rooms) {
    shared->rooms = std::move(frame->rooms);
    shared->state = QO_LOBBY_LISTED;
    // Counts lists received, so a list equal to the last one still shows as a change.
    ++shared->version;
  } else {
    std::fprintf(stderr, "[ONLINE] ignoring a frame the protocol does not have\n");
  }
}
}  // namespace

struct qo_lobby {
  std::shared_ptr<LobbyShared> shared = std::make_shared<LobbyShared>();
  std::shared_ptr<qo::WebSocket> socket;
  std::uint64_t given_version = 0;
};

namespace qo {
qo_lobby* open_lobby(const char* service, const char* game, const char* build,
                     WebSocketFactory websocket) {
  if (service == nullptr || game == nullptr || build == nullptr) return nullptr;
  std::unique_ptr<qo_lobby> lobby;
  try {
    const std::optional<std::string> url = lobby_url(service, game, build);
    if (!url) return nullptr;
    lobby = std::make_unique<qo_lobby>();
    if (!websocket) websocket = default_websocket_factory();
    const std::weak_ptr<LobbyShared> weak = lobby->shared;
    WebSocketCallbacks callbacks;
    callbacks.on_text = [weak](std::string text) { on_text(weak, text); };
    callbacks.on_closed = [weak] {
      if (const std::shared_ptr<LobbyShared> shared = weak.lock()) {
        shared->set_state(QO_LOBBY_FAILED);
      }
    };
    callbacks.on_error = [weak](std::string error) {
      const std::shared_ptr<LobbyShared> shared = weak.lock();
      if (!shared) return;
      std::fprintf(stderr, "[ONLINE] the room list: %s\n", qo::shown_text(error).c_str());
      shared->set_state(QO_LOBBY_FAILED);
    };
    lobby->socket = websocket(*url, std::move(callbacks));
  } catch (const std::exception& e) {
    // Without a handle there is nowhere to record the failure. Once it exists, it is returned in
    // the failed state, possibly without a socket.
    if (!lobby) return nullptr;
    std::fprintf(stderr, "[ONLINE] the room list: %s\n", e.what());
    lobby->shared->set_state(QO_LOBBY_FAILED);
  }
  return lobby.release();
}
}  // namespace qo

qo_lobby* qo_lobby_open(const char* service, const char* game, const char* build) {
  return qo::open_lobby(service, game, build, {});
}

void qo_lobby_close(qo_lobby* lobby) {
  // Frees the handle on every path out, including when close throws.
  const std::unique_ptr<qo_lobby> owned(lobby);
  if (!owned || !owned->socket) return;
  try {
    owned->socket->close();
  } catch (const std::exception& e) {
    std::fprintf(stderr, "[ONLINE] closing the room list: %s\n", e.what());
  }
}

qo_lobby_state qo_lobby_state_of(qo_lobby* lobby) {
  if (lobby == nullptr) return QO_LOBBY_FAILED;
  std::lock_guard lock(lobby->shared->mutex);
  return lobby->shared->state;
}

int qo_lobby_rooms(qo_lobby* lobby, qo_room* rooms, int capacity, int* changed) {
  if (changed != nullptr) *changed = 0;
  if (lobby == nullptr || (rooms == nullptr && capacity > 0)) return 0;
  LobbyShared& shared = *lobby->shared;
  std::lock_guard lock(shared.mutex);
  // Versions are compared, not counted: two lists since the last call give one change, and the
  // next call gives 0 unless another list came.
  if (changed != nullptr) *changed = shared.version != lobby->given_version ? 1 : 0;
  lobby->given_version = shared.version;
  // A negative capacity counts as 0; 12 rooms with capacity 8 give the first 8.
  const int count = std::min(static_cast<int>(shared.rooms.size()), std::max(capacity, 0));
  for (int i = 0; i < count; ++i) {
    const qo::ListedRoom& from = shared.rooms[i];
    qo_room& to = rooms[i];
    copy_cut(to.room, sizeof to.room, from.room);
    copy_cut(to.host, sizeof to.host, from.host);
    to.floor = from.floor;
    to.players = from.players;
    to.most = from.most;
  }
  return count;
}
