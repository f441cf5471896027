// online/client/src/board/board_mesh.cpp: the message board's view of a floor's peer mesh: a mesh session
// of the online client under the board's build name, its events copied out for the board.
#include "online/client/src/board/board_mesh.h"

#include "online/client/src/qo.h"
#include "online/client/src/service/session.h"

namespace qo {
namespace {
// Only boards speaking this gossip meet on a floor's mesh.
constexpr const char* BOARD_MESH_BUILD = "records-1";

class SessionMesh final : public BoardMesh {
 public:
  explicit SessionMesh(qo_session* session) : m_session(session) {}

  bool poll(MeshEvent& event) override {
    qo_event raw{};
    if (qo_poll(m_session.get(), &raw) == 0) return false;
    event = MeshEvent{};
    event.peer = raw.peer;
    event.channel = raw.channel == QO_CHANNEL_CONTROL ? 0 : 1;
    if (raw.text != nullptr) event.text = raw.text;
    switch (raw.kind) {
      case QO_EVENT_JOINED: event.kind = MeshEvent::Kind::joined; break;
      case QO_EVENT_PEER_HERE: event.kind = MeshEvent::Kind::peer_here; break;
      case QO_EVENT_PEER_LEFT: event.kind = MeshEvent::Kind::peer_left; break;
      case QO_EVENT_PACKET:
        event.kind = MeshEvent::Kind::packet;
        if (raw.size != 0) event.data.assign(raw.data, raw.data + raw.size);
        break;
      case QO_EVENT_ERROR: event.kind = MeshEvent::Kind::error; break;
    }
    return true;
  }

  bool send(std::uint64_t peer, std::span<const std::uint8_t> packet) override {
    return qo_send(m_session.get(), peer, QO_CHANNEL_CONTROL, packet.data(), packet.size()) != 0;
  }

 private:
  SessionHandle m_session;
};

std::unique_ptr<BoardMesh> wrap(qo_session* session) {
  if (session == nullptr) return nullptr;
  return std::make_unique<SessionMesh>(session);
}
}  // namespace

std::unique_ptr<BoardMesh> board_mesh_open(const std::string& service, const std::string& game,
                                           std::uint32_t floor) {
  return wrap(qo_open_mesh(service.c_str(), game.c_str(), floor, BOARD_MESH_BUILD));
}

MeshOpener board_mesh_opener(std::function<SessionDeps()> deps) {
  return [deps = std::move(deps)](const std::string& service, const std::string& game,
                                  std::uint32_t floor) {
    return wrap(open_mesh(service.c_str(), game.c_str(), floor, BOARD_MESH_BUILD, deps()));
  };
}
}  // namespace qo
