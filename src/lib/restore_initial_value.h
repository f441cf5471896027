// src/lib/restore_initial_value.h: puts a game global back to the value it had when first seen.
#pragma once
#include <cstddef>
#include <type_traits>

namespace qv {
namespace detail {
// Copies `size` bytes at `object` back from the snapshot taken at the first call for that address.
void restore_initial_bytes(void* object, std::size_t size);
}  // namespace detail

// The first call for a global records its bytes; every call copies the recorded bytes back.
// Module reset functions are made of these calls, so they must run before the game changes the
// globals they name (a session resets its modules before it plays).
template <class T>
void restore_initial_value(T& global) {
  static_assert(std::is_trivially_copyable_v<T>, "game globals are plain records");
  detail::restore_initial_bytes(&global, sizeof(T));
}
}  // namespace qv
