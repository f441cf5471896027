// src/lib/restore_initial_value.cpp: snapshots of game globals, keyed by their address.
#include "src/lib/restore_initial_value.h"

#include <cstring>
#include <map>
#include <vector>

namespace qv::detail {
namespace {
std::map<const void*, std::vector<unsigned char>>& snapshots() {
  static std::map<const void*, std::vector<unsigned char>> s_snapshots;
  return s_snapshots;
}
}  // namespace

void restore_initial_bytes(void* object, std::size_t size) {
  auto& all = snapshots();
  auto found = all.find(object);
  if (found == all.end()) {
    const auto* bytes = static_cast<const unsigned char*>(object);
    all.emplace(object, std::vector<unsigned char>(bytes, bytes + size));
    return;
  }
  // A global is always restored whole; its size never changes between calls.
  std::memcpy(object, found->second.data(), found->second.size() < size ? found->second.size() : size);
}
}  // namespace qv::detail
