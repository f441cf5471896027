// port/platform/disc/large_pages_posix.cpp: large pages under a big fresh buffer, through madvise.
#include "port/platform/disc/large_pages.h"

#include <sys/mman.h>

#include <cstdint>

namespace qv {
void large_pages_prefer(void* memory, std::size_t size) {
  constexpr std::uintptr_t LARGE = 2u << 20;
  const std::uintptr_t at = reinterpret_cast<std::uintptr_t>(memory);
  const std::uintptr_t start = (at + LARGE - 1) & ~(LARGE - 1);
  const std::uintptr_t end = (at + size) & ~(LARGE - 1);
  if (end > start) madvise(reinterpret_cast<void*>(start), end - start, MADV_HUGEPAGE);
}
}  // namespace qv
