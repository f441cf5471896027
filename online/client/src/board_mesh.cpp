// online/client/src/board_mesh.cpp: the message board's view of a floor's peer mesh.
#include "online/client/src/board_mesh.h"

namespace qo {
// For now: the client's mesh sessions are not built yet, so no floor has a mesh.
std::unique_ptr<BoardMesh> board_mesh_open(const std::string&, const std::string&, std::uint32_t) {
  return nullptr;
}
}  // namespace qo
