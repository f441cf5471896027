// port/platform/disc/large_pages.h: asks the system for large pages under a big fresh buffer.
#pragma once
#include <cstddef>

namespace qv {
// A hint for memory not yet written: filling it then faults once per large page instead of once
// per small one. Nothing happens where the system has no such pages.
void large_pages_prefer(void* memory, std::size_t size);
}  // namespace qv
