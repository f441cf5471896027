// online/client/src/board/board_mesh.h: the message board's view of a floor's peer mesh: the events it
// polls and the packets it sends to one peer on the reliable channel.
#pragma once
#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <vector>

namespace qo {
struct SessionDeps;

struct MeshEvent {
  enum class Kind : std::uint8_t { joined, peer_here, peer_left, packet, error };
  Kind kind = Kind::joined;
  std::uint64_t peer = 0;
  int channel = 0;  // 0 control, otherwise state
  std::string text;
  std::vector<std::uint8_t> data;
};

class BoardMesh {
 public:
  virtual ~BoardMesh() = default;
  virtual bool poll(MeshEvent& event) = 0;  // false when no event waits
  // On the control channel; false when the bytes were not handed over.
  virtual bool send(std::uint64_t peer, std::span<const std::uint8_t> packet) = 0;
};

// Opens the mesh of a floor (service address, game id, floor); null when none could be opened.
using MeshOpener = std::function<std::unique_ptr<BoardMesh>(const std::string&, const std::string&,
                                                            std::uint32_t)>;

// The mesh session of the online client under the build name "records-1".
std::unique_ptr<BoardMesh> board_mesh_open(const std::string& service, const std::string& game,
                                           std::uint32_t floor);
// The same with the session's dependencies made by `deps` for each floor (tests: fake networks).
MeshOpener board_mesh_opener(std::function<SessionDeps()> deps);
}  // namespace qo
